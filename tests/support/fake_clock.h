#pragma once

#include "platform/clock.h"

#include <chrono>

namespace lunveris::test {

/// A clock that stands still until a test sets or advances it.
class FakeClock final : public Clock {
public:
    /// Starts at 2025-03-01T12:00:00Z unless told otherwise.
    explicit FakeClock(UtcInstant start = UtcInstant::fromMicroseconds(1'740'830'400'000'000));

    UtcInstant now() const override;

    void set(UtcInstant instant);

    /// Moves the time by offset, which may be negative to model a clock set back.
    void advance(std::chrono::microseconds offset);

private:
    UtcInstant _now;
};

} // namespace lunveris::test
