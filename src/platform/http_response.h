#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <memory>
#include <optional>

namespace lunveris {

namespace detail {
class HttpExchange;
}

/// The answer to one HTTP request: its status and headers, and a body read in parts or whole.
///
/// The status comes first: any status, 404 or 500 as much as 200, makes a response, and the body of
/// such a response is read like any other. Only a failure of the transfer itself is an HttpError.
/// Reading keeps at most a bounded buffer in memory, so a server streams only as fast as the reader
/// takes the parts. One coroutine reads a response at a time; the response may be moved but must
/// outlive its pending reads.
class HttpResponse {
public:
    /// Bytes buffered ahead of the reader before the exchange stops reading from the connection.
    static constexpr qint64 readBufferBytes = 256 * 1024;
    /// The most bytes one readChunk returns.
    static constexpr qint64 maximumChunkBytes = 64 * 1024;
    /// The most bytes a response's status line and headers may take.
    static constexpr qint64 maximumHeadBytes = 64 * 1024;

    explicit HttpResponse(std::shared_ptr<detail::HttpExchange> exchange);
    ~HttpResponse();
    HttpResponse(HttpResponse &&) noexcept;
    HttpResponse &operator=(HttpResponse &&) noexcept;
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;

    int status() const;
    /// The address that answered: the request's, or where same-origin redirects led.
    const QUrl &url() const;

    /// The header's value, or nothing without one. Repeated headers are joined with ", " (Set-Cookie
    /// with a line break), and only the last of repeated Location headers is kept.
    std::optional<QByteArray> header(QByteArrayView name) const;
    /// Whether the head named more than one Location, of which header() keeps only the last.
    bool hasSeveralLocations() const;
    /// Every header in the order received, repeated ones already joined.
    const QList<QPair<QByteArray, QByteArray>> &headers() const;
    /// The announced Content-Length when it is one plain decimal number; nothing otherwise.
    std::optional<qint64> contentLength() const;

    /// The next part of the body, at most maximumChunkBytes; nothing once the body has ended.
    QCoro::Task<std::optional<QByteArray>> readChunk();
    /// The rest of the body in one piece; HttpBodyTooLargeError, ending the exchange, as soon as more
    /// than maxBytes are announced or have arrived.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes);

    /// Ends the exchange at once: pending and later reads fail with HttpCancelledError. Does nothing
    /// once the body has been read to its end.
    void abort();

private:
    std::shared_ptr<detail::HttpExchange> _exchange;
};

/// Whether the status is a redirect that names another address: 301, 302, 303, 307 or 308.
bool isRedirectStatus(int status);

/// Where a redirect's Location header leads from current, the address that was asked; nothing when the
/// header is missing, empty or repeated or is no valid reference in strict parsing.
std::optional<QUrl> redirectLocation(const HttpResponse &response, const QUrl &current);

} // namespace lunveris
