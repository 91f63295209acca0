#pragma once

#include "platform/http_client.h"
#include "updates/reader_update_client.h"
#include "updates/reader_vendor_endpoint.h"

#include <chrono>
#include <memory>

namespace lunveris {

/// The update client over the vendor's HTTPS endpoint: each check makes its own HTTP client, fetches
/// the release manifest through the trusted fetch and closes the client again, whatever the outcome.
class ReaderUpdateService final : public ReaderUpdateClient {
public:
    /// The time-out of every wait of a check: connecting, the response head, each part of the body.
    static constexpr std::chrono::seconds defaultTimeout{30};
    /// The most bytes a release manifest may have.
    static constexpr qint64 maximumManifestBytes = 1024 * 1024;

    explicit ReaderUpdateService(HttpClientFactory httpClientFactory,
                                 ReaderVendorEndpoint endpoint = readerVendorEndpoint(),
                                 std::chrono::milliseconds timeout = defaultTimeout);

    /// Validates the build identity ("Invalid Reader build identity."), then fetches the manifest:
    /// "Release manifest is unavailable." (a StateError) for a final status other than 200, the
    /// strict UTF-8 decoder's FormatError for a malformed body, the manifest's own FormatErrors.
    QCoro::Task<ReaderReleaseManifest> check() override;

    ReaderBinaryUpdateDelivery binaryUpdateDelivery() const override
    {
        return ReaderBinaryUpdateDelivery::directInstaller;
    }

private:
    HttpClientFactory _httpClientFactory;
    ReaderVendorEndpoint _endpoint;
    std::chrono::milliseconds _timeout;
};

/// The run's update client: a ReaderUpdateService on the build's vendor endpoint.
std::shared_ptr<ReaderUpdateClient> createReaderUpdateClient();

} // namespace lunveris
