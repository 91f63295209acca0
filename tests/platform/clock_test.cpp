/*
 * Checks that SystemClock reads the system time, and that the test FakeClock starts at a fixed
 * instant, never moves on its own, and moves only through advance (backwards too) and set.
 */
#include "platform/clock.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace std::chrono_literals;

TEST(SystemClockTest, ReadsTheSystemTime)
{
    const SystemClock clock;
    const UtcInstant before = UtcInstant::now();
    // The cast reads the time through the Clock interface, as code holding only that interface
    // would.
    const UtcInstant now = static_cast<const Clock &>(clock).now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, UtcInstant::now());
}

TEST(FakeClockTest, StandsStillUntilSetOrAdvanced)
{
    test::FakeClock clock;
    EXPECT_EQ(clock.now().toIso8601(), QStringLiteral("2025-03-01T12:00:00.000Z"));
    EXPECT_EQ(clock.now(), clock.now());
    clock.advance(601s);
    EXPECT_EQ(clock.now().toIso8601(), QStringLiteral("2025-03-01T12:10:01.000Z"));
    clock.advance(-1h);
    EXPECT_EQ(clock.now().toIso8601(), QStringLiteral("2025-03-01T11:10:01.000Z"));
    clock.set(UtcInstant::fromMicroseconds(250));
    // 250 microseconds past the epoch prints six fraction digits, while whole milliseconds print
    // three.
    EXPECT_EQ(clock.now().toIso8601(), QStringLiteral("1970-01-01T00:00:00.000250Z"));
}

} // namespace
} // namespace lunveris
