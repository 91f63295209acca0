#include "updates/reader_update_service.h"

#include "platform/errors.h"
#include "platform/http_response.h"
#include "platform/text.h"
#include "updates/reader_build_info.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_trusted_update_fetch.h"
#include "updates/reader_update_unavailable.h"

#include <utility>

namespace lunveris {

namespace {

QCoro::Task<ReaderReleaseManifest> fetchManifest(HttpClient &client, ReaderVendorEndpoint endpoint,
                                                 std::chrono::milliseconds timeout)
{
    QCoro::Task<HttpResponse> fetching =
        fetchTrustedReaderUpdate(client, readerReleaseManifestUri(endpoint), endpoint, timeout);
    HttpResponse response = co_await std::move(fetching);
    if (response.status() != 200) {
        throw ReaderUpdateUnavailable(QStringLiteral("Release manifest is unavailable."));
    }
    QCoro::Task<QByteArray> reading = response.readAll(ReaderUpdateService::maximumManifestBytes);
    const QByteArray body = co_await std::move(reading);
    co_return ReaderReleaseManifest::parse(decodeUtf8Strict(body), endpoint.host);
}

QCoro::Task<ReaderReleaseManifest> checkWith(HttpClientFactory factory, ReaderVendorEndpoint endpoint,
                                             std::chrono::milliseconds timeout)
{
    ReaderBuildInfo::validateProduction();
    const std::unique_ptr<HttpClient> client = factory();
    std::optional<ReaderReleaseManifest> manifest;
    std::exception_ptr failure;
    try {
        QCoro::Task<ReaderReleaseManifest> fetching = fetchManifest(*client, endpoint, timeout);
        manifest.emplace(co_await std::move(fetching));
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*manifest);
}

} // namespace

ReaderUpdateService::ReaderUpdateService(HttpClientFactory httpClientFactory, ReaderVendorEndpoint endpoint,
                                         std::chrono::milliseconds timeout)
    : _httpClientFactory(std::move(httpClientFactory)), _endpoint(std::move(endpoint)), _timeout(timeout)
{
}

QCoro::Task<ReaderReleaseManifest> ReaderUpdateService::check()
{
    // Everything the check needs goes by value, so it outlives the service if need be.
    return checkWith(_httpClientFactory, _endpoint, _timeout);
}

std::shared_ptr<ReaderUpdateClient> createReaderUpdateClient()
{
    return std::make_shared<ReaderUpdateService>(defaultHttpClientFactory());
}

} // namespace lunveris
