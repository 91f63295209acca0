/*
 * Loads the interface-translation asset as a JSON object and wraps it in an immutable, shared
 * provider. load reads and parses the bytes, and fromArtifact checks only the schema version.
 * After that, resolve looks through "resources" for the locale's normalized language, then
 * English, for an entry marked approved. A missing or wrongly typed level gives nothing instead of
 * an error.
 */
#include "i18n/central_translation_provider.h"

#include "i18n/reader_interface_languages.h"
#include "i18n/reader_resources.h"
#include "platform/asset_reader.h"
#include "platform/errors.h"
#include "platform/json_reader.h"

namespace lunveris {

namespace {

// Both format failures, a non-object asset and a wrong schema version, throw this same message.
const QString invalidArtifactMessage = QStringLiteral("Invalid central Reader translation artifact.");

// The "schema_version" must equal 1; 1.0 is the same number.
bool isSchemaVersionOne(const JsonValue *version)
{
    // Only the number 1 is accepted; a string "1" or a missing member fails.
    return version != nullptr && ((version->isInteger() && version->toInteger() == 1) ||
                                  (version->isDecimal() && version->toDouble() == 1.0));
}

// Returns nothing at the first level that is missing or has the wrong JSON type: language, entry,
// status, or value.
std::optional<QString> approvedValue(const JsonValue *language, QStringView identifier)
{
    if (language == nullptr || !language->isObject()) {
        return std::nullopt;
    }
    const JsonValue *entry = language->toObject().value(identifier);
    if (entry == nullptr || !entry->isObject()) {
        return std::nullopt;
    }
    const JsonValue *status = entry->toObject().value(u"status");
    if (status == nullptr || !status->isString() || status->toString() != u"approved") {
        return std::nullopt;
    }
    const JsonValue *value = entry->toObject().value(u"value");
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return value->toString();
}

} // namespace

QCoro::Task<std::shared_ptr<const CentralTranslationProvider>>
CentralTranslationProvider::load(const AssetReader &assets)
{
    // Everything happens before the first suspension, so the reader need only live for the call.
    // parseJson decodes strict UTF-8 itself.
    const JsonValue decoded = parseJson(assets.readBytes(assetPath.toString()));
    // A valid JSON array or scalar is refused here, before the schema is checked.
    if (!decoded.isObject()) {
        throw FormatError(invalidArtifactMessage);
    }
    co_return fromArtifact(decoded.toObject());
}

std::shared_ptr<const CentralTranslationProvider>
CentralTranslationProvider::fromArtifact(JsonObject artifact)
{
    if (!isSchemaVersionOne(artifact.value(u"schema_version"))) {
        throw FormatError(invalidArtifactMessage);
    }
    // The constructor is private, so the pointer is built with new here instead of
    // std::make_shared.
    return std::shared_ptr<const CentralTranslationProvider>(
        new CentralTranslationProvider(std::move(artifact)));
}

std::optional<QString> CentralTranslationProvider::resolve(const ReaderLocale &locale,
                                                           QStringView identifier) const
{
    // Without a "resources" object, every lookup is missing, but nothing throws.
    const JsonValue *resources = _artifact.value(u"resources");
    if (resources == nullptr || !resources->isObject()) {
        return std::nullopt;
    }
    const JsonObject &languages = resources->toObject();
    const QString code = ReaderInterfaceLanguages::normalize(locale);
    if (auto value = approvedValue(languages.value(code), identifier)) {
        return value;
    }
    // English is the fallback for any text that is missing or unapproved in the locale's language.
    return approvedValue(languages.value(u"en"), identifier);
}

Qt::LayoutDirection CentralTranslationProvider::textDirectionFor(const ReaderLocale &locale) const
{
    // An unsupported locale normalizes to "en", so it takes the same direction as English.
    return ReaderResources(ReaderInterfaceLanguages::normalize(locale)).textDirection();
}

} // namespace lunveris
