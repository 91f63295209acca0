#include "ui/pending_result.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace lunveris::detail {

PendingResultCore::Waiter::~Waiter()
{
    if (_waiting) {
        _core->_waiters.erase(_position);
    }
}

void PendingResultCore::Waiter::await_suspend(std::coroutine_handle<> awaiting)
{
    _awaiting = awaiting;
    _position = _core->_waiters.insert(_core->_waiters.end(), this);
    _waiting = true;
}

void PendingResultCore::dismiss()
{
    if (!_done) {
        finish();
    }
}

void PendingResultCore::completeWith(void *value)
{
    if (!_done) {
        store(value);
        finish();
    }
}

void PendingResultCore::finish()
{
    _done = true;
    if (_waiters.empty()) {
        return;
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr) {
        resumeWaiters();
        return;
    }
    // The lambda keeps the state alive until the waiters have run.
    QMetaObject::invokeMethod(
        application, [self = shared_from_this()] { self->resumeWaiters(); }, Qt::QueuedConnection);
}

void PendingResultCore::resumeWaiters()
{
    // A resumed coroutine runs to its next suspension and may destroy the frames of later waiters;
    // those unlink themselves, so the list only ever holds live coroutines.
    while (!_waiters.empty()) {
        Waiter *next = _waiters.front();
        _waiters.pop_front();
        next->_waiting = false;
        next->_awaiting.resume();
    }
}

} // namespace lunveris::detail
