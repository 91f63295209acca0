#pragma once

#include "platform/timer_factory.h"

namespace lunveris {

/// Makes precise QTimer-based timers on the current thread's event loop.
///
/// Their start takes 0 up to the largest int count of milliseconds (about 24.8 days) and fails with
/// a StateError outside it: longer waits belong to a DeadlineTimer. An exception thrown by a callback
/// is reported like detached work and goes no further, since it must not unwind through Qt.
class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<SingleShotTimer> createTimer(std::function<void()> callback) override;
};

} // namespace lunveris
