/*
 * Reads a chapter object into a PublicationChapter, reading each language entry through
 * PublicationChapterContent::fromJson with the same package folder, and finds a chapter's content
 * by language code.
 */
#include "publications/publication_chapter.h"

#include "platform/json_value.h"
#include "publications/publication_json_fields.h"

namespace lunveris {

PublicationChapter PublicationChapter::fromJson(const JsonObject &object, const QString &packageFolder)
{
    using namespace publication_json;

    PublicationChapter chapter;
    chapter._chapterId = requiredText(object, QLatin1StringView("chapter_id"));
    chapter._order = requiredInteger(object, QLatin1StringView("order"));
    const JsonArray &languages = requiredList(object, QLatin1StringView("languages"));
    chapter._contents.reserve(languages.size());
    for (const JsonValue &language : languages) {
        chapter._contents.append(PublicationChapterContent::fromJson(elementObject(language), packageFolder));
    }
    return chapter;
}

std::optional<PublicationChapterContent>
PublicationChapter::contentForLanguage(QStringView languageCode) const
{
    for (const PublicationChapterContent &content : _contents) {
        // The match is exact and case-sensitive, so "EN" does not find "en"; when a language
        // repeats, the first entry in document order wins.
        if (content.languageCode() == languageCode) {
            return content;
        }
    }
    return std::nullopt;
}

} // namespace lunveris
