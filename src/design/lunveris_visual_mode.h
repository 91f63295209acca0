#pragma once

namespace lunveris {

/// The two variants of the design: dark and light.
enum class LunverisVisualMode {
    dark,
    light,
};

} // namespace lunveris
