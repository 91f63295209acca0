#include "platform/http_exchange.h"

#include "platform/errors.h"
#include "platform/http_response.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace lunveris::detail {

namespace {

/// Errors Qt derives from a response's status (a 404 is "content not found") or from a redirect it
/// refused to follow. The response itself arrived whole; only the status tells what it means.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return true;
    default:
        return false;
    }
}

QNetworkRequest networkRequest(const HttpRequest &request,
                               const QList<QSslCertificate> &additionalCaCertificates)
{
    QNetworkRequest result(request.url());
    if (request.redirectPolicy() == HttpRedirectPolicy::manual) {
        result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    } else {
        result.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::SameOriginRedirectPolicy);
        result.setMaximumRedirectsAllowed(request.maximumRedirects());
    }
    // Qt's HTTP/1.1 path is the one that throttles on the reply's read buffer.
    result.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    result.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &[name, value] : request.headers()) {
        result.setRawHeader(name, value);
    }
    // Set by hand, so Qt neither asks for compression nor inflates: sizes and digests stay those of
    // the bytes on the wire, and no small compressed body can expand past a reader's cap.
    result.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    if (!additionalCaCertificates.isEmpty()) {
        // Setting CA certificates ends Qt's on-demand loading of the system store, so it is named too;
        // it is read once, since reading it takes a while.
        static const QList<QSslCertificate> systemCertificates = QSslConfiguration::systemCaCertificates();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(systemCertificates + additionalCaCertificates);
        result.setSslConfiguration(configuration);
    }
    return result;
}

} // namespace

/// Suspends the one reader of an exchange until wake() resumes it.
class HttpExchange::Wait {
public:
    explicit Wait(HttpExchange &exchange) : _exchange(exchange) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        if (_exchange._waiter) {
            throw StateError(QStringLiteral("An HTTP exchange is read by one coroutine at a time."));
        }
        _exchange._waiter = handle;
    }
    void await_resume() const noexcept {}

private:
    HttpExchange &_exchange;
};

std::shared_ptr<HttpExchange> HttpExchange::start(QNetworkAccessManager &manager, const HttpRequest &request,
                                                  const QList<QSslCertificate> &additionalCaCertificates,
                                                  std::function<void(const QUrl &)> onRedirect)
{
    std::shared_ptr<HttpExchange> self(new HttpExchange());
    self->_receiver = std::make_unique<QObject>();
    self->_connectTimer = self->makeTimer(HttpTimeoutPhase::connect);
    self->_headTimer = self->makeTimer(HttpTimeoutPhase::head);
    self->_idleTimer = self->makeTimer(HttpTimeoutPhase::idle);
    self->_wholeTimer = self->makeTimer(HttpTimeoutPhase::whole);
    self->_idle = request.timeouts().idle;
    self->_followsRedirects = request.redirectPolicy() == HttpRedirectPolicy::sameOrigin;
    self->_url = request.url();

    const QNetworkRequest networkRequest = detail::networkRequest(request, additionalCaCertificates);
    QNetworkReply *reply = request.method() == "GET"
                               ? manager.get(networkRequest)
                               : manager.sendCustomRequest(networkRequest, request.method(), request.body());
    reply->setReadBufferSize(HttpResponse::readBufferBytes);
    self->_reply = reply;

    HttpExchange *exchange = self.get();
    QObject *receiver = self->_receiver.get();
    QObject::connect(reply, &QNetworkReply::requestSent, receiver, [exchange] { exchange->connected(); });
    QObject::connect(reply, &QNetworkReply::encrypted, receiver, [exchange] { exchange->connected(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, receiver,
                     [exchange] { exchange->headArrived(); });
    QObject::connect(reply, &QNetworkReply::readyRead, receiver, [exchange] { exchange->dataArrived(); });
    QObject::connect(reply, &QNetworkReply::finished, receiver, [exchange] { exchange->replyFinished(); });
    if (onRedirect) {
        QObject::connect(reply, &QNetworkReply::redirected, receiver, std::move(onRedirect));
    }

    const HttpTimeouts &timeouts = request.timeouts();
    if (timeouts.connect) {
        self->_connectTimer->start(*timeouts.connect);
    }
    if (timeouts.head) {
        self->_headTimer->start(*timeouts.head);
    }
    if (timeouts.whole) {
        self->_wholeTimer->start(*timeouts.whole);
    }
    return self;
}

HttpExchange::~HttpExchange()
{
    // First the receiver with its timers, so that aborting calls nothing of this object.
    _receiver.reset();
    if (_reply) {
        if (!_reply->isFinished()) {
            _reply->abort();
        }
        // A reply may be emitting right now; its manager deletes it at the latest.
        _reply->deleteLater();
    }
}

QTimer *HttpExchange::makeTimer(HttpTimeoutPhase phase)
{
    auto *timer = new QTimer(_receiver.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, _receiver.get(),
                     [this, phase] { fail(std::make_exception_ptr(HttpTimeoutError(phase))); });
    return timer;
}

QCoro::Task<void> HttpExchange::waitForHead(std::shared_ptr<HttpExchange> self)
{
    while (true) {
        if (self->_failure) {
            std::rethrow_exception(self->_failure);
        }
        if (self->_hasHead) {
            co_return;
        }
        if (self->_finished) {
            // A reply without a status: nothing answered.
            throw HttpTransportError();
        }
        if (!self->_reply) {
            throw HttpCancelledError();
        }
        co_await Wait(*self);
    }
}

QCoro::Task<std::optional<QByteArray>> HttpExchange::readChunk(std::shared_ptr<HttpExchange> self)
{
    while (true) {
        self->throwIfFailed();
        if (self->_bodyEnded) {
            co_return std::nullopt;
        }
        if (!self->_reply) {
            throw HttpCancelledError();
        }
        const qint64 available = self->_reply->bytesAvailable();
        if (available > 0) {
            self->_idleTimer->stop();
            co_return self->_reply->read(std::min(available, HttpResponse::maximumChunkBytes));
        }
        if (self->_finished) {
            if (self->bodyBrokeOff()) {
                self->fail(std::make_exception_ptr(HttpTransportError()));
                self->throwIfFailed();
            }
            self->_bodyEnded = true;
            self->stopTimers();
            co_return std::nullopt;
        }
        if (self->_idle) {
            self->_idleTimer->start(*self->_idle);
        }
        co_await Wait(*self);
    }
}

QCoro::Task<QByteArray> HttpExchange::readAll(std::shared_ptr<HttpExchange> self, qint64 maxBytes)
{
    if (const auto announced = self->contentLength(); announced && *announced > maxBytes) {
        self->fail(std::make_exception_ptr(HttpBodyTooLargeError()));
        self->throwIfFailed();
    }
    QByteArray body;
    while (true) {
        const std::optional<QByteArray> chunk = co_await readChunk(self);
        if (!chunk) {
            break;
        }
        if (chunk->size() > maxBytes - body.size()) {
            self->fail(std::make_exception_ptr(HttpBodyTooLargeError()));
            self->throwIfFailed();
        }
        body += *chunk;
    }
    co_return body;
}

void HttpExchange::fail(std::exception_ptr error)
{
    if (_failure || _bodyEnded) {
        return;
    }
    _failure = std::move(error);
    stopTimers();
    if (_reply && !_reply->isFinished()) {
        _reply->abort();
    }
    wake();
}

std::optional<QByteArray> HttpExchange::header(QByteArrayView name) const
{
    for (const auto &[key, value] : _headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<qint64> HttpExchange::contentLength() const
{
    const std::optional<QByteArray> value = header("Content-Length");
    if (!value || value->isEmpty()) {
        return std::nullopt;
    }
    qint64 length = 0;
    for (const char digit : *value) {
        if (digit < '0' || digit > '9' ||
            length > (std::numeric_limits<qint64>::max() - (digit - '0')) / 10) {
            return std::nullopt;
        }
        length = length * 10 + (digit - '0');
    }
    return length;
}

void HttpExchange::connected()
{
    _connectTimer->stop();
}

void HttpExchange::headArrived()
{
    if (!_reply) {
        return;
    }
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return;
    }
    const int code = status.toInt();
    // Qt shows each redirect's head before it decides whether to follow it; under the same-origin
    // policy a redirect is the response only when the reply ends with it.
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    if (_followsRedirects && redirect && !_finished) {
        return;
    }
    _status = code;
    _url = _reply->url();
    _headers = _reply->rawHeaderPairs();
    _hasHead = true;
    _connectTimer->stop();
    _headTimer->stop();
    wake();
}

void HttpExchange::dataArrived()
{
    _idleTimer->stop();
    wake();
}

void HttpExchange::replyFinished()
{
    _finished = true;
    if (!_hasHead) {
        headArrived();
    }
    _connectTimer->stop();
    _headTimer->stop();
    _idleTimer->stop();
    wake();
}

void HttpExchange::wake()
{
    if (!_waiter || _wakePosted) {
        return;
    }
    _wakePosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            const std::shared_ptr<HttpExchange> self = weak.lock();
            if (!self) {
                return;
            }
            self->_wakePosted = false;
            if (const std::coroutine_handle<> waiter = std::exchange(self->_waiter, {})) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}

void HttpExchange::stopTimers()
{
    _connectTimer->stop();
    _headTimer->stop();
    _idleTimer->stop();
    _wholeTimer->stop();
}

void HttpExchange::throwIfFailed() const
{
    if (_failure) {
        std::rethrow_exception(_failure);
    }
}

bool HttpExchange::bodyBrokeOff() const
{
    return _reply && _reply->error() != QNetworkReply::NoError && !isStatusError(_reply->error());
}

} // namespace lunveris::detail
