/*
 * Implements the update client against the vendor's HTTPS endpoint. A check fetches and parses the
 * release manifest. An installation downloads the installer, verifies it, and launches it once the
 * callbacks confirm. Both paths make a fresh HTTP client per call and close it on success and
 * failure alike. An installation first checks the release's name and address, then streams the
 * installer into a private folder as a .part file, checks its size and SHA-256 digest, renames it
 * and runs the authenticity check before asking for confirmation. The service and a running
 * installation share only the active flag; the installation holds copies of everything else.
 */
#include "updates/reader_update_service.h"

#include "platform/authenticode_runner.h"
#include "platform/constant_time.h"
#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/http_error.h"
#include "platform/http_response.h"
#include "platform/http_slow_body_guard.h"
#include "platform/qt_timer_factory.h"
#include "platform/resource_asset_reader.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "updates/cancellation_token.h"
#include "updates/process_windows_installer_launcher.h"
#include "updates/reader_build_info.h"
#include "updates/reader_installer_authenticity_verifier.h"
#include "updates/reader_installer_verification_exception.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_trusted_update_fetch.h"
#include "updates/reader_update_cancelled.h"
#include "updates/reader_update_unavailable.h"
#include "updates/windows_authenticode_verifier.h"
#include "updates/windows_installer_launcher.h"

#include <QDir>

#include <optional>
#include <utility>

namespace lunveris {

namespace {

// Reads at most maximumManifestBytes of the body, decodes it as strict UTF-8 and parses it against
// the endpoint's host. A final status other than 200 becomes ReaderUpdateUnavailable before any of
// the body is read.
QCoro::Task<ReaderReleaseManifest> fetchManifest(HttpClient &client, ReaderVendorEndpoint endpoint,
                                                 HttpTimeouts timeouts)
{
    QCoro::Task<HttpResponse> fetching =
        fetchTrustedReaderUpdate(client, readerReleaseManifestUri(endpoint), endpoint, timeouts);
    HttpResponse response = co_await std::move(fetching);
    if (response.status() != 200) {
        throw ReaderUpdateUnavailable(QStringLiteral("Release manifest is unavailable."));
    }
    QCoro::Task<QByteArray> reading = response.readAll(ReaderUpdateService::maximumManifestBytes);
    const QByteArray body = co_await std::move(reading);
    co_return ReaderReleaseManifest::parse(decodeUtf8Strict(body), endpoint.host);
}

// The build is validated first, so an invalid build identity makes no request at all. The failure
// is held in an exception_ptr and rethrown only after the client is closed, so the client closes
// whatever the outcome. manifest is dereferenced only when nothing was caught, so it is set by
// then.
QCoro::Task<ReaderReleaseManifest> checkWith(HttpClientFactory factory, ReaderVendorEndpoint endpoint,
                                             HttpTimeouts timeouts)
{
    ReaderBuildInfo::validateProduction();
    const std::unique_ptr<HttpClient> client = factory();
    std::optional<ReaderReleaseManifest> manifest;
    std::exception_ptr failure;
    try {
        QCoro::Task<ReaderReleaseManifest> fetching = fetchManifest(*client, endpoint, timeouts);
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

/// Everything an installation uses, copied out of the service so that it may outlive it.
struct InstallationParts {
    HttpClientFactory httpClientFactory;
    std::shared_ptr<WindowsInstallerLauncher> launcher;
    std::shared_ptr<ReaderInstallerAuthenticityVerifier> authenticityVerifier;
    ReaderUpdateService::TemporaryDirectory temporaryDirectory;
    ReaderVendorEndpoint endpoint;
    HttpTimeouts timeouts;
    std::shared_ptr<TimerFactory> timers;
    // Borrowed, not owned: the service's pointer, which the service defaults to the system's file
    // operations.
    FileOperations *fileOperations;
};

/// The installer's file name, once the release's data passes every check before a request is made.
QString checkedInstallerName(const ReaderReleaseManifest &release, const ReaderVendorEndpoint &endpoint)
{
    static const WholePattern namePattern(
        QStringLiteral("LunverisReader-\\d+\\.\\d+\\.\\d+\\.[1-9]\\d*-windows-x64-setup\\.exe"));
    static const WholePattern sha256Pattern(QStringLiteral("[a-fA-F0-9]{64}"));
    // The file name is the part of the path after its last '/'. It must also equal the URL's last
    // non-empty path segment.
    const QString name = release.path().section(u'/', -1);
    const QUrl &url = release.url();
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    // url.port(443) yields 443 when the URL names no port, so only an absent port or an explicit
    // 443 passes. A size of zero or less, or a digest that is not exactly 64 hex digits in either
    // case, also fails.
    const bool valid = url.isValid() && url.scheme() == u"https" && url.host() == endpoint.host &&
                       url.port(443) == 443 && !segments.isEmpty() && segments.last() == name &&
                       namePattern.matches(name) && release.sizeBytes() > 0 &&
                       sha256Pattern.matches(release.sha256());
    if (!valid) {
        throw ReaderInstallerVerificationException();
    }
    return name;
}

/// Streams the installer into partial, checking its size as it arrives and its digest at the end.
QCoro::Task<void> transferInstaller(HttpClient &client, const InstallationParts &parts,
                                    const ReaderReleaseManifest &release, const QString &partial,
                                    const CancellationToken &token,
                                    const std::function<void(double)> &onProgress)
{
    // Only the release URL's path is used. Host and port come from the build's endpoint, so the
    // download goes to the build's vendor server even when that listens on another port.
    const QUrl address = readerVendorUrl(parts.endpoint, release.url().path(QUrl::FullyEncoded));
    QCoro::Task<HttpResponse> fetching =
        fetchTrustedReaderUpdate(client, address, parts.endpoint, parts.timeouts);
    HttpResponse response = co_await std::move(fetching);
    if (response.status() != 200) {
        throw ReaderUpdateUnavailable(QStringLiteral("Update download failed."));
    }
    const qint64 size = release.sizeBytes();
    // A body announced longer than the installer is refused before a byte of it is written.
    if (const std::optional<qint64> announced = response.contentLength(); announced && *announced > size) {
        response.abort();
        throw ReaderInstallerVerificationException();
    }
    const std::unique_ptr<AppendingFile> file = parts.fileOperations->openAppendingFile(partial);
    Sha256Hasher hasher;
    qint64 received = 0;
    // Each read goes through the guard, which times the body against a rate floor using the given
    // timers.
    HttpSlowBodyGuard guard(response, *parts.timers);
    while (true) {
        // Cancellation is checked before every read. A cancel that lands during a read is seen on
        // the next pass or after the loop.
        if (token.isCancelled()) {
            client.close();
            throw ReaderUpdateCancelled();
        }
        std::optional<QByteArray> chunk;
        try {
            QCoro::Task<std::optional<QByteArray>> reading = guard.readChunk();
            chunk = co_await std::move(reading);
        } catch (const HttpTimeoutError &) {
            if (guard.endedTooSlow()) {
                throw ReaderUpdateUnavailable(QStringLiteral("Update download failed."));
            }
            throw;
        }
        if (!chunk) {
            break;
        }
        // Chunks are small, so the sum cannot overflow before it passes the size.
        received += chunk->size();
        // The check runs before the chunk is hashed or written, so the partial file never holds
        // more than size bytes.
        if (received > size) {
            response.abort();
            throw ReaderInstallerVerificationException();
        }
        hasher.update(*chunk);
        file->append(*chunk);
        if (onProgress) {
            // For example, 524288 of 1048576 bytes reports 0.5. The value reaches 1 only when the
            // received total equals the release's size.
            onProgress(double(received) / double(size));
        }
    }
    file->finish();
    const QString digest = encodeLowerHex(hasher.finish());
    // Catches a cancel that arrived during the last read, before the size and digest are judged.
    if (token.isCancelled()) {
        throw ReaderUpdateCancelled();
    }
    // A body that ends short fails here, since only an overlong one is caught while reading. The
    // expected digest is lower-cased to match encodeLowerHex and compared in constant time.
    if (received != size ||
        !constantTimeEquals(QStringView(digest), QStringView(release.sha256().toLower()))) {
        throw ReaderInstallerVerificationException();
    }
}

/// Deletes what an installation that failed leaves: its files and, once empty, its private folder.
void removeInstallerFiles(FileOperations &operations, const QString &directory, const QString &partial,
                          const QString &final)
{
    // The original failure matters more than one of these; what stays is removed at the next start.
    for (const QString &path : {partial, final}) {
        // A file that is not there is skipped. Only Error is swallowed here; exceptions of other
        // types still propagate.
        try {
            if (operations.entryType(path) != FileEntryType::missing) {
                operations.removeFile(path);
            }
        } catch (const Error &) {
        }
    }
    // Runs after both files are handled, so the folder is removed only if nothing else remains in
    // it.
    try {
        operations.removeEmptyDirectory(directory);
    } catch (const Error &) {
    }
}

// Parts and callbacks are taken by value and the flag by shared pointer, so the coroutine keeps
// working if the service is destroyed meanwhile. On success it returns the launched installer's
// path.
QCoro::Task<QString> installWith(InstallationParts parts, std::shared_ptr<bool> active,
                                 ReaderReleaseManifest release, CancellationToken token,
                                 ReaderUpdateCallbacks callbacks)
{
    // The flag is raised only after this check, and cleared on each failure path below and once
    // the transfer ends.
    if (*active) {
        throw StateError(QStringLiteral("A Reader update is already active."));
    }
    *active = true;
    QString name;
    QString directory;
    try {
        name = checkedInstallerName(release, parts.endpoint);
        // A predictable name in a shared folder could be a link planted by another user.
        directory = parts.fileOperations->createPrivateDirectory(
            parts.temporaryDirectory(), ReaderUpdateService::temporaryFolderPrefix.toString());
    } catch (...) {
        *active = false;
        throw;
    }
    // The installer keeps its .part suffix until its size and digest have passed; only then does
    // it get the name that matched the pattern.
    const QString final = joinPath(directory, name);
    const QString partial = final + QStringLiteral(".part");
    std::shared_ptr<HttpClient> client;
    try {
        // Held as a shared_ptr so the cancel callback can refer to it weakly.
        client = parts.httpClientFactory();
    } catch (...) {
        *active = false;
        removeInstallerFiles(*parts.fileOperations, directory, partial, final);
        throw;
    }
    // Closing the client aborts a running transfer at once; weak, since the token may outlive it.
    token.onCancel([weak = std::weak_ptr<HttpClient>(client)] {
        if (const std::shared_ptr<HttpClient> held = weak.lock()) {
            held->close();
        }
    });
    // Captured, as in the check, so that closing the client, clearing the flag and removing the
    // files happen after the try block on any failure.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> transferring =
            transferInstaller(*client, parts, release, partial, token, callbacks.onProgress);
        co_await std::move(transferring);
        FileOperations &operations = *parts.fileOperations;
        // Any file already at final is removed first, so the rename never meets an existing file.
        if (operations.entryType(final) != FileEntryType::missing) {
            operations.removeFile(final);
        }
        operations.rename(partial, final);
        // Every exception from the authenticity check, whatever its type, is reported as
        // ReaderInstallerVerificationException.
        try {
            QCoro::Task<void> verifying = parts.authenticityVerifier->verify(final);
            co_await std::move(verifying);
        } catch (...) {
            throw ReaderInstallerVerificationException();
        }
        if (token.isCancelled()) {
            throw ReaderUpdateCancelled();
        }
        if (callbacks.onVerified) {
            callbacks.onVerified();
        }
        bool confirmed = false;
        // Without a confirm callback, confirmed stays false and the installation ends as
        // cancelled, so nothing is launched unasked.
        if (callbacks.confirm) {
            QCoro::Task<bool> confirming = callbacks.confirm(final);
            confirmed = co_await std::move(confirming);
        }
        if (!confirmed || token.isCancelled()) {
            throw ReaderUpdateCancelled();
        }
        if (callbacks.onLaunching) {
            callbacks.onLaunching();
        }
        QCoro::Task<void> launching = parts.launcher->launch(final);
        co_await std::move(launching);
    } catch (...) {
        failure = std::current_exception();
    }
    // The client is closed after a launch too, and the flag is cleared before any files are
    // removed.
    client->close();
    *active = false;
    if (failure) {
        removeInstallerFiles(*parts.fileOperations, directory, partial, final);
        // Once the token is cancelled, whatever failure followed is reported as
        // ReaderUpdateCancelled instead.
        if (token.isCancelled()) {
            throw ReaderUpdateCancelled();
        }
        std::rethrow_exception(failure);
    }
    // On success the installer and its private folder are left in place.
    co_return final;
}

} // namespace

// Delegates with this platform's launcher, the Authenticode verifier, the system temporary
// directory and null timers. The main constructor replaces null timers with Qt's timers and null
// file operations with the system's.
ReaderUpdateService::ReaderUpdateService(HttpClientFactory httpClientFactory, ReaderVendorEndpoint endpoint,
                                         HttpTimeouts timeouts)
    : ReaderUpdateService(
          std::move(httpClientFactory), std::make_shared<ProcessWindowsInstallerLauncher>(),
          std::make_shared<WindowsAuthenticodeVerifier>(std::make_shared<ResourceAssetReader>(),
                                                        authenticodeSignatureRunner()),
          [] { return QDir::tempPath(); }, std::move(endpoint), timeouts, nullptr)
{
}

// After construction _timers and _fileOperations are never null. _active starts false.
ReaderUpdateService::ReaderUpdateService(
    HttpClientFactory httpClientFactory, std::shared_ptr<WindowsInstallerLauncher> launcher,
    std::shared_ptr<ReaderInstallerAuthenticityVerifier> authenticityVerifier,
    TemporaryDirectory temporaryDirectory, ReaderVendorEndpoint endpoint, HttpTimeouts timeouts,
    std::shared_ptr<TimerFactory> timers, FileOperations *fileOperations)
    : _httpClientFactory(std::move(httpClientFactory))
    , _launcher(std::move(launcher))
    , _authenticityVerifier(std::move(authenticityVerifier))
    , _temporaryDirectory(std::move(temporaryDirectory))
    , _endpoint(std::move(endpoint))
    , _timeouts(timeouts)
    , _timers(timers ? std::move(timers) : std::make_shared<QtTimerFactory>())
    , _fileOperations(fileOperations ? fileOperations : &systemFileOperations())
    , _active(std::make_shared<bool>(false))
{
}

// Every part is copied into the installation, but the flag is shared, so isActive on this service
// sees the installation while it runs.
QCoro::Task<QString> ReaderUpdateService::downloadAndLaunch(ReaderReleaseManifest release,
                                                            CancellationToken token,
                                                            ReaderUpdateCallbacks callbacks)
{
    return installWith(InstallationParts{_httpClientFactory, _launcher, _authenticityVerifier,
                                         _temporaryDirectory, _endpoint, _timeouts, _timers, _fileOperations},
                       _active, std::move(release), std::move(token), std::move(callbacks));
}

// Both prefixes are passed, so installation folders and the signature check's trust folders are
// both removed.
void ReaderUpdateService::removeLeftOverTemporaryFolders(const QString &temporaryRoot)
{
    lunveris::removeLeftOverTemporaryFolders(
        temporaryRoot, {temporaryFolderPrefix.toString(), authenticodeTrustFolderPrefix.toString()});
}

bool ReaderUpdateService::isActive() const
{
    return *_active;
}

QCoro::Task<ReaderReleaseManifest> ReaderUpdateService::check()
{
    // Everything the check needs goes by value, so it outlives the service if need be.
    return checkWith(_httpClientFactory, _endpoint, _timeouts);
}

std::shared_ptr<ReaderUpdateClient> createReaderUpdateClient()
{
    // The platform's launcher, signature check and temporary directory.
    return std::make_shared<ReaderUpdateService>(defaultHttpClientFactory());
}

} // namespace lunveris
