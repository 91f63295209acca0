#pragma once

#include "platform/utc_instant.h"

namespace lunveris {

/// The source of the current time: everything time-dependent takes one, so tests can freeze it.
class Clock {
public:
    virtual ~Clock() = default;

    /// The current time in UTC.
    virtual UtcInstant now() const = 0;
};

/// The system's wall clock.
class SystemClock final : public Clock {
public:
    UtcInstant now() const override;
};

} // namespace lunveris
