/*
 * Enforces a minimum read rate on a response body: each window, too few bytes handed out by
 * readChunk aborts the response, and the cancelled read is reported as an idle time-out.
 */
#include "platform/http_slow_body_guard.h"

#include "platform/http_error.h"
#include "platform/http_response.h"
#include "platform/timer_factory.h"

namespace lunveris {

HttpSlowBodyGuard::HttpSlowBodyGuard(HttpResponse &response, TimerFactory &timers)
    : _response(response), _timer(timers.createTimer([this] { windowEnded(); }))
{
    _timer->start(window);
}

HttpSlowBodyGuard::~HttpSlowBodyGuard() = default;

QCoro::Task<std::optional<QByteArray>> HttpSlowBodyGuard::readChunk()
{
    std::optional<QByteArray> chunk;
    try {
        QCoro::Task<std::optional<QByteArray>> reading = _response.readChunk();
        chunk = co_await std::move(reading);
    } catch (const HttpCancelledError &) {
        // Only the guard's own abort sets this; other cancellations pass through unchanged.
        if (_tooSlow) {
            throw HttpTimeoutError(HttpTimeoutPhase::idle);
        }
        throw;
    }
    if (chunk) {
        _windowBytes += chunk->size();
    } else {
        // With the body ended, no later window may abort it.
        _timer->stop();
    }
    co_return chunk;
}

void HttpSlowBodyGuard::windowEnded()
{
    if (_windowBytes < minimumBytesPerSecond * window.count()) {
        _tooSlow = true;
        _response.abort();
        return;
    }
    _windowBytes = 0;
    _timer->start(window);
}

} // namespace lunveris
