/*
 * Answers the Clock interface with the system's current UTC time.
 */
#include "platform/clock.h"

namespace lunveris {

UtcInstant SystemClock::now() const
{
    return UtcInstant::now();
}

} // namespace lunveris
