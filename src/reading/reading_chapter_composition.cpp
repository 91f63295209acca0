/*
 * Splits one chapter into the ordered text and figure pieces the reader shows, and places the
 * marked range in each. composeReadingChapter takes one of two paths. With text blocks, it walks
 * the blocks in their given order and slips in figures from an offset-sorted list through one
 * cursor. Without blocks, it cuts the text at each sorted figure offset. The helpers only build
 * pieces and their marks, and share no state.
 */
#include "reading/reading_chapter_composition.h"

#include "publications/publication_chapter_content.h"

#include <algorithm>
#include <numeric>

namespace lunveris {

namespace {

/// The figures' indices sorted by offset; figures at one offset keep their order.
QList<qsizetype> figureOrder(const PublicationChapterContent &content)
{
    // Indices 0..n-1 are sorted by each figure's offset; stable_sort keeps equal offsets in source
    // order, so offsets {30, 10, 30} give {1, 0, 2}.
    QList<qsizetype> order(content.figures().size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&content](qsizetype left, qsizetype right) {
        return content.figures().at(left).contentOffset < content.figures().at(right).contentOffset;
    });
    return order;
}

ReadingChapterPiece figurePiece(const PublicationChapterContent &content, qsizetype index, qint64 length)
{
    ReadingChapterPiece piece;
    piece.kind = ReadingChapterPiece::Kind::figure;
    // The offset is clamped into 0..length, so a figure whose offset lies past the text stands at
    // its end; start equals end because a figure covers no text.
    piece.start = std::clamp<qint64>(content.figures().at(index).contentOffset, 0, length);
    piece.end = piece.start;
    piece.figureIndex = index;
    return piece;
}

ReadingChapterPiece textPiece(qint64 start, qint64 end, const ReadingMarkedRange &range, bool fits)
{
    ReadingChapterPiece piece;
    piece.start = start;
    piece.end = end;
    // Outside blocks a range is shown only where it lies whole inside one piece.
    if (fits && range.isSet() && start <= range.start && range.start + range.length <= end) {
        piece.mark = range.highlight ? ReadingPieceMark::highlight : ReadingPieceMark::reveal;
        // For example, piece [100, 200) with a range at 120 of length 10 gets markStart 20 and
        // markEnd 30.
        piece.markStart = range.start - start;
        piece.markEnd = range.start + range.length - start;
        piece.carriesKey = true;
    }
    return piece;
}

void markBlock(ReadingChapterPiece &piece, const ReadingMarkedRange &range)
{
    const qint64 c = piece.start;
    const qint64 length = piece.end - piece.start;
    // Returns unless the half-open spans [c, c+length) and [range.start, range.start+range.length)
    // overlap.
    if (!range.isSet() || !(range.start < c + length && c < range.start + range.length)) {
        return;
    }
    const bool startsHere = c <= range.start && range.start < c + length;
    if (!range.highlight && !startsHere) {
        // A reveal that began in an earlier block: this block reads as plain text.
        return;
    }
    piece.mark = range.highlight ? ReadingPieceMark::highlight : ReadingPieceMark::reveal;
    // The clamps keep the mark inside this block. For a highlight at 130 of length 40, block [100,
    // 150) gets 30..50 (70 clamped), and block [150, 200) gets 0 (from -20) to 20.
    piece.markStart = std::clamp<qint64>(range.start - c, 0, length);
    piece.markEnd = std::clamp<qint64>(range.start + range.length - c, piece.markStart, length);
    // Only the block holding the range's start carries the key, so a highlight spanning several
    // blocks has one key piece.
    piece.carriesKey = startsHere;
}

} // namespace

QList<ReadingChapterPiece> composeReadingChapter(const PublicationChapterContent &content,
                                                 const ReadingMarkedRange &range, qint64 contentStart)
{
    const qint64 length = content.content().size();
    const QList<qsizetype> figures = figureOrder(content);
    const auto figureOffset = [&](qsizetype index) { return content.figures().at(index).contentOffset; };
    QList<ReadingChapterPiece> pieces;

    if (!content.blocks().isEmpty()) {
        qsizetype cursor = 0;
        for (const PublicationTextBlock &block : content.blocks()) {
            // Skipped blocks do not move the cursor; figures they passed are taken at the first
            // kept block and dropped there by the contentStart check.
            if (block.contentOffset < contentStart) {
                continue;
            }
            while (cursor < figures.size() && figureOffset(figures.at(cursor)) <= block.contentOffset) {
                if (figureOffset(figures.at(cursor)) >= contentStart) {
                    pieces.append(figurePiece(content, figures.at(cursor), length));
                }
                ++cursor;
            }
            ReadingChapterPiece piece;
            piece.start = std::clamp<qint64>(block.contentOffset, 0, length);
            // end is never below start, so a block reaching past the text is cut at length, and
            // one lying wholly beyond it becomes empty at length.
            piece.end = std::clamp<qint64>(block.contentOffset + block.text.size(), piece.start, length);
            piece.headingLevel = block.headingLevel;
            piece.isBlock = true;
            markBlock(piece, range);
            pieces.append(piece);
        }
        for (; cursor < figures.size(); ++cursor) {
            if (figureOffset(figures.at(cursor)) >= contentStart) {
                pieces.append(figurePiece(content, figures.at(cursor), length));
            }
        }
        return pieces;
    }

    // fits needs the whole range inside the text, and textPiece needs it inside one piece: with
    // length 100, a range at 90 of length 20 marks nothing.
    const bool fits = range.isSet() && range.length >= 0 && range.start + range.length <= length;
    if (figures.isEmpty()) {
        pieces.append(textPiece(0, length, range, fits));
        return pieces;
    }
    qint64 position = 0;
    // position only grows, so figures sharing an offset get no empty text between them. Offsets 40
    // and 40 in 100 units give [0,40), two figures, then [40,100).
    for (const qsizetype index : figures) {
        const qint64 offset = std::clamp<qint64>(figureOffset(index), 0, length);
        if (position < offset) {
            pieces.append(textPiece(position, offset, range, fits));
        }
        pieces.append(figurePiece(content, index, length));
        position = std::max(position, offset);
    }
    if (position < length) {
        pieces.append(textPiece(position, length, range, fits));
    }
    return pieces;
}

} // namespace lunveris
