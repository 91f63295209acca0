/*
 * Gives callers a movable handle on a running exchange: queries forward to the shared
 * HttpExchange, reads run as its static coroutines, and abort ends it with a cancellation. Two
 * free helpers let a caller that follows redirects itself test a status and resolve its Location
 * header.
 */
#include "platform/http_response.h"

#include "platform/http_error.h"
#include "platform/http_exchange.h"

#include <exception>
#include <utility>

namespace lunveris {

HttpResponse::HttpResponse(std::shared_ptr<detail::HttpExchange> exchange) : _exchange(std::move(exchange))
{
}

HttpResponse::~HttpResponse() = default;
HttpResponse::HttpResponse(HttpResponse &&) noexcept = default;
HttpResponse &HttpResponse::operator=(HttpResponse &&) noexcept = default;

int HttpResponse::status() const
{
    return _exchange->status();
}

const QUrl &HttpResponse::url() const
{
    return _exchange->url();
}

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    return _exchange->header(name);
}

bool HttpResponse::hasSeveralLocations() const
{
    return _exchange->hasSeveralLocations();
}

const QList<QPair<QByteArray, QByteArray>> &HttpResponse::headers() const
{
    return _exchange->headers();
}

std::optional<qint64> HttpResponse::contentLength() const
{
    return _exchange->contentLength();
}

QCoro::Task<std::optional<QByteArray>> HttpResponse::readChunk()
{
    // The coroutine keeps its own copy of the shared pointer, so the exchange stays alive while
    // the read runs.
    return detail::HttpExchange::readChunk(_exchange);
}

QCoro::Task<QByteArray> HttpResponse::readAll(qint64 maxBytes)
{
    return detail::HttpExchange::readAll(_exchange, maxBytes);
}

void HttpResponse::abort()
{
    // The exchange keeps its first failure, so an abort after it has ended changes nothing.
    _exchange->fail(std::make_exception_ptr(HttpCancelledError()));
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QUrl> redirectLocation(const HttpResponse &response, const QUrl &current)
{
    // A redirect that names two places names none that can be trusted.
    const std::optional<QByteArray> location = response.header("Location");
    if (!location || location->isEmpty() || response.hasSeveralLocations()) {
        return std::nullopt;
    }
    const QUrl reference(QString::fromUtf8(*location), QUrl::StrictMode);
    if (!reference.isValid()) {
        return std::nullopt;
    }
    // A relative reference resolves against the asked address: from path /a/c/d, ../b gives /a/b.
    return current.resolved(reference);
}

} // namespace lunveris
