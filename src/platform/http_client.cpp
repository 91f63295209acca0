#include "platform/http_client.h"

#include "platform/curl_multi.h"
#include "platform/errors.h"
#include "platform/http_error.h"
#include "platform/http_exchange.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <vector>

namespace lunveris {

namespace detail {

/// What a client and its running sends share.
struct HttpClientState {
    std::shared_ptr<CurlMulti> multi;
    /// The CA certificates trusted beside the system's, as PEM text; none when nothing adds any.
    std::shared_ptr<const QByteArray> caCertificates;
    std::vector<std::weak_ptr<HttpExchange>> exchanges;
    std::function<void(const QUrl &)> requestObserver;
    bool closed = false;
};

} // namespace detail

namespace {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// What addProcessTrustedCaCertificates added.
QByteArray &processTrustedCaCertificates()
{
    static QByteArray certificates;
    return certificates;
}

/// The CA certificates of the build setting and those the process added, in one PEM text; nothing when
/// there are none. Read anew for each client: the demo vendor writes its CA on first start, which may
/// come after this process started.
std::shared_ptr<const QByteArray> configuredCaCertificates()
{
    const QString path = QStringLiteral(LUNVERIS_EXTRA_CA_CERTIFICATES);
    QByteArray additional = path.isEmpty() ? QByteArray() : readWholeFile(path);
    if (!additional.contains("-----BEGIN CERTIFICATE-----")) {
        additional.clear();
    }
    additional += processTrustedCaCertificates();
    if (additional.isEmpty()) {
        return nullptr;
    }
    return std::make_shared<const QByteArray>(std::move(additional));
}

QCoro::Task<HttpResponse> sendOn(std::shared_ptr<detail::HttpClientState> state, HttpRequest request)
{
    if (state->closed) {
        throw StateError(QStringLiteral("The HTTP client is closed."));
    }
    if (state->requestObserver) {
        state->requestObserver(request.url());
    }
    std::shared_ptr<detail::HttpExchange> exchange =
        detail::HttpExchange::start(request, state->multi, state->caCertificates, state->requestObserver);
    std::erase_if(state->exchanges, [](const auto &entry) { return entry.expired(); });
    state->exchanges.push_back(exchange);
    QCoro::Task<void> waiting = detail::HttpExchange::waitForHead(exchange);
    co_await std::move(waiting);
    co_return HttpResponse(std::move(exchange));
}

} // namespace

HttpClient::HttpClient() : HttpClient(std::make_shared<detail::CurlMulti>())
{
}

HttpClient::HttpClient(std::shared_ptr<detail::CurlMulti> connections)
    : _state(std::make_shared<detail::HttpClientState>())
{
    _state->multi = std::move(connections);
    _state->caCertificates = configuredCaCertificates();
}

HttpClient::~HttpClient()
{
    close();
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    return sendOn(_state, std::move(request));
}

void HttpClient::close()
{
    if (_state->closed) {
        return;
    }
    _state->closed = true;
    const auto exchanges = std::move(_state->exchanges);
    _state->exchanges.clear();
    for (const auto &entry : exchanges) {
        if (const auto exchange = entry.lock()) {
            exchange->fail(std::make_exception_ptr(HttpCancelledError()));
        }
    }
}

bool HttpClient::isClosed() const
{
    return _state->closed;
}

void HttpClient::setRequestObserver(std::function<void(const QUrl &)> observer)
{
    _state->requestObserver = std::move(observer);
}

void addProcessTrustedCaCertificates(const QByteArray &pem)
{
    if (pem.contains("-----BEGIN CERTIFICATE-----")) {
        processTrustedCaCertificates() += pem + '\n';
    }
}

HttpClientFactory defaultHttpClientFactory()
{
    // Made by the first client rather than here: a factory may be made before the event loop's thread
    // has its application object.
    auto connections = std::make_shared<std::shared_ptr<detail::CurlMulti>>();
    return [connections] {
        if (!*connections) {
            *connections = std::make_shared<detail::CurlMulti>();
        }
        return std::make_unique<HttpClient>(*connections);
    };
}

} // namespace lunveris
