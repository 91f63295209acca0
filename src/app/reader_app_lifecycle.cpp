/*
 * Watches the window through an event filter and turns activation, state, show and hide events
 * into a lifecycle state, emitting resumed only when the window returns to active.
 */
#include "app/reader_app_lifecycle.h"

#include <QEvent>
#include <QWidget>

namespace lunveris {

// Parented to the window, it is deleted with it.
ReaderAppLifecycle::ReaderAppLifecycle(QWidget *window) : QObject(window), _window(window)
{
    window->installEventFilter(this);
}

bool ReaderAppLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ReaderAppLifecycle::update()
{
    if (_window.isNull()) {
        return;
    }
    State now = State::inactive;
    if (!_window->isVisible() || _window->isMinimized()) {
        now = State::hidden;
    } else if (_window->isActiveWindow()) {
        now = State::active;
    }
    const State before = _state;
    // The state stays starting until the first activation, so hiding or deactivating before then
    // never leads to a resume.
    if (before == State::starting && now != State::active) {
        return;
    }
    _state = now;
    if (now == State::active && (before == State::inactive || before == State::hidden)) {
        emit resumed();
    }
}

} // namespace lunveris
