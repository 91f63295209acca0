#pragma once

// Internal to the HTTP layer: one running exchange, shared by its client and its response.

#include "platform/http_error.h"
#include "platform/http_request.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSslSocket;
class QTimer;

namespace lunveris::detail {

/// One request in flight over a connection of its own: HTTP/1.1 spoken by hand over a socket, so that
/// every status, 401 and 407 included, reaches the reader through the same bounded stream (Qt's
/// network manager holds back the head of an authentication challenge and buffers its whole body).
///
/// The socket's buffer is bounded, and body bytes are taken from it only when the reader asks, so a
/// server streams only as fast as the reader takes the parts. Redirects are followed only under the
/// same-origin policy; nothing is authenticated or sent again on its own.
///
/// Socket signals never resume a coroutine directly: a resumed coroutine may close its client or drop
/// its response, which deletes objects the socket is still emitting from. They post the resumption to
/// the event loop instead, and every wait checks its condition again when it resumes.
class HttpExchange final : public std::enable_shared_from_this<HttpExchange> {
public:
    /// Sends request; onRedirect, when set, hears the address of every redirect followed.
    static std::shared_ptr<HttpExchange> start(const HttpRequest &request,
                                               const QList<QSslCertificate> &additionalCaCertificates,
                                               std::function<void(const QUrl &)> onRedirect = {});
    ~HttpExchange();
    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;

    /// Completes once the head is there; the failure that ended the exchange otherwise.
    static QCoro::Task<void> waitForHead(std::shared_ptr<HttpExchange> self);
    static QCoro::Task<std::optional<QByteArray>> readChunk(std::shared_ptr<HttpExchange> self);
    static QCoro::Task<QByteArray> readAll(std::shared_ptr<HttpExchange> self, qint64 maxBytes);

    /// Ends the exchange with error unless it has already ended; the first failure stays.
    void fail(std::exception_ptr error);

    int status() const { return _status; }
    const QUrl &url() const { return _url; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return _headers; }
    std::optional<QByteArray> header(QByteArrayView name) const;
    std::optional<qint64> contentLength() const;
    bool bodyEnded() const { return _bodyEnded; }

private:
    class Wait;

    /// How the body of the current response ends.
    enum class Framing { none, length, chunked, untilClosed };
    /// Where the chunked decoder stands.
    enum class ChunkState { size, data, dataEnd, trailer };

    HttpExchange() = default;
    /// A stopped single-shot timer that ends the exchange with a time-out of phase.
    QTimer *makeTimer(HttpTimeoutPhase phase);
    /// Opens the connection for the current address and sends the request once it is up.
    void openConnection();
    void connectionReady();
    void socketReadable();
    void socketEnded();
    /// Reads and parses the head from the socket; false until a final head is complete.
    bool readHead();
    /// Applies a parsed final head: follows a same-origin redirect or makes it the response.
    void headComplete();
    /// Moves decoded body bytes, at most maximumChunkBytes, out of the buffers; sets _bodyComplete at
    /// the end and fails the exchange when the framing breaks.
    QByteArray takeBody();
    /// Pulls more raw bytes from the socket into _raw; false when none are there.
    bool pullRaw();
    void releaseSocket();
    void wake();
    void stopTimers();
    void throwIfFailed() const;
    void failTransport();

    // The request, as sent to the current address.
    QByteArray _method;
    QList<QPair<QByteArray, QByteArray>> _requestHeaders;
    QByteArray _requestBody;
    QList<QSslCertificate> _additionalCaCertificates;
    std::function<void(const QUrl &)> _onRedirect;
    bool _followsRedirects = false;
    int _redirectsLeft = 0;

    QSslSocket *_socket = nullptr;
    // Receives the socket's signals and owns the timers, so that both end with the exchange.
    std::unique_ptr<QObject> _receiver;
    QTimer *_connectTimer = nullptr;
    QTimer *_headTimer = nullptr;
    QTimer *_idleTimer = nullptr;
    QTimer *_wholeTimer = nullptr;
    std::optional<std::chrono::milliseconds> _idle;

    // Raw bytes read from the socket and not yet parsed: the head, then the body's framing.
    QByteArray _raw;
    qint64 _headBytes = 0;
    bool _socketClosed = false;
    bool _socketClosedCleanly = false;
    Framing _framing = Framing::none;
    qint64 _remaining = 0;
    ChunkState _chunkState = ChunkState::size;
    qint64 _trailerBytes = 0;
    bool _bodyComplete = false;

    std::exception_ptr _failure;
    bool _hasHead = false;
    bool _bodyEnded = false;
    int _status = 0;
    QUrl _url;
    QList<QPair<QByteArray, QByteArray>> _headers;

    std::coroutine_handle<> _waiter;
    bool _wakePosted = false;
};

} // namespace lunveris::detail
