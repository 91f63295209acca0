/*
 * Self-painted zoom buttons and the row that holds them. Each ReadingZoomCommand draws a gold
 * label and, when the layout is not compact, a shortcut badge after it. sizeHint and paintEvent
 * work out the same content width from the label, the gap and badgeWidth, so the painted content
 * stays centred inside the size the layout grants. ReadingZoomGroup builds the three commands in a
 * zero-spacing row, connects each given callback to its click and paints one rounded outline
 * around them. retranslate changes only the tooltips, because the labels are fixed symbols.
 */
#include "reading/views/reading_zoom_group.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/reader_adaptive_layout.h"
#include "i18n/reader_localizations.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int zoomMinimumHeight = 40;
constexpr int zoomPadding = 12;
constexpr int zoomBadgeGap = 3;
constexpr int zoomKeycapPadding = 4;
constexpr int zoomKeycapGap = 2;
constexpr int zoomKeycapPixelSize = 10;
constexpr qreal zoomKeycapRadius = 4.0;
constexpr qreal zoomGroupRadius = 6.0;

// Copies the base font at a fixed 10 px and bold, so the keycaps keep their size whatever the
// label's font is.
QFont keycapFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(zoomKeycapPixelSize);
    font.setBold(true);
    return font;
}

} // namespace

ReadingZoomCommand::ReadingZoomCommand(const QString &label, const QString &key, const QString &toolTipText,
                                       QWidget *parent)
    : QAbstractButton(parent), _key(key)
{
    setText(label);
    setToolTipText(toolTipText);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont bold = LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, font());
    bold.setBold(true);
    setFont(bold);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ReadingZoomCommand::setToolTipText(const QString &toolTipText)
{
    // With the text "Larger" and the key "+", the tip reads "Larger (Ctrl++)". The accessible name
    // is set to the same string, so screen readers also announce the shortcut.
    const QString tip = toolTipText + u" (Ctrl+"_s + _key + u")"_s;
    setToolTip(tip);
    setAccessibleName(tip);
}

bool ReadingZoomCommand::showsShortcutBadge() const
{
    return !ReaderAdaptiveLayout::isCompact(this);
}

int ReadingZoomCommand::badgeWidth() const
{
    const QFontMetrics caps(keycapFont(font()));
    const QFontMetrics plus(font());
    // Must match the steps in paintEvent: each keycap is padded on both sides (four paddings for
    // two caps), one gap falls on each side of the plus, and the plus is measured in the label's
    // font, not the keycap font.
    return caps.horizontalAdvance(u"CTRL"_s) + caps.horizontalAdvance(_key) + 4 * zoomKeycapPadding +
           2 * zoomKeycapGap + plus.horizontalAdvance(u'+');
}

QSize ReadingZoomCommand::sizeHint() const
{
    // Adds padding on both sides of the label, then the gap and the badge when it is shown. The
    // height is never below 40; otherwise it is the font's height plus 12.
    int width = 2 * zoomPadding + fontMetrics().horizontalAdvance(text());
    if (showsShortcutBadge()) {
        width += zoomBadgeGap + badgeWidth();
    }
    return {width, std::max(zoomMinimumHeight, fontMetrics().height() + 12)};
}

QSize ReadingZoomCommand::minimumSizeHint() const
{
    // Equal to the hint, so a layout never squeezes the label and badge into less than they need.
    return sizeHint();
}

void ReadingZoomCommand::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Repaints on hover changes because paintEvent reads underMouse().
    update();
}

void ReadingZoomCommand::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void ReadingZoomCommand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LunverisSemanticColors &colours = lunverisColors(this);
    // The background is drawn only while the button is focused, hovered or pressed. The accent
    // outline appears only with focus, and a press deepens the fill from 0.10 to 0.18. The 1.5
    // inset and the radius one smaller keep it nested inside the group's outline.
    if (hasFocus() || underMouse() || isDown()) {
        painter.setPen(hasFocus() ? QPen(colours.accent, 1.0) : Qt::NoPen);
        painter.setBrush(withOpacity(colours.accent, isDown() ? 0.18 : 0.10));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), zoomGroupRadius - 1,
                                zoomGroupRadius - 1);
    }
    // The label and its badge read left to right in every layout: they show keys, not words.
    const QFontMetrics metrics = fontMetrics();
    int contentWidth = metrics.horizontalAdvance(text());
    const bool badge = showsShortcutBadge();
    if (badge) {
        contentWidth += zoomBadgeGap + badgeWidth();
    }
    // Centres the combined label and badge horizontally; when the widget is narrower than the
    // content, x becomes negative and the content is clipped on both sides.
    int x = (width() - contentWidth) / 2;
    painter.setPen(colours.gold);
    painter.drawText(QRect(x, 0, metrics.horizontalAdvance(text()), height()), Qt::AlignCenter, text());
    if (!badge) {
        return;
    }
    x += metrics.horizontalAdvance(text()) + zoomBadgeGap;
    const QFont caps = keycapFont(font());
    const QFontMetrics capMetrics(caps);
    // Each keycap is two pixels taller than its font and centred vertically.
    const int capHeight = capMetrics.height() + 2;
    const int capTop = (height() - capHeight) / 2;
    // Draws one keycap at x and moves x past it, so successive calls lay the badge out from left
    // to right.
    const auto keycap = [&](const QString &shown) {
        const int capWidth = capMetrics.horizontalAdvance(shown) + 2 * zoomKeycapPadding;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colours.accent, 0.18));
        painter.drawRoundedRect(QRectF(x, capTop, capWidth, capHeight), zoomKeycapRadius, zoomKeycapRadius);
        painter.setFont(caps);
        painter.setPen(colours.textPrimary);
        painter.drawText(QRect(x, capTop, capWidth, capHeight), Qt::AlignCenter, shown);
        x += capWidth;
    };
    keycap(u"CTRL"_s);
    x += zoomKeycapGap;
    // The keycap lambda left the caps font on the painter; the plus is drawn in the label's font,
    // as badgeWidth measured it.
    painter.setFont(font());
    painter.setPen(colours.textMuted);
    const int plusWidth = metrics.horizontalAdvance(u'+');
    painter.drawText(QRect(x, 0, plusWidth, height()), Qt::AlignCenter, u"+"_s);
    x += plusWidth + zoomKeycapGap;
    keycap(_key);
}

ReadingZoomGroup::ReadingZoomGroup(const QWidget *context, std::function<void()> onDecrease,
                                   std::function<void()> onReset, std::function<void()> onIncrease,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"reading-zoom-group"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // One-pixel margins keep the buttons inside the group's outline, which is drawn half a pixel
    // in.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    _decrease =
        new ReadingZoomCommand(u"A\u2212"_s, u"-"_s, readerText(context, u"reader.decrease_font_size"), this);
    _decrease->setObjectName(u"reading-zoom-decrease"_s);
    _reset = new ReadingZoomCommand(u"A"_s, u"0"_s, readerText(context, u"reader.reset_font_size"), this);
    _reset->setObjectName(u"reading-zoom-reset"_s);
    _increase =
        new ReadingZoomCommand(u"A+"_s, u"+"_s, readerText(context, u"reader.increase_font_size"), this);
    _increase->setObjectName(u"reading-zoom-increase"_s);
    // The callbacks are moved into the pairs. An empty callback is never connected, so its button
    // only shows presses and runs nothing.
    const std::pair<ReadingZoomCommand *, std::function<void()>> commands[] = {
        {_decrease, std::move(onDecrease)}, {_reset, std::move(onReset)}, {_increase, std::move(onIncrease)}};
    for (const auto &[button, action] : commands) {
        row->addWidget(button);
        if (action) {
            // The group is the connection's context, so the connection ends when the group is
            // destroyed.
            connect(button, &QAbstractButton::clicked, this, action);
        }
    }
}

void ReadingZoomGroup::retranslate(const QObject *context)
{
    _decrease->setToolTipText(readerText(context, u"reader.decrease_font_size"));
    _reset->setToolTipText(readerText(context, u"reader.reset_font_size"));
    _increase->setToolTipText(readerText(context, u"reader.increase_font_size"));
}

void ReadingZoomGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(lunverisColors(this).outline, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel pen on whole pixels inside the rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), zoomGroupRadius, zoomGroupRadius);
}

} // namespace lunveris
