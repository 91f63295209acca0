/*
 * Checks a catalog document in a fixed order and builds a PublicationCatalog from it, throwing a
 * FormatError at the first fault it meets. validate parses the text, checks the schema version and
 * the timestamp, then reads each work through readWork, which reads each of its publications
 * through readPublication. One set of publication ids is handed down through every work, so
 * publication ids must be unique across the whole catalog. Work ids are checked in validate, and
 * available language codes are checked within each work.
 */
#include "publications/publication_catalog_validator.h"

#include "platform/errors.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/text.h"

#include <QLatin1StringView>
#include <QSet>

#include <optional>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// validate accepts only this value, so a document of any other schema fails as a whole rather than
// being read in part.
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

// The member messages of the catalog name the member.
constexpr json::MemberMessage requiredTextMessage{"Expected a non-empty "_L1, "."_L1};
// Used for download_url and file_hash, the two members that may be null.
constexpr json::MemberMessage optionalTextMessage{"Expected "_L1, " to be null or a non-empty string."_L1};
constexpr json::MemberMessage listMessage{"Expected "_L1, " to be a list."_L1};

// Every required text member of the catalog goes through here, so all of them fail with the same
// message naming the member.
QString requiredText(const JsonObject &object, QLatin1StringView key)
{
    return json::requiredText(object, key, requiredTextMessage);
}

UtcInstant generatedAt(const JsonObject &document)
{
    const QString text = requiredText(document, generatedAtKey);
    // A date alone, or a time without a zone, is the vendor's local time, as ISO-8601 has it.
    Iso8601Grammar grammar;
    grammar.zone = Iso8601Grammar::Zone::utcOffsetOrLocal;
    grammar.allowDateOnly = true;
    // The parser reports failure by returning nothing, so the one fixed message below covers every
    // unreadable timestamp.
    const std::optional<UtcInstant> instant = UtcInstant::tryParseIso8601(text, grammar);
    if (!instant) {
        failFormat(QStringLiteral("Invalid publication catalog timestamp."));
    }
    return *instant;
}

// The member may be absent, which gives an empty list. A non-string, an empty string and a
// repeated id all fail with the same message. Ids are unique only within one work; the same id
// under two works passes.
QStringList legacyBookIds(const JsonObject &work)
{
    const QString invalid = QStringLiteral("Invalid legacy_book_ids.");
    QStringList ids;
    for (const JsonValue &element : json::optionalArray(work, legacyBookIdsKey, invalid)) {
        if (!element.isString() || !isNonEmptyText(element.toString()) || ids.contains(element.toString())) {
            failFormat(invalid);
        }
        ids.append(element.toString());
    }
    return ids;
}

// The members are read in a fixed order and the first fault throws, so that order decides which
// message a document with several faults gets.
PublicationModel readPublication(const JsonObject &object, const QString &workId)
{
    PublicationModel publication;
    // One message covers each of these rules whole, a missing member included. The relation comes
    // first: a publication filed under another work is wrong whatever else it says.
    const QString *relation = json::findNonEmptyText(object, workIdKey);
    // For example, a publication with work_id "w2" listed under work "w1" fails here, before its
    // status is read.
    if (relation == nullptr || *relation != workId) {
        failFormat(QStringLiteral("Publication has an invalid work relation."));
    }
    publication.workId = *relation;

    const QString *statusText = json::findNonEmptyText(object, statusKey);
    // A missing status and an unknown status text both end up as nullopt, so they share one
    // message.
    const std::optional<PublicationStatus> status =
        statusText != nullptr ? publicationStatusFromText(*statusText) : std::nullopt;
    if (!status) {
        failFormat(QStringLiteral("Unknown publication status."));
    }
    publication.status = *status;

    const QString invalidFileSize = QStringLiteral("Invalid publication file size.");
    const std::optional<qint64> fileSize = json::optionalInteger(object, fileSizeKey, invalidFileSize);
    // A size of 0 passes; a negative size fails with the same message as a non-integer one.
    if (fileSize && *fileSize < 0) {
        failFormat(invalidFileSize);
    }
    publication.fileSize = fileSize;

    const std::optional<qint64> manifestVersion = json::findInteger(object, manifestVersionKey);
    // A missing member, a non-integer and a value of 0 or less all fail with one message, so
    // versions start at 1.
    if (!manifestVersion || *manifestVersion <= 0) {
        failFormat(QStringLiteral("Invalid publication manifest version."));
    }
    publication.manifestVersion = *manifestVersion;

    publication.publicationId = requiredText(object, publicationIdKey);
    publication.languageCode = requiredText(object, languageCodeKey);
    publication.title = requiredText(object, titleKey);
    publication.version = requiredText(object, versionKey);
    // Either may be null; the chapter list counts a publication as downloadable only when both are
    // present together with its file size.
    publication.downloadUrl = json::optionalText(object, downloadUrlKey, optionalTextMessage);
    publication.fileHash = json::optionalText(object, fileHashKey, optionalTextMessage);
    return publication;
}

// work_id is read first because every publication's relation is checked against it. publicationIds
// is shared by all works, so an id repeated in a later work fails too.
WorkModel readWork(const JsonObject &object, QSet<QString> &publicationIds)
{
    WorkModel work;
    work.workId = requiredText(object, workIdKey);
    // Letter case does not tell two editions apart for the reader, so among what can be offered one
    // language code names one edition.
    QSet<QString> availableLanguages;
    for (const JsonValue &element : json::requiredArray(object, publicationsKey, listMessage)) {
        PublicationModel publication = readPublication(
            json::requiredObject(element, QStringLiteral("Expected publication to be an object.")),
            work.workId);
        // The duplicate check runs after the publication has been read, so a repeated entry that
        // is also malformed reports its own fault first.
        if (publicationIds.contains(publication.publicationId)) {
            failFormat(QStringLiteral("Duplicate publication_id: %1.").arg(publication.publicationId));
        }
        publicationIds.insert(publication.publicationId);
        // Only available publications count here: "EN" and "en" both available fail, while an
        // available "en" next to an "en" of any other status passes.
        if (publication.status == PublicationStatus::available) {
            const QString language = publication.languageCode.toLower();
            if (availableLanguages.contains(language)) {
                failFormat(
                    QStringLiteral("Duplicate available language_code: %1.").arg(publication.languageCode));
            }
            availableLanguages.insert(language);
        }
        work.publications.append(std::move(publication));
    }
    // Read after the publications, so a publication fault is reported before a missing title.
    work.canonicalTitle = requiredText(object, canonicalTitleKey);
    // Required of the document, though nothing reads it.
    requiredText(object, canonicalLanguageCodeKey);
    work.legacyBookIds = legacyBookIds(object);
    return work;
}

} // namespace

PublicationCatalog PublicationCatalogValidator::validate(QByteArrayView utf8) const
{
    // Malformed JSON throws from the parser with its own message before any catalog rule is
    // checked.
    const JsonValue parsed = parseJson(utf8);
    const JsonObject &document =
        json::requiredObject(parsed, QStringLiteral("Expected catalog to be an object."));

    // The schema is checked before anything else in the document, so a document of another schema
    // never reaches the catalog rules.
    if (!json::isInteger(document, catalogSchemaVersionKey, supportedSchemaVersion)) {
        failFormat(QStringLiteral("Unsupported publication catalog schema."));
    }
    const UtcInstant generatedAtUtc = generatedAt(document);

    QList<WorkModel> works;
    QSet<QString> workIds;
    QSet<QString> publicationIds;
    for (const JsonValue &element : json::requiredArray(document, worksKey, listMessage)) {
        WorkModel work = readWork(
            json::requiredObject(element, QStringLiteral("Expected work to be an object.")), publicationIds);
        // This runs only after the whole work has been read, so a repeated work's publication ids
        // have already been added and clash first.
        if (workIds.contains(work.workId)) {
            failFormat(QStringLiteral("Duplicate work_id: %1.").arg(work.workId));
        }
        workIds.insert(work.workId);
        works.append(std::move(work));
    }
    // Built only after every work has passed, so a caller never sees a partial catalog.
    return PublicationCatalog(generatedAtUtc, std::move(works));
}

} // namespace lunveris
