/*
 * Builds the reader's services from its environment. The runtime policy verifier, store, update
 * client and controller are made at construction; every other service is made on first request,
 * once, and owned here. A connection to the policy controller's changes starts an account restore
 * whenever the access state turns usable, and the restore repeats while a refused attempt still
 * finds a usable decision. resumed does nothing until startRuntimePolicy has run, and dispose,
 * also called by the destructor, cuts the connection and disposes both controllers once.
 */
#include "app/reader_app_services.h"

#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "account/reader_account_controller.h"
#include "app/reader_app_environment.h"
#include "platform/asset_reader.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "publications/publication_catalog_store.h"
#include "publications/publication_library.h"
#include "publications/publication_migration_coordinator.h"
#include "publications/publication_package_downloader.h"
#include "reading/reading_ribbon_store.h"
#include "reading/recent_publications_store.h"
#include "screens/publication_library_loader.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_policy_secure_storage.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_runtime_policy_store.h"
#include "updates/reader_update_service.h"

#include <QPointer>
#include <QUrl>

namespace lunveris {

namespace {

// Signing in, signing out and restoring are the account's own work, signed in needs nothing, and after
// a failed sign-in the user is asked again rather than handed a stored session behind their back.
bool mayRestore(ReaderAccountStatus status)
{
    return status == ReaderAccountStatus::signedOut || status == ReaderAccountStatus::sessionInvalid ||
           status == ReaderAccountStatus::accountUnavailable;
}

} // namespace

// Only the members used here are copied; the system locales and the home page are not taken, and
// the vendor endpoint is not checked.
ReaderAppServices::ReaderAppServices(const ReaderAppEnvironment &environment, QObject *parent)
    : QObject(parent)
    , _assets(environment.assets)
    , _applicationDirectoryResolver(environment.directoryResolver)
    , _secretStore(environment.secretStore)
    , _httpClientFactory(environment.httpClientFactory)
    , _clock(environment.clock)
    , _timerFactory(environment.timerFactory)
    , _vendorEndpoint(environment.vendorEndpoint)
{
    if (!_assets || !_applicationDirectoryResolver || !_secretStore || !_httpClientFactory || !_clock ||
        !_timerFactory) {
        throw StateError(QStringLiteral("The reader's services need their whole environment."));
    }
    // Made in dependency order: the store needs the verifier, and the controller needs the store
    // and the update client.
    _runtimePolicyVerifier = std::make_shared<Ed25519ReaderRuntimePolicyVerifier>(
        loadReaderPolicyTrustRegistryAsset(_assets), _vendorEndpoint.host);
    _runtimePolicyStore = std::make_shared<ReaderRuntimePolicyStore>(_runtimePolicyVerifier,
                                                                     ReaderPolicySecureStorage(_secretStore));
    _updateClient = std::make_shared<ReaderUpdateService>(_httpClientFactory, _vendorEndpoint);
    _runtimePolicyController = std::make_unique<ReaderRuntimePolicyController>(
        _runtimePolicyStore, _updateClient, _clock, _timerFactory);
    _publicationCatalogUri = readerVendorUrl(_vendorEndpoint, PublicationCatalogStore::catalogPath);
    // Kept so that dispose can cut exactly this connection.
    _policyListener = connect(_runtimePolicyController.get(), &ReaderRuntimePolicyController::changed, this,
                              &ReaderAppServices::handlePolicyDecisionChange);
}

ReaderAppServices::~ReaderAppServices()
{
    dispose();
}

ReaderAccountController &ReaderAppServices::accountController()
{
    // The session store and the offline authorisation store share the one secret store.
    if (!_accountController) {
        _sessionStore = std::make_shared<PlatformSecureSessionStore>(_secretStore);
        _offlineAuthorizationStore = std::make_shared<PlatformReaderOfflineAuthorizationStore>(_secretStore);
        auto api = std::make_unique<HttpReaderAccountApi>(HttpReaderAccountApi::baseUriFor(_vendorEndpoint),
                                                          _httpClientFactory());
        _accountController = std::make_unique<ReaderAccountController>(
            std::move(api), _sessionStore, *_runtimePolicyController, _offlineAuthorizationStore, _clock);
        // A controller first asked for after dispose is disposed at once, like the rest of the
        // services.
        if (_disposed) {
            _accountController->dispose();
        }
    }
    return *_accountController;
}

PublicationLibrary &ReaderAppServices::library()
{
    if (!_library) {
        _library = std::make_unique<PublicationLibrary>(*_runtimePolicyController,
                                                        PublicationLibrary::assetValidator(*_assets),
                                                        _applicationDirectoryResolver, _clock);
    }
    return *_library;
}

PublicationCatalogStore &ReaderAppServices::catalogStore()
{
    if (!_catalogStore) {
        // The seed reader holds its own copy of the shared assets pointer, so the assets outlive
        // it.
        _catalogStore = std::make_unique<PublicationCatalogStore>(
            _applicationDirectoryResolver,
            [assets = _assets] {
                return assets->readBytes(PublicationCatalogStore::seedAssetPath.toString());
            },
            _publicationCatalogUri, _httpClientFactory);
    }
    return *_catalogStore;
}

PublicationPackageDownloader &ReaderAppServices::packageDownloader()
{
    if (!_packageDownloader) {
        // The downloader is given the library and the library's own validator, so the library is
        // made first.
        PublicationLibrary &installed = library();
        _packageDownloader = std::make_unique<PublicationPackageDownloader>(
            installed, installed.validator(), _httpClientFactory, *_runtimePolicyController);
    }
    return *_packageDownloader;
}

PublicationMigrationCoordinator &ReaderAppServices::migrationCoordinator()
{
    if (!_migrationCoordinator) {
        // Asking for the downloader first also makes the library, so library() below returns that
        // same instance.
        PublicationPackageDownloader &downloader = packageDownloader();
        _migrationCoordinator = std::make_unique<PublicationMigrationCoordinator>(
            _publicationCatalogUri, library(), downloader, _applicationDirectoryResolver, _clock);
    }
    return *_migrationCoordinator;
}

const std::shared_ptr<ReadingRibbonStore> &ReaderAppServices::ribbonStore()
{
    if (!_ribbonStore) {
        _ribbonStore = std::make_shared<ReadingRibbonStore>(_applicationDirectoryResolver);
    }
    return _ribbonStore;
}

const std::shared_ptr<RecentPublicationsStore> &ReaderAppServices::recentStore()
{
    if (!_recentStore) {
        _recentStore = std::make_shared<RecentPublicationsStore>(_applicationDirectoryResolver, _clock);
    }
    return _recentStore;
}

const PublicationChapterReaderStores &ReaderAppServices::readerStores()
{
    // The markers store stands for the whole set: an unset one means over() has not run yet.
    if (!_readerStores.markers) {
        _readerStores = PublicationChapterReaderStores::over(_applicationDirectoryResolver);
    }
    return _readerStores;
}

PublicationLibraryLoaderServices ReaderAppServices::libraryLoaderServices()
{
    // Each is read in the order it is made in; the braces evaluate left to right.
    return PublicationLibraryLoaderServices{
        library(),
        catalogStore(),
        publicationCatalogUri(),
        packageDownloader(),
        migrationCoordinator(),
        ribbonStore(),
        recentStore(),
        readerStores(),
        accountController(),
        runtimePolicyController(),
        _applicationDirectoryResolver,
    };
}

void ReaderAppServices::startRuntimePolicy()
{
    // Starts at most once, and never after dispose.
    if (_runtimePolicyStarted || _disposed) {
        return;
    }
    _runtimePolicyStarted = true;
    // Its failures are decisions of the controller; none reaches the start-up.
    detach(_runtimePolicyController->initialize(), QStringLiteral("Runtime policy initialisation"));
}

void ReaderAppServices::resumed()
{
    // A resume before the policy was started, or after dispose, refreshes nothing.
    if (_disposed || !_runtimePolicyStarted) {
        return;
    }
    detach(_runtimePolicyController->refresh(), QStringLiteral("Runtime policy refresh on resume"));
}

void ReaderAppServices::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    // The listener goes first, so a decision change during disposal starts no restore; the account
    // controller is disposed only if it was ever made.
    disconnect(_policyListener);
    if (_accountController) {
        _accountController->dispose();
    }
    _runtimePolicyController->dispose();
}

void ReaderAppServices::handlePolicyDecisionChange()
{
    if (_disposed) {
        return;
    }
    // Example: usable, then the same usable state again, is not counted; usable, then a blocking
    // state, then that usable state again, is counted, because the last state is recorded even
    // when it does not count.
    const ReaderAccessState state = _runtimePolicyController->decision().state();
    // A change of sequence or diagnostic code within one state does not count, nor does a blocking state.
    const bool counts = state != _lastAccessState && isUsable(state);
    _lastAccessState = state;
    if (!counts) {
        return;
    }
    // This may be the first request and so create the account controller.
    ReaderAccountController &account = accountController();
    // One restore at a time; a change arriving while one runs is dropped here, and the loop in
    // runAccountRestore looks at the decision then in force instead.
    if (_accountRestoreRunning || !mayRestore(account.status())) {
        return;
    }
    // The flag is set before the task is detached, so a change raised meanwhile is already
    // ignored.
    _accountRestoreRunning = true;
    detach(runAccountRestore(), QStringLiteral("Account restore"));
}

QCoro::Task<void> ReaderAppServices::runAccountRestore()
{
    // The services may be destroyed while the restore is suspended; finish touches them only while
    // the pointer still holds.
    const QPointer<ReaderAppServices> self(this);
    auto finish = [&self] {
        if (self) {
            self->_accountRestoreRunning = false;
            emit self->accountRestoreFinished();
        }
    };
    // finish runs on success and on failure alike, and a failure is rethrown from the task.
    try {
        // A restore begun under the stored policy's decision is refused as soon as the fresh policy
        // replaces that decision, which happens at nearly every start; no counted decision would follow
        // while the state stays usable, so the refused restore runs again for the decision now in force.
        bool again = true;
        while (again) {
            QCoro::Task<bool> restoring = restoreAccountForCurrentDecision();
            const bool refused = co_await std::move(restoring);
            // Another pass needs a refused attempt, services still alive and not disposed, a
            // usable state and an account status that still permits a restore.
            again = refused && self && !self->_disposed &&
                    isUsable(self->_runtimePolicyController->decision().state()) &&
                    mayRestore(self->accountController().status());
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

QCoro::Task<bool> ReaderAppServices::restoreAccountForCurrentDecision()
{
    ReaderAccountController &account = accountController();
    const ReaderAccessDecision &decision = _runtimePolicyController->decision();
    // Only ReaderAccessBlocked is caught and reported as a refusal; any other failure reaches
    // runAccountRestore, which clears its flag and rethrows.
    try {
        // An allowed authenticate restores the stored session, offline grace restores the offline
        // authorised session, and any other state restores nothing and reports false.
        if (decision.allows(ReaderProtectedOperation::authenticate)) {
            QCoro::Task<void> restoring = account.restoreSession();
            co_await std::move(restoring);
        } else if (decision.state() == ReaderAccessState::offlineGrace) {
            QCoro::Task<bool> restoring = account.restoreOfflineAuthorizedSession();
            co_await std::move(restoring);
        }
    } catch (const ReaderAccessBlocked &) {
        // Swallowed: the decision changed under the restore.
        co_return true;
    }
    // A restore that ran through, or had nothing to do, is no refusal and ends the loop.
    co_return false;
}

} // namespace lunveris
