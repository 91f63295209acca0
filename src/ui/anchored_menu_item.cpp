/*
 * Draws and drives one menu entry as a custom-painted QAbstractButton. paintEvent lays out several
 * parts: a tinted rounded background, a leading icon or spinner, the label with an optional elided
 * second line, and a trailing check mark on checkable items. sizeHint measures the same parts, so
 * the layout reserves what paintEvent draws. An accessible interface, installed through a factory
 * a single time per run, reports the item as a button with a selected state and a press action.
 * Return and Enter click the item, arrow and paging keys pass on to the menu, and an empty
 * nextCheckState keeps a click from flipping the checked state.
 */
#include "ui/anchored_menu_item.h"

#include "design/lunveris_metrics.h"
#include "ui/circular_progress_indicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace lunveris {

namespace {

// sizeHint never returns a height below this, so even a one-line item is a full control high.
constexpr int minimumItemHeight = LunverisMetrics::controlHeight;
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 10;
// One square size shared by the icon, the spinner that replaces it and the check mark.
constexpr int iconExtent = 20;
constexpr int gap = 12;
// Between the label and its second line.
constexpr int lineGap = 2;
constexpr qreal cornerRadius = 6.0;
// Backgrounds tint the palette's highlight: faint under the pointer or focus, stronger when selected.
constexpr qreal hoverTint = LunverisMetrics::hoverOpacity;
// Alpha of the highlight fill on a checked item, against hoverTint for hover, press or focus.
constexpr qreal selectedTint = 0.18;

/// Presents an item as a button with a selected state, whatever QAbstractButton's default says
/// (a checkable button would be announced as a check box).
class AnchoredMenuItemAccessible final : public QAccessibleWidget {
public:
    // Fixing the Button role here keeps assistive technology from seeing a checkable item as a
    // check box.
    explicit AnchoredMenuItemAccessible(AnchoredMenuItem *item) : QAccessibleWidget(item, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The name falls back to the visible label when the accessible name is empty.
        if (kind == QAccessible::Name) {
            const QString name = item()->accessibleName();
            return name.isEmpty() ? item()->text() : name;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Only checkable items report these flags; the selection is given as both checked and
        // selected, so either reading of it is announced.
        if (item()->isCheckable()) {
            state.checkable = true;
            state.checked = item()->isChecked();
            state.selectable = true;
            state.selected = item()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        // The press action is put first, ahead of whatever the base widget lists.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction()) {
            // A disabled item swallows the press action without forwarding it to the base class.
            if (item()->isEnabled()) {
                item()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    AnchoredMenuItem *item() const { return static_cast<AnchoredMenuItem *>(widget()); }
};

QAccessibleInterface *accessibleItemFactory(const QString &className, QObject *object)
{
    // Matches the exact class name only, and only for widgets, because the object is cast straight
    // to the item type.
    if (className == QLatin1String(AnchoredMenuItem::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new AnchoredMenuItemAccessible(static_cast<AnchoredMenuItem *>(object));
    }
    return nullptr;
}

void installAccessibleFactoryOnce()
{
    // A function-local static is initialised a single time, so the factory is installed once
    // however many items are built.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Draws a two-stroke tick at fixed fractions of box; for a 20 by 20 box at the origin, the points
// are (3.6, 10.6), (8.4, 15.2) and (16.8, 5.6).
void drawCheckMark(QPainter &painter, const QRectF &box, const QColor &colour)
{
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.53);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.28);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

AnchoredMenuItem::AnchoredMenuItem(const QString &key, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    installAccessibleFactoryOnce();
    // The key lives in the object name, which key() reads back and the menu looks items up by.
    setObjectName(key);
    // The label is shown as given: QAbstractButton reads no markup, and an ampersand stays visible
    // because the text is drawn without mnemonics.
    setText(text);
    // Set from the label once here; the accessible text() uses the label only while this name is
    // empty.
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    // Without WA_Hover the item would not repaint as the pointer enters and leaves, and the
    // underMouse tint would lag.
    setAttribute(Qt::WA_Hover);
    // Takes the menu's full width; the height stays at sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AnchoredMenuItem::setSupportingText(const QString &text)
{
    // An unchanged text returns early, sparing a relayout and repaint.
    if (text == _supportingText) {
        return;
    }
    _supportingText = text;
    // The second line doubles as the accessible description.
    setAccessibleDescription(text);
    updateGeometry();
    update();
}

void AnchoredMenuItem::setSupportingFont(const QFont &font)
{
    _supportingFont = font;
    updateGeometry();
    update();
}

// Default: a pixel-sized font shrinks by 2 px and a point-sized one by 1.5 pt, neither below 1; 14
// px becomes 12 px, and 10 pt becomes 8.5 pt.
QFont AnchoredMenuItem::supportingFont() const
{
    if (_supportingFont) {
        return *_supportingFont;
    }
    QFont smaller = font();
    if (smaller.pixelSize() > 0) {
        smaller.setPixelSize(std::max(1, smaller.pixelSize() - 2));
    } else {
        smaller.setPointSizeF(std::max(1.0, smaller.pointSizeF() - 1.5));
    }
    return smaller;
}

bool AnchoredMenuItem::isBusy() const
{
    return _spinner != nullptr;
}

void AnchoredMenuItem::setBusy(bool busy)
{
    // Returning on no change keeps a second spinner from being made while one exists.
    if (busy == isBusy()) {
        return;
    }
    if (busy) {
        // The spinner is a child placed in the icon box; being transparent for mouse events, it
        // lets presses reach the item.
        _spinner = new CircularProgressIndicator(this);
        _spinner->setObjectName(QStringLiteral("lunveris-menu-item-spinner"));
        _spinner->setStrokeWidth(2.0);
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeSpinner();
        _spinner->show();
    } else {
        // The pointer is cleared because isBusy tests it.
        delete _spinner;
        _spinner = nullptr;
    }
    // Geometry is updated because sizeHint reserves the icon's width while busy.
    updateGeometry();
    update();
}

QRect AnchoredMenuItem::iconBox() const
{
    // The leading box, vertically centred and mirrored for right-to-left; in a 200 by 40 item it
    // is (12, 10, 20, 20), or x = 168 in right-to-left.
    const QRect box(horizontalPadding, (height() - iconExtent) / 2, iconExtent, iconExtent);
    return QStyle::visualRect(layoutDirection(), rect(), box);
}

void AnchoredMenuItem::placeSpinner()
{
    if (_spinner != nullptr) {
        _spinner->setGeometry(iconBox());
    }
}

void AnchoredMenuItem::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // iconBox depends on the height and the direction, so the spinner is placed again on resize
    // and on a direction change.
    placeSpinner();
}

void AnchoredMenuItem::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeSpinner();
    }
}

QSize AnchoredMenuItem::sizeHint() const
{
    // A worked width: an 80 px label with an icon and a check is 24 + 80 + 32 + 32 = 168; the
    // height is the larger of the control height and the text height plus 20.
    const QFontMetrics metrics = fontMetrics();
    int textWidth = metrics.horizontalAdvance(text());
    int textHeight = metrics.height();
    if (!_supportingText.isEmpty()) {
        const QFontMetrics supporting(supportingFont());
        textWidth = std::max(textWidth, supporting.horizontalAdvance(_supportingText));
        textHeight += lineGap + supporting.height();
    }
    int width = horizontalPadding * 2 + textWidth;
    if (!icon().isNull() || isBusy()) {
        width += iconExtent + gap;
    }
    if (isCheckable()) {
        width += gap + iconExtent;
    }
    const int height = std::max(minimumItemHeight, textHeight + verticalPadding * 2);
    return {width, height};
}

QSize AnchoredMenuItem::minimumSizeHint() const
{
    // The minimum keeps the padding and one icon's width, so the label can elide away entirely;
    // the height matches sizeHint to suit the fixed vertical policy.
    return {horizontalPadding * 2 + iconExtent, sizeHint().height()};
}

void AnchoredMenuItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colours = palette();
    // A half-pixel inset puts the 1 px outline on pixel centres inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor highlight = colours.color(QPalette::Highlight);
    // The checked look takes precedence over the hover and focus look and always carries an
    // outline.
    if (isCheckable() && isChecked()) {
        QColor fill = highlight;
        fill.setAlphaF(selectedTint);
        painter.setPen(QPen(highlight, 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    } else if (isEnabled() && (hasFocus() || underMouse() || isDown())) {
        QColor fill = highlight;
        fill.setAlphaF(hoverTint);
        painter.setPen(hasFocus() ? QPen(highlight, 1.0) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    }

    const Qt::LayoutDirection direction = layoutDirection();
    // Parts are placed left to right here, and the text box is mirrored with visualRect at the
    // end.
    QRect content = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    if (isBusy()) {
        // The spinner, a child, stands in the icon's place.
        content.setLeft(content.left() + iconExtent + gap);
    } else if (!icon().isNull()) {
        icon().paint(&painter, iconBox(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(content.left() + iconExtent + gap);
    }
    if (isCheckable()) {
        // The check sits at the trailing end of content; in a 200 px item content ends at 187, so
        // the box spans x 168 to 187 before mirroring.
        const QRect checkBox(content.right() + 1 - iconExtent, (height() - iconExtent) / 2, iconExtent,
                             iconExtent);
        if (isChecked()) {
            drawCheckMark(painter, QStyle::visualRect(direction, rect(), checkBox), highlight);
        }
        // The space is reserved even when unchecked, so labels line up across selectable items.
        content.setRight(content.right() - iconExtent - gap);
    }
    const QRect textBox = QStyle::visualRect(direction, rect(), content);
    painter.setLayoutDirection(direction);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(colours.color(group, QPalette::WindowText));
    // Single-line text plus elision keeps each line to one row, with the alignment mirrored for
    // the direction.
    const int alignment =
        int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextSingleLine;
    if (_supportingText.isEmpty()) {
        painter.drawText(textBox, alignment,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
        return;
    }
    // Two lines centred together in the item's height.
    const QFont secondFont = supportingFont();
    const QFontMetrics second(secondFont);
    const int first = fontMetrics().height();
    // For example, a 60 px box with lines of 17 and 14 px gives top = (60 − 17 − 2 − 14) / 2 = 13.
    const int top = textBox.top() + (textBox.height() - first - lineGap - second.height()) / 2;
    painter.drawText(QRect(textBox.left(), top, textBox.width(), first), alignment,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    painter.setFont(secondFont);
    // The same colour group is used, so the second line dims with the item when it is disabled.
    painter.setPen(colours.color(group, QPalette::PlaceholderText));
    painter.drawText(QRect(textBox.left(), top + first + lineGap, textBox.width(), second.height()),
                     alignment, second.elidedText(_supportingText, Qt::ElideRight, textBox.width()));
}

void AnchoredMenuItem::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a bare or keypad key clicks; with other modifiers the key goes to QAbstractButton.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            click();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Moving between items is the menu's business.
        event->ignore();
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

// QAbstractButton::click toggles a checkable button through this method, so leaving it empty means
// isChecked changes only through setChecked.
void AnchoredMenuItem::nextCheckState()
{
    // Choosing reports the item; the selection is the opener's to change.
}

} // namespace lunveris
