#pragma once

#include "platform/errors.h"

namespace lunveris {

/// The vendor did not give a release document: a status other than 200, an unapproved origin, a
/// redirect without a usable location or too many of them. A state error, as callers of the update
/// client expect; its own type tells these outcomes from a fault of the program.
class ReaderUpdateUnavailable : public StateError {
public:
    using StateError::StateError;
};

} // namespace lunveris
