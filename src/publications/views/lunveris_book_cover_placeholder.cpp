/*
 * Paints the placeholder shown where a work has no cover image: the palette's surface across the
 * whole widget, with a book glyph centred in it. The widget expands to fill whatever frame holds
 * it.
 */
#include "publications/views/lunveris_book_cover_placeholder.h"

#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "ui/accessible_presentation.h"

#include <QPainter>

namespace lunveris {

LunverisBookCoverPlaceholder::LunverisBookCoverPlaceholder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lunveris-book-cover-placeholder"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessiblePresentation(this, {QAccessible::Graphic, false, true});
}

QSize LunverisBookCoverPlaceholder::sizeHint() const
{
    // A 2:3 box three glyphs tall: 96×144 for a glyph of 48.
    return {glyphSize * 2, glyphSize * 3};
}

void LunverisBookCoverPlaceholder::paintEvent(QPaintEvent *)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    QPainter painter(this);
    painter.fillRect(rect(), colours.surface);
    // Centred both ways. On a 120×174 frame, the glyph starts at (36, 63).
    const QRect glyph((width() - glyphSize) / 2, (height() - glyphSize) / 2, glyphSize, glyphSize);
    lunverisIcon(LunverisIconGlyph::closedBook, colours.gold).paint(&painter, glyph);
}

} // namespace lunveris
