#include "publications/publication_catalog_validator.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/text.h"

#include <QLatin1StringView>
#include <QSet>

#include <optional>

namespace lunveris {

namespace {

constexpr qint64 supportedSchemaVersion = 1;

// The member names are part of the messages, so they are spelled once here.
constexpr QLatin1StringView catalogSchemaVersionKey("catalog_schema_version");
constexpr QLatin1StringView generatedAtKey("generated_at_utc");
constexpr QLatin1StringView worksKey("works");
constexpr QLatin1StringView workIdKey("work_id");
constexpr QLatin1StringView publicationsKey("publications");
constexpr QLatin1StringView canonicalTitleKey("canonical_title");
constexpr QLatin1StringView canonicalLanguageCodeKey("canonical_language_code");
constexpr QLatin1StringView legacyBookIdsKey("legacy_book_ids");
constexpr QLatin1StringView publicationIdKey("publication_id");
constexpr QLatin1StringView statusKey("publication_status");
constexpr QLatin1StringView fileSizeKey("file_size");
constexpr QLatin1StringView manifestVersionKey("manifest_version");
constexpr QLatin1StringView languageCodeKey("language_code");
constexpr QLatin1StringView titleKey("title");
constexpr QLatin1StringView versionKey("version");
constexpr QLatin1StringView downloadUrlKey("download_url");
constexpr QLatin1StringView fileHashKey("file_hash");

[[noreturn]] void fail(const QString &message)
{
    throw FormatError(message);
}

bool isAbsent(const JsonValue *value)
{
    return value == nullptr || value->isNull();
}

QString requiredText(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isString() || !isNonEmptyText(value->toString())) {
        fail(QStringLiteral("Expected a non-empty %1.").arg(key));
    }
    return value->toString();
}

std::optional<QString> optionalText(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value->isString() || !isNonEmptyText(value->toString())) {
        fail(QStringLiteral("Expected %1 to be null or a non-empty string.").arg(key));
    }
    return value->toString();
}

const JsonArray &requiredList(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isArray()) {
        fail(QStringLiteral("Expected %1 to be a list.").arg(key));
    }
    return value->toArray();
}

const JsonObject &requiredObject(const JsonValue &value, QLatin1StringView name)
{
    if (!value.isObject()) {
        fail(QStringLiteral("Expected %1 to be an object.").arg(name));
    }
    return value.toObject();
}

/// A number token without fraction or exponent that fits in 64 bits; 1.0 is not one. A longer token
/// is none either: no rule here accepts a value that large.
std::optional<qint64> integerValue(const JsonValue *value)
{
    if (value == nullptr || !value->isInteger()) {
        return std::nullopt;
    }
    return value->toInteger();
}

UtcInstant generatedAt(const JsonObject &document)
{
    const QString text = requiredText(document, generatedAtKey);
    // A date alone, or a time without a zone, is the vendor's local time, as ISO-8601 has it.
    Iso8601Grammar grammar;
    grammar.zone = Iso8601Grammar::Zone::utcOffsetOrLocal;
    grammar.allowDateOnly = true;
    const std::optional<UtcInstant> instant = UtcInstant::tryParseIso8601(text, grammar);
    if (!instant) {
        fail(QStringLiteral("Invalid publication catalog timestamp."));
    }
    return *instant;
}

QStringList legacyBookIds(const JsonObject &work)
{
    const JsonValue *value = work.value(legacyBookIdsKey);
    if (isAbsent(value)) {
        return {};
    }
    if (!value->isArray()) {
        fail(QStringLiteral("Invalid legacy_book_ids."));
    }
    QStringList ids;
    for (const JsonValue &element : value->toArray()) {
        if (!element.isString() || !isNonEmptyText(element.toString()) || ids.contains(element.toString())) {
            fail(QStringLiteral("Invalid legacy_book_ids."));
        }
        ids.append(element.toString());
    }
    return ids;
}

PublicationModel readPublication(const JsonObject &object, const QString &workId)
{
    PublicationModel publication;
    // The relation comes first: a publication filed under another work is wrong whatever else it says.
    publication.workId = requiredText(object, workIdKey);
    if (publication.workId != workId) {
        fail(QStringLiteral("Publication has an invalid work relation."));
    }

    const std::optional<PublicationStatus> status =
        publicationStatusFromText(requiredText(object, statusKey));
    if (!status) {
        fail(QStringLiteral("Unknown publication status."));
    }
    publication.status = *status;

    const JsonValue *fileSize = object.value(fileSizeKey);
    if (!isAbsent(fileSize)) {
        const std::optional<qint64> size = integerValue(fileSize);
        if (!size || *size < 0) {
            fail(QStringLiteral("Invalid publication file size."));
        }
        publication.fileSize = *size;
    }

    const std::optional<qint64> manifestVersion = integerValue(object.value(manifestVersionKey));
    if (!manifestVersion || *manifestVersion <= 0) {
        fail(QStringLiteral("Invalid publication manifest version."));
    }
    publication.manifestVersion = *manifestVersion;

    publication.publicationId = requiredText(object, publicationIdKey);
    publication.languageCode = requiredText(object, languageCodeKey);
    publication.title = requiredText(object, titleKey);
    publication.version = requiredText(object, versionKey);
    publication.downloadUrl = optionalText(object, downloadUrlKey);
    publication.fileHash = optionalText(object, fileHashKey);
    return publication;
}

WorkModel readWork(const JsonObject &object, QSet<QString> &publicationIds)
{
    WorkModel work;
    work.workId = requiredText(object, workIdKey);
    // Letter case does not tell two editions apart for the reader, so among what can be offered one
    // language code names one edition.
    QSet<QString> availableLanguages;
    for (const JsonValue &element : requiredList(object, publicationsKey)) {
        if (!element.isObject()) {
            fail(QStringLiteral("Expected publication to be an object."));
        }
        PublicationModel publication = readPublication(element.toObject(), work.workId);
        if (publicationIds.contains(publication.publicationId)) {
            fail(QStringLiteral("Duplicate publication_id: %1.").arg(publication.publicationId));
        }
        publicationIds.insert(publication.publicationId);
        if (publication.status == PublicationStatus::available) {
            const QString language = publication.languageCode.toLower();
            if (availableLanguages.contains(language)) {
                fail(QStringLiteral("Duplicate available language_code: %1.").arg(publication.languageCode));
            }
            availableLanguages.insert(language);
        }
        work.publications.append(std::move(publication));
    }
    work.canonicalTitle = requiredText(object, canonicalTitleKey);
    // Required of the document, though nothing reads it.
    requiredText(object, canonicalLanguageCodeKey);
    work.legacyBookIds = legacyBookIds(object);
    return work;
}

} // namespace

PublicationCatalog PublicationCatalogValidator::validate(QByteArrayView utf8) const
{
    const JsonValue parsed = parseJson(utf8);
    const JsonObject &document = requiredObject(parsed, QLatin1StringView("catalog"));

    if (integerValue(document.value(catalogSchemaVersionKey)) != supportedSchemaVersion) {
        fail(QStringLiteral("Unsupported publication catalog schema."));
    }
    const UtcInstant generatedAtUtc = generatedAt(document);

    QList<WorkModel> works;
    QSet<QString> workIds;
    QSet<QString> publicationIds;
    for (const JsonValue &element : requiredList(document, worksKey)) {
        if (!element.isObject()) {
            fail(QStringLiteral("Expected work to be an object."));
        }
        WorkModel work = readWork(element.toObject(), publicationIds);
        if (workIds.contains(work.workId)) {
            fail(QStringLiteral("Duplicate work_id: %1.").arg(work.workId));
        }
        workIds.insert(work.workId);
        works.append(std::move(work));
    }
    return PublicationCatalog(generatedAtUtc, std::move(works));
}

} // namespace lunveris
