#pragma once

#include <QCoroTask>
#include <QUrl>

#include <functional>
#include <memory>

namespace lunveris {

class HttpRequest;
class HttpResponse;

namespace detail {
class CurlMulti;
struct HttpClientState;
} // namespace detail

/// Sends HTTP requests, with the project's rules for every exchange.
///
/// Requests speak HTTP/1.1 through libcurl, over connections kept alive and reused among the
/// client's requests (and those of every client made by the same default factory), through the proxy the
/// environment names ("https_proxy", "http_proxy", "all_proxy", "no_proxy", as libcurl reads them). Each
/// follows its own redirect policy and time-outs, asks for "Accept-Encoding: identity" (so that sizes and
/// digests are those of the bytes the server sent), sends and stores no cookies, and never authenticates on
/// its own: every status, 401 and 407 (a proxy's too) included, reaches the caller as a response with a
/// bounded body stream. TLS verifies the peer and its name against the system's store and, in builds for the
/// demo vendor, the CA certificates of the file named by the build setting LUNVERIS_EXTRA_CA_CERTIFICATES,
/// which is empty by default. Event-loop thread only.
class HttpClient {
public:
    /// A client with connections of its own.
    HttpClient();
    /// A client over connections, the kept-alive connections, TLS sessions and resolved names of every
    /// client made over them; closing it still ends only its own exchanges. For the HTTP layer's factory.
    explicit HttpClient(std::shared_ptr<detail::CurlMulti> connections);
    /// Closes.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    /// Sends request and completes once the response head has arrived, whatever its status; an
    /// HttpError when none arrives. A closed client fails with a StateError.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    /// Ends every running exchange of this client at once, so their waits fail with
    /// HttpCancelledError, and refuses later requests; other clients over the same connections go on.
    /// Closing again does nothing.
    void close();

    bool isClosed() const;

    /// Hears the address of every request this client makes, before it is sent, a followed redirect
    /// included, so that tests count what the client attempted rather than what a server saw. A request
    /// sent again on a fresh connection because the kept-alive one it went out on proved closed before
    /// any answer is the same attempt and is heard once.
    void setRequestObserver(std::function<void(const QUrl &)> observer);

private:
    std::shared_ptr<detail::HttpClientState> _state;
};

/// Makes a new HTTP client; services take one so tests can count or replace clients.
using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;

/// Trusts the CA certificates of pem (PEM text) too, in every client made from now on: a process that
/// runs the build's own demo vendor (a test) trusts its CA this way. Event-loop thread only.
void addProcessTrustedCaCertificates(const QByteArray &pem);

/// A factory of HttpClient objects that share one set of kept-alive connections and TLS sessions, made
/// on first use: every copy of it is one pool, so the application's services, handed one factory,
/// fetch from one vendor through the connection the last fetch left open. Each client is still closed,
/// and its exchanges cancelled, on its own.
HttpClientFactory defaultHttpClientFactory();

} // namespace lunveris
