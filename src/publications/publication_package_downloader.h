#pragma once

#include "platform/http_client.h"
#include "publications/publication.h"
#include "publications/publication_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace lunveris {

class PublicationLibrary;
class PublicationPackageValidator;
class ReaderRuntimePolicyController;
class TimerFactory;

/// Proves that a package file is exactly the one trusted metadata announced (size, SHA-256, signed
/// identity) and installs it into the library; and, for the legacy migration, fetches a package from
/// the download address the catalog lists before doing the same.
///
/// Both stop with ReaderAccessBlocked as soon as the runtime policy stops allowing them: at the start,
/// after every wait, and, during a catalog-address fetch, the moment the decision changes. A package is
/// hashed once, as it arrives or as its file is read, and the bytes hashed are the bytes validated; the
/// installation step is lent the validated entries, so the library writes them without reading, unpacking
/// or checking the file again. Holds no state between calls; one downloader serves the whole run. Event-loop
/// thread only; library, validator and policy controller must outlive the calls.
class PublicationPackageDownloader {
public:
    /// Installs the checked file, giving the installed publication.
    using InstallStep = std::function<QCoro::Task<Publication>(QString file)>;
    /// Runs after the checks and before the installation.
    using ValidatedCallback = std::function<QCoro::Task<void>()>;

    /// How long a catalog-address fetch waits for the next part of the body before it fails.
    static constexpr std::chrono::milliseconds defaultIdleTimeout{15'000};
    /// How long it waits for the connection and for the response head.
    static constexpr std::chrono::milliseconds connectTimeout{30'000};
    /// Redirects a catalog-address fetch follows before the last one counts as the answer.
    static constexpr int maximumRedirects = 5;

    /// Without timers, Qt's time the floor on a fetched body's rate (HttpSlowBodyGuard).
    PublicationPackageDownloader(PublicationLibrary &library,
                                 std::shared_ptr<PublicationPackageValidator> validator,
                                 HttpClientFactory httpClientFactory,
                                 ReaderRuntimePolicyController &runtimePolicyController,
                                 std::chrono::milliseconds idleTimeout = defaultIdleTimeout,
                                 std::shared_ptr<TimerFactory> timers = nullptr);

    /// Checks file (its size, then its SHA-256, against the expected ones), validates it as a package,
    /// requires its signed identity to be catalogPublication's, runs onValidated and installs it with
    /// install, or by default into the library for catalogPublication. Neither deletes nor moves the
    /// file. Fails with ReaderAccessBlocked, PublicationPackageDownloadException ("catalog_hash_invalid",
    /// "package_size_mismatch", "package_hash_mismatch", "package_identity_mismatch"), the validation's
    /// FormatError, and the installation's or the file system's errors.
    QCoro::Task<Publication> validateAndInstallPackage(QString expectedSha256, qint64 expectedSize,
                                                       QString file, PublicationModel catalogPublication,
                                                       InstallStep install = {},
                                                       ValidatedCallback onValidated = {});

    /// Fetches catalogPublication's package from its download address, resolved against the catalog
    /// document's address catalogAddress, into a temporary file of the library, checks it against the
    /// catalog entry and validates and installs it as above. The temporary file is deleted whatever the
    /// outcome; a deletion that fails leaves it to the library's first load of the next run and does not
    /// turn a good installation into a failure. A body that pauses beyond the idle time-out, or averages
    /// under the guard's floor over one of its windows, fails with HttpTimeoutError.
    /// Fails as above and with "catalog_identity_unavailable", "catalog_download_url_unavailable",
    /// "catalog_download_url_invalid", "package_http_<status>", and HttpErrors of the transfer.
    QCoro::Task<Publication> downloadAndInstall(QUrl catalogAddress, InstallStep install,
                                                PublicationModel catalogPublication);

    /// The address catalogPublication's package is fetched from; "catalog_download_url_unavailable" or
    /// "catalog_download_url_invalid" when there is none that may be fetched.
    static QUrl resolveDownloadAddress(const QUrl &catalogAddress,
                                       const PublicationModel &catalogPublication);

private:
    PublicationLibrary &_library;
    std::shared_ptr<PublicationPackageValidator> _validator;
    HttpClientFactory _httpClientFactory;
    QPointer<ReaderRuntimePolicyController> _runtimePolicyController;
    std::chrono::milliseconds _idleTimeout;
    std::shared_ptr<TimerFactory> _timers;
};

} // namespace lunveris
