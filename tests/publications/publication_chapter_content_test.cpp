/*
 * Tests PublicationChapterContent::fromJson, which reads a chapter object into content text,
 * blocks and figures and throws FormatError on bad input. It also tests the offset mapping between
 * the stored text and the content left once a leading cover block is dropped. block and content
 * build the JSON. readFailure returns the thrown message, or test::noFailure when reading
 * succeeds, so one table shape covers both passing and failing rows. Block rows check each block's
 * text against the content at its offset; member rows pin the order in which members are read.
 */
#include "publications/publication_chapter_content.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "support/failure_of.h"
#include "support/json_object_edits.h"

#include <gtest/gtest.h>

#include <limits>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// heading_level defaults to null, which reads as a block that is no heading. The offset is a
// JsonValue so rows can pass decimals, text or out-of-range numbers.
JsonValue block(JsonValue offset, const QString &text, JsonValue level = nullptr)
{
    return JsonObject{
        {u"heading_level"_s, std::move(level)}, {u"content_offset"_s, std::move(offset)}, {u"text"_s, text}};
}

// Fixes the language as "en" and the title as "Chapter" and leaves out figures, so that a row
// changes only the member it tests.
JsonObject content(const QString &text, JsonArray blocks)
{
    return JsonObject{{u"content"_s, text},
                      {u"language_code"_s, u"en"_s},
                      {u"title"_s, u"Chapter"_s},
                      {u"blocks"_s, std::move(blocks)}};
}

QString readFailure(const JsonObject &object)
{
    return test::failureOf<FormatError>([&] { PublicationChapterContent::fromJson(object, u"/pkg"_s); });
}

struct BlockCase {
    const char *name;
    QString text;
    JsonArray blocks;
    QString message;
};

void PrintTo(const BlockCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class TextBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(TextBlockTest, BlocksRepeatTheirPartOfTheText)
{
    const BlockCase &row = GetParam();
    EXPECT_EQ(readFailure(content(row.text, row.blocks)), row.message);
}

// eleven is "Hello world", 11 characters. covered puts a cover prefix and a blank line before the
// same text, so its cover block ends where "Hello" starts.
const QString invalidBlock = u"Invalid publication text block."_s;
const QString eleven = u"Hello world"_s;
const QString covered = u"Copyright \u00A9 House\n\nHello world"_s;

// TwoAdjacentBlocks: "Hello" spans 0–5 and " world" starts at 5. GapBetweenBlocks: "He" ends at 2
// and the next block starts at 6, with heading level 9 accepted while 10 fails.
// SecondBlockGoesBack: starting at 4 overlaps "Hello", which ends at 5. PastTheEnd: 6 + 6 = 12
// exceeds 11. CaseDiffers: the text match is exact. HeadingLevelReadFirst: the offset and the text
// are also wrong, yet the heading-level message wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, TextBlockTest,
    ::testing::ValuesIn(std::vector<BlockCase>{
        {"TwoAdjacentBlocks", eleven, {block(0, u"Hello"_s, 1), block(5, u" world"_s)}, test::noFailure},
        {"GapBetweenBlocks", eleven, {block(0, u"He"_s), block(6, u"world"_s, 9)}, test::noFailure},
        {"SecondBlockGoesBack", eleven, {block(0, u"Hello"_s), block(4, u"o world"_s)}, invalidBlock},
        {"CaseDiffers", eleven, {block(0, u"hello"_s)}, invalidBlock},
        {"NegativeOffset", eleven, {block(-1, u"Hello"_s)}, invalidBlock},
        {"PastTheEnd", eleven, {block(6, u"world!"_s)}, invalidBlock},
        {"LargestOffset", eleven, {block(std::numeric_limits<qint64>::max(), u"x"_s)}, invalidBlock},
        // Blocks count in the text without its cover block.
        {"OffsetsAfterCoverBlock", covered, {block(0, u"Hello"_s, 1), block(6, u"world"_s)}, test::noFailure},
        {"RawOffsetsRefused", covered, {block(covered.indexOf(u"Hello"_s), u"Hello"_s)}, invalidBlock},
        {"NoBlocks", eleven, {}, test::noFailure},
        {"BlockNotObject", eleven, {JsonValue(3)}, u"Expected an object."_s},
        {"HeadingLevelDecimal", eleven, {block(0, u"Hello"_s, 2.0)}, u"Invalid publication heading level."_s},
        {"HeadingLevelZero", eleven, {block(0, u"Hello"_s, 0)}, u"Invalid publication heading level."_s},
        {"HeadingLevelTen", eleven, {block(0, u"Hello"_s, 10)}, u"Invalid publication heading level."_s},
        {"HeadingLevelText", eleven, {block(0, u"Hello"_s, u"2"_s)}, u"Invalid publication heading level."_s},
        {"HeadingLevelReadFirst", eleven, {block(u"0"_s, u""_s, 0)}, u"Invalid publication heading level."_s},
        {"OffsetDecimal", eleven, {block(0.0, u"Hello"_s)}, u"Expected an integer for \"content_offset\"."_s},
        {"OffsetBeyond64Bits",
         eleven,
         {block(JsonValue(std::numeric_limits<quint64>::max()), u"Hello"_s)},
         u"Expected an integer for \"content_offset\"."_s},
        {"TextBlank", eleven, {block(0, u"  "_s)}, u"Expected a non-empty string for \"text\"."_s},
    }),
    [](const ::testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

struct ContentCase {
    const char *name;
    JsonObject object;
    QString message;
};

void PrintTo(const ContentCase &row, std::ostream *stream)
{
    *stream << row.name;
}

using test::with;
using test::without;

class ChapterContentReadTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ChapterContentReadTest, ReadsMembersInOrder)
{
    // With test::noFailure as the expected message, a row asserts that the object reads without
    // error.
    EXPECT_EQ(readFailure(GetParam().object), GetParam().message);
}

// The read order is content, language_code, title, figures, blocks. figures may be null but not an
// object, and each figure must be an object with a non-blank asset_path. FiguresReadBeforeBlocks
// breaks both members and expects the figure error. blocks may be missing entirely.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChapterContentReadTest,
    ::testing::ValuesIn(std::vector<ContentCase>{
        {"ContentBlank", with(content(eleven, {}), u"content"_s, u"\t"_s),
         u"Expected a non-empty string for \"content\"."_s},
        {"LanguageBeforeTitle", without(without(content(eleven, {}), u"language_code"_s), u"title"_s),
         u"Expected a non-empty string for \"language_code\"."_s},
        {"TitleNumber", with(content(eleven, {}), u"title"_s, 1),
         u"Expected a non-empty string for \"title\"."_s},
        {"FiguresObject", with(content(eleven, {}), u"figures"_s, JsonObject{}),
         u"Expected a list for \"figures\"."_s},
        {"FiguresNull", with(content(eleven, {}), u"figures"_s, nullptr), test::noFailure},
        {"FigureNotObject", with(content(eleven, {}), u"figures"_s, JsonArray{u"x"_s}),
         u"Expected an object."_s},
        {"BlocksText", with(content(eleven, {}), u"blocks"_s, u"x"_s), u"Expected a list for \"blocks\"."_s},
        {"BlocksMissing", without(content(eleven, {}), u"blocks"_s), test::noFailure},
        {"FiguresReadBeforeBlocks",
         with(with(content(eleven, {}), u"figures"_s, JsonArray{JsonObject{}}), u"blocks"_s, 1),
         u"Expected a non-empty string for \"asset_path\"."_s},
    }),
    [](const ::testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

TEST(ChapterContentTest, KeepsTheCoverBlockLengthForIdentityOffsets)
{
    const PublicationChapterContent chapter =
        PublicationChapterContent::fromJson(content(covered, {}), u"/pkg"_s);
    // The cover length equals the index of "Hello" in the stored text.
    const qint64 cover = covered.indexOf(u"Hello"_s);
    EXPECT_EQ(chapter.content(), eleven);
    EXPECT_EQ(chapter.coverBlockLength(), cover);

    // rawOffsetFor adds the cover length and accepts content offsets from 0 to the content size
    // inclusive. 0 maps to the cover length and 11 to the full raw size, while 12 and -1 give
    // nullopt.
    EXPECT_EQ(chapter.rawOffsetFor(0), cover);
    EXPECT_EQ(chapter.rawOffsetFor(eleven.size()), covered.size());
    EXPECT_EQ(chapter.rawOffsetFor(eleven.size() + 1), std::nullopt);
    EXPECT_EQ(chapter.rawOffsetFor(-1), std::nullopt);

    // contentOffsetForRaw is the inverse and accepts raw offsets from the cover length to the raw
    // size inclusive. Offsets inside the cover, past the end, or at either qint64 extreme give
    // nullopt.
    EXPECT_EQ(chapter.contentOffsetForRaw(cover), 0);
    EXPECT_EQ(chapter.contentOffsetForRaw(cover + 6), 6);
    EXPECT_EQ(chapter.contentOffsetForRaw(covered.size()), eleven.size());
    EXPECT_EQ(chapter.contentOffsetForRaw(cover - 1), std::nullopt);
    EXPECT_EQ(chapter.contentOffsetForRaw(0), std::nullopt);
    EXPECT_EQ(chapter.contentOffsetForRaw(covered.size() + 1), std::nullopt);
    EXPECT_EQ(chapter.contentOffsetForRaw(std::numeric_limits<qint64>::max()), std::nullopt);
    EXPECT_EQ(chapter.contentOffsetForRaw(std::numeric_limits<qint64>::min()), std::nullopt);

    // The same text seen from both sides.
    EXPECT_EQ(covered.mid(*chapter.rawOffsetFor(6), 5), chapter.content().mid(6, 5));
}

TEST(ChapterContentTest, WithoutCoverBlockBothBasesAgree)
{
    const PublicationChapterContent chapter =
        PublicationChapterContent::fromJson(content(eleven, {}), u"/pkg"_s);
    // With no cover block the length is 0 and both conversions are the identity, including at
    // offset 0.
    EXPECT_EQ(chapter.coverBlockLength(), 0);
    EXPECT_EQ(chapter.rawOffsetFor(3), 3);
    EXPECT_EQ(chapter.contentOffsetForRaw(3), 3);
    EXPECT_EQ(chapter.contentOffsetForRaw(0), 0);
}

TEST(ChapterContentTest, KeepsBlocksAndTheirLevels)
{
    const PublicationChapterContent chapter = PublicationChapterContent::fromJson(
        content(eleven, {block(0, u"Hello"_s, 1), block(6, u"world"_s)}), u"/pkg"_s);
    ASSERT_EQ(chapter.blocks().size(), 2);
    // The first block keeps level 1, and the second, built with a null level, reads as nullopt.
    EXPECT_EQ(chapter.blocks().at(0).headingLevel, 1);
    EXPECT_EQ(chapter.blocks().at(1).headingLevel, std::nullopt);
    EXPECT_EQ(chapter.blocks().at(1).contentOffset, 6);
    EXPECT_EQ(chapter.blocks().at(1).text, u"world"_s);
    EXPECT_EQ(chapter.languageCode(), u"en"_s);
    EXPECT_EQ(chapter.title(), u"Chapter"_s);
}

} // namespace
} // namespace lunveris
