#pragma once

#include "account/reader_account_api.h"
#include "platform/http_client.h"
#include "updates/reader_vendor_endpoint.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace lunveris {

class TimerFactory;

/// The account API over HTTPS: the only component that talks to the vendor's "/api/commerce/".
///
/// Credentials never reach another origin: the ordinary requests follow redirects only within the
/// base's origin, and the package request follows none, since a redirect would carry the bearer token
/// (and, on 307, the password) to wherever the response points. Every request runs on the API's one
/// HTTP client; dispose closes it, which ends running requests at once. Each running call holds what
/// it needs, so the API may go first. Event-loop thread only.
class HttpReaderAccountApi final : public ReaderAccountApi {
public:
    /// The time-out of every wait: a whole ordinary exchange, the package response's head and each pause
    /// of its body.
    static constexpr std::chrono::seconds defaultTimeout{15};
    /// The most bytes a successful answer to an ordinary request may have.
    static constexpr qint64 maximumResponseBytes = 1024 * 1024;
    /// The most bytes of an error answer that are read for its detail; a longer one has detail "".
    static constexpr qint64 maximumErrorBodyBytes = 64 * 1024;

    /// "https://" + the build's vendor host (and port) + "/api/commerce/".
    static QUrl defaultBaseUri();
    /// The same address on another vendor endpoint.
    static QUrl baseUriFor(const ReaderVendorEndpoint &endpoint);

    /// baseUri must have a scheme and a host ("An absolute API URI is required.", a StateError); "/" is
    /// appended to its path when missing. Without a client the API makes its own; without timers, Qt's
    /// time the floor on a package body's rate (HttpSlowBodyGuard).
    explicit HttpReaderAccountApi(QUrl baseUri = defaultBaseUri(),
                                  std::unique_ptr<HttpClient> client = nullptr,
                                  std::chrono::milliseconds timeout = defaultTimeout,
                                  std::shared_ptr<TimerFactory> timers = nullptr);
    /// Closes the client.
    ~HttpReaderAccountApi() override;
    HttpReaderAccountApi(const HttpReaderAccountApi &) = delete;
    HttpReaderAccountApi &operator=(const HttpReaderAccountApi &) = delete;

    /// The normalised base, ending in "/".
    const QUrl &baseUri() const { return _baseUri; }

    /// POST "auth/login" with {"email", "password"}; a 401 means wrong credentials.
    QCoro::Task<ReaderLoginResult> login(QString email, QString password) override;
    /// GET "auth/me".
    QCoro::Task<ReaderAccountProfile> currentAccount(QString accessToken) override;
    /// POST "auth/logout"; the body of a successful answer is ignored.
    QCoro::Task<void> logout(QString accessToken) override;
    /// GET "work-library".
    QCoro::Task<QStringList> workLibrary(QString accessToken) override;
    /// GET "reader/works/<work>/publications/<publication>/package" with the query that names the
    /// exact package. The response's identity headers must repeat the request before the file is
    /// touched; the body is hashed and appended to the file chunk by chunk and never held whole, and
    /// the stream stops as soon as more bytes arrive than were announced, so that the caller's size
    /// check fails. A body that pauses beyond the time-out, or averages under the guard's floor over one
    /// of its windows, fails with "network_unavailable". Writes the request line, without the token, to
    /// the debug output.
    QCoro::Task<ReaderPackageDownloadResult>
    downloadPublicationPackage(QString accessToken, ReaderPackageDownloadRequest request) override;

    void dispose() override;

private:
    QUrl _baseUri;
    std::chrono::milliseconds _timeout;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<TimerFactory> _timers;
};

} // namespace lunveris
