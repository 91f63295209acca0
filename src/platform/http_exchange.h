#pragma once

// Internal to the HTTP layer: one running exchange, shared by its client and its response.

#include "platform/http_error.h"
#include "platform/http_request.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QTimer;

namespace lunveris::detail {

/// One request in flight: its reply, its time-out timers, the head once it has arrived, and the one
/// coroutine waiting for it.
///
/// Qt's signals never resume a coroutine directly: a resumed coroutine may close its client or drop
/// its response, which deletes objects Qt is still emitting from. They post the resumption to the
/// event loop instead, and every wait checks its condition again when it resumes.
class HttpExchange final : public std::enable_shared_from_this<HttpExchange> {
public:
    /// Sends request through manager; the reply belongs to manager, the exchange to its holders.
    /// onRedirect, when set, hears the address of every redirect Qt follows.
    static std::shared_ptr<HttpExchange> start(QNetworkAccessManager &manager, const HttpRequest &request,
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

    HttpExchange() = default;
    /// A stopped single-shot timer that ends the exchange with a time-out of phase.
    QTimer *makeTimer(HttpTimeoutPhase phase);
    void connected();
    void headArrived();
    void dataArrived();
    void replyFinished();
    void wake();
    void stopTimers();
    /// Throws the failure that ended the exchange, or what the finished reply's error means.
    void throwIfFailed() const;
    bool bodyBrokeOff() const;

    QPointer<QNetworkReply> _reply;
    // Receives the reply's signals and owns the timers, so that both end with the exchange.
    std::unique_ptr<QObject> _receiver;
    QTimer *_connectTimer = nullptr;
    QTimer *_headTimer = nullptr;
    QTimer *_idleTimer = nullptr;
    QTimer *_wholeTimer = nullptr;
    std::optional<std::chrono::milliseconds> _idle;
    bool _followsRedirects = false;

    std::exception_ptr _failure;
    bool _hasHead = false;
    bool _finished = false;
    bool _bodyEnded = false;
    int _status = 0;
    QUrl _url;
    QList<QPair<QByteArray, QByteArray>> _headers;

    std::coroutine_handle<> _waiter;
    bool _wakePosted = false;
};

} // namespace lunveris::detail
