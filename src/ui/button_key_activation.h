#pragma once

#include <QObject>

namespace lunveris {

/// Lets Return and Enter press the focused button, as Space does, throughout the application.
///
/// Qt's buttons answer only Space outside a QDialog, while on the desktop the reader targets Return
/// presses the focused push button too. The activation filters the application's key events: a key
/// press of Return, or of Enter on the keypad, without other modifiers, clicks the enabled push-like
/// button that has the focus, once per press (held keys do not repeat it), and a focused button takes
/// these keys before any shortcut does. Check boxes and radio buttons keep Space alone, where Return
/// belongs to the page around them.
class ButtonKeyActivation : public QObject {
    Q_OBJECT

public:
    /// Filters the application's events for as long as it lives.
    explicit ButtonKeyActivation(QObject *parent = nullptr);
    ~ButtonKeyActivation() override;

    /// Gives the running application one activation for the rest of its run; later calls find it.
    static void installForApplication();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace lunveris
