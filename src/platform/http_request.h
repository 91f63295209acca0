#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lunveris {

/// What an exchange does with a redirect; every request names one, since following redirects to other
/// origins would send the request's headers there.
enum class HttpRedirectPolicy {
    manual,     ///< a redirect is the response; the caller checks each hop and follows it itself
    sameOrigin, ///< followed while it stays on the same scheme, host and port; another one is the response
};

/// The time limits of one exchange; a limit left empty does not apply.
struct HttpTimeouts {
    /// From sending until the connection (with TLS) is up and the request has gone out.
    std::optional<std::chrono::milliseconds> connect = std::nullopt;
    /// From sending until the response head has arrived.
    std::optional<std::chrono::milliseconds> head = std::nullopt;
    /// While a reader waits for the next part of the body, before the first part too.
    std::optional<std::chrono::milliseconds> idle = std::nullopt;
    /// From sending until the body has been read to its end.
    std::optional<std::chrono::milliseconds> whole = std::nullopt;
};

/// One HTTP request: method, address, headers, body, redirect policy and time-outs.
class HttpRequest {
public:
    using Header = QPair<QByteArray, QByteArray>;

    /// The redirect policy has no default: the caller decides it for each request.
    HttpRequest(QByteArray method, QUrl url, HttpRedirectPolicy redirectPolicy);

    static HttpRequest get(QUrl url, HttpRedirectPolicy redirectPolicy)
    {
        return HttpRequest(QByteArrayLiteral("GET"), std::move(url), redirectPolicy);
    }

    const QByteArray &method() const { return _method; }
    const QUrl &url() const { return _url; }
    HttpRedirectPolicy redirectPolicy() const { return _redirectPolicy; }

    /// Adds a header; "Accept-Encoding" is always "identity" and cannot be set.
    HttpRequest &addHeader(QByteArray name, QByteArray value);
    const QList<Header> &headers() const { return _headers; }

    HttpRequest &setBody(QByteArray body);
    const QByteArray &body() const { return _body; }

    HttpRequest &setTimeouts(HttpTimeouts timeouts);
    const HttpTimeouts &timeouts() const { return _timeouts; }

    /// How many redirects the same-origin policy follows before the last one becomes the response.
    HttpRequest &setMaximumRedirects(int count);
    int maximumRedirects() const { return _maximumRedirects; }

private:
    QByteArray _method;
    QUrl _url;
    HttpRedirectPolicy _redirectPolicy;
    QList<Header> _headers;
    QByteArray _body;
    HttpTimeouts _timeouts;
    int _maximumRedirects = 5;
};

} // namespace lunveris
