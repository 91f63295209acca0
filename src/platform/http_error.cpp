/*
 * Builds the message of each HttpTimeoutError from the phase whose limit ran out.
 */
#include "platform/http_error.h"

namespace lunveris {

namespace {

QString timeoutMessage(HttpTimeoutPhase phase)
{
    switch (phase) {
    case HttpTimeoutPhase::connect:
        return QStringLiteral("The HTTP connection timed out.");
    case HttpTimeoutPhase::head:
        return QStringLiteral("The HTTP response head timed out.");
    case HttpTimeoutPhase::idle:
        return QStringLiteral("The HTTP body stalled.");
    case HttpTimeoutPhase::whole:
        break;
    }
    // Reached for the whole phase and for any value outside the enumerators, both of which get the
    // general message.
    return QStringLiteral("The HTTP exchange timed out.");
}

} // namespace

HttpTimeoutError::HttpTimeoutError(HttpTimeoutPhase phase) : HttpError(timeoutMessage(phase)), _phase(phase)
{
}

} // namespace lunveris
