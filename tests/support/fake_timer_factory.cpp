/*
 * Gives tests timers that run only when a test fires them. Each timer adds itself to the factory's
 * list when created and removes itself when destroyed. start stores a due time on the factory's
 * own elapsed counter, together with a start sequence. Firing picks the active timer that is due
 * first, with ties going to the earlier start. It then advances elapsed and the optional clock,
 * deactivates the timer and runs its callback.
 */
#include "support/fake_timer_factory.h"

#include "platform/errors.h"
#include "support/fake_clock.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace lunveris::test {

class FakeTimerFactory::Timer final : public SingleShotTimer {
public:
    Timer(FakeTimerFactory *factory, std::function<void()> callback)
        : _factory(factory), _callback(std::move(callback))
    {
        _factory->_timers.push_back(this);
    }

    ~Timer() override
    {
        // Null once the factory has been destroyed first; the factory's list is then left alone.
        if (_factory != nullptr) {
            std::erase(_factory->_timers, this);
        }
    }

    void start(std::chrono::milliseconds interval) override
    {
        if (interval.count() < 0 || interval.count() > std::numeric_limits<int>::max()) {
            throw StateError(QStringLiteral("A timer interval must lie between 0 and 2147483647 ms."));
        }
        _factory->_startedIntervals.push_back(interval);
        // Due time is on the factory's elapsed time: a timer started at 300 ms with 200 ms is due
        // at 500 ms.
        _due = _factory->_elapsed + interval;
        // Each start takes a fresh sequence, so a restarted timer fires after others that are due
        // at the same time.
        _sequence = _factory->_nextSequence++;
    }

    void stop() override { _due.reset(); }

    bool isActive() const override { return _due.has_value(); }

    FakeTimerFactory *_factory;
    std::function<void()> _callback;
    std::optional<std::chrono::milliseconds> _due;
    std::uint64_t _sequence = 0;
};

FakeTimerFactory::FakeTimerFactory(FakeClock *clock) : _clock(clock)
{
}

FakeTimerFactory::~FakeTimerFactory()
{
    for (Timer *timer : _timers) {
        timer->_factory = nullptr;
    }
}

std::unique_ptr<SingleShotTimer> FakeTimerFactory::createTimer(std::function<void()> callback)
{
    return std::make_unique<Timer>(this, std::move(callback));
}

std::size_t FakeTimerFactory::pendingCount() const
{
    return static_cast<std::size_t>(
        std::count_if(_timers.begin(), _timers.end(), [](const Timer *timer) { return timer->isActive(); }));
}

FakeTimerFactory::Timer *FakeTimerFactory::earliestPending() const
{
    Timer *earliest = nullptr;
    for (Timer *timer : _timers) {
        if (timer->isActive() &&
            (earliest == nullptr || *timer->_due < *earliest->_due ||
             (*timer->_due == *earliest->_due && timer->_sequence < earliest->_sequence))) {
            earliest = timer;
        }
    }
    return earliest;
}

void FakeTimerFactory::fire(Timer *timer, std::chrono::milliseconds elapsed)
{
    _elapsed += elapsed;
    if (_clock != nullptr) {
        _clock->advance(elapsed);
    }
    // The timer is deactivated before its callback runs, so the callback can start it again.
    timer->_due.reset();
    // A copy: the callback may destroy the timer.
    const auto callback = timer->_callback;
    callback();
}

bool FakeTimerFactory::fireNext()
{
    Timer *timer = earliestPending();
    if (timer == nullptr) {
        return false;
    }
    // Clamped at zero: with timers due at 100 and 150, fireNextAfter(200) fires the first at 200,
    // and fireNext then fires the second without moving time back.
    fire(timer, std::max(*timer->_due - _elapsed, std::chrono::milliseconds(0)));
    return true;
}

bool FakeTimerFactory::fireNextAfter(std::chrono::milliseconds elapsed)
{
    Timer *timer = earliestPending();
    if (timer == nullptr) {
        return false;
    }
    fire(timer, elapsed);
    return true;
}

int FakeTimerFactory::fireAll(int limit)
{
    int fired = 0;
    // The limit is checked first, so no further timer fires once limit have fired.
    while (fired < limit && fireNext()) {
        ++fired;
    }
    return fired;
}

} // namespace lunveris::test
