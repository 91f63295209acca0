#pragma once

#include "platform/http_client.h"
#include "platform/http_request.h"
#include "updates/reader_update_client.h"
#include "updates/reader_vendor_endpoint.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace lunveris {

class FileOperations;
class ReaderInstallerAuthenticityVerifier;
class TimerFactory;
class WindowsInstallerLauncher;

/// The update client over the vendor's HTTPS endpoint: each check makes its own HTTP client, fetches
/// the release manifest through the trusted fetch and closes the client again, whatever the outcome;
/// each installation does the same for the installer, which it keeps in a private folder of its own
/// inside the temporary directory.
class ReaderUpdateService final : public ReaderUpdateClient {
public:
    /// Where installers are downloaded: a folder shared with other users, so each installation makes a
    /// private folder inside it.
    using TemporaryDirectory = std::function<QString()>;

    /// The time-out of every wait of a check and a download: connecting, the response head, each part
    /// of the body.
    static constexpr std::chrono::seconds defaultTimeout{30};
    /// The time-outs of every request of a check and a download: timeout for connecting, for the
    /// response head and for each pause of the body, none for the whole exchange.
    static constexpr HttpTimeouts timeoutsOf(std::chrono::milliseconds timeout)
    {
        return HttpTimeouts{timeout, timeout, timeout, std::nullopt};
    }
    /// The most bytes a release manifest may have.
    static constexpr qint64 maximumManifestBytes = 1024 * 1024;
    /// The prefix of the private folder that each installation makes in the temporary directory.
    static constexpr QStringView temporaryFolderPrefix = u"lunveris-update-";

    /// Deletes what installations of earlier runs left in temporaryRoot (see
    /// removeLeftOverTemporaryFolders of the file layer): the private folders of downloads that were
    /// killed, with their partial or unverified installers, those of launched installers, which stay
    /// for the installer's own run, and the folders of signature checks. Never fails.
    static void removeLeftOverTemporaryFolders(const QString &temporaryRoot);

    /// A service that installs through this platform's launcher and signature check.
    explicit ReaderUpdateService(HttpClientFactory httpClientFactory,
                                 ReaderVendorEndpoint endpoint = readerVendorEndpoint(),
                                 HttpTimeouts timeouts = timeoutsOf(defaultTimeout));
    ReaderUpdateService(HttpClientFactory httpClientFactory,
                        std::shared_ptr<WindowsInstallerLauncher> launcher,
                        std::shared_ptr<ReaderInstallerAuthenticityVerifier> authenticityVerifier,
                        TemporaryDirectory temporaryDirectory,
                        ReaderVendorEndpoint endpoint = readerVendorEndpoint(),
                        HttpTimeouts timeouts = timeoutsOf(defaultTimeout),
                        std::shared_ptr<TimerFactory> timers = nullptr,
                        FileOperations *fileOperations = nullptr);

    /// Validates the build identity ("Invalid Reader build identity."), then fetches the manifest:
    /// "Release manifest is unavailable." (a StateError) for a final status other than 200, the
    /// strict UTF-8 decoder's FormatError for a malformed body, the manifest's own FormatErrors.
    QCoro::Task<ReaderReleaseManifest> check() override;

    /// The release's address must be https on the vendor's host and port 443 and end in the installer's
    /// file name; it is fetched from the same path on the build's endpoint. The download stops as soon
    /// as more bytes arrive than the release's size. "Update download failed." (a StateError) for a
    /// final status other than 200, and for a body that arrives under the rate floor of package bodies
    /// (HttpSlowBodyGuard), which the idle time-out alone would let trickle in for days.
    QCoro::Task<QString> downloadAndLaunch(ReaderReleaseManifest release, CancellationToken token,
                                           ReaderUpdateCallbacks callbacks) override;

    ReaderBinaryUpdateDelivery binaryUpdateDelivery() const override
    {
        return ReaderBinaryUpdateDelivery::directInstaller;
    }

    /// Whether an installation runs on this client.
    bool isActive() const;

private:
    HttpClientFactory _httpClientFactory;
    std::shared_ptr<WindowsInstallerLauncher> _launcher;
    std::shared_ptr<ReaderInstallerAuthenticityVerifier> _authenticityVerifier;
    TemporaryDirectory _temporaryDirectory;
    ReaderVendorEndpoint _endpoint;
    HttpTimeouts _timeouts;
    /// Without timers given, Qt's time the floor on the installer body's rate.
    std::shared_ptr<TimerFactory> _timers;
    /// The file operations of the installer's folder and files; without any given, the system's.
    FileOperations *_fileOperations;
    /// Shared with the running installation, which clears it however it ends.
    std::shared_ptr<bool> _active;
};

/// The run's update client: a ReaderUpdateService on the build's vendor endpoint with this platform's
/// launcher, the signature check of the asset "releases/reader-artifact-signing.v1.json" and the
/// system's temporary directory.
std::shared_ptr<ReaderUpdateClient> createReaderUpdateClient();

} // namespace lunveris
