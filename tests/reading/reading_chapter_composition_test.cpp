/*
 * Checks composeReadingChapter, which turns a chapter's content into the ordered list of pieces a
 * reader shows. These are text spans, or one piece per block when the content has blocks, with
 * figures placed as zero-length pieces at their content offsets. An optional marked range, either
 * a highlight or a reveal, is mapped onto the pieces it covers as offsets relative to each piece's
 * start, and one piece carries the key. Each row builds the content JSON through small helpers,
 * composes it and compares the whole piece list with the expected one.
 */
#include "reading/reading_chapter_composition.h"

#include "platform/json_reader.h"
#include "publications/publication_chapter_content.h"

#include <gtest/gtest.h>

#include <QDir>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using Kind = ReadingChapterPiece::Kind;
using Mark = ReadingPieceMark;

// Builds a figure entry in which only the id and the content offset vary; the asset path and hash
// are the same for every figure.
JsonObject figure(const QString &id, qint64 offset)
{
    return JsonObject{{u"asset_path"_s, u"figures/"_s + QString(64, u'a') + u".png"_s},
                      {u"sha256"_s, QString(64, u'a')},
                      {u"content_offset"_s, offset},
                      {u"width_points"_s, 120},
                      {u"height_points"_s, 80},
                      {u"figure_id"_s, id},
                      {u"stable_id"_s, u"stable-"_s + id}};
}

/// "Heading" (0..7), "\n\n", "First para." (9..20), "\n\n", "Second para." (22..34).
constexpr QStringView blockText = u"Heading\n\nFirst para.\n\nSecond para.";

// Builds chapter JSON from the given text and figures and parses it; the three optional blocks
// line up with blockText's offsets.
PublicationChapterContent contentOf(const QString &text, const JsonArray &figures, bool withBlocks)
{
    JsonArray blocks;
    // Without blocks the array stays empty, and the text is composed as plain spans.
    if (withBlocks) {
        blocks = JsonArray{
            JsonObject{{u"content_offset"_s, 0}, {u"text"_s, u"Heading"_s}, {u"heading_level"_s, 1}},
            JsonObject{{u"content_offset"_s, 9}, {u"text"_s, u"First para."_s}},
            JsonObject{{u"content_offset"_s, 22}, {u"text"_s, u"Second para."_s}}};
    }
    const JsonObject object{{u"language_code"_s, u"en"_s},
                            {u"title"_s, u"Title"_s},
                            {u"content"_s, text},
                            {u"blocks"_s, blocks},
                            {u"figures"_s, figures}};
    return PublicationChapterContent::fromJson(object, QDir::tempPath());
}

// A plain text piece over [start, end) in content offsets; "Plain text." has 11 characters, so
// text(0, 11) covers all of it.
ReadingChapterPiece text(qint64 start, qint64 end)
{
    ReadingChapterPiece piece;
    piece.start = start;
    piece.end = end;
    return piece;
}

// A block piece, with an optional heading level for headings.
ReadingChapterPiece block(qint64 start, qint64 end, std::optional<int> level = std::nullopt)
{
    ReadingChapterPiece piece = text(start, end);
    piece.isBlock = true;
    piece.headingLevel = level;
    return piece;
}

// figureIndex is the figure's position in the figures array as given, not its position after
// sorting by offset.
ReadingChapterPiece figurePiece(qsizetype index, qint64 offset)
{
    ReadingChapterPiece piece;
    piece.kind = Kind::figure;
    piece.start = offset;
    piece.end = offset;
    piece.figureIndex = index;
    return piece;
}

// markStart and markEnd are relative to the piece: a range starting at 8 inside text(7, 13) is
// marked from 1.
ReadingChapterPiece marked(ReadingChapterPiece piece, Mark mark, qint64 start, qint64 end, bool key)
{
    piece.mark = mark;
    piece.markStart = start;
    piece.markEnd = end;
    piece.carriesKey = key;
    return piece;
}

// range is written as {start, length, highlight}: true gives Mark::highlight, false gives
// Mark::reveal, and {} leaves nothing marked. contentStart drops what lies before that offset.
struct CompositionRow {
    const char *name;
    QString text;
    JsonArray figures;
    bool withBlocks = false;
    ReadingMarkedRange range;
    qint64 contentStart = 0;
    QList<ReadingChapterPiece> expected;
};

class ReadingChapterCompositionTest : public testing::TestWithParam<CompositionRow> {};

TEST_P(ReadingChapterCompositionTest, ComposesThePieces)
{
    // Figures that share an offset keep their array order, and a figure at a block's start stands
    // before that block. A figure at 0 before plain text adds no empty text piece. With
    // contentStart 9, the heading and the figure at 0 are dropped, while the figure at 34 follows
    // the last block.
    const CompositionRow &row = GetParam();
    const PublicationChapterContent content = contentOf(row.text, row.figures, row.withBlocks);
    // The whole piece list is compared, so order, kinds and every mark field must match.
    EXPECT_EQ(composeReadingChapter(content, row.range, row.contentStart), row.expected);
}

// {8, 3} covers 8..11, inside the span after the figure at 7, so it marks 1..4 there; {5, 4}
// covers 5..9 and crosses that figure, so nothing is marked. {8, 10} runs past the 11 characters
// of plain text and is dropped, but {30, 50} over blocks is cut to 30..34, marking 8..12 of the
// block at 22. {15, 12} covers 15..27: as a highlight it marks 6..11 of the block at 9 and 0..5 of
// the block at 22, and only the first carries the key; as a reveal, only the first block is
// marked.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadingChapterCompositionTest,
    testing::Values(
        CompositionRow{"PlainTextIsOnePiece", u"Plain text."_s, {}, false, {}, 0, {text(0, 11)}},
        CompositionRow{"AFigureAtZeroPrecedesTheText",
                       u"Plain text."_s,
                       {figure(u"f"_s, 0)},
                       false,
                       {},
                       0,
                       {figurePiece(0, 0), text(0, 11)}},
        CompositionRow{"TwoFiguresAtOneOffsetStandTogetherInTheirOrder",
                       u"Before after."_s,
                       {figure(u"b"_s, 7), figure(u"a"_s, 7)},
                       false,
                       {},
                       0,
                       {text(0, 7), figurePiece(0, 7), figurePiece(1, 7), text(7, 13)}},
        CompositionRow{"FiguresAreSortedByOffset",
                       u"Before after."_s,
                       {figure(u"late"_s, 13), figure(u"early"_s, 2)},
                       false,
                       {},
                       0,
                       {text(0, 2), figurePiece(1, 2), text(2, 13), figurePiece(0, 13)}},
        CompositionRow{"ARangeInsideOneSegmentIsMarkedThere",
                       u"Before after."_s,
                       {figure(u"f"_s, 7)},
                       false,
                       {8, 3, true},
                       0,
                       {text(0, 7), figurePiece(0, 7), marked(text(7, 13), Mark::highlight, 1, 4, true)}},
        CompositionRow{"ARangeAcrossAFigureIsShownUnmarked",
                       u"Before after."_s,
                       {figure(u"f"_s, 7)},
                       false,
                       {5, 4, true},
                       0,
                       {text(0, 7), figurePiece(0, 7), text(7, 13)}},
        CompositionRow{
            "ARangePastTheEndIsIgnored", u"Plain text."_s, {}, false, {8, 10, true}, 0, {text(0, 11)}},
        CompositionRow{"ARevealRangeInPlainText",
                       u"Plain text."_s,
                       {},
                       false,
                       {6, 4, false},
                       0,
                       {marked(text(0, 11), Mark::reveal, 6, 10, true)}},
        CompositionRow{"BlocksWithoutARangeArePlain",
                       blockText.toString(),
                       {},
                       true,
                       {},
                       0,
                       {block(0, 7, 1), block(9, 20), block(22, 34)}},
        CompositionRow{"AHighlightAcrossBlocksMarksBothWithTheKeyInTheFirst",
                       blockText.toString(),
                       {},
                       true,
                       {15, 12, true},
                       0,
                       {block(0, 7, 1), marked(block(9, 20), Mark::highlight, 6, 11, true),
                        marked(block(22, 34), Mark::highlight, 0, 5, false)}},
        CompositionRow{"ARevealAcrossBlocksMarksOnlyWhereItStarts",
                       blockText.toString(),
                       {},
                       true,
                       {15, 12, false},
                       0,
                       {block(0, 7, 1), marked(block(9, 20), Mark::reveal, 6, 11, true), block(22, 34)}},
        CompositionRow{"AFigureAtABlockOffsetStandsBeforeTheBlock",
                       blockText.toString(),
                       {figure(u"f"_s, 9), figure(u"g"_s, 0)},
                       true,
                       {},
                       0,
                       {figurePiece(1, 0), block(0, 7, 1), figurePiece(0, 9), block(9, 20), block(22, 34)}},
        CompositionRow{"AMarkedRangeAcrossBlocksAndAFigure",
                       blockText.toString(),
                       {figure(u"f"_s, 22)},
                       true,
                       {15, 12, true},
                       0,
                       {block(0, 7, 1), marked(block(9, 20), Mark::highlight, 6, 11, true),
                        figurePiece(0, 22), marked(block(22, 34), Mark::highlight, 0, 5, false)}},
        CompositionRow{"AHighlightPastTheEndMarksTheBlocksItOverlaps",
                       blockText.toString(),
                       {},
                       true,
                       {30, 50, true},
                       0,
                       {block(0, 7, 1), block(9, 20), marked(block(22, 34), Mark::highlight, 8, 12, true)}},
        CompositionRow{"BlocksBeforeTheContentStartAreLeftOut",
                       blockText.toString(),
                       {figure(u"f"_s, 0), figure(u"g"_s, 34)},
                       true,
                       {},
                       9,
                       {block(9, 20), block(22, 34), figurePiece(1, 34)}}),
    [](const testing::TestParamInfo<CompositionRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
