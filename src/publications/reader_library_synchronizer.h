#pragma once

#include "platform/shared_task.h"
#include "publications/publication.h"
#include "publications/publication_catalog.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace lunveris {

class PublicationCatalogStore;
class PublicationLibrary;
class ReaderAccountController;

/// Where a synchronisation of the library stands; the last one reached stays until the next run.
enum class ReaderLibrarySynchronizationStage {
    idle,                     ///< never synchronised
    started,                  ///< loading the run's catalog and the library
    refreshingAccountLibrary, ///< fetching the account's entitled works
    refreshingCatalog,        ///< fetching the vendor's catalog again
    reconciling,              ///< loading the library against that catalog
    completed,                ///< work library and catalog both refreshed
    unavailable,              ///< something could not be refreshed, or the synchronisation failed
    signedOut,                ///< no signed-in account: only the local view was reloaded
};

/// What a synchronisation leaves: the library as reloaded and the catalog it was loaded against.
struct ReaderLibrarySynchronizationSnapshot {
    QList<Publication> publications;
    PublicationCatalog catalog;
};

/// Brings the local view of the library up to date for the account menu's synchronise action: reloads
/// the catalog and the installed library and, with a signed-in account, refreshes the account's work
/// library, fetches the catalog again from the vendor and reloads the library against it.
///
/// One synchronisation at a time: a call while one runs joins it. The stage is published through
/// changed(), as is the end of every synchronisation, until dispose(); a synchronisation running at
/// the dispose (or the destruction) still completes for its callers. The account controller, catalog
/// store and library are not owned and must outlive every synchronisation. Event-loop thread only.
class ReaderLibrarySynchronizer final : public QObject {
    Q_OBJECT

public:
    ReaderLibrarySynchronizer(ReaderAccountController &accountController,
                              PublicationCatalogStore &catalogStore, PublicationLibrary &library,
                              QObject *parent = nullptr);
    ~ReaderLibrarySynchronizer() override;

    ReaderLibrarySynchronizationStage stage() const { return _stage; }
    /// Whether a synchronisation runs (the menu item is disabled and a progress shown meanwhile).
    bool isSynchronizing() const { return _activeSynchronization.has_value(); }

    /// Starts a synchronisation, or joins the running one. Fails with the failure of a library load or
    /// of the catalog store (ReaderAccessBlocked among them) after setting the stage unavailable; the
    /// work library's network and API errors are the account controller's to record and fail nothing.
    QCoro::Task<ReaderLibrarySynchronizationSnapshot> synchronize();

    /// Nothing is notified any more; a running synchronisation goes on for its callers.
    void dispose();

Q_SIGNALS:
    /// After every change of stage and at the end of every synchronisation.
    void changed();

private:
    static QCoro::Task<ReaderLibrarySynchronizationSnapshot>
    _synchronize(QPointer<ReaderLibrarySynchronizer> self,
                 QPointer<ReaderAccountController> accountController, PublicationCatalogStore *catalogStore,
                 PublicationLibrary *library);
    static QCoro::Task<ReaderLibrarySynchronizationSnapshot>
    _run(QPointer<ReaderLibrarySynchronizer> self, quint64 run,
         QCoro::Task<ReaderLibrarySynchronizationSnapshot> work);
    void _setStage(ReaderLibrarySynchronizationStage stage);

    QPointer<ReaderAccountController> _accountController;
    PublicationCatalogStore &_catalogStore;
    PublicationLibrary &_library;
    ReaderLibrarySynchronizationStage _stage = ReaderLibrarySynchronizationStage::idle;
    std::optional<SharedTask<ReaderLibrarySynchronizationSnapshot>> _activeSynchronization;
    /// Tells the end of one synchronisation from that of an earlier one.
    quint64 _runs = 0;
    bool _disposed = false;
};

} // namespace lunveris
