/*
 * Calls back once a wall-clock deadline has passed, using a factory timer. arm stores the deadline
 * and starts the timer for the remaining interval; each wake re-reads the clock and restarts the
 * timer while the deadline is still ahead, so intervals capped at maximumInterval or timers that
 * fire early still end at the deadline.
 */
#include "platform/deadline_timer.h"

#include "platform/clock.h"
#include "platform/timer_factory.h"

#include <cstdint>

namespace lunveris {

DeadlineTimer::DeadlineTimer(const Clock &clock, TimerFactory &timers, std::function<void()> callback)
    : _clock(clock), _callback(std::move(callback)), _timer(timers.createTimer([this] { wake(); }))
{
}

DeadlineTimer::~DeadlineTimer() = default;

void DeadlineTimer::arm(UtcInstant deadline)
{
    _deadline = deadline;
    wait();
}

void DeadlineTimer::cancel()
{
    _deadline.reset();
    _timer->stop();
}

std::chrono::milliseconds DeadlineTimer::intervalUntil(UtcInstant deadline, UtcInstant now)
{
    if (deadline <= now) {
        // A deadline already reached starts a zero interval, so the callback comes on the next
        // wake.
        return std::chrono::milliseconds(0);
    }
    // Unsigned arithmetic gives the exact positive distance even where the signed one would overflow.
    const std::uint64_t remaining =
        static_cast<std::uint64_t>(deadline.microseconds()) - static_cast<std::uint64_t>(now.microseconds());
    constexpr auto maximum = static_cast<std::uint64_t>(std::chrono::microseconds(maximumInterval).count());
    if (remaining >= maximum) {
        return maximumInterval;
    }
    // Rounded up so the timer never fires before the deadline: 1500 microseconds give 2
    // milliseconds.
    return std::chrono::milliseconds(static_cast<std::int64_t>((remaining + 999) / 1000));
}

void DeadlineTimer::wait()
{
    _timer->start(intervalUntil(*_deadline, _clock.now()));
}

void DeadlineTimer::wake()
{
    if (!_deadline) {
        return;
    }
    if (_clock.now() < *_deadline) {
        // Woken early, by the interval cap or a clock change, so wait for the rest.
        wait();
        return;
    }
    // Cleared before the callback, so a deadline the callback arms is kept.
    _deadline.reset();
    // A copy: the callback may destroy this timer, and with it _callback.
    const auto callback = _callback;
    callback();
}

} // namespace lunveris
