/*
 * Runs one library synchronisation at a time and shares it with every caller. synchronize starts
 * _synchronize, wraps it in _run and records the shared task, so callers arriving while it is
 * active get the same task. _synchronize first reloads the catalog and the library, then, with a
 * signed-in account, refreshes the work library and the catalog and reloads the library again,
 * publishing each stage through _setStage. _run clears the active synchronisation and emits
 * changed once the work ends, whether it succeeded or failed. Both coroutines reach the
 * synchronizer only through a QPointer, so they run on after it is destroyed, leaving out only
 * stage updates and notifications.
 */
#include "publications/reader_library_synchronizer.h"

#include "account/reader_account_controller.h"
#include "platform/errors.h"
#include "publications/publication_catalog_store.h"
#include "publications/publication_library.h"

#include <utility>

namespace lunveris {

namespace {

using SyncStage = ReaderLibrarySynchronizationStage;
using SyncSnapshot = ReaderLibrarySynchronizationSnapshot;

ReaderAccountStatus statusOf(const QPointer<ReaderAccountController> &account)
{
    // A controller gone with the window counts as no account.
    return account ? account->status() : ReaderAccountStatus::signedOut;
}

} // namespace

ReaderLibrarySynchronizer::ReaderLibrarySynchronizer(ReaderAccountController &accountController,
                                                     PublicationCatalogStore &catalogStore,
                                                     PublicationLibrary &library, QObject *parent)
    : QObject(parent), _accountController(&accountController), _catalogStore(catalogStore), _library(library)
{
}

ReaderLibrarySynchronizer::~ReaderLibrarySynchronizer() = default;

QCoro::Task<SyncSnapshot> ReaderLibrarySynchronizer::synchronize()
{
    // A caller arriving during a run gets the running synchronisation's task instead of starting a
    // second one.
    if (_activeSynchronization) {
        return _activeSynchronization->toTask();
    }
    const QPointer<ReaderLibrarySynchronizer> self(this);
    // The counter is raised before the work starts so that _run's finish can check it still
    // belongs to the latest run.
    const quint64 run = ++_runs;
    auto work = _synchronize(self, _accountController, &_catalogStore, &_library);
    // Wrapping the work in a SharedTask lets several callers await the same single run.
    const SharedTask<SyncSnapshot> synchronization(_run(self, run, std::move(work)));
    // One that ended before it could be recorded as running has nothing left to clear.
    if (!synchronization.isFinished()) {
        _activeSynchronization.emplace(synchronization);
    }
    return synchronization.toTask();
}

void ReaderLibrarySynchronizer::dispose()
{
    _disposed = true;
    // Removes every receiver of changed, while _disposed stops later emits even for newly made
    // connections.
    disconnect(this, &ReaderLibrarySynchronizer::changed, nullptr, nullptr);
}

QCoro::Task<SyncSnapshot> ReaderLibrarySynchronizer::_run(QPointer<ReaderLibrarySynchronizer> self,
                                                          quint64 run, QCoro::Task<SyncSnapshot> work)
{
    auto finish = [&self, run] {
        // Finish does nothing when the synchronizer is gone or a later run has been numbered
        // since.
        if (self && self->_runs == run) {
            self->_activeSynchronization.reset();
            if (!self->_disposed) {
                emit self->changed();
            }
        }
    };
    // Finish runs on both paths before the result or the failure is handed on, so the active
    // synchronisation is already cleared when the task completes.
    try {
        SyncSnapshot snapshot = co_await std::move(work);
        finish();
        co_return snapshot;
    } catch (...) {
        finish();
        throw;
    }
}

QCoro::Task<SyncSnapshot> ReaderLibrarySynchronizer::_synchronize(QPointer<ReaderLibrarySynchronizer> self,
                                                                  QPointer<ReaderAccountController> account,
                                                                  PublicationCatalogStore *catalogStore,
                                                                  PublicationLibrary *library)
{
    // The catalog store and the library live for the whole run; the synchronizer and the account
    // controller may go while this waits, and then only their part is left out.
    auto setStage = [&self](SyncStage stage) {
        if (self) {
            self->_setStage(stage);
        }
    };
    try {
        setStage(SyncStage::started);
        QCoro::Task<PublicationCatalog> loadingCatalog = catalogStore->load();
        // The catalog is awaited first because the library load is bound to it.
        PublicationCatalog catalog = co_await std::move(loadingCatalog);
        QCoro::Task<QList<Publication>> loadingLibrary = library->load(bindingCatalog(catalog));
        QList<Publication> publications = co_await std::move(loadingLibrary);
        // A controller destroyed meanwhile counts as signed out here, so only the local reload is
        // returned.
        if (statusOf(account) != ReaderAccountStatus::signedIn) {
            setStage(SyncStage::signedOut);
            co_return SyncSnapshot{std::move(publications), std::move(catalog)};
        }

        setStage(SyncStage::refreshingAccountLibrary);
        QCoro::Task<void> refreshingWorkLibrary = account->refreshWorkLibrary();
        co_await std::move(refreshingWorkLibrary);
        // Read again after the refresh, because the controller may have gone or signed out while
        // it ran.
        const bool workLibraryAvailable = account && account->status() == ReaderAccountStatus::signedIn &&
                                          account->workLibraryStatus() == ReaderWorkLibraryStatus::available;

        setStage(SyncStage::refreshingCatalog);
        QCoro::Task<PublicationCatalogRefreshResult> refreshingCatalog = catalogStore->refresh();
        PublicationCatalogRefreshResult refreshed = co_await std::move(refreshingCatalog);

        setStage(SyncStage::reconciling);
        QCoro::Task<QList<Publication>> reconciling = library->load(bindingCatalog(refreshed.catalog));
        QList<Publication> reconciled = co_await std::move(reconciling);

        const ReaderAccountStatus status = statusOf(account);
        // Completed needs both refreshes; for example, a signed-in account whose catalog refresh
        // reports false ends as unavailable, while a signed-out one or an invalid session ends as
        // signedOut.
        if (workLibraryAvailable && refreshed.refreshed) {
            setStage(SyncStage::completed);
        } else if (status == ReaderAccountStatus::signedOut ||
                   status == ReaderAccountStatus::sessionInvalid) {
            setStage(SyncStage::signedOut);
        } else {
            setStage(SyncStage::unavailable);
        }
        co_return SyncSnapshot{std::move(reconciled), std::move(refreshed.catalog)};
    } catch (...) {
        // Any failure along the way leaves the stage unavailable before it propagates through _run
        // to the callers.
        setStage(SyncStage::unavailable);
        throw;
    }
}

void ReaderLibrarySynchronizer::_setStage(SyncStage stage)
{
    // The stage is stored even after dispose, so stage() stays current; only the signal is
    // withheld.
    _stage = stage;
    if (!_disposed) {
        emit changed();
    }
}

} // namespace lunveris
