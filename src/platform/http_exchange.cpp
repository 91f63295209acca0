#include "platform/http_exchange.h"

#include "platform/errors.h"
#include "platform/http_response.h"

#include <QCoreApplication>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace lunveris::detail {

namespace {

/// The longest chunk-size line a chunked body may send (extensions included).
constexpr qsizetype maximumChunkLineBytes = 4096;
/// How many bytes one read takes from the socket while the head is parsed.
constexpr qint64 headReadBytes = 16 * 1024;

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool hasLineBreakOrNul(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

/// Decimal digits only, without overflow; nothing otherwise.
std::optional<qint64> decimal(QByteArrayView text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9' || value > (std::numeric_limits<qint64>::max() - (digit - '0')) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    return value;
}

/// Hexadecimal digits only, without overflow; nothing otherwise.
std::optional<qint64> hexadecimal(QByteArrayView text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const char digit : text) {
        int nibble = 0;
        if (digit >= '0' && digit <= '9') {
            nibble = digit - '0';
        } else if (digit >= 'a' && digit <= 'f') {
            nibble = digit - 'a' + 10;
        } else if (digit >= 'A' && digit <= 'F') {
            nibble = digit - 'A' + 10;
        } else {
            return std::nullopt;
        }
        if (value > (std::numeric_limits<qint64>::max() >> 4)) {
            return std::nullopt;
        }
        value = (value << 4) | nibble;
    }
    return value;
}

/// The line at the start of buffer without its line ending, and how many bytes it took with it.
std::optional<std::pair<QByteArray, qsizetype>> takeLine(const QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    qsizetype length = end;
    if (length > 0 && buffer[length - 1] == '\r') {
        --length;
    }
    return std::pair{buffer.left(length), end + 1};
}

/// Keeps repeated headers as one, as the rest of the reader expects: values joined with ", "
/// (Set-Cookie's with a line break), and only the last Location.
void addHeader(QList<QPair<QByteArray, QByteArray>> &headers, QByteArray name, QByteArray value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (key.compare("Location", Qt::CaseInsensitive) == 0 || existing.isEmpty()) {
            existing = std::move(value);
        } else {
            existing += key.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
            existing += value;
        }
        return;
    }
    headers.append({std::move(name), std::move(value)});
}

struct ParsedHead {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
};

/// Parses a head without its final empty line; nothing when it is no HTTP/1.x response head.
std::optional<ParsedHead> parseHead(QByteArrayView head)
{
    ParsedHead parsed;
    qsizetype position = 0;
    bool first = true;
    while (position <= head.size()) {
        qsizetype end = head.indexOf('\n', position);
        if (end < 0) {
            end = head.size();
        }
        QByteArrayView line = head.sliced(position, end - position);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        position = end + 1;
        if (first) {
            first = false;
            // "HTTP/1.1 200 OK"; the reason phrase may be empty or absent.
            if (line.size() < 12 || !(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) ||
                (line.size() > 12 && line[12] != ' ')) {
                return std::nullopt;
            }
            const std::optional<qint64> status = decimal(line.sliced(9, 3));
            if (!status || *status < 100) {
                return std::nullopt;
            }
            parsed.status = static_cast<int>(*status);
            continue;
        }
        if (line.isEmpty()) {
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // An obsolete folded line continues the previous header.
            if (parsed.headers.isEmpty()) {
                return std::nullopt;
            }
            parsed.headers.last().second += ' ' + line.trimmed().toByteArray();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return std::nullopt;
        }
        const QByteArrayView name = line.first(colon);
        if (name.contains(' ') || name.contains('\t')) {
            return std::nullopt;
        }
        addHeader(parsed.headers, name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray());
    }
    return parsed;
}

std::optional<QByteArray> headerOf(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) {
        target.prepend('/');
    }
    return target;
}

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1 && url.port() != defaultPort(url)) {
        host += ':' + QByteArray::number(url.port());
    }
    return host;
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

std::shared_ptr<HttpExchange> HttpExchange::start(const HttpRequest &request,
                                                  const QList<QSslCertificate> &additionalCaCertificates,
                                                  std::function<void(const QUrl &)> onRedirect)
{
    for (const auto &[name, value] : request.headers()) {
        if (name.isEmpty() || hasLineBreakOrNul(name) || name.contains(':') || hasLineBreakOrNul(value)) {
            throw StateError(QStringLiteral("An HTTP header must be one line."));
        }
    }
    if (hasLineBreakOrNul(request.method()) || request.method().contains(' ') || request.method().isEmpty()) {
        throw StateError(QStringLiteral("An HTTP method must be one word."));
    }

    std::shared_ptr<HttpExchange> self(new HttpExchange());
    self->_receiver = std::make_unique<QObject>();
    self->_connectTimer = self->makeTimer(HttpTimeoutPhase::connect);
    self->_headTimer = self->makeTimer(HttpTimeoutPhase::head);
    self->_idleTimer = self->makeTimer(HttpTimeoutPhase::idle);
    self->_wholeTimer = self->makeTimer(HttpTimeoutPhase::whole);
    self->_idle = request.timeouts().idle;
    self->_followsRedirects = request.redirectPolicy() == HttpRedirectPolicy::sameOrigin;
    self->_redirectsLeft = request.maximumRedirects();
    self->_url = request.url();
    self->_method = request.method();
    self->_requestHeaders = request.headers();
    self->_requestBody = request.body();
    self->_additionalCaCertificates = additionalCaCertificates;
    self->_onRedirect = std::move(onRedirect);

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
    self->openConnection();
    return self;
}

HttpExchange::~HttpExchange()
{
    // First the receiver with its timers, so that aborting calls nothing of this object. No socket
    // signal can be running here: their handlers only post, so none of them drops the last holder.
    _receiver.reset();
    if (_socket) {
        _socket->abort();
        delete _socket;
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

void HttpExchange::openConnection()
{
    _raw.clear();
    _headBytes = 0;
    _socketClosed = false;
    _socketClosedCleanly = false;
    const bool secure = _url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (!secure && _url.scheme().compare(u"http", Qt::CaseInsensitive) != 0) {
        // Failed after this call returns, like any other failure to connect.
        QMetaObject::invokeMethod(
            _receiver.get(), [this] { failTransport(); }, Qt::QueuedConnection);
        return;
    }

    _socket = new QSslSocket();
    // Bounds what arrives ahead of the reader: the socket stops reading from the connection when full.
    _socket->setReadBufferSize(HttpResponse::readBufferBytes);
    QObject *receiver = _receiver.get();
    QSslSocket *socket = _socket;
    QObject::connect(socket, &QSslSocket::readyRead, receiver, [this] { socketReadable(); });
    QObject::connect(socket, &QSslSocket::disconnected, receiver, [this] { socketEnded(); });
    QObject::connect(socket, &QSslSocket::errorOccurred, receiver, [this] { socketEnded(); });

    const QString host = _url.host();
    const auto port = static_cast<quint16>(_url.port(defaultPort(_url)));
    if (secure) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!_additionalCaCertificates.isEmpty()) {
            // Setting CA certificates ends Qt's on-demand loading of the system store, so it is named
            // too; it is read once, since reading it takes a while.
            static const QList<QSslCertificate> systemCertificates =
                QSslConfiguration::systemCaCertificates();
            configuration.setCaCertificates(systemCertificates + _additionalCaCertificates);
        }
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(configuration);
        QObject::connect(socket, &QSslSocket::encrypted, receiver, [this] { connectionReady(); });
        // The peer's name is verified against the host the address names.
        socket->connectToHostEncrypted(host, port);
    } else {
        QObject::connect(socket, &QSslSocket::connected, receiver, [this] { connectionReady(); });
        socket->connectToHost(host, port);
    }
}

void HttpExchange::connectionReady()
{
    _connectTimer->stop();
    QByteArray head = _method + ' ' + requestTarget(_url) + " HTTP/1.1\r\nHost: " + hostHeader(_url) + "\r\n";
    for (const auto &[name, value] : _requestHeaders) {
        head += name + ": " + value + "\r\n";
    }
    // Set by hand: sizes and digests stay those of the bytes on the wire, and no small compressed body
    // can expand past a reader's cap.
    head += "Accept-Encoding: identity\r\nConnection: close\r\n";
    if (!_requestBody.isEmpty() || _method == "POST" || _method == "PUT" || _method == "PATCH") {
        head += "Content-Length: " + QByteArray::number(_requestBody.size()) + "\r\n";
    }
    head += "\r\n";
    _socket->write(head);
    if (!_requestBody.isEmpty()) {
        _socket->write(_requestBody);
    }
}

void HttpExchange::socketReadable()
{
    if (_failure) {
        return;
    }
    if (!_hasHead) {
        if (readHead()) {
            headComplete();
        }
        return;
    }
    _idleTimer->stop();
    wake();
}

void HttpExchange::socketEnded()
{
    if (_socketClosed || !_socket) {
        return;
    }
    _socketClosed = true;
    _socketClosedCleanly = _socket->error() == QAbstractSocket::RemoteHostClosedError ||
                           _socket->error() == QAbstractSocket::UnknownSocketError;
    if (_failure) {
        return;
    }
    if (!_hasHead) {
        // What arrived before the close may still complete the head.
        if (readHead()) {
            headComplete();
        } else if (!_failure) {
            failTransport();
        }
        return;
    }
    wake();
}

bool HttpExchange::readHead()
{
    while (true) {
        qsizetype end = _raw.indexOf("\r\n\r\n");
        qsizetype separator = 4;
        const qsizetype bare = _raw.indexOf("\n\n");
        if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            separator = 2;
        }
        if (end < 0) {
            if (_headBytes + _raw.size() > HttpResponse::maximumHeadBytes) {
                failTransport();
                return false;
            }
            if (!_socket || _socket->bytesAvailable() <= 0) {
                return false;
            }
            _raw += _socket->read(headReadBytes);
            continue;
        }
        // Interim heads count too, so that no endless run of them gets past the cap.
        _headBytes += end + separator;
        if (_headBytes > HttpResponse::maximumHeadBytes) {
            failTransport();
            return false;
        }
        std::optional<ParsedHead> parsed = parseHead(QByteArrayView(_raw).first(end));
        _raw.remove(0, end + separator);
        if (!parsed || parsed->status == 101) {
            failTransport();
            return false;
        }
        if (parsed->status < 200) {
            // An interim answer: the final head follows.
            continue;
        }
        _status = parsed->status;
        _headers = std::move(parsed->headers);
        return true;
    }
}

void HttpExchange::headComplete()
{
    if (_followsRedirects && isRedirectStatus(_status)) {
        const std::optional<QByteArray> location = headerOf(_headers, "Location");
        const QUrl target = location ? _url.resolved(QUrl::fromEncoded(*location)) : QUrl();
        if (target.isValid() && sameOrigin(target, _url) && _redirectsLeft > 0) {
            --_redirectsLeft;
            // The method stays only for 307 and 308; the others go on as a GET without the body.
            if (_status != 307 && _status != 308 && _method != "HEAD") {
                _method = QByteArrayLiteral("GET");
                _requestBody.clear();
                _requestHeaders.removeIf([](const auto &header) {
                    return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
                });
            }
            _url = target;
            _status = 0;
            _headers.clear();
            if (_onRedirect) {
                _onRedirect(_url);
            }
            // The old socket is emitting: it goes once control is back in the event loop.
            QSslSocket *old = std::exchange(_socket, nullptr);
            old->disconnect(_receiver.get());
            old->abort();
            old->deleteLater();
            openConnection();
            return;
        }
    }

    _hasHead = true;
    _connectTimer->stop();
    _headTimer->stop();
    _remaining = 0;
    _chunkState = ChunkState::size;
    _trailerBytes = 0;
    const std::optional<QByteArray> transferEncoding = headerOf(_headers, "Transfer-Encoding");
    const std::optional<QByteArray> contentLength = headerOf(_headers, "Content-Length");
    if (_method == "HEAD" || _status == 204 || _status == 304) {
        _framing = Framing::none;
    } else if (transferEncoding) {
        const QByteArray last = transferEncoding->split(',').last().trimmed().toLower();
        _framing = last == "chunked" ? Framing::chunked : Framing::untilClosed;
    } else if (contentLength) {
        // Repeated headers arrive joined; they must agree.
        std::optional<qint64> length;
        for (const QByteArray &part : contentLength->split(',')) {
            const std::optional<qint64> value = decimal(part.trimmed());
            if (!value || (length && *length != *value)) {
                failTransport();
                return;
            }
            length = value;
        }
        _framing = Framing::length;
        _remaining = *length;
    } else {
        _framing = Framing::untilClosed;
    }
    _bodyComplete = _framing == Framing::none || (_framing == Framing::length && _remaining == 0);
    if (_bodyComplete) {
        releaseSocket();
    }
    wake();
}

bool HttpExchange::pullRaw()
{
    if (!_socket || _socket->bytesAvailable() <= 0) {
        return false;
    }
    _raw += _socket->read(HttpResponse::maximumChunkBytes);
    return true;
}

QByteArray HttpExchange::takeBody()
{
    QByteArray body;
    while (!_bodyComplete && body.size() < HttpResponse::maximumChunkBytes) {
        const qsizetype room = HttpResponse::maximumChunkBytes - body.size();
        if (_framing != Framing::chunked || _chunkState == ChunkState::data) {
            const qint64 wanted = _framing == Framing::untilClosed
                                      ? static_cast<qint64>(room)
                                      : std::min<qint64>(static_cast<qint64>(room), _remaining);
            QByteArray part;
            if (!_raw.isEmpty()) {
                const qsizetype take = static_cast<qsizetype>(std::min<qint64>(wanted, _raw.size()));
                part = _raw.first(take);
                _raw.remove(0, take);
            } else if (_socket && _socket->bytesAvailable() > 0) {
                // Straight from the socket: body bytes are copied once, not through the parse buffer.
                part = _socket->read(wanted);
            }
            if (part.isEmpty()) {
                if (_socketClosed) {
                    if (_framing == Framing::untilClosed && _socketClosedCleanly) {
                        _bodyComplete = true;
                    } else {
                        failTransport();
                    }
                }
                break;
            }
            const qsizetype take = part.size();
            if (body.isEmpty()) {
                body = std::move(part);
            } else {
                body += part;
            }
            if (_framing != Framing::untilClosed) {
                _remaining -= take;
                if (_remaining == 0) {
                    if (_framing == Framing::length) {
                        _bodyComplete = true;
                    } else {
                        _chunkState = ChunkState::dataEnd;
                    }
                }
            }
            continue;
        }

        // The chunked framing around the data: lines, read whole.
        std::optional<std::pair<QByteArray, qsizetype>> line = takeLine(_raw);
        if (!line) {
            if (_raw.size() > maximumChunkLineBytes) {
                failTransport();
                break;
            }
            if (!pullRaw()) {
                if (_socketClosed) {
                    failTransport();
                }
                break;
            }
            continue;
        }
        _raw.remove(0, line->second);
        switch (_chunkState) {
        case ChunkState::size: {
            const qsizetype extension = line->first.indexOf(';');
            const std::optional<qint64> size = hexadecimal(
                QByteArrayView(line->first).first(extension < 0 ? line->first.size() : extension).trimmed());
            if (!size) {
                failTransport();
                return body;
            }
            _remaining = *size;
            _chunkState = *size == 0 ? ChunkState::trailer : ChunkState::data;
            break;
        }
        case ChunkState::dataEnd:
            if (!line->first.isEmpty()) {
                failTransport();
                return body;
            }
            _chunkState = ChunkState::size;
            break;
        case ChunkState::trailer:
            _trailerBytes += line->second;
            if (_trailerBytes > HttpResponse::maximumHeadBytes) {
                failTransport();
                return body;
            }
            if (line->first.isEmpty()) {
                _bodyComplete = true;
            }
            break;
        case ChunkState::data:
            break;
        }
    }
    if (_bodyComplete) {
        releaseSocket();
    }
    return body;
}

void HttpExchange::releaseSocket()
{
    // One connection per exchange: once the body is complete, nothing more is read from it.
    if (_socket) {
        _socket->disconnect(_receiver.get());
        _socket->abort();
    }
    _raw.clear();
}

QCoro::Task<void> HttpExchange::waitForHead(std::shared_ptr<HttpExchange> self)
{
    while (true) {
        self->throwIfFailed();
        if (self->_hasHead) {
            co_return;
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
        QByteArray chunk = self->takeBody();
        self->throwIfFailed();
        if (!chunk.isEmpty()) {
            self->_idleTimer->stop();
            co_return chunk;
        }
        if (self->_bodyComplete) {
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
        QCoro::Task<std::optional<QByteArray>> reading = readChunk(self);
        const std::optional<QByteArray> chunk = co_await std::move(reading);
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
    releaseSocket();
    wake();
}

void HttpExchange::failTransport()
{
    fail(std::make_exception_ptr(HttpTransportError()));
}

std::optional<QByteArray> HttpExchange::header(QByteArrayView name) const
{
    return headerOf(_headers, name);
}

std::optional<qint64> HttpExchange::contentLength() const
{
    const std::optional<QByteArray> value = header("Content-Length");
    return value ? decimal(*value) : std::nullopt;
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

} // namespace lunveris::detail
