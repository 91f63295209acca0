#pragma once

#include "platform/timer_factory.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lunveris::test {

class FakeClock;

/// A timer factory whose timers run out only when a test fires them, moving a FakeClock along.
///
/// The factory keeps its own monotonic time, as Qt timers do: a timer started with interval i at time
/// t is due at t + i whatever the wall clock says. Starting outside 0..2147483647 ms fails with a
/// StateError, as it does for the Qt timers.
class FakeTimerFactory final : public TimerFactory {
public:
    /// clock, when given, moves forward by the monotonic time that firing lets pass.
    explicit FakeTimerFactory(FakeClock *clock = nullptr);
    ~FakeTimerFactory() override;
    FakeTimerFactory(const FakeTimerFactory &) = delete;
    FakeTimerFactory &operator=(const FakeTimerFactory &) = delete;

    std::unique_ptr<SingleShotTimer> createTimer(std::function<void()> callback) override;

    /// Every interval any of its timers was started with, in order.
    const std::vector<std::chrono::milliseconds> &startedIntervals() const { return _startedIntervals; }

    /// How many timers are started and have neither run out nor been stopped.
    std::size_t pendingCount() const;

    /// Lets time pass until the earliest due timer runs out and fires it; false when none is pending.
    bool fireNext();

    /// Fires the earliest due timer after only elapsed has passed, like a timer that wakes early;
    /// false when none is pending.
    bool fireNextAfter(std::chrono::milliseconds elapsed);

    /// Fires due timers one after another until none is pending or limit have fired (a timer that
    /// re-arms itself would go on for ever); returns how many fired.
    int fireAll(int limit = 1000);

private:
    class Timer;
    friend class Timer;

    Timer *earliestPending() const;
    void fire(Timer *timer, std::chrono::milliseconds elapsed);

    FakeClock *_clock;
    std::chrono::milliseconds _elapsed{0};
    std::uint64_t _nextSequence = 0;
    std::vector<Timer *> _timers;
    std::vector<std::chrono::milliseconds> _startedIntervals;
};

} // namespace lunveris::test
