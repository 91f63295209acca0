#pragma once

#include "platform/errors.h"

namespace lunveris {

/// The access gate refused an operation, or the decision changed since the operation began.
/// Callers recognise it by its type and reset their own state; the message is never shown.
class ReaderAccessBlocked : public Error {
public:
    ReaderAccessBlocked() : Error(QStringLiteral("The runtime policy blocks this operation.")) {}
};

} // namespace lunveris
