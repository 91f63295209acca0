/*
 * Tests publicationOpeningPlace, which picks the chapter to open and an optional starting ribbon
 * from a publication, a key, a language and an optional stored ribbon. All cases share one fixture
 * publication whose chapter order differs from its listing order and whose second chapter lacks
 * German. A ribbon in the same language passes through unchanged. A ribbon from another language
 * keeps its chapter and scroll fraction, gets an offset rescaled to the target text's length and
 * loses its content anchor. Without a usable ribbon the first chapter by order with content in the
 * language opens, and none opens without a language that has content.
 */
#include "screens/publication_opening.h"

#include "platform/json_value.h"

#include <gtest/gtest.h>

#include <QDir>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

/// ch-1 (order 2) in English and German, ch-2 (order 1) in English only.
Publication twoLanguagePublication()
{
    // Builds one language's chapter; the text's length is the character count that offsets scale
    // against, such as 201 for German ch-1.
    const auto content = [](const QString &language, const QString &text) {
        return JsonObject{{u"language_code"_s, language},
                          {u"title"_s, u"T "_s + language},
                          {u"content"_s, text},
                          {u"blocks"_s, JsonArray{}},
                          {u"figures"_s, JsonArray{}}};
    };
    // The book id is book.de while the ribbons use the key book.
    const JsonObject publication{
        {u"book_id"_s, u"book.de"_s},
        {u"default_title"_s, u"Book"_s},
        {u"localized_titles"_s, JsonObject{{u"de"_s, u"Buch"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"de"_s}, {u"title"_s, u"Deutsch"_s}},
                   JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s},
                              {u"order"_s, 2},
                              {u"languages"_s, JsonArray{content(u"en"_s, QString(100, u'e')),
                                                         content(u"de"_s, QString(201, u'd'))}}},
                   JsonObject{{u"chapter_id"_s, u"ch-2"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{content(u"en"_s, QString(50, u'x'))}}}}},
    };
    return Publication::fromJson(publication, QDir::tempPath());
}

// contentAnchor is set so the tests can see it dropped when the language changes.
ReadingRibbon ribbonOf(const QString &language, const QString &chapterId, qint64 offset, double fraction)
{
    ReadingRibbon ribbon;
    ribbon.key = u"book"_s;
    ribbon.selectedLanguage = language;
    ribbon.chapterId = chapterId;
    ribbon.characterOffset = offset;
    ribbon.scrollFraction = fraction;
    ribbon.contentAnchor = u"eeee"_s;
    return ribbon;
}

TEST(PublicationOpeningPlaceTest, AnotherLanguagesRibbonOpensAtItsFractionOfThisText)
{
    const PublicationOpeningPlace place = publicationOpeningPlace(
        twoLanguagePublication(), u"book"_s, u"de"_s, ribbonOf(u"en"_s, u"ch-1"_s, 25, 0.25));
    ASSERT_TRUE(place.chapter.has_value());
    EXPECT_EQ(place.chapter->chapterId(), u"ch-1"_s);
    ASSERT_TRUE(place.initialRibbon.has_value());
    EXPECT_EQ(place.initialRibbon->selectedLanguage, u"de"_s);
    // 201 x 0.25 = 50.25.
    EXPECT_EQ(place.initialRibbon->characterOffset, 50);
    EXPECT_DOUBLE_EQ(place.initialRibbon->scrollFraction, 0.25);
    EXPECT_FALSE(place.initialRibbon->contentAnchor.has_value());
    EXPECT_FALSE(place.initialRibbon->hasCanonicalAnchor());
}

TEST(PublicationOpeningPlaceTest, HalvesRoundAwayFromZero)
{
    const PublicationOpeningPlace place = publicationOpeningPlace(
        twoLanguagePublication(), u"book"_s, u"de"_s, ribbonOf(u"en"_s, u"ch-1"_s, 50, 0.5));
    // 201 x 0.5 = 100.5.
    EXPECT_EQ(place.initialRibbon->characterOffset, 101);
}

TEST(PublicationOpeningPlaceTest, TheSameLanguagesRibbonIsTakenAsItIs)
{
    const ReadingRibbon ribbon = ribbonOf(u"en"_s, u"ch-1"_s, 25, 0.25);
    const PublicationOpeningPlace place =
        publicationOpeningPlace(twoLanguagePublication(), u"book"_s, u"en"_s, ribbon);
    // The whole ribbon, anchor included, compares equal.
    EXPECT_EQ(place.initialRibbon, ribbon);
}

TEST(PublicationOpeningPlaceTest, AChapterWithoutContentInTheLanguageOpensTheFirstThatHas)
{
    // ch-2 has no German content; ch-1 is the first (by order) with it.
    const PublicationOpeningPlace place = publicationOpeningPlace(
        twoLanguagePublication(), u"book"_s, u"de"_s, ribbonOf(u"en"_s, u"ch-2"_s, 5, 0.1));
    ASSERT_TRUE(place.chapter.has_value());
    EXPECT_EQ(place.chapter->chapterId(), u"ch-1"_s);
    EXPECT_FALSE(place.initialRibbon.has_value());
}

TEST(PublicationOpeningPlaceTest, WithoutARibbonTheFirstChapterByOrderOpens)
{
    // Without a ribbon the lowest order wins: ch-2 (order 1), though it is listed second.
    const PublicationOpeningPlace place =
        publicationOpeningPlace(twoLanguagePublication(), u"book"_s, u"en"_s, std::nullopt);
    EXPECT_EQ(place.chapter->chapterId(), u"ch-2"_s);
    EXPECT_FALSE(place.initialRibbon.has_value());
}

TEST(PublicationOpeningPlaceTest, NoChapterWithoutALanguageOrContent)
{
    // No language, or one such as fr that no chapter has, gives no chapter.
    EXPECT_FALSE(
        publicationOpeningPlace(twoLanguagePublication(), u"book"_s, std::nullopt, std::nullopt).chapter);
    EXPECT_FALSE(publicationOpeningPlace(twoLanguagePublication(), u"book"_s, u"fr"_s, std::nullopt).chapter);
}

} // namespace
} // namespace lunveris
