#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lunveris {

class PublicationChapterContent;

/// A marked range of a chapter text: the active search match (highlighted) or the place a table of
/// contents entry leads to (revealed by an invisible mark). Offsets are UTF-16 code units into the
/// chapter text; a start below 0 means no range.
struct ReadingMarkedRange {
    qint64 start = -1;
    qint64 length = 0;
    bool highlight = false;

    bool isSet() const { return start >= 0; }
    friend bool operator==(const ReadingMarkedRange &, const ReadingMarkedRange &) = default;
};

/// How a piece shows its part of the marked range.
enum class ReadingPieceMark {
    none,      ///< the piece is plain text
    highlight, ///< the part is drawn on the highlight colour
    reveal,    ///< an invisible mark stands before the part, which reads as plain text
};

/// One piece of a composed chapter: a run of text (a block or the gap between figures) or a figure.
struct ReadingChapterPiece {
    enum class Kind { text, figure };
    Kind kind = Kind::text;
    /// The text piece's range [start, end) of the chapter text; a figure's offset twice.
    qint64 start = 0;
    qint64 end = 0;
    /// A text block's heading level; nothing for paragraphs and gap text.
    std::optional<int> headingLevel;
    /// Whether the piece is one of the content's text blocks.
    bool isBlock = false;
    /// The figure's index in the content's figures.
    qsizetype figureIndex = -1;
    /// The marked part, relative to start.
    ReadingPieceMark mark = ReadingPieceMark::none;
    qint64 markStart = 0;
    qint64 markEnd = 0;
    /// Whether the range's element key stands in this piece (the piece where the range starts).
    bool carriesKey = false;

    friend bool operator==(const ReadingChapterPiece &, const ReadingChapterPiece &) = default;
};

/// The pieces a chapter is shown in, in reading order.
///
/// With text blocks: the blocks from contentStart on, each figure before the first block at or after
/// its offset (those before contentStart are left out), the rest after the last block; a range marks
/// every block it overlaps, a reveal only the block where it starts. Without blocks: text between the
/// figures sorted by offset, and a range only when it lies whole inside one text piece and fits the
/// text. Every offset is clamped to the text before it is used.
QList<ReadingChapterPiece> composeReadingChapter(const PublicationChapterContent &content,
                                                 const ReadingMarkedRange &range, qint64 contentStart = 0);

} // namespace lunveris
