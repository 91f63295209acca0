#pragma once

#include "platform/application_directory.h"
#include "platform/http_client.h"
#include "reading/publication_chapter_reader_stores.h"
#include "updates/reader_access_decision.h"
#include "updates/reader_vendor_endpoint.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <memory>

namespace lunveris {

class AssetReader;
class Clock;
class PublicationCatalogStore;
class PublicationLibrary;
class PublicationMigrationCoordinator;
class PublicationPackageDownloader;
class ReaderAccountApi;
class ReaderAccountController;
class ReaderOfflineAuthorizationStore;
class ReaderRuntimePolicyController;
class ReaderRuntimePolicyStore;
class ReaderRuntimePolicyVerifier;
class ReaderSessionStore;
class ReaderUpdateClient;
class ReadingRibbonStore;
class RecentPublicationsStore;
class SecretStore;
class TimerFactory;
struct PublicationLibraryLoaderServices;
struct ReaderAppEnvironment;

/// The long-lived services of one run of the reader, and how the account follows the runtime policy.
///
/// Created with the window, before anything is shown: it makes, in this order, the secret store's
/// users of the policy (the store with the verifier of the shipped trust registry), the update client
/// and the runtime policy controller, and listens to the controller's decisions at once. The session
/// and offline-authorization stores, the account API and the account controller follow on first use,
/// by the policy listener or the first composition, whichever comes first. The library's services are
/// made by the first composition, in this order: the installed library, the catalog store, the catalog
/// address, the package downloader, the migration coordinator, then the one reading-ribbon and the
/// one recent-publication store of the run and the reader pages' other stores, which every later
/// composition is handed again.
///
/// Each time the access state changes into current, optionalUpdate or offlineGrace, the account is
/// restored when it is signed out, its session is invalid or it is unavailable, and no restore runs:
/// a full restore where signing in is allowed, else the offline-authorized one in the offline grace
/// period. A restore never starts while signing in or out, after a failed sign-in, or when signed in.
/// A restore refused by the access gate because the decision changed under it runs again while the new
/// decision is usable; otherwise it waits for the next counted decision. Event-loop thread only.
class ReaderAppServices final : public QObject {
    Q_OBJECT

public:
    /// Takes the assets, application directory, secret store, HTTP client factory, clock, timer factory
    /// and vendor endpoint of environment.
    explicit ReaderAppServices(const ReaderAppEnvironment &environment, QObject *parent = nullptr);
    /// Disposes what dispose() disposes.
    ~ReaderAppServices() override;

    /// The run's one update client, shared by the policy controller and the screens.
    const std::shared_ptr<ReaderUpdateClient> &updateClient() const { return _updateClient; }
    ReaderRuntimePolicyController &runtimePolicyController() const { return *_runtimePolicyController; }
    /// Created on first use; its creation starts no work.
    ReaderAccountController &accountController();

    /// The library's services, each made on first use and kept for the run.
    PublicationLibrary &library();
    PublicationCatalogStore &catalogStore();
    /// The vendor's catalog document.
    const QUrl &publicationCatalogUri() const { return _publicationCatalogUri; }
    PublicationPackageDownloader &packageDownloader();
    /// The legacy migration's coordinator, with the one journal store that writes the journal.
    PublicationMigrationCoordinator &migrationCoordinator();
    const std::shared_ptr<ReadingRibbonStore> &ribbonStore();
    const std::shared_ptr<RecentPublicationsStore> &recentStore();
    /// The stores of the reading state the reader pages keep besides their ribbons.
    const PublicationChapterReaderStores &readerStores();

    /// What the home route is made with, read in the order of their creation: the library's services,
    /// the stores, then the account and the policy controllers.
    PublicationLibraryLoaderServices libraryLoaderServices();

    /// Starts the policy controller's initialisation (the stored policy, then a fresh one) without
    /// waiting for it; a second call does nothing.
    void startRuntimePolicy();

    /// The application came back to the foreground: a fresh policy is fetched, not waited for.
    void resumed();

    /// Whether an account restore started by the policy listener is running.
    bool isRestoringAccount() const { return _accountRestoreRunning; }

    /// Stops listening to the policy, then disposes the account controller (which ends its requests)
    /// and the policy controller (which cancels its timer), the reverse of their creation. Nothing
    /// starts afterwards; disposing again does nothing.
    void dispose();

signals:
    /// A restore started by the policy listener has ended, whatever its outcome.
    void accountRestoreFinished();

private:
    void handlePolicyDecisionChange();
    /// True when the access gate refused it.
    QCoro::Task<bool> restoreAccountForCurrentDecision();
    QCoro::Task<void> runAccountRestore();

    std::shared_ptr<const AssetReader> _assets;
    DirectoryResolver _applicationDirectoryResolver;
    std::shared_ptr<SecretStore> _secretStore;
    HttpClientFactory _httpClientFactory;
    std::shared_ptr<const Clock> _clock;
    std::shared_ptr<TimerFactory> _timerFactory;
    ReaderVendorEndpoint _vendorEndpoint;

    // In creation order; destroyed in the reverse one.
    std::shared_ptr<const ReaderRuntimePolicyVerifier> _runtimePolicyVerifier;
    std::shared_ptr<ReaderRuntimePolicyStore> _runtimePolicyStore;
    std::shared_ptr<ReaderUpdateClient> _updateClient;
    std::unique_ptr<ReaderRuntimePolicyController> _runtimePolicyController;
    std::shared_ptr<ReaderSessionStore> _sessionStore;
    std::shared_ptr<ReaderOfflineAuthorizationStore> _offlineAuthorizationStore;
    std::unique_ptr<ReaderAccountController> _accountController;
    // Gone before the controllers they were made with.
    std::unique_ptr<PublicationLibrary> _library;
    std::unique_ptr<PublicationCatalogStore> _catalogStore;
    QUrl _publicationCatalogUri;
    std::unique_ptr<PublicationPackageDownloader> _packageDownloader;
    std::unique_ptr<PublicationMigrationCoordinator> _migrationCoordinator;
    std::shared_ptr<ReadingRibbonStore> _ribbonStore;
    std::shared_ptr<RecentPublicationsStore> _recentStore;
    PublicationChapterReaderStores _readerStores;

    QMetaObject::Connection _policyListener;
    bool _accountRestoreRunning = false;
    ReaderAccessState _lastAccessState = ReaderAccessState::checking;
    bool _runtimePolicyStarted = false;
    bool _disposed = false;
};

} // namespace lunveris
