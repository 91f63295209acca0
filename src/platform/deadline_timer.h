#pragma once

#include "platform/utc_instant.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lunveris {

class Clock;
class SingleShotTimer;
class TimerFactory;

/// Calls back once when the clock reaches a wall-clock instant, however far ahead it lies.
///
/// It waits in precise timers of at most a day and asks the clock again at each wake-up: one Qt
/// timer cannot wait longer than about 24.8 days, and a timer counts monotonic time, so only the
/// clock tells whether the instant has come. A wake-up before the instant, because the timer ran
/// early or the clock was set back, waits again; a clock set forward past the instant fires at the
/// next wake-up, within a day. An instant already reached fires at the next turn of the event loop,
/// never inside arm, so a caller finishes arming before its callback runs.
class DeadlineTimer {
public:
    /// The longest single wait; well below the int milliseconds of a Qt timer.
    static constexpr std::chrono::milliseconds maximumInterval = std::chrono::hours(24);

    /// clock and timers must outlive this timer; callback may destroy or re-arm it.
    DeadlineTimer(const Clock &clock, TimerFactory &timers, std::function<void()> callback);
    /// Cancels.
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer &) = delete;
    DeadlineTimer &operator=(const DeadlineTimer &) = delete;

    /// Arms for deadline, replacing any deadline armed before.
    void arm(UtcInstant deadline);

    /// Disarms; the callback does not run until the next arm.
    void cancel();

    bool isArmed() const { return _deadline.has_value(); }

    /// The armed deadline, or nothing.
    std::optional<UtcInstant> deadline() const { return _deadline; }

    /// The next wait for a deadline seen at now: the rest rounded up to whole milliseconds (so a
    /// wake-up never comes early by rounding), at most maximumInterval, 0 once it is reached.
    static std::chrono::milliseconds intervalUntil(UtcInstant deadline, UtcInstant now);

private:
    void wait();
    void wake();

    const Clock &_clock;
    std::function<void()> _callback;
    std::unique_ptr<SingleShotTimer> _timer;
    std::optional<UtcInstant> _deadline;
};

} // namespace lunveris
