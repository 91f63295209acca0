#pragma once

#include "publications/publication_figure_placement.h"

#include <QList>
#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;

/// A run of a chapter text, a heading when it has a level.
struct PublicationTextBlock {
    /// Offset into the chapter text without its legacy cover block, in UTF-16 code units.
    qint64 contentOffset = 0;
    /// Exactly the chapter text from contentOffset on, for its length.
    QString text;
    /// 1 to 9; level 1 starts a semantic chapter.
    std::optional<int> headingLevel;

    /// Reads one block object strictly; its place in the text is checked by the content. Throws
    /// FormatError.
    static PublicationTextBlock fromJson(const JsonObject &object);
};

/// One language version of a chapter: title, text, text blocks and figure placements.
///
/// Two offset bases meet here. The text, its blocks and figures, the table of contents, search and
/// reading positions count from the start of the text without its legacy cover block; content identity
/// ranges count in the raw "content" of publication.json. The length of the removed block is kept so that
/// code crossing between the two converts with rawOffsetFor() and reducedOffsetFor().
class PublicationChapterContent {
public:
    /// Reads one content object strictly: removes the legacy cover block, then checks every text block
    /// against the remaining text. Throws FormatError.
    static PublicationChapterContent fromJson(const JsonObject &object, const QString &packageFolder);

    const QString &languageCode() const { return _languageCode; }
    const QString &title() const { return _title; }
    /// The chapter text without its legacy cover block.
    const QString &content() const { return _content; }
    const QList<PublicationFigurePlacement> &figures() const { return _figures; }
    /// In text order; they neither overlap nor go backwards, and may leave gaps.
    const QList<PublicationTextBlock> &blocks() const { return _blocks; }

    /// The length of the legacy cover block removed from the raw text (0 when there was none).
    qint64 coverBlockLength() const { return _coverBlockLength; }
    /// The raw-text offset of an offset into content(); nothing outside 0..content().size().
    std::optional<qint64> rawOffsetFor(qint64 contentOffset) const;
    /// The content() offset of a raw-text offset; nothing inside the removed cover block or beyond the
    /// end of the text.
    std::optional<qint64> contentOffsetForRaw(qint64 rawOffset) const;

private:
    PublicationChapterContent() = default;

    QString _languageCode;
    QString _title;
    QString _content;
    QList<PublicationFigurePlacement> _figures;
    QList<PublicationTextBlock> _blocks;
    qint64 _coverBlockLength = 0;
};

} // namespace lunveris
