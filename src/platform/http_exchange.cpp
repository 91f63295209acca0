#include "platform/http_exchange.h"

#include "platform/errors.h"
#include "platform/http_response.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <openssl/ssl.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace lunveris::detail {

namespace {

/// The longest line of the chunked framing (a chunk-size line with its extensions, a trailer line).
constexpr qsizetype maximumChunkLineBytes = 4096;
/// How many bytes libcurl reads from a connection at once.
constexpr long curlBufferBytes = 64 * 1024;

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

/// The line without its line break ("\r\n" or a bare "\n"); nothing when it has none.
std::optional<QByteArrayView> withoutLineBreak(QByteArrayView line)
{
    if (!line.endsWith('\n')) {
        return std::nullopt;
    }
    line.chop(1);
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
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

/// The status of an HTTP/1.x status line ("HTTP/1.1 200 OK", the reason phrase empty or absent).
std::optional<int> statusLineStatus(QByteArrayView line)
{
    if (line.size() < 12 || !(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) ||
        (line.size() > 12 && line[12] != ' ') || line.contains('\0') || line.contains('\r')) {
        return std::nullopt;
    }
    const std::optional<qint64> status = decimal(line.sliced(9, 3));
    if (!status || *status < 100) {
        return std::nullopt;
    }
    return static_cast<int>(*status);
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

/// The index of the SSL object's slot that holds a std::shared_ptr<bool>*, set once the peer's
/// close_notify has been read; the slot's value is deleted with the SSL object.
int closeNotifySlot()
{
    static const int slot =
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL, 0, nullptr, nullptr, nullptr,
                                [](void *, void *value, CRYPTO_EX_DATA *, int, long, void *) {
                                    delete static_cast<std::shared_ptr<bool> *>(value);
                                });
    return slot;
}

void noteCloseNotify(const SSL *ssl, int where, int alert)
{
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (alert & 0xff) != SSL3_AD_CLOSE_NOTIFY) {
        return;
    }
    if (auto *notified = static_cast<std::shared_ptr<bool> *>(SSL_get_ex_data(ssl, closeNotifySlot()))) {
        **notified = true;
    }
}

/// Watches the TLS connection of easy for the peer's close_notify; nothing when it is no OpenSSL one.
std::shared_ptr<bool> watchCloseNotify(CURL *easy)
{
    curl_tlssessioninfo *session = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_OPENSSL || !session->internals) {
        return nullptr;
    }
    auto *ssl = static_cast<SSL *>(session->internals);
    const int slot = closeNotifySlot();
    auto *notified = static_cast<std::shared_ptr<bool> *>(SSL_get_ex_data(ssl, slot));
    if (!notified) {
        notified = new std::shared_ptr<bool>(std::make_shared<bool>(false));
        if (SSL_set_ex_data(ssl, slot, notified) != 1) {
            delete notified;
            return nullptr;
        }
        SSL_set_info_callback(ssl, &noteCloseNotify);
    }
    **notified = **notified || (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) != 0;
    return *notified;
}

/// The folder of the system's CA certificates, by hashed name, that libcurl consults by default.
const QByteArray &systemCaFolder()
{
    static const QByteArray folder = [] {
        const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        char *path = nullptr;
        return easy && curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &path) == CURLE_OK && path
                   ? QByteArray(path)
                   : QByteArray();
    }();
    return folder;
}

bool isMethodWithBody(QByteArrayView method)
{
    return method == "POST" || method == "PUT" || method == "PATCH";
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
                                                  std::shared_ptr<CurlMulti> multi,
                                                  std::shared_ptr<const QByteArray> caCertificates,
                                                  std::function<void(const QUrl &)> onRedirect)
{
    for (const auto &[name, value] : request.headers()) {
        if (name.isEmpty() || hasLineBreakOrNul(name) || name.contains(':') || name.contains(' ') ||
            name.contains(';') || hasLineBreakOrNul(value)) {
            throw StateError(QStringLiteral("An HTTP header must be one line."));
        }
    }
    if (hasLineBreakOrNul(request.method()) || request.method().contains(' ') || request.method().isEmpty()) {
        throw StateError(QStringLiteral("An HTTP method must be one word."));
    }

    std::shared_ptr<HttpExchange> self(new HttpExchange());
    self->_multi = std::move(multi);
    self->_easy = curl_easy_init();
    if (!self->_easy) {
        throw IoError(QStringLiteral("The HTTP library cannot be initialised."));
    }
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
    self->_caCertificates = std::move(caCertificates);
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
    self->attach();
    return self;
}

HttpExchange::~HttpExchange()
{
    // First the receiver with its timers, so that nothing calls this object while it goes.
    _receiver.reset();
    detach();
    if (_easy) {
        curl_easy_cleanup(_easy);
    }
    curl_slist_free_all(_headerList);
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

void HttpExchange::attach()
{
    _inHead = false;
    _headStatus = 0;
    _headHeaders.clear();
    _headSeveralLocations = false;
    const bool secure = _url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (!secure && _url.scheme().compare(u"http", Qt::CaseInsensitive) != 0) {
        // Failed after this call returns, like any other failure to connect.
        QMetaObject::invokeMethod(
            _receiver.get(), [this] { failTransport(); }, Qt::QueuedConnection);
        return;
    }

    CURL *easy = _easy;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void *>(static_cast<CurlMulti::Transfer *>(this)));
    curl_easy_setopt(easy, CURLOPT_URL, _url.toEncoded(QUrl::RemoveFragment).constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, _multi->share());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Redirects, authentication, cookies and content codings stay the project's decisions: libcurl follows
    // nothing, answers no challenge, keeps no cookie and hands over the bytes the server sent. The chunked
    // framing comes raw too, so that its lines are checked against their cap; libcurl still reads it to
    // find the body's end.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    // A proxy's own answer to CONNECT is not the response's head; a refusal is made one in onTransferDone.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (_caCertificates && !_caCertificates->isEmpty()) {
        // Taken from memory, they replace libcurl's default file of the system's certificates; the
        // system's folder of them stays, named so that it does whatever libcurl's defaults are. A file
        // would be read and parsed whole for every connection, the folder is looked up by name.
        curl_blob blob{const_cast<char *>(_caCertificates->constData()),
                       static_cast<size_t>(_caCertificates->size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        if (!systemCaFolder().isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_CAPATH, systemCaFolder().constData());
        }
    }
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, curlBufferBytes);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HttpExchange::onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

    const bool sendsBody = !_requestBody.isEmpty() || isMethodWithBody(_method);
    if (_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (_method == "GET" && !sendsBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, _method.constData());
    }
    if (sendsBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_requestBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, _requestBody.constData());
    }

    curl_slist_free_all(std::exchange(_headerList, nullptr));
    const auto append = [this](const QByteArray &line) {
        _headerList = curl_slist_append(_headerList, line.constData());
    };
    bool hasContentType = false;
    for (const auto &[name, value] : _requestHeaders) {
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        // libcurl reads "Name:" as taking its own header away and sends an empty one for "Name;".
        append(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // Set by hand: sizes and digests stay those of the bytes on the wire, and no small compressed body
    // can expand past a reader's cap.
    append(QByteArrayLiteral("Accept-Encoding: identity"));
    if (sendsBody && !hasContentType) {
        append(QByteArrayLiteral("Content-Type:"));
    }
    // The body goes with the head, as any other client sends it.
    append(QByteArrayLiteral("Expect:"));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, _headerList);

    if (!_multi->add(easy)) {
        QMetaObject::invokeMethod(
            _receiver.get(), [this] { failTransport(); }, Qt::QueuedConnection);
        return;
    }
    _attached = true;
}

void HttpExchange::detach()
{
    if (_attached) {
        _attached = false;
        _multi->remove(_easy);
    }
}

int HttpExchange::onConnected(void *self, char *, char *, int, int)
{
    // The connection, with TLS, is up (or reused) and the request goes out now.
    static_cast<HttpExchange *>(self)->_connectTimer->stop();
    return CURL_PREREQFUNC_OK;
}

size_t HttpExchange::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto &exchange = *static_cast<HttpExchange *>(self);
    const size_t length = size * count;
    if (exchange._failure || exchange._brokenOff) {
        return 0;
    }
    if (exchange._hasHead || exchange._redirectTarget) {
        // Trailers: they arrive through the raw chunked body too, where they are checked.
        return length;
    }
    return exchange.headLine(QByteArrayView(data, static_cast<qsizetype>(length))) ? length : 0;
}

bool HttpExchange::headLine(QByteArrayView raw)
{
    // Interim heads count too, so that no endless run of them gets past the cap.
    _headBytes += raw.size();
    const std::optional<QByteArrayView> line = withoutLineBreak(raw);
    if (_headBytes > HttpResponse::maximumHeadBytes || !line) {
        failTransport();
        return false;
    }
    if (!_inHead) {
        const std::optional<int> status = statusLineStatus(*line);
        if (!status || *status == 101) {
            failTransport();
            return false;
        }
        _inHead = true;
        _headStatus = *status;
        _headHeaders.clear();
        _headSeveralLocations = false;
        return true;
    }
    if (line->isEmpty()) {
        _inHead = false;
        // An interim answer: the final head follows.
        return _headStatus < 200 || headComplete();
    }
    // Stricter than libcurl: no NUL or bare CR anywhere, no obsolete folding, no nameless line.
    const qsizetype colon = line->indexOf(':');
    if (line->contains('\0') || line->contains('\r') || line->front() == ' ' || line->front() == '\t' ||
        colon <= 0) {
        failTransport();
        return false;
    }
    const QByteArrayView name = line->first(colon);
    if (name.contains(' ') || name.contains('\t')) {
        failTransport();
        return false;
    }
    if (name.compare("Location", Qt::CaseInsensitive) == 0 && headerOf(_headHeaders, "Location")) {
        _headSeveralLocations = true;
    }
    addHeader(_headHeaders, name.toByteArray(), line->sliced(colon + 1).trimmed().toByteArray());
    return true;
}

bool HttpExchange::headComplete()
{
    if (_followsRedirects && isRedirectStatus(_headStatus) && _redirectsLeft > 0) {
        const std::optional<QByteArray> location = headerOf(_headHeaders, "Location");
        const QUrl target = location ? _url.resolved(QUrl::fromEncoded(*location)) : QUrl();
        if (target.isValid() && sameOrigin(target, _url)) {
            _redirectTarget = target;
            _redirectBodyBytes = 0;
            return true;
        }
    }

    _hasHead = true;
    _status = _headStatus;
    _headers = std::move(_headHeaders);
    _headHeaders.clear();
    _severalLocations = std::exchange(_headSeveralLocations, false);
    _connectTimer->stop();
    _headTimer->stop();
    _chunkState = ChunkState::size;
    _chunkRemaining = 0;
    _trailerBytes = 0;
    _chunkLine.clear();
    const std::optional<QByteArray> transferEncoding = headerOf(_headers, "Transfer-Encoding");
    const std::optional<QByteArray> contentLength = headerOf(_headers, "Content-Length");
    if (_method == "HEAD" || _status == 204 || _status == 304) {
        _framing = Framing::none;
    } else if (transferEncoding) {
        // Only chunked framing says where such a body ends, and the client asks for no other coding and
        // decodes none: any other coding, before chunked as after it, or chunked applied twice, would hand
        // over compressed bytes or the framing itself as the body. Empty list elements carry nothing.
        QList<QByteArray> codings;
        for (const QByteArray &coding : transferEncoding->split(',')) {
            if (!coding.trimmed().isEmpty()) {
                codings.append(coding.trimmed().toLower());
            }
        }
        if (codings != QList<QByteArray>{QByteArrayLiteral("chunked")}) {
            failTransport();
            return false;
        }
        _framing = Framing::chunked;
    } else if (contentLength) {
        // Repeated headers arrive joined; they must agree.
        std::optional<qint64> length;
        for (const QByteArray &part : contentLength->split(',')) {
            const std::optional<qint64> value = decimal(part.trimmed());
            if (!value || (length && *length != *value)) {
                failTransport();
                return false;
            }
            length = value;
        }
        _framing = Framing::length;
    } else {
        _framing = Framing::untilClosed;
        if (_url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
            // Such a body is complete only if TLS itself says the end is the server's: libcurl takes a
            // bare TCP close, which anyone on the way can forge, for the end too.
            _closeNotified = watchCloseNotify(_easy);
            if (!_closeNotified) {
                failTransport();
                return false;
            }
        }
    }
    wake();
    return true;
}

size_t HttpExchange::onWrite(char *data, size_t size, size_t count, void *self)
{
    auto &exchange = *static_cast<HttpExchange *>(self);
    const size_t length = size * count;
    if (exchange._failure || exchange._brokenOff) {
        return CURL_WRITEFUNC_ERROR;
    }
    if (exchange._redirectTarget) {
        // The body of a redirect being followed: read past while small, so that the connection serves
        // the next hop; a large one is cut off with its connection.
        exchange._redirectBodyBytes += static_cast<qint64>(length);
        return exchange._redirectBodyBytes > HttpResponse::maximumChunkBytes ? CURL_WRITEFUNC_ERROR : length;
    }
    if (!exchange._hasHead) {
        exchange.failTransport();
        return CURL_WRITEFUNC_ERROR;
    }
    if (exchange._bufferedBytes >= HttpResponse::readBufferBytes) {
        // libcurl keeps these bytes and stops reading the connection until the reader has taken parts.
        exchange._paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    return exchange.bodyBytes(QByteArrayView(data, static_cast<qsizetype>(length))) ? length
                                                                                    : CURL_WRITEFUNC_ERROR;
}

bool HttpExchange::bodyBytes(QByteArrayView data)
{
    if (_framing == Framing::chunked) {
        if (!decodeChunked(data)) {
            return false;
        }
    } else if (!data.isEmpty()) {
        keep(data.toByteArray());
    }
    if (_receivedLimit && _receivedBytes > *_receivedLimit) {
        fail(std::make_exception_ptr(HttpBodyTooLargeError()));
        return false;
    }
    return true;
}

void HttpExchange::keep(QByteArray part)
{
    _receivedBytes += part.size();
    _bufferedBytes += part.size();
    _parts.push_back(std::move(part));
    _idleTimer->stop();
    wake();
}

bool HttpExchange::decodeChunked(QByteArrayView data)
{
    while (!data.isEmpty()) {
        if (_chunkState == ChunkState::done) {
            failTransport();
            return false;
        }
        if (_chunkState == ChunkState::data) {
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(_chunkRemaining, data.size()));
            keep(data.first(take).toByteArray());
            data = data.sliced(take);
            _chunkRemaining -= take;
            if (_chunkRemaining == 0) {
                _chunkState = ChunkState::dataEnd;
            }
            continue;
        }

        // The framing around the data: lines, each within its cap.
        const qsizetype end = data.indexOf('\n');
        const qsizetype take = end < 0 ? data.size() : end + 1;
        if (_chunkLine.size() + take > maximumChunkLineBytes) {
            failTransport();
            return false;
        }
        _chunkLine += data.first(take);
        data = data.sliced(take);
        if (end < 0) {
            break;
        }
        const QByteArrayView line = *withoutLineBreak(_chunkLine);
        switch (_chunkState) {
        case ChunkState::size: {
            const qsizetype extension = line.indexOf(';');
            const std::optional<qint64> size =
                hexadecimal(line.first(extension < 0 ? line.size() : extension).trimmed());
            if (!size) {
                failTransport();
                return false;
            }
            _chunkRemaining = *size;
            _chunkState = *size == 0 ? ChunkState::trailer : ChunkState::data;
            break;
        }
        case ChunkState::dataEnd:
            if (!line.isEmpty()) {
                failTransport();
                return false;
            }
            _chunkState = ChunkState::size;
            break;
        case ChunkState::trailer:
            _trailerBytes += _chunkLine.size();
            if (_trailerBytes > HttpResponse::maximumHeadBytes) {
                failTransport();
                return false;
            }
            if (line.isEmpty()) {
                _chunkState = ChunkState::done;
            }
            break;
        case ChunkState::data:
        case ChunkState::done:
            break;
        }
        _chunkLine.clear();
    }
    return true;
}

void HttpExchange::onTransferDone(CURLcode result)
{
    _attached = false;
    if (_failure || _brokenOff) {
        return;
    }
    if (_redirectTarget) {
        // libcurl works the target out once the redirect's body has been read; where it reads the head
        // otherwise (it takes the first of several Location headers, the reader the last), the head is
        // too doubtful to follow.
        char *libraryTarget = nullptr;
        curl_easy_getinfo(_easy, CURLINFO_REDIRECT_URL, &libraryTarget);
        if (result == CURLE_OK &&
            (!libraryTarget || QUrl::fromEncoded(QByteArray(libraryTarget)).adjusted(QUrl::RemoveFragment) !=
                                   _redirectTarget->adjusted(QUrl::RemoveFragment))) {
            failTransport();
            return;
        }
        followRedirect();
        return;
    }
    if (result != CURLE_OK && !_hasHead) {
        // A proxy that refuses the tunnel answers for the server: its status is the response.
        long proxyStatus = 0;
        curl_easy_getinfo(_easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
        if (proxyStatus >= 300 && proxyStatus <= 999) {
            _hasHead = true;
            _status = static_cast<int>(proxyStatus);
            _framing = Framing::none;
            _connectTimer->stop();
            _headTimer->stop();
            _bodyComplete = true;
            wake();
            return;
        }
    }
    if (result != CURLE_OK || !_hasHead ||
        (_framing == Framing::chunked && _chunkState != ChunkState::done) ||
        (_closeNotified && !*_closeNotified)) {
        failTransport();
        return;
    }
    _bodyComplete = true;
    wake();
}

void HttpExchange::followRedirect()
{
    --_redirectsLeft;
    // The method stays only for 307 and 308; the others go on as a GET without the body.
    if (_headStatus != 307 && _headStatus != 308 && _method != "HEAD") {
        _method = QByteArrayLiteral("GET");
        _requestBody.clear();
        _requestHeaders.removeIf([](const auto &header) {
            return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    _url = *std::exchange(_redirectTarget, std::nullopt);
    if (_onRedirect) {
        _onRedirect(_url);
    }
    attach();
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
        if (!self->_parts.empty()) {
            QByteArray chunk = std::move(self->_parts.front());
            self->_parts.pop_front();
            if (chunk.size() > HttpResponse::maximumChunkBytes) {
                self->_parts.push_front(chunk.sliced(HttpResponse::maximumChunkBytes));
                chunk.truncate(HttpResponse::maximumChunkBytes);
            }
            self->_bufferedBytes -= chunk.size();
            self->_readBytes += chunk.size();
            self->_idleTimer->stop();
            if (self->_paused && self->_bufferedBytes < HttpResponse::readBufferBytes && self->_attached) {
                self->_paused = false;
                self->_multi->unpause(self->_easy);
            }
            co_return chunk;
        }
        if (self->_brokenOff) {
            self->failTransport();
            self->throwIfFailed();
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
    const std::optional<qint64> announced = self->contentLength();
    if (announced && *announced > maxBytes) {
        self->fail(std::make_exception_ptr(HttpBodyTooLargeError()));
        self->throwIfFailed();
    }
    // The transfer itself stops once more has arrived than this reader takes.
    self->_receivedLimit = self->_readBytes + maxBytes;
    if (self->_receivedBytes > *self->_receivedLimit) {
        self->fail(std::make_exception_ptr(HttpBodyTooLargeError()));
        self->throwIfFailed();
    }
    QByteArray body;
    if (announced) {
        body.reserve(static_cast<qsizetype>(*announced));
    }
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
        if (body.isEmpty() && !announced) {
            body = *chunk;
        } else {
            body += *chunk;
        }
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
    detach();
    _parts.clear();
    _bufferedBytes = 0;
    wake();
}

void HttpExchange::failTransport()
{
    if (_parts.empty()) {
        fail(std::make_exception_ptr(HttpTransportError()));
        return;
    }
    // The body broke off: what arrived before the break is read first, as a reader keeping the part
    // it has expects, and the transfer's end is noted now.
    _brokenOff = true;
    detach();
    wake();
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
