#pragma once

#include "account/reader_package_download_cancellation_token.h"
#include "publications/publication_model.h"
#include "publications/reader_publication_download_state.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace lunveris {

class PublicationLibrary;
class PublicationPackageDownloader;
class ReaderAccountController;
class ReaderRuntimePolicyController;

/// Runs the user's downloads of language editions, one at a time: streams a catalog publication's
/// package through the signed-in account into a temporary file of the library, compares what arrived
/// with the catalog entry, has the package downloader validate and install it, and keeps the latest
/// state of every publication it was asked for, so that screens can show stage, progress and outcome.
///
/// Every failure after the first gate becomes a state (failed with a failure kind and a code, or
/// cancelled); nothing but the first refusal and a failed deletion of the temporary file is thrown to
/// the screens. A change of the runtime policy that stops allowing downloads cancels the running one.
/// Listeners hear of every state change through changed(). Event-loop thread only; the account
/// controller, library and package downloader are not owned and must outlive running downloads.
class ReaderPublicationDownloadController final : public QObject {
    Q_OBJECT

public:
    /// Runs after a successful installation (the library loader reloads the library); required.
    using InstalledCallback = std::function<QCoro::Task<void>()>;

    ReaderPublicationDownloadController(ReaderRuntimePolicyController &runtimePolicyController,
                                        ReaderAccountController &accountController,
                                        PublicationLibrary &library, InstalledCallback onInstalled,
                                        PublicationPackageDownloader &packageDownloader,
                                        QObject *parent = nullptr);
    ~ReaderPublicationDownloadController() override;

    /// The latest state of publicationId's download, or the idle state when it has none.
    ReaderPublicationDownloadState stateFor(const QString &publicationId) const;
    /// The publication whose download runs, or nothing.
    const std::optional<QString> &activePublicationId() const { return _activePublicationId; }

    /// Downloads and installs a catalog publication and completes when that has ended (completed,
    /// cancelled or failed), or at once, changing nothing, while another download runs. Fails only with
    /// ReaderAccessBlocked when the gate refuses at first, and with the file system's error when the
    /// temporary file cannot be deleted.
    QCoro::Task<void> downloadAndInstall(PublicationModel publication);

    /// Cancels the running download when it is publicationId's; otherwise does nothing.
    void cancel(const QString &publicationId);

    /// Stops listening to the policy, cancels the running download and stops notifying: from here on a
    /// running download changes no state and skips the installation callback.
    void dispose();

Q_SIGNALS:
    /// After every change of a publication's state.
    void changed();

private:
    struct Run;

    void policyChanged();
    /// Replaces publicationId's state and notifies, unless disposed.
    void setState(const QString &publicationId, ReaderPublicationDownloadState state);

    QPointer<ReaderAccountController> _accountController;
    PublicationLibrary &_library;
    PublicationPackageDownloader &_packageDownloader;
    InstalledCallback _onInstalled;
    QPointer<ReaderRuntimePolicyController> _runtimePolicyController;
    QHash<QString, ReaderPublicationDownloadState> _states;
    std::optional<QString> _activePublicationId;
    std::optional<ReaderPackageDownloadCancellationToken> _activeToken;
    QMetaObject::Connection _policyConnection;
    bool _disposed = false;
};

} // namespace lunveris
