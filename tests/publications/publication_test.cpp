/*
 * Tests that Publication::fromJson reads a publication JSON object field by field, failing with
 * the FormatError of the first bad field, and that the result keeps languages, chapters and titles
 * in document order. Every case starts from the valid object built by publicationObject. The case
 * edits it at a slash-separated path with withValue or withoutValue, then reads it through read.
 * Further tests cover title fallback, level-one heading counts, readable-content checks and
 * chapter lookup. They also cover how withPackageMetadata and withContentIdentity replace or carry
 * over data on a new Publication.
 */
#include "publications/publication.h"

#include "platform/errors.h"
#include "publications/fixtures/publication_fixtures.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::withoutValue;
using test::withValue;

// Builds one heading block for a content's blocks array; a level of 1 is what
// semanticChapterCountForLanguage counts, as the test near the end shows.
JsonValue heading(qint64 offset, const QString &text, int level)
{
    return JsonObject{{u"heading_level"_s, level}, {u"content_offset"_s, offset}, {u"text"_s, text}};
}

// Blocks default to empty, so a content built without them has no headings; the "fr" content is
// built this way, which is why its chapter count is nullopt.
JsonValue contentObject(const QString &language, const QString &title, const QString &text,
                        JsonArray blocks = {})
{
    return JsonObject{{u"content"_s, text},
                      {u"language_code"_s, language},
                      {u"title"_s, title},
                      {u"blocks"_s, std::move(blocks)}};
}

// Two chapters listed against their order; "en" everywhere, "fr" only in the first chapter.
JsonValue publicationObject()
{
    // chapters/0 is ch-b with order 2 and chapters/1 is ch-a with order 1; the rows below address
    // them by these indexes, and "en" is last in localized_titles so an order kept by sorting
    // would show.
    return JsonObject{
        {u"book_id"_s, u"pub-1"_s},
        {u"default_title"_s, u"Default"_s},
        {u"localized_titles"_s,
         JsonObject{{u"fr"_s, u"Le livre"_s}, {u"de"_s, u"Das Buch"_s}, {u"en"_s, u"The Book"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}},
                   JsonObject{{u"language_code"_s, u"fr"_s}, {u"title"_s, u"Fran\u00E7ais"_s}}}},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-b"_s},
                              {u"order"_s, 2},
                              {u"languages"_s, JsonArray{contentObject(u"en"_s, u"Two"_s, u"Part\nText"_s,
                                                                       {heading(0, u"Part"_s, 1)}),
                                                         contentObject(u"fr"_s, u"Deux"_s, u"Partie"_s)}}},
                   JsonObject{{u"chapter_id"_s, u"ch-a"_s},
                              {u"order"_s, 1},
                              {u"languages"_s, JsonArray{contentObject(u"en"_s, u"One"_s, u"Start\nMore"_s,
                                                                       {heading(0, u"Start"_s, 1)})}}}}}};
}

// Every test reads with the same library path; a malformed object makes fromJson throw, which
// failureOf turns into its message.
Publication read(const JsonValue &object)
{
    return Publication::fromJson(object.toObject(), u"/library/pub-1"_s);
}

// One row of the strict-reading table: edit turns the valid object into this row's input, and
// message is the expected FormatError text or test::noFailure when reading must succeed.
struct PublicationCase {
    const char *name;
    std::function<JsonValue(const JsonValue &)> edit;
    QString message;
};

// Prints only the row name, since the std::function member cannot be printed.
void PrintTo(const PublicationCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationReadTest : public ::testing::TestWithParam<PublicationCase> {};

TEST_P(PublicationReadTest, ReadsStrictlyInOrder)
{
    const PublicationCase &row = GetParam();
    const JsonValue object = row.edit(publicationObject());
    // The whole message is compared, so when a row breaks two fields the one named tells which
    // field is read first.
    EXPECT_EQ(test::failureOf<FormatError>([&] { read(object); }), row.message);
}

using D = const JsonValue &;

// The "Before" rows each break two fields: book_id is reported over default_title,
// available_languages over chapters, and order over languages. Strings of " " or U+3000 count as
// blank. A localized_titles array, duplicate chapter ids and duplicate orders are all accepted.
// Changing a heading block's text from "Start" to "start" makes the content invalid.
INSTANTIATE_TEST_SUITE_P(
    Rows, PublicationReadTest,
    ::testing::ValuesIn(std::vector<PublicationCase>{
        {"Valid", [](D d) { return d; }, test::noFailure},
        {"BookIdMissing", [](D d) { return withoutValue(d, u"book_id"); },
         u"Expected a non-empty string for \"book_id\"."_s},
        {"BookIdBeforeDefaultTitle",
         [](D d) { return withValue(withValue(d, u"default_title", 1), u"book_id", u" "_s); },
         u"Expected a non-empty string for \"book_id\"."_s},
        {"DefaultTitleBlank", [](D d) { return withValue(d, u"default_title", u"\u3000"_s); },
         u"Expected a non-empty string for \"default_title\"."_s},
        {"LocalizedTitlesArrayIgnored",
         [](D d) { return withValue(d, u"localized_titles", JsonArray{u"x"_s}); }, test::noFailure},
        {"AvailableLanguagesObject", [](D d) { return withValue(d, u"available_languages", JsonObject{}); },
         u"Expected a list for \"available_languages\"."_s},
        {"LanguageNotObject", [](D d) { return withValue(d, u"available_languages/1", u"fr"_s); },
         u"Expected an object."_s},
        {"LanguageTitleBlank", [](D d) { return withValue(d, u"available_languages/0/title", u""_s); },
         u"Expected a non-empty string for \"title\"."_s},
        {"LanguageCodeMissing", [](D d) { return withoutValue(d, u"available_languages/1/language_code"); },
         u"Expected a non-empty string for \"language_code\"."_s},
        {"LanguagesBeforeChapters",
         [](D d) { return withValue(withValue(d, u"chapters", nullptr), u"available_languages", nullptr); },
         u"Expected a list for \"available_languages\"."_s},
        {"ChaptersMissing", [](D d) { return withoutValue(d, u"chapters"); },
         u"Expected a list for \"chapters\"."_s},
        {"ChapterNotObject", [](D d) { return withValue(d, u"chapters/1", JsonArray{}); },
         u"Expected an object."_s},
        {"ChapterIdBlank", [](D d) { return withValue(d, u"chapters/0/chapter_id", u" "_s); },
         u"Expected a non-empty string for \"chapter_id\"."_s},
        {"OrderDecimal", [](D d) { return withValue(d, u"chapters/0/order", 2.0); },
         u"Expected an integer for \"order\"."_s},
        {"OrderText", [](D d) { return withValue(d, u"chapters/0/order", u"2"_s); },
         u"Expected an integer for \"order\"."_s},
        {"OrderBeforeLanguages",
         [](D d) {
             // The languages list of ch-a is removed and its order made null; only the order error
             // is expected, so order is checked before languages.
             return withValue(withoutValue(d, u"chapters/1/languages"), u"chapters/1/order", nullptr);
         },
         u"Expected an integer for \"order\"."_s},
        {"ChapterLanguagesMissing", [](D d) { return withoutValue(d, u"chapters/1/languages"); },
         u"Expected a list for \"languages\"."_s},
        {"ContentNotObject", [](D d) { return withValue(d, u"chapters/0/languages/1", nullptr); },
         u"Expected an object."_s},
        {"ContentTextMissing", [](D d) { return withoutValue(d, u"chapters/0/languages/1/content"); },
         u"Expected a non-empty string for \"content\"."_s},
        {"DuplicateChapterIdsAccepted", [](D d) { return withValue(d, u"chapters/1/chapter_id", u"ch-b"_s); },
         test::noFailure},
        {"DuplicateOrdersAccepted", [](D d) { return withValue(d, u"chapters/1/order", 2); },
         test::noFailure},
        {"BlockOfContentChecked",
         [](D d) { return withValue(d, u"chapters/1/languages/0/blocks/0/text", u"start"_s); },
         u"Invalid publication text block."_s},
    }),
    [](const ::testing::TestParamInfo<PublicationCase> &info) { return std::string(info.param.name); });

// Index 0 is still ch-b with order 2: chapters are not sorted by order, and localizedTitles keeps
// the object's key order.
TEST(PublicationTest, KeepsDocumentOrderOfLanguagesChaptersAndTitles)
{
    const Publication publication = read(publicationObject());
    EXPECT_EQ(publication.bookId(), u"pub-1"_s);
    EXPECT_EQ(publication.defaultTitle(), u"Default"_s);
    ASSERT_EQ(publication.availableLanguages().size(), 2);
    EXPECT_EQ(publication.availableLanguages().at(1).languageCode, u"fr"_s);
    ASSERT_EQ(publication.chapters().size(), 2);
    EXPECT_EQ(publication.chapters().at(0).chapterId(), u"ch-b"_s);
    EXPECT_EQ(publication.chapters().at(0).order(), 2);
    // Not sorted: "en" stays last although a sorting map would put it first.
    EXPECT_EQ(
        publication.localizedTitles(),
        (LanguageTextMap{{u"fr"_s, u"Le livre"_s}, {u"de"_s, u"Das Buch"_s}, {u"en"_s, u"The Book"_s}}));
}

// Reading alone leaves all package and identity data empty; those values come only from
// withPackageMetadata and withContentIdentity.
TEST(PublicationTest, StartsWithoutPackageDataOrIdentity)
{
    const Publication publication = read(publicationObject());
    EXPECT_FALSE(publication.coverPath().has_value());
    EXPECT_TRUE(publication.coverAssetPaths().isEmpty());
    EXPECT_FALSE(publication.catalogVersion().has_value());
    EXPECT_FALSE(publication.catalogFileHash().has_value());
    EXPECT_FALSE(publication.packageSchemaVersion().has_value());
    EXPECT_FALSE(publication.contentIdentity().has_value());
}

TEST(PublicationTest, TakesOnlyNonBlankTitles)
{
    // Whitespace-only "de", numeric "fr" and null "it" are dropped, while "es" is kept with its
    // surrounding spaces: the blank check does not trim the stored value.
    const JsonValue object = withValue(
        publicationObject(), u"localized_titles",
        JsonObject{{u"de"_s, u"  "_s}, {u"fr"_s, 5}, {u"it"_s, nullptr}, {u"es"_s, u" El libro "_s}});
    EXPECT_EQ(read(object).localizedTitles(), (LanguageTextMap{{u"es"_s, u" El libro "_s}}));
}

struct TitleCase {
    const char *name;
    JsonValue titles;
    QString language;
    QString expected;
};

void PrintTo(const TitleCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

// The rows trace the fallback: the asked language first, then "en", then the first title in
// document order, and default_title when no title is left.
TEST_P(PublicationTitleTest, FallsBackInOrder)
{
    const TitleCase &row = GetParam();
    const Publication publication = read(withValue(publicationObject(), u"localized_titles", row.titles));
    EXPECT_EQ(publication.titleForLanguage(row.language), row.expected);
}

// In BlankTitleFallsBack the blank "fr" title is dropped on reading, and no "en" title exists, so
// "it"-style fallback reaches "de" as the first remaining title.
INSTANTIATE_TEST_SUITE_P(
    Rows, PublicationTitleTest,
    ::testing::ValuesIn(std::vector<TitleCase>{
        {"OwnLanguage", JsonObject{{u"fr"_s, u"Le livre"_s}, {u"en"_s, u"The Book"_s}}, u"fr"_s,
         u"Le livre"_s},
        {"English", JsonObject{{u"fr"_s, u"Le livre"_s}, {u"en"_s, u"The Book"_s}}, u"it"_s, u"The Book"_s},
        {"FirstInDocumentOrder", JsonObject{{u"fr"_s, u"Le livre"_s}, {u"de"_s, u"Das Buch"_s}}, u"it"_s,
         u"Le livre"_s},
        {"DefaultTitle", JsonObject{}, u"fr"_s, u"Default"_s},
        {"BlankTitleFallsBack", JsonObject{{u"fr"_s, u" "_s}, {u"de"_s, u"Das Buch"_s}}, u"fr"_s,
         u"Das Buch"_s},
    }),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

TEST(PublicationTest, CountsLevelOneHeadingsOfFirstContents)
{
    const Publication publication = read(publicationObject());
    // Each "en" content holds one level-1 heading, "Part" in ch-b and "Start" in ch-a, giving 2.
    EXPECT_EQ(publication.semanticChapterCountForLanguage(u"en"), 2);
    // No level-1 heading in "fr": nothing rather than 0.
    EXPECT_EQ(publication.semanticChapterCountForLanguage(u"fr"), std::nullopt);
    EXPECT_EQ(publication.semanticChapterCountForLanguage(u"de"), std::nullopt);

    // Only the first content of a language counts.
    const JsonValue second = contentObject(u"en"_s, u"Again"_s, u"Extra"_s, {heading(0, u"Extra"_s, 1)});
    // A second "en" content with one more level-1 heading is added to ch-a; counting it would give
    // 3.
    const Publication doubled = read(withValue(publicationObject(), u"chapters/1/languages/1", second));
    EXPECT_EQ(doubled.semanticChapterCountForLanguage(u"en"), 2);
}

TEST(PublicationTest, ReadableContentNeedsTheLanguageAndNonBlankText)
{
    const Publication publication = read(publicationObject());
    EXPECT_TRUE(publication.hasReadableContentForLanguage(u"en"));
    // "fr" has readable text only through "Partie" in ch-b; ch-a has no "fr" content at all.
    EXPECT_TRUE(publication.hasReadableContentForLanguage(u"fr"));
    EXPECT_FALSE(publication.hasReadableContentForLanguage(u"de"));

    // Contents in a language that is not offered do not count.
    JsonValue object =
        withValue(publicationObject(), u"available_languages",
                  JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}});
    // The "fr" content in ch-b is unchanged, but "fr" is no longer in available_languages.
    EXPECT_FALSE(read(object).hasReadableContentForLanguage(u"fr"));

    // A text that is only a cover block is blank once the block is gone.
    object = withValue(publicationObject(), u"chapters/0/languages/1/content",
                       u"Copyright \u00A9 House\n\n  \n"_s);
    // With ch-b's "fr" text replaced, no chapter keeps readable "fr" text, since ch-a never had
    // any.
    EXPECT_FALSE(read(object).hasReadableContentForLanguage(u"fr"));
}

TEST(PublicationTest, LooksUpFirstChapterAndFirstContent)
{
    // ch-a is renamed so both chapters share the id ch-b, and ch-b gets a third content in "en"
    // after its first one.
    const JsonValue object =
        withValue(withValue(publicationObject(), u"chapters/1/chapter_id", u"ch-b"_s),
                  u"chapters/0/languages/2", contentObject(u"en"_s, u"Later"_s, u"Later"_s));
    const Publication publication = read(object);
    // Of two chapters with this id, the first in document order is returned, with order 2 rather
    // than ch-a's 1.
    const std::optional<PublicationChapter> chapter = publication.chapterForId(u"ch-b");
    ASSERT_TRUE(chapter.has_value());
    EXPECT_EQ(chapter->order(), 2);
    // Of the two "en" contents, the first, titled "Two", is returned rather than "Later".
    EXPECT_EQ(chapter->contentForLanguage(u"en")->title(), u"Two"_s);
    EXPECT_EQ(chapter->contentForLanguage(u"de"), std::nullopt);
    EXPECT_EQ(publication.chapterForId(u"ch-z"), std::nullopt);
}

TEST(PublicationTest, PackageMetadataReplacesWhatItGives)
{
    const Publication identityPublication =
        read(test::valueAt(test::fixture::identityDocument(2), u"publications/0"));
    const Publication base = read(publicationObject());

    const Publication installed =
        base.withPackageMetadata({.coverPath = u"/library/pub-1/cover.png"_s,
                                  .coverAssetPaths = {{u"en"_s, u"assets/covers/en.png"_s}},
                                  .titles = {{u"en"_s, u"Installed"_s}},
                                  .catalogVersion = u"1.2"_s,
                                  .catalogFileHash = u"abc"_s,
                                  .packageSchemaVersion = 2});
    EXPECT_EQ(installed.coverPath(), u"/library/pub-1/cover.png"_s);
    EXPECT_EQ(installed.coverAssetPathForLanguage(u"en"_s), u"assets/covers/en.png"_s);
    EXPECT_EQ(installed.coverAssetPathForLanguage(u"fr"_s), std::nullopt);
    EXPECT_EQ(installed.coverAssetPathForLanguage(std::nullopt), std::nullopt);
    // The given titles replace the read ones wholesale: "fr" and "de" are gone, not merged.
    EXPECT_EQ(installed.localizedTitles(), (LanguageTextMap{{u"en"_s, u"Installed"_s}}));
    EXPECT_EQ(installed.catalogVersion(), u"1.2"_s);
    EXPECT_EQ(installed.catalogFileHash(), u"abc"_s);
    EXPECT_EQ(installed.packageSchemaVersion(), 2);
    EXPECT_EQ(installed.bookId(), base.bookId());
    // Only package data changes; the id and chapters read from JSON stay as they were.
    EXPECT_EQ(installed.chapters().size(), base.chapters().size());

    // Nothing given: cover data is cleared, titles and catalog data are kept.
    const Publication again = installed.withPackageMetadata({});
    EXPECT_FALSE(again.coverPath().has_value());
    EXPECT_TRUE(again.coverAssetPaths().isEmpty());
    EXPECT_EQ(again.localizedTitles(), installed.localizedTitles());
    EXPECT_EQ(again.catalogVersion(), u"1.2"_s);
    EXPECT_EQ(again.catalogFileHash(), u"abc"_s);
    EXPECT_EQ(again.packageSchemaVersion(), 2);

    // The content identity is carried over.
    const JsonValue document = test::fixture::identityDocument(2);
    // The identity is parsed from the fixture document's "en" chapter texts for the publication
    // read from that same document.
    const RawChapterTexts texts = publicationChapterContentsForLanguage(document.toObject(), u"en");
    const Publication withIdentity = identityPublication.withContentIdentity(
        parseOptionalPublicationContentIdentity(document.toObject(), texts, u"en"_s));
    ASSERT_TRUE(withIdentity.contentIdentity().has_value());
    // Metadata that gives only a catalog version keeps the identity set before.
    EXPECT_TRUE(withIdentity.withPackageMetadata({.catalogVersion = u"2"_s}).contentIdentity().has_value());
    // withContentIdentity returns a new Publication; the one it was called on still has none.
    EXPECT_FALSE(identityPublication.contentIdentity().has_value());
}

TEST(LanguageTextMapTest, ReplacesInPlace)
{
    LanguageTextMap map{{u"fr"_s, u"a"_s}, {u"en"_s, u"b"_s}};
    // Inserting an existing key replaces its value where it stands: "fr" stays first.
    map.insert(u"fr"_s, u"c"_s);
    // A new key is appended after the existing ones, as the expected map's order shows.
    map.insert(u"de"_s, u"d"_s);
    EXPECT_EQ(map, (LanguageTextMap{{u"fr"_s, u"c"_s}, {u"en"_s, u"b"_s}, {u"de"_s, u"d"_s}}));
    EXPECT_EQ(map.value(u"en"), u"b"_s);
    // value gives nullopt for a missing language rather than an empty string.
    EXPECT_EQ(map.value(u"it"), std::nullopt);
}

} // namespace
} // namespace lunveris
