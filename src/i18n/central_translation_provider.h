#pragma once

#include "platform/json_value.h"

#include <QCoroTask>
#include <QString>
#include <QStringView>
#include <Qt>

#include <memory>
#include <optional>

namespace lunveris {

class AssetReader;
struct ReaderLocale;

/// The interface translations of every language, from the asset "assets/translations.v1.json".
///
/// The asset's "resources" member maps each interface language code to its entries by resource
/// identifier; an entry counts only while its "status" is "approved". Nothing else is validated, so a
/// damaged part of the asset shows up as missing texts, never as a failure. Immutable once made; its
/// identity tells ReaderLocalizations whether the translations changed.
class CentralTranslationProvider {
public:
    /// Where the asset lives.
    static constexpr QStringView assetPath = u"assets/translations.v1.json";

    /// Reads and decodes the asset at once. Fails with the asset reader's error when it cannot be read,
    /// with the JSON error when it is not strict UTF-8 JSON, and with the FormatError "Invalid
    /// central Reader translation artifact." when it is not an object or its schema_version is not 1.
    static QCoro::Task<std::shared_ptr<const CentralTranslationProvider>> load(const AssetReader &assets);

    /// A provider over a decoded asset; the FormatError above unless its schema_version is 1.
    static std::shared_ptr<const CentralTranslationProvider> fromArtifact(JsonObject artifact);

    /// The decoded asset.
    const JsonObject &artifact() const { return _artifact; }

    /// The approved text of identifier in the interface language of locale (ReaderInterfaceLanguages::
    /// normalize), else in English, else nothing. An approved entry whose value is not text is missing.
    std::optional<QString> resolve(const ReaderLocale &locale, QStringView identifier) const;

    /// The text direction of the interface language of locale.
    Qt::LayoutDirection textDirectionFor(const ReaderLocale &locale) const;

private:
    explicit CentralTranslationProvider(JsonObject artifact) : _artifact(std::move(artifact)) {}

    JsonObject _artifact;
};

} // namespace lunveris
