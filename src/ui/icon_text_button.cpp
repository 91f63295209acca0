/*
 * Sizes and paints a flat button with a leading icon and a label that can be hidden or capped in
 * width. labelRoom() gives the width the label asks for, and shownLabel() elides the label to what
 * the current width leaves. sizeHint(), minimumSizeHint() and paintEvent() build on these two.
 * Each setter, and a font change, recomputes the tooltip and the geometry, because the tooltip
 * depends on whether the full label is shown.
 */
#include "ui/icon_text_button.h"
#include "design/lunveris_metrics.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include <algorithm>

namespace lunveris {

namespace {

constexpr int controlHeight = LunverisMetrics::controlHeight;
constexpr int buttonHorizontalPadding = 12;
constexpr int iconGap = 8;
constexpr qreal cornerRadius = LunverisMetrics::controlRadius;
constexpr qreal hoverTint = LunverisMetrics::hoverOpacity;
constexpr qreal pressedTint = LunverisMetrics::pressedOpacity;
constexpr qreal disabledOpacity = LunverisMetrics::disabledOpacity;

} // namespace

IconTextButton::IconTextButton(QWidget *parent) : QAbstractButton(parent)
{
    // Strong focus lets both Tab and a click focus the button, so paintEvent() can draw the focus
    // ring.
    setFocusPolicy(Qt::StrongFocus);
    // Hover events make entering and leaving repaint the button, which the underMouse() tint in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(20, 20));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void IconTextButton::setLabel(const QString &label)
{
    setText(label);
    // The accessible name is the full label, so elision or a hidden label never shortens what is
    // announced.
    setAccessibleName(label);
    refreshToolTip();
    updateGeometry();
    update();
}

void IconTextButton::setShowLabel(bool show)
{
    _showLabel = show;
    refreshToolTip();
    updateGeometry();
    update();
}

void IconTextButton::setMaximumLabelWidth(int width)
{
    // Negative widths become 0, which means no limit.
    _maximumLabelWidth = std::max(0, width);
    refreshToolTip();
    updateGeometry();
    update();
}

void IconTextButton::refreshToolTip()
{
    // A label that is hidden or cut is shown whole in the tooltip; a tooltip set by others stays.
    const bool needed = !_showLabel || (_maximumLabelWidth > 0 &&
                                        QFontMetricsF(font()).horizontalAdvance(text()) > _maximumLabelWidth);
    if (needed) {
        setToolTip(text());
        // _ownToolTip marks the tooltip as set here, so only a tooltip this method set is cleared
        // later.
        _ownToolTip = true;
    } else if (_ownToolTip) {
        setToolTip(QString());
        _ownToolTip = false;
    }
}

int IconTextButton::labelRoom() const
{
    // Rounded up: a label given exactly its rounded width may still be elided.
    const int natural = qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 1;
    return _maximumLabelWidth > 0 ? std::min(natural, _maximumLabelWidth) : natural;
}

QString IconTextButton::shownLabel() const
{
    if (!_showLabel) {
        return {};
    }
    // The room is the smaller of what the label asks for and what the width leaves after both
    // paddings, the icon and the gap. A width of 150 with a 20-pixel icon leaves 150 - 24 - 20 - 8
    // = 98.
    const int room =
        std::min(labelRoom(), width() - 2 * buttonHorizontalPadding - iconSize().width() - iconGap);
    // A button narrower than its padding and icon gives a negative room, which is raised to 0.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room));
}

QSize IconTextButton::sizeHint() const
{
    // At least controlHeight, and otherwise tall enough for the icon or a line of text with 8
    // pixels above and below.
    const int height = std::max({controlHeight, iconSize().height() + 16, fontMetrics().height() + 16});
    if (!_showLabel || text().isEmpty()) {
        // Without a drawn label, the width is the larger of controlHeight and the icon with
        // padding on both sides.
        return {std::max(controlHeight, iconSize().width() + 2 * buttonHorizontalPadding), height};
    }
    return {2 * buttonHorizontalPadding + iconSize().width() + iconGap + labelRoom(), height};
}

QSize IconTextButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (!_showLabel || text().isEmpty()) {
        return hint;
    }
    // The label may shrink to about three average characters, beside the full padding, icon and
    // gap.
    return {2 * buttonHorizontalPadding + iconSize().width() + iconGap + fontMetrics().averageCharWidth() * 3,
            hint.height()};
}

void IconTextButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        refreshToolTip();
        // A font change alters the label's measured width, so the tooltip decision and the size
        // hints are worked out again.
        updateGeometry();
    }
}

void IconTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor foreground = palette().color(QPalette::Active, QPalette::Highlight);
    // Inset by 1, so that the 2-wide focus pen, centred on the path, stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isEnabled() && (isDown() || underMouse())) {
        QColor tint = foreground;
        tint.setAlphaF(static_cast<float>(isDown() ? pressedTint : hoverTint));
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(foreground, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    }
    if (!isEnabled()) {
        // Faded only after the tint and the ring are drawn, which a disabled button never gets
        // anyway, so only the label is dimmed.
        foreground.setAlphaF(static_cast<float>(disabledOpacity));
    }

    const Qt::LayoutDirection direction = layoutDirection();
    const QSize glyph = iconSize();
    const QString shown = shownLabel();
    int contentWidth = glyph.width();
    if (!shown.isEmpty()) {
        contentWidth += iconGap + fontMetrics().horizontalAdvance(shown);
    }
    // The content is centred; the icon leads it.
    const int left = std::max(0, (width() - contentWidth) / 2);
    const QRect iconBox(left, (height() - glyph.height()) / 2, glyph.width(), glyph.height());
    // The box is computed from the left and mirrored in right-to-left layouts, so the icon always
    // leads the label.
    icon().paint(&painter, QStyle::visualRect(direction, rect(), iconBox), Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (!shown.isEmpty()) {
        const QRect textBox(iconBox.right() + 1 + iconGap, 0, contentWidth - glyph.width() - iconGap,
                            height());
        painter.setPen(foreground);
        painter.setLayoutDirection(direction);
        // AlignLeft turns into AlignRight when mirrored, which keeps the text against the icon.
        painter.drawText(QStyle::visualRect(direction, rect(), textBox),
                         int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                             Qt::TextSingleLine,
                         shown);
    }
}

} // namespace lunveris
