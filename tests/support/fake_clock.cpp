/*
 * Holds one instant that only set and advance change; now returns it as stored.
 */
#include "support/fake_clock.h"

namespace lunveris::test {

FakeClock::FakeClock(UtcInstant start) : _now(start)
{
}

UtcInstant FakeClock::now() const
{
    return _now;
}

void FakeClock::set(UtcInstant instant)
{
    _now = instant;
}

void FakeClock::advance(std::chrono::microseconds offset)
{
    _now = _now + offset;
}

} // namespace lunveris::test
