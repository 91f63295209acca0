#pragma once

namespace lunveris {

/// Initializes libsodium once per process, safely from any thread; an IoError when it cannot (every
/// later call fails the same way). Each function that calls into libsodium calls this first.
void ensureSodiumInitialized();

} // namespace lunveris
