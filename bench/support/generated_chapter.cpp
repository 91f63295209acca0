/*
 * Builds fixed benchmark input: a seeded generator strings words from a fixed list into sentences
 * and paragraphs until a size is reached, and a second function wraps any text as the single
 * English chapter of a publication read through Publication::fromJson. Both read no state beyond
 * their arguments, so the same call gives the same publication in every run.
 */
#include "support/generated_chapter.h"

#include "platform/json_value.h"

#include <QDir>
#include <QStringList>

#include <random>

namespace lunveris::bench {

using namespace Qt::StringLiterals;

QString generatedChapterText(qsizetype characters)
{
    // The constant seed is what makes the text identical for the same characters in every call and
    // run.
    std::mt19937_64 random(7);
    const QStringList words =
        u"lamp clock river winter brass spring wheel tooth patient quiet market tower "
        u"silver morning bench window street bread pendulum minute hour snow"_s.split(u' ');
    QString text;
    text.reserve(characters + 1000);
    // Size is checked only between paragraphs, so the text usually ends longer than characters, by
    // up to one paragraph.
    while (text.size() < characters) {
        // 3 plus a remainder from 0 to 5 gives 3 to 8 sentences per paragraph; the next draw gives
        // 6 to 19 words per sentence.
        const int sentences = 3 + static_cast<int>(random() % 6);
        for (int sentence = 0; sentence < sentences; ++sentence) {
            const int length = 6 + static_cast<int>(random() % 14);
            for (int word = 0; word < length; ++word) {
                QString next = words.at(static_cast<qsizetype>(random() % words.size()));
                if (word == 0) {
                    // Every word in the list is non-empty, so index 0 exists; only a sentence's
                    // first word is capitalized.
                    next[0] = next.at(0).toUpper();
                }
                text += next;
                // The last word closes the sentence with a period and a space; other words get a
                // single space.
                text += word + 1 == length ? u". "_s : u" "_s;
            }
        }
        text += u'\n';
    }
    return text;
}

Publication generatedChapterPublication(const QString &text)
{
    const JsonObject publication{
        {u"book_id"_s, u"bench.book"_s},
        {u"default_title"_s, u"Bench"_s},
        {u"localized_titles"_s, JsonObject{{u"en"_s, u"Bench"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, u"en"_s},
                                                                    {u"title"_s, u"Long"_s},
                                                                    {u"content"_s, text},
                                                                    {u"blocks"_s, JsonArray{}},
                                                                    {u"figures"_s, JsonArray{}}}}}}}},
    };
    return Publication::fromJson(publication, QDir::tempPath());
}

} // namespace lunveris::bench
