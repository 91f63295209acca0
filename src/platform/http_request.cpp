/*
 * Builds a request through chained setters that return the request itself, refusing with a
 * StateError any Accept-Encoding header and a negative redirect limit.
 */
#include "platform/http_request.h"

#include "platform/errors.h"

#include <utility>

namespace lunveris {

HttpRequest::HttpRequest(QByteArray method, QUrl url, HttpRedirectPolicy redirectPolicy)
    : _method(std::move(method)), _url(std::move(url)), _redirectPolicy(redirectPolicy)
{
}

HttpRequest &HttpRequest::addHeader(QByteArray name, QByteArray value)
{
    // Compared without case, so any spelling is refused.
    if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0) {
        throw StateError(QStringLiteral("Accept-Encoding is always identity."));
    }
    _headers.append({std::move(name), std::move(value)});
    return *this;
}

HttpRequest &HttpRequest::setBody(QByteArray body)
{
    _body = std::move(body);
    return *this;
}

HttpRequest &HttpRequest::setTimeouts(HttpTimeouts timeouts)
{
    _timeouts = timeouts;
    return *this;
}

HttpRequest &HttpRequest::setMaximumRedirects(int count)
{
    // Zero is allowed: the same-origin policy then follows none and the first redirect is the
    // response.
    if (count < 0) {
        throw StateError(QStringLiteral("A redirect limit cannot be negative."));
    }
    _maximumRedirects = count;
    return *this;
}

} // namespace lunveris
