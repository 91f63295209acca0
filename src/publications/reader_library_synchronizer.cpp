#include "publications/reader_library_synchronizer.h"

#include "account/reader_account_controller.h"
#include "platform/errors.h"
#include "publications/publication_catalog_store.h"
#include "publications/publication_library.h"

#include <utility>

namespace lunveris {

namespace {

using Stage = ReaderLibrarySynchronizationStage;
using Snapshot = ReaderLibrarySynchronizationSnapshot;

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

QCoro::Task<Snapshot> ReaderLibrarySynchronizer::synchronize()
{
    if (_activeSynchronization) {
        return _activeSynchronization->toTask();
    }
    const QPointer<ReaderLibrarySynchronizer> self(this);
    const quint64 run = ++_runs;
    auto work = _synchronize(self, _accountController, &_catalogStore, &_library);
    const SharedTask<Snapshot> synchronization(_run(self, run, std::move(work)));
    // One that ended before it could be recorded as running has nothing left to clear.
    if (!synchronization.isFinished()) {
        _activeSynchronization.emplace(synchronization);
    }
    return synchronization.toTask();
}

void ReaderLibrarySynchronizer::dispose()
{
    _disposed = true;
    disconnect(this, &ReaderLibrarySynchronizer::changed, nullptr, nullptr);
}

QCoro::Task<Snapshot> ReaderLibrarySynchronizer::_run(QPointer<ReaderLibrarySynchronizer> self, quint64 run,
                                                      QCoro::Task<Snapshot> work)
{
    auto finish = [&self, run] {
        if (self && self->_runs == run) {
            self->_activeSynchronization.reset();
            if (!self->_disposed) {
                emit self->changed();
            }
        }
    };
    try {
        Snapshot snapshot = co_await std::move(work);
        finish();
        co_return snapshot;
    } catch (...) {
        finish();
        throw;
    }
}

QCoro::Task<Snapshot> ReaderLibrarySynchronizer::_synchronize(QPointer<ReaderLibrarySynchronizer> self,
                                                              QPointer<ReaderAccountController> account,
                                                              PublicationCatalogStore *catalogStore,
                                                              PublicationLibrary *library)
{
    // The catalog store and the library live for the whole run; the synchronizer and the account
    // controller may go while this waits, and then only their part is left out.
    auto setStage = [&self](Stage stage) {
        if (self) {
            self->_setStage(stage);
        }
    };
    try {
        setStage(Stage::started);
        QCoro::Task<PublicationCatalog> loadingCatalog = catalogStore->load();
        PublicationCatalog catalog = co_await std::move(loadingCatalog);
        QCoro::Task<QList<Publication>> loadingLibrary = library->load(bindingCatalog(catalog));
        QList<Publication> publications = co_await std::move(loadingLibrary);
        if (statusOf(account) != ReaderAccountStatus::signedIn) {
            setStage(Stage::signedOut);
            co_return Snapshot{std::move(publications), std::move(catalog)};
        }

        setStage(Stage::refreshingAccountLibrary);
        QCoro::Task<void> refreshingWorkLibrary = account->refreshWorkLibrary();
        co_await std::move(refreshingWorkLibrary);
        const bool workLibraryAvailable = account && account->status() == ReaderAccountStatus::signedIn &&
                                          account->workLibraryStatus() == ReaderWorkLibraryStatus::available;

        setStage(Stage::refreshingCatalog);
        QCoro::Task<PublicationCatalogRefreshResult> refreshingCatalog = catalogStore->refresh();
        PublicationCatalogRefreshResult refreshed = co_await std::move(refreshingCatalog);

        setStage(Stage::reconciling);
        QCoro::Task<QList<Publication>> reconciling = library->load(bindingCatalog(refreshed.catalog));
        QList<Publication> reconciled = co_await std::move(reconciling);

        const ReaderAccountStatus status = statusOf(account);
        if (workLibraryAvailable && refreshed.refreshed) {
            setStage(Stage::completed);
        } else if (status == ReaderAccountStatus::signedOut ||
                   status == ReaderAccountStatus::sessionInvalid) {
            setStage(Stage::signedOut);
        } else {
            setStage(Stage::unavailable);
        }
        co_return Snapshot{std::move(reconciled), std::move(refreshed.catalog)};
    } catch (...) {
        setStage(Stage::unavailable);
        throw;
    }
}

void ReaderLibrarySynchronizer::_setStage(Stage stage)
{
    _stage = stage;
    if (!_disposed) {
        emit changed();
    }
}

} // namespace lunveris
