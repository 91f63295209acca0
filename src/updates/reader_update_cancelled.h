#pragma once

#include "platform/errors.h"

namespace lunveris {

/// A reader update stopped: its token was cancelled, or the user declined the final confirmation.
class ReaderUpdateCancelled : public Error {
public:
    ReaderUpdateCancelled() : Error(QStringLiteral("The Reader update was cancelled.")) {}
};

} // namespace lunveris
