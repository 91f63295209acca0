/*
 * An application-wide event filter turns Return and Enter into clicks on the focused push-like
 * button. For ShortcutOverride it claims the key so no shortcut fires; for KeyPress it clicks the
 * button and consumes the event. installForApplication keeps one instance as a child of the
 * application, found again by its object name.
 */
#include "ui/button_key_activation.h"

#include "platform/errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

namespace lunveris {

namespace {

constexpr const char *applicationActivationName = "lunveris-button-key-activation";

bool isActivationKey(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) {
        return false;
    }
    // The keypad flag is masked off before the check, so Return and keypad Enter pass, while
    // Ctrl+Return does not.
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

/// The button the key press is meant for: the focus widget itself, when it is a push-like button that
/// takes input.
QAbstractButton *activatedButton(QObject *watched)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // Check boxes and radio buttons are left out, so Return goes on to the page around them.
    if (button == nullptr || qobject_cast<QCheckBox *>(button) != nullptr ||
        qobject_cast<QRadioButton *>(button) != nullptr) {
        return nullptr;
    }
    // An application filter sees events for every object, so only a press delivered to the focus
    // widget itself counts.
    if (!button->isEnabled() || !button->isVisible() || QApplication::focusWidget() != button) {
        return nullptr;
    }
    return button;
}

} // namespace

ButtonKeyActivation::ButtonKeyActivation(QObject *parent) : QObject(parent)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr) {
        throw StateError(QStringLiteral("The button key activation needs a running application."));
    }
    // A filter on the application sees each event before it reaches its receiver.
    application->installEventFilter(this);
}

ButtonKeyActivation::~ButtonKeyActivation()
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

void ButtonKeyActivation::installForApplication()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr) {
        throw StateError(QStringLiteral("The button key activation needs a running application."));
    }
    // The lookup by name among direct children makes repeat calls return without adding a second
    // filter.
    if (application->findChild<ButtonKeyActivation *>(QLatin1String(applicationActivationName),
                                                      Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    auto *activation = new ButtonKeyActivation(application);
    activation->setObjectName(QLatin1String(applicationActivationName));
}

bool ButtonKeyActivation::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!isActivationKey(*key)) {
        return false;
    }
    QAbstractButton *button = activatedButton(watched);
    if (button == nullptr) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // The key comes to the button as a key press instead of firing a shortcut.
        event->accept();
        // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress instead of a
        // shortcut; returning false lets that delivery proceed.
        return false;
    }
    // Auto-repeated presses are still consumed but do not click, so a held key gives one click.
    if (!key->isAutoRepeat()) {
        button->click();
    }
    return true;
}

} // namespace lunveris
