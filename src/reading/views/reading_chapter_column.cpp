/*
 * Builds one chapter's reading column from its composed pieces. Each figure piece becomes a figure
 * view that shares the chapter's image loader, and each text piece becomes a text view over its
 * slice of the chapter text. Headings get a scaled, bold copy of the style and an element key
 * carrying their start offset. The space around each view depends on whether it is a figure, a
 * heading, a block or an inline piece.
 */
#include "reading/views/reading_chapter_column.h"

#include "design/views/lunveris_reading_typography.h"
#include "publications/publication_chapter.h"
#include "reading/reading_chapter_composition.h"
#include "reading/reading_figure_image_loader.h"
#include "reading/views/reading_figure_view.h"
#include "reading/views/reading_text_piece.h"

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

ReadingChapterColumn::ReadingChapterColumn(const PublicationChapterContent &content,
                                           const QList<ReadingChapterPiece> &pieces,
                                           const LunverisReadingTextStyle &style,
                                           std::shared_ptr<ReadingFigureImageLoader> images,
                                           const QString &markKey, QWidget *parent)
    : ReadingColumn(parent)
{
    setObjectName(u"reading-publication-content"_s);
    const QString &text = content.content();
    for (const ReadingChapterPiece &piece : pieces) {
        if (piece.kind == ReadingChapterPiece::Kind::figure) {
            // figureIndex indexes the chapter's figure list, and at() expects it to be in range;
            // figures get 16 pixels above and below.
            addView(new ReadingFigureView(content.figures().at(piece.figureIndex), images), 16, 16);
            continue;
        }
        LunverisReadingTextStyle pieceStyle = style;
        if (piece.headingLevel) {
            // Level 1 grows the font by half, level 2 by 28 percent and any deeper level by 12
            // percent; a 20 px body gives 30, 25.6 and 22.4 px.
            const double scale = *piece.headingLevel == 1 ? 1.5 : *piece.headingLevel == 2 ? 1.28 : 1.12;
            pieceStyle.fontSize = style.fontSize * scale;
            pieceStyle.lineHeight = *piece.headingLevel == 1 ? 1.25 : 1.35;
            // The pixel size is rounded and kept at least 1, since QFont ignores pixel sizes below
            // 1; 25.6 becomes 26.
            pieceStyle.font.setPixelSize(std::max(1, static_cast<int>(std::lround(pieceStyle.fontSize))));
            pieceStyle.font.setWeight(QFont::Bold);
        }
        // A piece is the half-open range from start up to end of the chapter text.
        auto *view = new ReadingTextPiece(text.mid(piece.start, piece.end - piece.start), pieceStyle);
        if (piece.mark != ReadingPieceMark::none) {
            // Only the piece flagged carriesKey gets markKey; other marked pieces get an empty
            // key.
            view->setMark(piece.mark, piece.markStart, piece.markEnd, piece.carriesKey ? markKey : QString());
        }
        if (piece.headingLevel) {
            // The start offset keeps each heading's key distinct within the chapter.
            view->setObjectName(u"reading-publication-heading-"_s + QString::number(piece.start));
            addView(view, 24, 16);
        } else if (piece.isBlock) {
            addView(view, 0, 12);
        } else {
            addView(view);
        }
    }
}

} // namespace lunveris
