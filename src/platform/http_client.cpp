#include "platform/http_client.h"

#include "platform/errors.h"
#include "platform/http_error.h"
#include "platform/http_exchange.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

#include <QSslCertificate>

#include <algorithm>
#include <exception>
#include <vector>

namespace lunveris {

namespace detail {

/// What a client and its running sends share.
struct HttpClientState {
    QList<QSslCertificate> additionalCaCertificates;
    std::vector<std::weak_ptr<HttpExchange>> exchanges;
    std::function<void(const QUrl &)> requestObserver;
    bool closed = false;
};

} // namespace detail

namespace {

/// The certificates of the build setting, read anew for each client: the demo vendor writes its CA
/// on first start, which may come after this process started.
QList<QSslCertificate> configuredAdditionalCaCertificates()
{
    const QString path = QStringLiteral(LUNVERIS_EXTRA_CA_CERTIFICATES);
    if (path.isEmpty()) {
        return {};
    }
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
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
        detail::HttpExchange::start(request, state->additionalCaCertificates, state->requestObserver);
    std::erase_if(state->exchanges, [](const auto &entry) { return entry.expired(); });
    state->exchanges.push_back(exchange);
    QCoro::Task<void> waiting = detail::HttpExchange::waitForHead(exchange);
    co_await std::move(waiting);
    co_return HttpResponse(std::move(exchange));
}

} // namespace

HttpClient::HttpClient() : _state(std::make_shared<detail::HttpClientState>())
{
    _state->additionalCaCertificates = configuredAdditionalCaCertificates();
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

HttpClientFactory defaultHttpClientFactory()
{
    return [] { return std::make_unique<HttpClient>(); };
}

} // namespace lunveris
