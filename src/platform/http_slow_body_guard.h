#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace lunveris {

class HttpResponse;
class SingleShotTimer;
class TimerFactory;

/// Reads a response body in parts and ends it when it arrives too slowly ever to finish.
///
/// An idle time-out alone lets a server that sends a byte every few seconds keep a transfer alive for
/// ever. Every window from the guard's start must bring at least minimumBytesPerSecond for each of its
/// seconds; one that brings fewer aborts the response, and the pending or next read fails with the
/// idle time-out's HttpTimeoutError, so callers treat both alike. The response must outlive the guard.
class HttpSlowBodyGuard {
public:
    static constexpr std::chrono::seconds window{60};
    static constexpr qint64 minimumBytesPerSecond = 1024;

    /// Starts the first window now.
    HttpSlowBodyGuard(HttpResponse &response, TimerFactory &timers);
    ~HttpSlowBodyGuard();
    HttpSlowBodyGuard(const HttpSlowBodyGuard &) = delete;
    HttpSlowBodyGuard &operator=(const HttpSlowBodyGuard &) = delete;

    /// The next part of the body, as HttpResponse::readChunk; nothing once the body has ended.
    QCoro::Task<std::optional<QByteArray>> readChunk();

    /// Whether a window under the floor ended the body, so that a caller may tell that from an idle
    /// time-out of the transfer itself.
    bool endedTooSlow() const { return _tooSlow; }

private:
    void windowEnded();

    HttpResponse &_response;
    std::unique_ptr<SingleShotTimer> _timer;
    qint64 _windowBytes = 0;
    bool _tooSlow = false;
};

} // namespace lunveris
