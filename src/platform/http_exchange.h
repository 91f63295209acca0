#pragma once

// Internal to the HTTP layer: one running exchange, shared by its client and its response.

#include "platform/curl_multi.h"
#include "platform/http_error.h"
#include "platform/http_request.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace lunveris::detail {

/// One request in flight as a libcurl transfer on its client's multi handle, with the project's rules
/// on top of libcurl's: every status, 401 and 407 included, reaches the reader through the same bounded
/// stream; heads and chunked framing are checked more strictly than libcurl does (each line of the head
/// as it arrives, the chunked framing from the raw body); redirects are followed by hand, only under
/// the same-origin policy; nothing is authenticated, decoded or stored on libcurl's side.
///
/// Body bytes wait in a buffer of at most HttpResponse::readBufferBytes; beyond it the transfer is
/// paused until the reader takes parts, so a server streams only as fast as the reader reads.
///
/// libcurl's callbacks never resume a coroutine directly: a resumed coroutine may close its client or
/// drop its response while libcurl is still inside its call. They post the resumption to the event loop
/// instead, and every wait checks its condition again when it resumes.
class HttpExchange final : public std::enable_shared_from_this<HttpExchange>, private CurlMulti::Transfer {
public:
    /// Sends request on multi; caCertificates, when not empty, is the PEM text of CA certificates trusted
    /// beside the system's; onRedirect, when set, hears the address of every redirect followed.
    static std::shared_ptr<HttpExchange> start(const HttpRequest &request, std::shared_ptr<CurlMulti> multi,
                                               std::shared_ptr<const QByteArray> caCertificates,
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
    bool hasSeveralLocations() const { return _severalLocations; }
    std::optional<qint64> contentLength() const;
    bool bodyEnded() const { return _bodyEnded; }

private:
    class Wait;

    /// How the body of the final response ends.
    enum class Framing { none, length, chunked, untilClosed };
    /// Where the chunked decoder stands.
    enum class ChunkState { size, data, dataEnd, trailer, done };

    HttpExchange() = default;
    /// A stopped single-shot timer that ends the exchange with a time-out of phase.
    QTimer *makeTimer(HttpTimeoutPhase phase);
    /// Sets the easy handle up for the current address, method and body, and adds it to the multi.
    void attach();
    void detach();
    void onTransferDone(CURLcode result) override;

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    static int onConnected(void *self, char *, char *, int, int);
    /// One line of a head, its line break included; false to end the transfer.
    bool headLine(QByteArrayView line);
    /// Applies a complete final head: notes a redirect to follow or makes it the response.
    bool headComplete();
    /// Takes raw body bytes; false to end the transfer.
    bool bodyBytes(QByteArrayView data);
    bool decodeChunked(QByteArrayView data);
    void keep(QByteArray part);
    /// Follows the redirect noted by headComplete once its transfer has ended.
    void followRedirect();

    void wake();
    void stopTimers();
    void throwIfFailed() const;
    void failTransport();

    // Declared first so that it outlives the easy handle, which it may still hold.
    std::shared_ptr<CurlMulti> _multi;
    CURL *_easy = nullptr;
    curl_slist *_headerList = nullptr;
    bool _attached = false;

    // The request, as sent to the current address.
    QByteArray _method;
    QList<QPair<QByteArray, QByteArray>> _requestHeaders;
    QByteArray _requestBody;
    std::shared_ptr<const QByteArray> _caCertificates;
    std::function<void(const QUrl &)> _onRedirect;
    bool _followsRedirects = false;
    int _redirectsLeft = 0;
    std::optional<QUrl> _redirectTarget;
    qint64 _redirectBodyBytes = 0;

    // Receives the timers' signals and owns them, so that they end with the exchange.
    std::unique_ptr<QObject> _receiver;
    QTimer *_connectTimer = nullptr;
    QTimer *_headTimer = nullptr;
    QTimer *_idleTimer = nullptr;
    QTimer *_wholeTimer = nullptr;
    std::optional<std::chrono::milliseconds> _idle;

    // The head being read: heads of interim answers and followed redirects count towards the cap.
    qint64 _headBytes = 0;
    bool _inHead = false;
    int _headStatus = 0;
    QList<QPair<QByteArray, QByteArray>> _headHeaders;
    bool _headSeveralLocations = false;

    // The body: decoded parts not yet read, and the chunked framing around them.
    Framing _framing = Framing::none;
    ChunkState _chunkState = ChunkState::size;
    qint64 _chunkRemaining = 0;
    QByteArray _chunkLine;
    qint64 _trailerBytes = 0;
    /// For a body over TLS that ends with its connection: whether the peer's close_notify came.
    std::shared_ptr<bool> _closeNotified;
    std::deque<QByteArray> _parts;
    qint64 _bufferedBytes = 0;
    qint64 _receivedBytes = 0;
    qint64 _readBytes = 0;
    std::optional<qint64> _receivedLimit;
    bool _paused = false;
    bool _bodyComplete = false;
    /// The transfer failed after body parts that still wait for the reader.
    bool _brokenOff = false;

    std::exception_ptr _failure;
    bool _hasHead = false;
    bool _bodyEnded = false;
    int _status = 0;
    QUrl _url;
    QList<QPair<QByteArray, QByteArray>> _headers;
    bool _severalLocations = false;

    std::coroutine_handle<> _waiter;
    bool _wakePosted = false;
};

} // namespace lunveris::detail
