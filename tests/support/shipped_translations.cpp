/*
 * Reads the shipped translation artifact from the application's resources on the first call, and
 * returns the same shared provider to every caller afterwards.
 */
#include "support/shipped_translations.h"

#include "i18n/central_translation_provider.h"
#include "platform/json_reader.h"
#include "platform/resource_asset_reader.h"

namespace lunveris::test {

std::shared_ptr<const CentralTranslationProvider> shippedTranslations()
{
    // Read synchronously: callers may run before any event loop.
    static const std::shared_ptr<const CentralTranslationProvider> provider =
        CentralTranslationProvider::fromArtifact(
            parseJson(ResourceAssetReader().readBytes(CentralTranslationProvider::assetPath.toString()))
                .toObject());
    return provider;
}

} // namespace lunveris::test
