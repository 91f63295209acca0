#pragma once

#include <QList>

class QWidget;

namespace lunveris {

/// The widgets below root that keyboard navigation can reach (tab focus, shown, enabled), in the
/// order of the window's focus chain.
QList<QWidget *> focusableWidgetsWithin(const QWidget *root);

/// The widgets that Tab can stop at in root, whatever their state now (a hidden or disabled one may
/// come back): root itself when it takes tab focus, then its descendants in the order of the window's
/// focus chain.
QList<QWidget *> tabStopsOf(QWidget *root);

/// Puts stops one after the other in the focus chain, where the first of them stands. Parts of a page
/// that are built again later join the end of the window's chain; a page chains its parts in their
/// order on screen again after rebuilding one.
void chainTabOrder(const QList<QWidget *> &stops);

/// Gives the keyboard focus to a widget inside root: preferred when it is still a shown, enabled
/// descendant, else the widget root itself last had focus on, else the first focusable widget, else
/// root itself, so that focus never stays behind on something root now covers.
void moveFocusWithin(QWidget *root, QWidget *preferred = nullptr);

/// Moves the focus to the next (or previous) focusable widget inside root, wrapping around at both
/// ends, so that Tab cycles inside a modal overlay; false when root holds nothing focusable.
bool cycleFocusWithin(QWidget *root, bool next);

} // namespace lunveris
