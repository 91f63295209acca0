#pragma once

#include <memory>

namespace lunveris {
class CentralTranslationProvider;
} // namespace lunveris

namespace lunveris::test {

/// The interface translations the application ships, read once per test program.
std::shared_ptr<const CentralTranslationProvider> shippedTranslations();

} // namespace lunveris::test
