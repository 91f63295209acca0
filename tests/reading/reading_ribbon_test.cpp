/*
 * Checks how ReadingRibbon is read from and written to JSON, and how
 * ReadingRibbonCanonicalAnchorResolver adds or clears a ribbon's canonical anchor.
 * ReadingRibbon::fromJson takes the key from outside and either rejects the object or reads it
 * with some members repaired. toJson writes members in a fixed order, with content_anchor always
 * present and the anchor members only when the ribbon has an anchor. The resolver is built over a
 * chapter, a language and a fixture publication, and its enrich stamps an anchor for the ribbon's
 * position or leaves it out.
 */
#include "reading/reading_ribbon.h"

#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "reading/fixtures/reading_fixtures.h"
#include "reading/reading_ribbon_canonical_anchor_resolver.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace test::readingFixture;

// The anchor members as written back: sentence_id null and an integer relative offset of 2. Cases
// edit this text to make one member invalid.
const QByteArray anchorMembers = R"("work_id":"w","passage_id":"p","sentence_id":null,"realization_id":"r",)"
                                 R"("relative_offset_within_realization":2,"publication_version":"1.0",)"
                                 R"("publication_content_hash":"h")";

std::optional<ReadingRibbon> read(const QByteArray &text)
{
    // The key never comes from the JSON, so every ribbon read here is keyed "book".
    return ReadingRibbon::fromJson(QStringLiteral("book"), parseJson(text));
}

struct RibbonCase {
    const char *name;
    QByteArray text;
    /// The ribbon written back, or empty when it does not read.
    QByteArray written;
};

class ReadingRibbonJsonTest : public testing::TestWithParam<RibbonCase> {};

// Rows with an empty written value must not read. The others must read and write back exactly as
// written.
TEST_P(ReadingRibbonJsonTest, ReadsAndWritesBack)
{
    const auto ribbon = read(GetParam().text);
    if (GetParam().written.isEmpty()) {
        EXPECT_FALSE(ribbon);
        return;
    }
    ASSERT_TRUE(ribbon);
    EXPECT_EQ(ribbon->key, QStringLiteral("book"));
    EXPECT_EQ(writeJson(ribbon->toJson()), GetParam().written);
}

// Out-of-range numbers are clamped rather than rejected. character_offset is kept from 0 to
// 2147483648, even past the int64 range, and scroll_fraction is kept from 0 to 1. An integer
// fraction is written as 1.0, and a missing content_anchor is written as null. A bad anchor member
// drops only the anchor, while a bad core member rejects the whole ribbon.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRibbonJsonTest,
    testing::Values(
        RibbonCase{"Plain",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":"x","character_offset":4,)"
                   R"("scroll_fraction":0.5})",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":"x","character_offset":4,)"
                   R"("scroll_fraction":0.5})"},
        RibbonCase{"MembersInAnyOrderAndAnIntegerFraction",
                   R"({"scroll_fraction":1,"character_offset":0,"chapter_id":"c","selected_language":"en"})",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":0,)"
                   R"("scroll_fraction":1.0})"},
        RibbonCase{"WithAnchor",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":4,)"
                   R"("scroll_fraction":0.0,)" +
                       anchorMembers + "}",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":4,)"
                   R"("scroll_fraction":0.0,)" +
                       anchorMembers + "}"},
        RibbonCase{
            "AnchorWithFractionalOffsetIsDropped",
            R"({"selected_language":"en","chapter_id":"c","character_offset":4,"scroll_fraction":0.0,)" +
                QByteArray(anchorMembers).replace(":2,", ":3.0,") + "}",
            R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":4,)"
            R"("scroll_fraction":0.0})"},
        RibbonCase{
            "AnchorWithEmptySentenceIsDropped",
            R"({"selected_language":"en","chapter_id":"c","character_offset":4,"scroll_fraction":0.0,)" +
                QByteArray(anchorMembers).replace("null", R"("")") + "}",
            R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":4,)"
            R"("scroll_fraction":0.0})"},
        RibbonCase{
            "NegativeOffsetClampedToZero",
            R"({"selected_language":"en","chapter_id":"c","character_offset":-5,"scroll_fraction":0.1})",
            R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":0,)"
            R"("scroll_fraction":0.1})"},
        RibbonCase{"LargeOffsetClampedToTwoToTheThirtyFirst",
                   R"({"selected_language":"en","chapter_id":"c","character_offset":2147483649,)"
                   R"("scroll_fraction":0.1})",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":null,)"
                   R"("character_offset":2147483648,"scroll_fraction":0.1})"},
        RibbonCase{"OffsetBeyondInt64Clamped",
                   R"({"selected_language":"en","chapter_id":"c","character_offset":99999999999999999999,)"
                   R"("scroll_fraction":0.1})",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":null,)"
                   R"("character_offset":2147483648,"scroll_fraction":0.1})"},
        RibbonCase{
            "FractionAboveOne",
            R"({"selected_language":"en","chapter_id":"c","character_offset":1,"scroll_fraction":1.7})",
            R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":1,)"
            R"("scroll_fraction":1.0})"},
        RibbonCase{
            "FractionBelowZero",
            R"({"selected_language":"en","chapter_id":"c","character_offset":1,"scroll_fraction":-0.2})",
            R"({"selected_language":"en","chapter_id":"c","content_anchor":null,"character_offset":1,)"
            R"("scroll_fraction":0.0})"},
        RibbonCase{"ExcerptNotText",
                   R"({"selected_language":"en","chapter_id":"c","content_anchor":12,"character_offset":1,)"
                   R"("scroll_fraction":0.0})",
                   ""},
        RibbonCase{
            "FractionalOffset",
            R"({"selected_language":"en","chapter_id":"c","character_offset":10.5,"scroll_fraction":0.0})",
            ""},
        RibbonCase{"EmptyLanguage",
                   R"({"selected_language":"","chapter_id":"c","character_offset":1,"scroll_fraction":0.0})",
                   ""},
        RibbonCase{"NoChapter", R"({"selected_language":"en","character_offset":1,"scroll_fraction":0.0})",
                   ""},
        RibbonCase{
            "FractionNotANumber",
            R"({"selected_language":"en","chapter_id":"c","character_offset":1,"scroll_fraction":"0"})", ""},
        RibbonCase{"NotAnObject", R"(["en","c",1,0.0])", ""}),
    [](const testing::TestParamInfo<RibbonCase> &info) { return std::string(info.param.name); });

TEST(ReadingRibbonTest, AnEmptySentenceIdIsWrittenButYieldsNoAnchor)
{
    auto ribbon =
        read(R"({"selected_language":"en","chapter_id":"c","character_offset":4,"scroll_fraction":0.0,)" +
             anchorMembers + "}");
    // The ribbon reads with its anchor, since sentence_id null is allowed.
    ASSERT_TRUE(ribbon && ribbon->hasCanonicalAnchor());
    ribbon->sentenceId = QString();
    // An empty sentence id still counts as an anchor on the ribbon itself.
    EXPECT_TRUE(ribbon->hasCanonicalAnchor());
    const JsonObject written = ribbon->toJson();
    EXPECT_TRUE(written.contains(u"sentence_id"));
    // The written member is there, but CanonicalReadingAnchor::fromJson rejects it. A ribbon
    // written this way reads back without its anchor, as in AnchorWithEmptySentenceIsDropped.
    EXPECT_FALSE(CanonicalReadingAnchor::fromJson(written));
}

// A ribbon in the English fixture book whose offset is where text begins in chapter one.
ReadingRibbon ribbonAt(const QString &text)
{
    ReadingRibbon ribbon;
    ribbon.key = englishBookId;
    ribbon.selectedLanguage = QStringLiteral("en");
    ribbon.chapterId = chapterOne;
    ribbon.contentAnchor = text;
    ribbon.characterOffset = offsetOf(newerEnglish(), chapterOne, text);
    ribbon.scrollFraction = 0.25;
    return ribbon;
}

TEST(ReadingRibbonCanonicalAnchorResolverTest, StampsTheAnchorOfThePosition)
{
    const ReadingRibbonCanonicalAnchorResolver stamp(
        CanonicalReadingAnchorResolver(chapterOne, QStringLiteral("en"), newerEnglish()));
    const ReadingRibbon ribbon = ribbonAt(QStringLiteral("Twice first half."));

    // The position starts the passage's realization, so the stamped relative offset is 0.
    const ReadingRibbon stamped = stamp.enrich(ribbon);
    EXPECT_TRUE(stamped.hasCanonicalAnchor());
    EXPECT_EQ(stamped.passageId, id(Passage::twice));
    EXPECT_EQ(stamped.relativeOffsetWithinRealization, 0);
    EXPECT_EQ(stamped.publicationVersion, newerVersion);
    // Stripping the anchor gives back the input, so enrich changes only the anchor members.
    EXPECT_EQ(stamped.withCanonicalAnchor(std::nullopt), ribbon);
}

TEST(ReadingRibbonCanonicalAnchorResolverTest, ClearsTheAnchorOfAnOlderPosition)
{
    const ReadingRibbonCanonicalAnchorResolver stamp(
        CanonicalReadingAnchorResolver(chapterOne, QStringLiteral("en"), newerEnglish()));
    ReadingRibbon moved = stamp.enrich(ribbonAt(QStringLiteral("Twice first half.")));
    // The offset moves to other text while the old anchor stays on the ribbon.
    moved.characterOffset = offsetOf(newerEnglish(), chapterOne, u"Merge joined.");

    const ReadingRibbon stamped = stamp.enrich(moved);
    // The old anchor no longer matches the position, and enrich clears every anchor member instead
    // of carrying it over.
    EXPECT_FALSE(stamped.hasCanonicalAnchor());
    EXPECT_EQ(stamped.workId, std::nullopt);
    EXPECT_EQ(stamped.relativeOffsetWithinRealization, std::nullopt);
    // The position itself is not changed.
    EXPECT_EQ(stamped.characterOffset, moved.characterOffset);
}

} // namespace
} // namespace lunveris
