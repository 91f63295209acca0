/*
 * Keeps keyboard focus within a widget subtree by walking the window's focus chain. One helper
 * collects the descendants reachable now, another the tab stops in any state. The rest link stops
 * in order, move focus into the subtree, or cycle it with wrap-around.
 */
#include "ui/focus_within.h"

#include <QWidget>

namespace lunveris {

namespace {

bool canTakeFocus(const QWidget *widget)
{
    // A widget with a focus proxy is left out, since the focus goes to its proxy instead.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->focusProxy() == nullptr &&
           widget->isVisible() && widget->isEnabled();
}

bool isUsableInside(const QWidget *root, const QWidget *widget)
{
    return widget != nullptr && (widget == root || root->isAncestorOf(widget)) && widget->isVisible() &&
           widget->isEnabled();
}

} // namespace

QList<QWidget *> focusableWidgetsWithin(const QWidget *root)
{
    QList<QWidget *> widgets;
    // The focus chain runs through the whole window and comes back to root.
    for (QWidget *widget = root->nextInFocusChain(); widget != root && widget != nullptr;
         widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && canTakeFocus(widget)) {
            widgets.append(widget);
        }
    }
    return widgets;
}

QList<QWidget *> tabStopsOf(QWidget *root)
{
    QList<QWidget *> stops;
    const auto isStop = [](const QWidget *widget) {
        return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    if (isStop(root)) {
        stops.append(root);
    }
    // Descendants may stand anywhere in the window's chain, also before root, so the whole chain is walked.
    QWidget *window = root->window();
    QWidget *widget = window;
    do {
        if (widget != root && root->isAncestorOf(widget) && isStop(widget)) {
            stops.append(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != window);
    return stops;
}

void chainTabOrder(const QList<QWidget *> &stops)
{
    // Each call links one pair, so n stops take n - 1 calls, and zero or one stop changes nothing.
    for (qsizetype index = 1; index < stops.size(); ++index) {
        QWidget::setTabOrder(stops.at(index - 1), stops.at(index));
    }
}

void moveFocusWithin(QWidget *root, QWidget *preferred)
{
    QWidget *target = nullptr;
    if (isUsableInside(root, preferred)) {
        target = preferred;
    } else if (QWidget *remembered = root->focusWidget();
               remembered != root && isUsableInside(root, remembered)) {
        target = remembered;
    } else if (const QList<QWidget *> focusable = focusableWidgetsWithin(root); !focusable.isEmpty()) {
        target = focusable.first();
    } else {
        target = root;
    }
    target->setFocus(Qt::OtherFocusReason);
}

bool cycleFocusWithin(QWidget *root, bool next)
{
    const QList<QWidget *> focusable = focusableWidgetsWithin(root);
    if (focusable.isEmpty()) {
        return false;
    }
    // When the focus lies outside the list, indexOf gives -1, and the cycle starts at the first
    // widget going forward or the last going back.
    const qsizetype current = focusable.indexOf(root->window()->focusWidget());
    qsizetype target = 0;
    if (current < 0) {
        target = next ? 0 : focusable.size() - 1;
    } else {
        // Adding size - 1 instead of subtracting 1 keeps the remainder non-negative: with 4
        // widgets and current 0, going back gives (0 + 3) % 4 = 3.
        target = (current + (next ? 1 : focusable.size() - 1)) % focusable.size();
    }
    focusable.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace lunveris
