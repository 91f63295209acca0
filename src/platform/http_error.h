#pragma once

#include "platform/errors.h"

namespace lunveris {

/// An HTTP exchange failed below the level of an HTTP status; callers turn it into their own network
/// error. A response that has a status is never one of these, whatever the status.
class HttpError : public IoError {
public:
    using IoError::IoError;
};

/// No usable response head arrived (connection refused or reset, name resolution, TLS, a head that is
/// malformed or over its cap), or the body broke off.
class HttpTransportError : public HttpError {
public:
    HttpTransportError() : HttpError(QStringLiteral("The HTTP exchange failed.")) {}
};

/// Which limit of HttpTimeouts ran out.
enum class HttpTimeoutPhase { connect, head, idle, whole };

/// A time-out of HttpTimeouts ran out and ended the exchange.
class HttpTimeoutError : public HttpError {
public:
    explicit HttpTimeoutError(HttpTimeoutPhase phase);

    HttpTimeoutPhase phase() const noexcept { return _phase; }

private:
    HttpTimeoutPhase _phase;
};

/// The exchange was ended on purpose: its client was closed or the response aborted.
class HttpCancelledError : public HttpError {
public:
    HttpCancelledError() : HttpError(QStringLiteral("The HTTP exchange was cancelled.")) {}
};

/// A body read whole announced or delivered more bytes than its reader allows.
class HttpBodyTooLargeError : public HttpError {
public:
    HttpBodyTooLargeError() : HttpError(QStringLiteral("The HTTP body exceeds its size limit.")) {}
};

} // namespace lunveris
