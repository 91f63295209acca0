#pragma once

#include <QAccessible>

class QWidget;

namespace lunveris {

/// How assistive technology is to see a widget whose class says otherwise: a heading, a selected
/// button, or nothing at all.
struct AccessiblePresentation {
    QAccessible::Role role = QAccessible::NoRole;
    /// Reported as selected (and, for a button, checked).
    bool selected = false;
    /// Left out: reported as invisible, so screen readers skip it.
    bool hidden = false;
};

/// Makes widget present itself to assistive technology with presentation's role and states, named by
/// its accessible name (else its text, for buttons and labels). Applies to this widget alone, from its
/// next accessibility query on.
void setAccessiblePresentation(QWidget *widget, const AccessiblePresentation &presentation);

} // namespace lunveris
