/*
 * Tests DeadlineTimer, which reads a Clock, waits through timers from a timer factory, and calls
 * its callback once the clock has reached the armed deadline. Most tests use a FakeClock and a
 * FakeTimerFactory and expect firing a fake timer to move the clock forward by the time waited.
 * That lets them trace the intervals started: steps of at most a day, a new wait after an early
 * wake-up or a clock change, and a zero wait instead of a call from inside arm. intervalUntil is
 * checked on its own in a table, and one test uses Qt timers and an event loop.
 */
#include "platform/deadline_timer.h"

#include "platform/clock.h"
#include "platform/qt_timer_factory.h"
#include "support/fake_clock.h"
#include "support/fake_timer_factory.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

class DeadlineTimerTest : public ::testing::Test {
protected:
    test::FakeClock _clock;
    test::FakeTimerFactory _timers{&_clock};
    int _fired = 0;
    // Declared after _clock and _timers, so it is built after them and destroyed before them; the
    // callback only counts calls.
    DeadlineTimer _timer{_clock, _timers, [this] { ++_fired; }};
};

TEST_F(DeadlineTimerTest, AFarDeadlineWaitsInDayLongStepsThenTheRemainder)
{
    const UtcInstant deadline = _clock.now() + std::chrono::days(38) + 5h + 1500us;
    _timer.arm(deadline);

    // 38 day-long waits plus one wait for the 5 h remainder make 39 firings.
    EXPECT_EQ(_timers.fireAll(), 39);

    std::vector<milliseconds> expected(38, 24h);
    // 5 h 1.5 ms, rounded up so that the last wake-up is not early.
    expected.push_back(5h + 2ms);
    EXPECT_EQ(_timers.startedIntervals(), expected);
    EXPECT_EQ(_fired, 1);
    EXPECT_FALSE(_timer.isArmed());
    EXPECT_GE(_clock.now(), deadline);
}

TEST_F(DeadlineTimerTest, AnEarlyWakeUpWaitsAgainForTheRest)
{
    _timer.arm(_clock.now() + 10s);

    // The pending 10 s timer wakes after only 4 s, so 6 s remain and a second timer is started for
    // them without calling back.
    ASSERT_TRUE(_timers.fireNextAfter(4s));

    EXPECT_EQ(_fired, 0);
    EXPECT_TRUE(_timer.isArmed());
    EXPECT_EQ(_timers.startedIntervals(), std::vector<milliseconds>({10s, 6s}));
    ASSERT_TRUE(_timers.fireNext());
    EXPECT_EQ(_fired, 1);
}

TEST_F(DeadlineTimerTest, AWakeUpWithTheClockSetBackWaitsForTheWholeDistanceAgain)
{
    _timer.arm(_clock.now() + 1h);
    // The timer is armed at T for T + 1 h, then the clock is set to T − 2 h. The 1 h wake-up
    // leaves the clock at T − 1 h, so the next wait is the full 2 h again.
    _clock.advance(-2h);

    ASSERT_TRUE(_timers.fireNext());

    EXPECT_EQ(_fired, 0);
    EXPECT_EQ(_timers.startedIntervals(), std::vector<milliseconds>({1h, 2h}));
}

TEST_F(DeadlineTimerTest, ADeadlineInThePastFiresAtTheNextTurnNotInsideArm)
{
    // A 0 ms timer is started, so the callback runs at the next firing and never reentrantly
    // inside arm.
    _timer.arm(_clock.now() - 1s);

    EXPECT_EQ(_fired, 0);
    EXPECT_EQ(_timers.startedIntervals(), std::vector<milliseconds>({0ms}));
    ASSERT_TRUE(_timers.fireNext());
    EXPECT_EQ(_fired, 1);
}

TEST_F(DeadlineTimerTest, TheDeadlineItselfCountsAsReached)
{
    const UtcInstant deadline = _clock.now() + 3ms;
    _timer.arm(deadline);

    ASSERT_TRUE(_timers.fireNext());

    // Firing the 3 ms timer puts the clock exactly on the deadline, and equality is enough to
    // fire.
    EXPECT_EQ(_clock.now(), deadline);
    EXPECT_EQ(_fired, 1);
}

TEST_F(DeadlineTimerTest, AClockSetForwardPastTheDeadlineFiresAtTheNextWakeUp)
{
    _timer.arm(_clock.now() + std::chrono::days(38));
    _clock.advance(std::chrono::days(40));

    ASSERT_TRUE(_timers.fireNext());

    EXPECT_EQ(_fired, 1);
    // Only the first day-long step was started. At its wake-up the clock is already past the
    // deadline, so the callback runs and nothing more is pending.
    EXPECT_EQ(_timers.startedIntervals(), std::vector<milliseconds>({24h}));
    EXPECT_EQ(_timers.pendingCount(), 0u);
}

TEST_F(DeadlineTimerTest, CancelPreventsFiring)
{
    _timer.arm(_clock.now() + 1min);

    _timer.cancel();

    EXPECT_FALSE(_timer.isArmed());
    EXPECT_EQ(_timer.deadline(), std::nullopt);
    EXPECT_EQ(_timers.pendingCount(), 0u);
    EXPECT_FALSE(_timers.fireNext());
    EXPECT_EQ(_fired, 0);
}

TEST_F(DeadlineTimerTest, ArmingAgainReplacesTheDeadline)
{
    _timer.arm(_clock.now() + 1min);
    const UtcInstant later = _clock.now() + 2min;

    _timer.arm(later);

    EXPECT_EQ(_timer.deadline(), later);
    // Arming again replaces the pending timer instead of adding one, and only the later deadline
    // fires.
    EXPECT_EQ(_timers.pendingCount(), 1u);
    EXPECT_EQ(_timers.fireAll(), 1);
    EXPECT_EQ(_clock.now(), later);
    EXPECT_EQ(_fired, 1);
}

TEST(DeadlineTimerLifetimeTest, DestroyingTheTimerCancelsIt)
{
    test::FakeClock clock;
    test::FakeTimerFactory timers(&clock);
    int fired = 0;
    // Held in std::optional so the test can destroy the timer while it is still armed.
    std::optional<DeadlineTimer> timer(std::in_place, clock, timers, [&fired] { ++fired; });
    timer->arm(clock.now() + 1s);

    timer.reset();

    EXPECT_EQ(timers.pendingCount(), 0u);
    EXPECT_FALSE(timers.fireNext());
    EXPECT_EQ(fired, 0);
}

TEST(DeadlineTimerLifetimeTest, TheCallbackMayDestroyTheTimer)
{
    test::FakeClock clock;
    test::FakeTimerFactory timers(&clock);
    int fired = 0;
    std::optional<DeadlineTimer> timer;
    timer.emplace(clock, timers, [&] {
        ++fired;
        // The timer is destroyed inside its own callback, so after the callback returns it must
        // not touch its own members.
        timer.reset();
    });
    timer->arm(clock.now() + 1s);

    ASSERT_TRUE(timers.fireNext());

    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.has_value());
}

TEST(DeadlineTimerLifetimeTest, TheCallbackMayArmTheTimerAgain)
{
    test::FakeClock clock;
    test::FakeTimerFactory timers(&clock);
    int fired = 0;
    std::optional<DeadlineTimer> timer;
    timer.emplace(clock, timers, [&] {
        if (++fired == 1) {
            // Arming from inside the callback starts a new 1 min wait, which fireAll then runs as
            // its second firing.
            timer->arm(clock.now() + 1min);
        }
    });
    timer->arm(clock.now() + 1s);

    EXPECT_EQ(timers.fireAll(), 2);

    EXPECT_EQ(fired, 2);
    EXPECT_EQ(timers.startedIntervals(), std::vector<milliseconds>({1s, 1min}));
}

struct IntervalCase {
    std::string name;
    std::int64_t deadline; // microseconds
    // Also microseconds since the epoch, like deadline.
    std::int64_t now;
    milliseconds expected;

    // gtest then prints only the row's name for a failing case.
    friend void PrintTo(const IntervalCase &row, std::ostream *out) { *out << row.name; }
};

class DeadlineTimerIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(DeadlineTimerIntervalTest, IsTheRestRoundedUpAndCappedAtADay)
{
    EXPECT_EQ(DeadlineTimer::intervalUntil(UtcInstant::fromMicroseconds(GetParam().deadline),
                                           UtcInstant::fromMicroseconds(GetParam().now)),
              GetParam().expected);
}

// Microseconds in a day: 86,400 s times 1,000,000.
constexpr std::int64_t day = 86'400'000'000;
// With these extremes a plain maximum − minimum overflows std::int64_t, yet the rows still expect
// 24 h and 0 ms.
constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maximum = std::numeric_limits<std::int64_t>::max();

// The remaining time is rounded up to whole milliseconds and capped at 24 h. For example, 1 µs
// gives 1 ms, 1,001 µs gives 2 ms, day − 1 µs gives 24 h, and a deadline half a day before the
// epoch, seen from a full day before it, gives 12 h.
INSTANTIATE_TEST_SUITE_P(
    Distances, DeadlineTimerIntervalTest,
    ::testing::Values(
        IntervalCase{"Reached", 1'000, 1'000, 0ms}, IntervalCase{"Passed", 1'000, 5'000'000, 0ms},
        IntervalCase{"OneMicrosecond", 1, 0, 1ms}, IntervalCase{"OneMillisecond", 1'000, 0, 1ms},
        IntervalCase{"JustOverAMillisecond", 1'001, 0, 2ms}, IntervalCase{"JustUnderADay", day - 1, 0, 24h},
        IntervalCase{"JustUnderADayByAMillisecond", day - 1'000, 0, 24h - 1ms},
        IntervalCase{"ADay", day, 0, 24h}, IntervalCase{"ThirtyEightDays", 38 * day, 0, 24h},
        IntervalCase{"BeforeTheEpoch", -day / 2, -day, 12h},
        IntervalCase{"WholeRangeWithoutOverflow", maximum, minimum, 24h},
        IntervalCase{"WholeRangeBackwards", minimum, maximum, 0ms}),
    [](const ::testing::TestParamInfo<IntervalCase> &info) { return info.param.name; });

// The real timers: a reached deadline is delivered by the event loop.
TEST(DeadlineTimerQtTest, AReachedDeadlineFiresFromTheEventLoop)
{
    SystemClock clock;
    QtTimerFactory timers;
    QEventLoop loop;
    int fired = 0;
    DeadlineTimer timer(clock, timers, [&] {
        ++fired;
        loop.quit();
    });

    timer.arm(clock.now() - 1s);
    // arm must not call back synchronously, even for a deadline already past.
    EXPECT_EQ(fired, 0);
    // Ends the loop after 20 s even if the callback never runs, so a missing firing fails the test
    // instead of hanging it.
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace lunveris
