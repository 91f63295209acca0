/*
 * Builds the test fixtures for the library home screen: a fixed catalog of two works, installed
 * publications parsed from generated JSON, reading ribbons, shipped localizations, and a
 * plain-text rendering of a work card that tests can compare as a string. Catalog editions and
 * installed publications both derive their default file hash from the same SHA-256 of an
 * identifier. So an installed book whose id matches an edition's publication id carries the
 * catalog's hash, unless the test passes its own hash to make them differ.
 */
#include "screens/library_home_fixtures.h"

#include "i18n/central_translation_provider.h"
#include "platform/hex.h"
#include "platform/json_value.h"
#include "platform/resource_asset_reader.h"
#include "platform/sha256_hasher.h"
#include "platform/utc_instant.h"
#include "support/run_task.h"
#include "support/shipped_translations.h"

#include <QStringList>

namespace lunveris::test::home {

using namespace Qt::StringLiterals;

// Returns the SHA-256 of the id's UTF-8 bytes as lowercase hex, so equal ids always give equal
// hashes.
QString hashOf(const QString &publicationId)
{
    return encodeLowerHex(sha256(publicationId.toUtf8()));
}

// Fills a catalog edition whose publication id is the work id joined to the language code with a
// dot, so work "w" in "en" gives "w.en" and the download path
// "/downloads/publications/w.en.lunverisbook".
PublicationModel edition(const QString &workId, const QString &languageCode, const QString &title,
                         const QString &version, PublicationStatus status)
{
    PublicationModel model;
    model.publicationId = workId + u'.' + languageCode;
    model.workId = workId;
    model.languageCode = languageCode;
    model.title = title;
    model.version = version;
    model.status = status;
    model.downloadUrl = u"/downloads/publications/"_s + model.publicationId + u".lunverisbook"_s;
    model.fileHash = hashOf(model.publicationId);
    // Size and manifest version are the same for every edition.
    model.fileSize = 4096;
    model.manifestVersion = 2;
    return model;
}

WorkModel lanternWork()
{
    // Carries one legacy id and three editions, with the Japanese one marked coming soon and on an
    // older version than the other two.
    return WorkModel{lantern,
                     u"The Lantern Keeper"_s,
                     {lanternLegacyId},
                     {edition(lantern, u"en"_s, u"The Lantern Keeper"_s, u"1.10"_s),
                      edition(lantern, u"de"_s, u"Die Laternenwärterin"_s, u"1.10"_s),
                      edition(lantern, u"ja"_s, u"ランタン"_s, u"0.9"_s, PublicationStatus::comingSoon)}};
}

WorkModel saltWork()
{
    // Has no legacy ids and two editions on the same version.
    return WorkModel{salt,
                     u"The Salt Road"_s,
                     {},
                     {edition(salt, u"en"_s, u"The Salt Road"_s, u"2.0"_s),
                      edition(salt, u"es"_s, u"El camino de la sal"_s, u"2.0"_s)}};
}

PublicationCatalog fixtureCatalog()
{
    // A fixed instant keeps catalog results independent of the test machine's clock.
    return PublicationCatalog(UtcInstant::fromCivil(2025, 6, 1, 9), {lanternWork(), saltWork()});
}

// Builds a two-chapter book in a single language and attaches package metadata. Without an
// explicit hash, the catalog hash is the hash of the book id.
Publication installedPublication(const QString &bookId, const QString &languageCode, const QString &title,
                                 const QString &version, std::optional<QString> hash,
                                 std::optional<QString> coverPath)
{
    JsonArray chapters;
    const QStringList chapterTitles{title + u" — One"_s, title + u" — Two"_s};
    // Chapters get ids "ch-1" and "ch-2" with orders 1 and 2. Each chapter's content starts with
    // its title, which also forms a level-1 heading block at offset 0.
    for (qsizetype index = 0; index < chapterTitles.size(); ++index) {
        const QString &chapterTitle = chapterTitles.at(index);
        const QString content = chapterTitle + u"\n\nThe text of the chapter."_s;
        chapters.append(JsonObject{
            {u"chapter_id"_s, u"ch-"_s + QString::number(index + 1)},
            {u"order"_s, index + 1},
            {u"languages"_s, JsonArray{JsonObject{
                                 {u"language_code"_s, languageCode},
                                 {u"title"_s, chapterTitle},
                                 {u"content"_s, content},
                                 {u"blocks"_s, JsonArray{JsonObject{{u"content_offset"_s, 0},
                                                                    {u"text"_s, chapterTitle},
                                                                    {u"heading_level"_s, 1}}}},
                             }}},
        });
    }
    const JsonObject object{
        {u"book_id"_s, bookId},
        {u"default_title"_s, title},
        {u"localized_titles"_s, JsonObject{{languageCode, title}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, languageCode}, {u"title"_s, languageCode}}}},
        {u"chapters"_s, chapters},
    };
    PublicationPackageMetadata metadata;
    metadata.catalogVersion = version;
    metadata.catalogFileHash = hash.value_or(hashOf(bookId));
    metadata.packageSchemaVersion = 2;
    metadata.coverPath = std::move(coverPath);
    // The book's path is "/library/" followed by its id.
    return Publication::fromJson(object, u"/library/"_s + bookId).withPackageMetadata(metadata);
}

ReadingRibbon ribbon(const QString &key, const QString &languageCode, const QString &chapterId,
                     double fraction)
{
    ReadingRibbon ribbon;
    ribbon.key = key;
    ribbon.selectedLanguage = languageCode;
    ribbon.chapterId = chapterId;
    ribbon.scrollFraction = fraction;
    return ribbon;
}

std::unique_ptr<ReaderLocalizations> shippedLocalizations(const QString &languageCode)
{
    // The language-change callback finishes at once without doing anything.
    return std::make_unique<ReaderLocalizations>(shippedTranslations(), languageCode, u"system"_s,
                                                 [](QString) -> QCoro::Task<void> { co_return; });
}

// Renders a work card as newline-joined lines so a whole card can be checked with one string
// comparison.
QString summary(const LunverisLibraryWorkCardContent &content)
{
    QStringList lines;
    lines.append(content.title + u" | "_s + content.stateText);
    // A chapter title takes precedence, and the chapter count appears only when there is no title.
    if (content.chapterTitle) {
        lines.append(u"chapter: "_s + *content.chapterTitle);
    } else if (content.chapterCountText) {
        lines.append(u"count: "_s + *content.chapterCountText);
    }
    // Progress is printed only when both the value and its label exist.
    if (content.progress && content.progressLabel) {
        lines.append(*content.progressLabel + u": "_s + QString::number(*content.progress));
    }
    if (content.continueLabel) {
        // Shown as enabled only when the flag is set and a handler is attached.
        lines.append(*content.continueLabel +
                     (content.continueEnabled && content.onContinue ? u" (enabled)"_s : u" (disabled)"_s));
    }
    for (const LunverisLibraryLanguageAction &row : content.languageRows) {
        // A selected row starts with "* " and others with two spaces, so a row reads like "* en
        // English | state", with optional parts appended in order.
        QString line = (row.selected ? u"* "_s : u"  "_s) + row.languageCode + u" "_s + row.label + u" | "_s +
                       row.stateText;
        if (row.versionText) {
            line += u" | "_s + *row.versionText;
        }
        if (row.progress) {
            line += u" | "_s + QString::number(*row.progress);
        }
        if (row.actionLabel) {
            line += u" | ["_s + *row.actionLabel + u"]"_s;
        }
        // A row with no select handler is marked explicitly.
        if (!row.onSelect) {
            line += u" | not selectable"_s;
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

} // namespace lunveris::test::home
