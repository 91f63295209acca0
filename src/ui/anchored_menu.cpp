/*
 * A popup menu of AnchoredMenuItem buttons under an optional bold title, with the items held in a
 * scrolling column that ends in a stretch. open hands an owned menu to the anchor's OverlayHost,
 * closes the overlay with an item's key as the result once that item is triggered, and then
 * focuses the initial item. Keyboard movement works by filtering each item's key presses and
 * moving the focus among the enabled, visible items. The size hint adds the scroll bar's width
 * only when the content is taller than the room the menu can have.
 */
#include "ui/anchored_menu.h"

#include "platform/errors.h"
#include "ui/anchored_menu_item.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace lunveris {

namespace {

constexpr int menuMargin = 8;
constexpr int itemSpacing = 4;
// The room OverlayHost keeps between a popup and the window's edges.
constexpr int windowMargin = 8;

} // namespace

AnchoredMenu::AnchoredMenu(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(menuMargin, menuMargin, menuMargin, menuMargin);
    // This spacing separates the title from the scroll area; the items use itemSpacing.
    layout->setSpacing(menuMargin);

    _title = new PlainTextLabel(this);
    QFont titleFont = _title->font();
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->hide();
    layout->addWidget(_title);

    _column = new QWidget;
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 0, 0, 0);
    _columnLayout->setSpacing(itemSpacing);
    // The trailing stretch packs the items at the top, and addItem relies on it staying the
    // layout's last entry.
    _columnLayout->addStretch(1);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setBackgroundRole(QPalette::Window);
    // The viewport and column do not fill their backgrounds, so the menu's own background shows
    // behind the items.
    _scroll->viewport()->setAutoFillBackground(false);
    _column->setAutoFillBackground(false);
    _scroll->setWidget(_column);
    layout->addWidget(_scroll, 1);
}

void AnchoredMenu::setTitle(const QString &title)
{
    _title->setText(title);
    // An empty title hides the label, which also drops its height from sizeHint.
    _title->setVisible(!title.isEmpty());
    updateGeometry();
}

QString AnchoredMenu::title() const
{
    return _title->text();
}

AnchoredMenuItem *AnchoredMenu::addItem(const QString &key, const QString &text, const QIcon &icon)
{
    auto *entry = new AnchoredMenuItem(key, text, _column);
    entry->setIcon(icon);
    // The menu filters each item's events to handle the navigation keys; see eventFilter.
    entry->installEventFilter(this);
    // Before the closing stretch.
    _columnLayout->insertWidget(_columnLayout->count() - 1, entry);
    // Each click emits the item's key; with duplicate keys, item and focusItem find only the first
    // one.
    connect(entry, &QAbstractButton::clicked, this, [this, entry] { emit triggered(entry->key()); });
    updateGeometry();
    return entry;
}

AnchoredMenuItem *AnchoredMenu::addSelectableItem(const QString &key, const QString &text, bool selected,
                                                  const QIcon &icon)
{
    AnchoredMenuItem *entry = addItem(key, text, icon);
    entry->setCheckable(true);
    entry->setChecked(selected);
    return entry;
}

QString AnchoredMenu::clearItems()
{
    QString focused;
    // The returned key lets a caller that rebuilds the items give the focus back through
    // focusItem.
    if (auto *entry = qobject_cast<AnchoredMenuItem *>(QApplication::focusWidget());
        entry != nullptr && isAncestorOf(entry)) {
        focused = entry->key();
        // The menu holds the focus meanwhile: a deleted focus would leave the overlay.
        setFocus(Qt::OtherFocusReason);
    }
    // items() yields only AnchoredMenuItem widgets, so the closing stretch stays in the layout.
    for (AnchoredMenuItem *entry : items()) {
        _columnLayout->removeWidget(entry);
        delete entry;
    }
    updateGeometry();
    return focused;
}

bool AnchoredMenu::focusItem(const QString &key)
{
    // An empty key, an unknown key or a disabled item leaves the focus unchanged and gives false.
    AnchoredMenuItem *entry = key.isEmpty() ? nullptr : item(key);
    if (entry == nullptr || !entry->isEnabled()) {
        return false;
    }
    // An item added to a shown menu appears only once its layout has run.
    entry->show();
    entry->setFocus(Qt::OtherFocusReason);
    _scroll->ensureWidgetVisible(entry, 0, 0);
    return true;
}

QList<AnchoredMenuItem *> AnchoredMenu::items() const
{
    QList<AnchoredMenuItem *> found;
    for (int index = 0; index < _columnLayout->count(); ++index) {
        // The stretch has no widget, and qobject_cast of a null pointer gives null, so the stretch
        // is skipped.
        if (auto *entry = qobject_cast<AnchoredMenuItem *>(_columnLayout->itemAt(index)->widget())) {
            found.append(entry);
        }
    }
    return found;
}

AnchoredMenuItem *AnchoredMenu::item(const QString &key) const
{
    const QList<AnchoredMenuItem *> all = items();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&key](const AnchoredMenuItem *entry) { return entry->key() == key; });
    return found == all.end() ? nullptr : *found;
}

QList<AnchoredMenuItem *> AnchoredMenu::enabledItems() const
{
    QList<AnchoredMenuItem *> enabled = items();
    // Hidden items are left out as well as disabled ones, so neither the initial focus nor the
    // arrow keys reach them.
    enabled.removeIf([](const AnchoredMenuItem *entry) { return !entry->isEnabled() || entry->isHidden(); });
    return enabled;
}

void AnchoredMenu::focusInitialItem()
{
    const QList<AnchoredMenuItem *> enabled = enabledItems();
    if (enabled.isEmpty()) {
        return;
    }
    const auto selected = std::find_if(enabled.begin(), enabled.end(), [](const AnchoredMenuItem *entry) {
        return entry->isCheckable() && entry->isChecked();
    });
    // The first checked item among the enabled ones wins; without one, the first enabled item gets
    // the focus.
    AnchoredMenuItem *target = selected != enabled.end() ? *selected : enabled.first();
    target->setFocus(Qt::PopupFocusReason);
    _scroll->ensureWidgetVisible(target, 0, 0);
}

PendingResult<QString> AnchoredMenu::open(std::unique_ptr<AnchoredMenu> menu, QWidget *anchor,
                                          AnchoredOptions options)
{
    if (menu == nullptr) {
        throw StateError(QStringLiteral("A menu to open is required."));
    }
    if (anchor == nullptr) {
        throw StateError(QStringLiteral("A menu needs a control to open at."));
    }
    OverlayHost *host = OverlayHost::of(anchor);
    if (host == nullptr) {
        throw StateError(QStringLiteral("The control's window has no overlay host."));
    }
    AnchoredMenu *shown = menu.get();
    // The connection's context is the menu itself, so it goes away with the menu; the host is
    // looked up at trigger time.
    connect(shown, &AnchoredMenu::triggered, shown, [shown](const QString &key) {
        if (OverlayHost *owner = OverlayHost::of(shown)) {
            owner->closeOverlay(shown, key);
        }
    });
    PendingResult<QString> result = host->showAnchored<QString>(std::move(menu), anchor, std::move(options));
    // The initial item is focused only after showAnchored has placed the menu in its window.
    shown->focusInitialItem();
    return result;
}

QSize AnchoredMenu::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    const QSize column = _column->sizeHint();
    int width = column.width();
    int height = column.height();
    if (!_title->isHidden()) {
        const QSize title = _title->sizeHint();
        width = std::max(width, title.width());
        height += title.height() + layout()->spacing();
    }
    height += margins.top() + margins.bottom();
    // Leave room for the scroll bar when the items will not fit the height the menu can have.
    int limit = maximumHeight();
    if (parentWidget() != nullptr) {
        // For example, a 400 high parent gives a limit of 384, so 500 of content adds the scroll
        // bar's width.
        limit = std::min(limit, parentWidget()->height() - 2 * windowMargin);
    }
    if (height > limit) {
        width += _scroll->verticalScrollBar()->sizeHint().width();
    }
    // The side margins are added last, so they count only towards the width.
    return {width + margins.left() + margins.right(), height};
}

bool AnchoredMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *entry = qobject_cast<AnchoredMenuItem *>(watched)) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Only unmodified or keypad keys navigate; Shift+Down, for example, reaches the item
            // unchanged.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (moveFocus(key->key())) {
                    return true;
                }
            }
        } else if (event->type() == QEvent::FocusIn) {
            // Items reached by Tab or by a click are scrolled into view as well.
            _scroll->ensureWidgetVisible(entry, 0, 0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool AnchoredMenu::moveFocus(int key)
{
    const QList<AnchoredMenuItem *> enabled = enabledItems();
    if (enabled.isEmpty()) {
        return false;
    }
    const qsizetype count = enabled.size();
    // current is -1 when the focus is not on an enabled item.
    const qsizetype current = enabled.indexOf(qobject_cast<AnchoredMenuItem *>(focusWidget()));
    // One page is guessed from the first item's height plus the spacing. For example, a 200 high
    // viewport with 36 high items gives 200 / 40 = 5; the floors of 1 keep the division and the
    // step from being zero.
    const int itemHeight = std::max(1, enabled.first()->height() + itemSpacing);
    const qsizetype page = std::max<qsizetype>(1, _scroll->viewport()->height() / itemHeight);
    qsizetype target = 0;
    switch (key) {
    case Qt::Key_Down:
        // Down wraps from the last item to the first: with 5 items, 4 goes to 0.
        target = current < 0 ? 0 : (current + 1) % count;
        break;
    case Qt::Key_Up:
        // Up wraps from the first item to the last, and starts at the last item when none has the
        // focus.
        target = current < 0 ? count - 1 : (current + count - 1) % count;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_PageDown:
        // PageDown stops at the last item: with 5 items and a page of 5, item 2 goes to 4.
        target = std::min(count - 1, std::max<qsizetype>(current, 0) + page);
        break;
    case Qt::Key_PageUp:
        // PageUp stops at the first item, and without a focused item it goes to the first.
        target = std::max<qsizetype>(0, current - page);
        break;
    default:
        // Other keys are not consumed, so the item handles them itself.
        return false;
    }
    enabled.at(target)->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace lunveris
