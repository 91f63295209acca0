/*
 * Draws a table-of-contents entry as a clickable button. The row first paints an optional rounded
 * accent tint, then the title with its detail either on a smaller second line or at the row's end.
 * Enter and leave events call update so that the hover tint follows the mouse, while selection and
 * focus are read at paint time. The size hint asks for the side panel's width and a height that
 * depends on whether the detail sits below the title.
 */
#include "screens/table_of_contents_row.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace lunveris {

TableOfContentsRow::TableOfContentsRow(QString title, QString detail, bool detailBelow, bool selected,
                                       bool active, QWidget *parent)
    : QAbstractButton(parent)
    , _detail(std::move(detail))
    , _detailBelow(detailBelow)
    , _selected(selected)
    , _active(active)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TableOfContentsRow::sizeHint() const
{
    const int lines = _detailBelow ? 2 : 1;
    // The height is 8 of padding above and below, 4 spare, and one line per row of text. With a
    // line spacing of 20 this gives 60 with the detail below and 40 without.
    return {sidePanelWidth, 16 + lines * fontMetrics().lineSpacing() + 4};
}

void TableOfContentsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LunverisSemanticColors &colors = lunverisColors(this);
    if (_selected || underMouse() || hasFocus()) {
        QColor tint = colors.accent;
        // A hovered or focused row takes half the selected row's tint.
        tint.setAlphaF(_selected ? LunverisMetrics::hoverOpacity : LunverisMetrics::hoverOpacity / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        // The tint is inset by 4 at the sides and 2 at the top and bottom, so the tints of
        // neighbouring rows do not touch.
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), LunverisMetrics::controlRadius,
                                LunverisMetrics::controlRadius);
    }
    const QColor titleColour = _active ? colors.accent : colors.textPrimary;
    const QColor detailColour = _active ? colors.accent : colors.textMuted;
    const QRect inner = rect().adjusted(16, 8, -16, -8);
    const QFontMetrics metrics(font());
    const Qt::LayoutDirection direction = layoutDirection();
    if (_detailBelow) {
        painter.setPen(titleColour);
        const QRect titleBox(inner.left(), inner.top(), inner.width(), metrics.lineSpacing());
        // AlignLeading puts the title at the right in right-to-left layouts; it is elided to the
        // inner width.
        painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                         metrics.elidedText(text(), Qt::ElideRight, inner.width()));
        QFont small = font();
        // The detail font is 2 pixels smaller but never below 10. A font sized in points reports
        // pixelSize as -1, and then the result is 10.
        small.setPixelSize(std::max(10, font().pixelSize() - 2));
        painter.setFont(small);
        painter.setPen(detailColour);
        // The detail line takes its height from the title font's metrics, and the detail is not
        // elided.
        painter.drawText(QRect(inner.left(), titleBox.bottom() + 2, inner.width(), metrics.lineSpacing()),
                         Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, _detail);
        return;
    }
    // The detail gets its text width plus an 8 gap, and the title gets the rest. For example, a
    // 200 wide inner box with a 14 wide detail gives the detail 22 and the title 178.
    const int detailWidth = metrics.horizontalAdvance(_detail) + 8;
    const QRect titleBox(inner.left(), inner.top(), inner.width() - detailWidth, inner.height());
    const QRect detailBox(inner.right() - detailWidth + 1, inner.top(), detailWidth, inner.height());
    painter.setPen(titleColour);
    // visualRect mirrors both boxes within the inner box in right-to-left layouts, so there the
    // detail sits at the left.
    painter.drawText(QStyle::visualRect(direction, inner, titleBox),
                     Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, titleBox.width()));
    painter.setPen(detailColour);
    painter.drawText(QStyle::visualRect(direction, inner, detailBox),
                     Qt::AlignVCenter | Qt::AlignTrailing | Qt::TextSingleLine, _detail);
}

void TableOfContentsRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void TableOfContentsRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace lunveris
