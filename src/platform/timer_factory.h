#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace lunveris {

/// A one-shot timer that calls the callback it was made with when its interval has run out.
class SingleShotTimer {
public:
    virtual ~SingleShotTimer() = default;

    /// Starts the timer, or starts it again from now when it is running; interval counts monotonic
    /// time, so a change of the wall clock neither hastens nor delays it.
    virtual void start(std::chrono::milliseconds interval) = 0;

    /// Stops the timer; a stopped timer does not call back. Destroying a timer stops it too.
    virtual void stop() = 0;

    virtual bool isActive() const = 0;
};

/// Makes one-shot timers; injected wherever time passes, so tests can fire timers themselves.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;

    /// A stopped timer that calls callback each time it runs out; the callback may destroy the timer.
    virtual std::unique_ptr<SingleShotTimer> createTimer(std::function<void()> callback) = 0;
};

} // namespace lunveris
