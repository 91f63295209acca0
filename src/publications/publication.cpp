/*
 * Builds the immutable Publication value from one JSON object and answers per-language questions
 * about it. fromJson reads ids and titles, then languages and chapters strictly, so any failure
 * there leaves no partial publication. withContentIdentity and withPackageMetadata return
 * completed copies and never change the value itself. Title and cover lookups go through
 * LanguageTextMap, a small list searched front to back, so its insertion order decides which title
 * serves as a fallback.
 */
#include "publications/publication.h"

#include "platform/json_value.h"
#include "platform/text.h"
#include "publications/publication_json_fields.h"

#include <algorithm>

namespace lunveris {

LanguageTextMap::LanguageTextMap(std::initializer_list<std::pair<QString, QString>> entries)
{
    // Each pair goes through insert, so {("en","A"),("fr","B"),("en","C")} ends as en→C, fr→B,
    // with "en" keeping its first place.
    for (const auto &[languageCode, text] : entries) {
        insert(languageCode, text);
    }
}

void LanguageTextMap::insert(QString languageCode, QString text)
{
    // A code found anywhere is replaced where it stands, so the order of first insertion never
    // changes.
    for (auto &entry : _entries) {
        if (entry.first == languageCode) {
            entry.second = std::move(text);
            return;
        }
    }
    _entries.append({std::move(languageCode), std::move(text)});
}

std::optional<QString> LanguageTextMap::value(QStringView languageCode) const
{
    for (const auto &[code, text] : _entries) {
        if (code == languageCode) {
            return text;
        }
    }
    return std::nullopt;
}

PublicationLanguage PublicationLanguage::fromJson(const JsonObject &object)
{
    // The title is checked and its result dropped, so an element without a valid title still fails
    // the whole publication.
    PublicationLanguage language{publication_json::requiredText(object, QLatin1StringView("language_code"))};
    publication_json::requiredText(object, QLatin1StringView("title"));
    return language;
}

Publication Publication::fromJson(const JsonObject &object, const QString &packageFolder)
{
    using namespace publication_json;

    Publication publication;
    publication._bookId = requiredText(object, QLatin1StringView("book_id"));
    publication._defaultTitle = requiredText(object, QLatin1StringView("default_title"));

    // Titles are a courtesy: a malformed member or entry is left out rather than refused.
    const JsonValue *titles = object.value(QLatin1StringView("localized_titles"));
    if (titles != nullptr && titles->isObject()) {
        for (const JsonMember &title : titles->toObject()) {
            if (title.value.isString() && isNonEmptyText(title.value.toString())) {
                publication._localizedTitles.insert(title.key, title.value.toString());
            }
        }
    }

    // Unlike titles, a failure in any language or chapter element propagates out of fromJson.
    const JsonArray &languages = requiredList(object, QLatin1StringView("available_languages"));
    publication._availableLanguages.reserve(languages.size());
    for (const JsonValue &language : languages) {
        publication._availableLanguages.append(PublicationLanguage::fromJson(elementObject(language)));
    }

    const JsonArray &chapters = requiredList(object, QLatin1StringView("chapters"));
    publication._chapters.reserve(chapters.size());
    for (const JsonValue &chapter : chapters) {
        publication._chapters.append(PublicationChapter::fromJson(elementObject(chapter), packageFolder));
    }
    return publication;
}

Publication Publication::withContentIdentity(std::optional<PublicationContentIdentity> identity) const
{
    Publication copy = *this;
    copy._contentIdentity = std::move(identity);
    return copy;
}

Publication Publication::withPackageMetadata(const PublicationPackageMetadata &metadata) const
{
    Publication copy = *this;
    // Cover path and cover assets are replaced unconditionally, so metadata without a cover clears
    // an earlier one.
    copy._coverPath = metadata.coverPath;
    copy._coverAssetPaths = metadata.coverAssetPaths;
    if (!metadata.titles.isEmpty()) {
        copy._localizedTitles = metadata.titles;
    }
    if (metadata.catalogVersion) {
        copy._catalogVersion = metadata.catalogVersion;
    }
    if (metadata.catalogFileHash) {
        copy._catalogFileHash = metadata.catalogFileHash;
    }
    if (metadata.packageSchemaVersion) {
        copy._packageSchemaVersion = metadata.packageSchemaVersion;
    }
    return copy;
}

std::optional<PublicationChapter> Publication::chapterForId(QStringView chapterId) const
{
    for (const PublicationChapter &chapter : _chapters) {
        if (chapter.chapterId() == chapterId) {
            return chapter;
        }
    }
    return std::nullopt;
}

QString Publication::titleForLanguage(QStringView languageCode) const
{
    // Example: titles {fr:"Le Livre", de:"Das Buch"}, asked for "es": there is no "es" and no
    // "en", so "Le Livre", the first inserted, is returned; defaultTitle serves only when the map
    // is empty.
    if (std::optional<QString> title = _localizedTitles.value(languageCode)) {
        return *title;
    }
    if (std::optional<QString> title = _localizedTitles.value(u"en")) {
        return *title;
    }
    if (!_localizedTitles.isEmpty()) {
        return _localizedTitles.entries().front().second;
    }
    return _defaultTitle;
}

bool Publication::hasReadableContentForLanguage(QStringView languageCode) const
{
    // Content in a language missing from available_languages never counts, however full its
    // chapters are.
    const bool offered = std::any_of(
        _availableLanguages.cbegin(), _availableLanguages.cend(),
        [&](const PublicationLanguage &language) { return language.languageCode == languageCode; });
    if (!offered) {
        return false;
    }
    return std::any_of(_chapters.cbegin(), _chapters.cend(), [&](const PublicationChapter &chapter) {
        const std::optional<PublicationChapterContent> content = chapter.contentForLanguage(languageCode);
        return content && isNonEmptyText(content->content());
    });
}

std::optional<qint64> Publication::semanticChapterCountForLanguage(QStringView languageCode) const
{
    qint64 count = 0;
    for (const PublicationChapter &chapter : _chapters) {
        if (const std::optional<PublicationChapterContent> content =
                chapter.contentForLanguage(languageCode)) {
            for (const PublicationTextBlock &block : content->blocks()) {
                // Chapters holding 1, 0 and 2 level-1 headings give 3; returning nothing for 0
                // keeps "no headings" apart from a count.
                if (block.headingLevel == 1) {
                    ++count;
                }
            }
        }
    }
    return count == 0 ? std::nullopt : std::optional<qint64>(count);
}

std::optional<QString>
Publication::coverAssetPathForLanguage(const std::optional<QString> &languageCode) const
{
    if (!languageCode) {
        return std::nullopt;
    }
    return _coverAssetPaths.value(*languageCode);
}

} // namespace lunveris
