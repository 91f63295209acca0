#pragma once

#include "platform/application_directory.h"
#include "platform/shared_task.h"
#include "publications/publication_library_state.h"
#include "publications/publication_security_event.h"
#include "screens/publication_library_home.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace lunveris {

class PublicationCatalogStore;
class PublicationLibrary;
class PublicationMigrationCoordinator;
class PublicationPackageDownloader;
class PublicationSecurityStateCleaner;
class ReaderAccountController;
class ReaderLibrarySynchronizer;
class ReaderLocalizations;
class ReaderPublicationDownloadController;
class ReaderRuntimePolicyController;
class ReadingRibbonStore;
class RecentPublicationsStore;

/// The run's services a library loader works with, all of them the application's single instances,
/// which outlive the loader.
struct PublicationLibraryLoaderServices {
    PublicationLibrary &library;
    PublicationCatalogStore &catalogStore;
    /// The vendor's catalog document.
    QUrl catalogAddress;
    PublicationPackageDownloader &packageDownloader;
    /// The legacy migration, prepared at every online load; its journal store is read otherwise.
    PublicationMigrationCoordinator &migrationCoordinator;
    std::shared_ptr<ReadingRibbonStore> ribbonStore;
    std::shared_ptr<RecentPublicationsStore> recentStore;
    PublicationChapterReaderStores readerStores;
    ReaderAccountController &accountController;
    ReaderRuntimePolicyController &runtimePolicyController;
    /// The application directory, where the security clean-up finds the table-of-contents visibility.
    DirectoryResolver applicationDirectoryResolver;
};

/// The home route: loads the catalog, the migration journal and the installed library behind the
/// runtime policy, has the reading state of every publication a load quarantined removed before
/// anything is shown, and then shows the library home, or its own loading or error page.
///
/// A load is online when the decision allows refreshing the library (the run's catalog, fetched from
/// the vendor by the first such load), else it takes the local catalog only. Every load ends the same
/// way: the library's pending security events go to the security state cleaner and are acknowledged
/// only once it has finished; a failed clean-up fails the load and the events wait for the next one.
/// It loads again on retry, after an installation, when opening publications becomes allowed again,
/// and takes over the result of a synchronisation. The page follows the load started last; while a
/// newer load runs it keeps showing what the previous one produced, and the loading page stands only
/// until the first load has finished. It owns the download controller and the synchronizer of the home,
/// made on first use and disposed with the loader.
///
/// An online load prepares the legacy migration (resuming an interrupted one); an offline one only reads
/// the journal. The first result shown whose journal awaits consent opens the consent dialog once for
/// this loader, after the home's first frame: "reader.migrate_now" migrates and then reloads the library
/// and the journal (a failed migration still reloads), "reader.cancel" declines and loads again.
///
/// Element keys: "reader-library-loading" (the loading page), "reader-library-load-error" (the error
/// page) and "reader-library-retry" (its button).
class PublicationLibraryLoader final : public QWidget {
    Q_OBJECT

public:
    enum class Page { loading, error, home };

    /// Starts the first load at once. localizations must outlive the loader.
    PublicationLibraryLoader(PublicationLibraryLoaderServices services, ReaderLocalizations &localizations,
                             PublicationLibraryHomeFactory homeFactory = defaultPublicationLibraryHome(),
                             QWidget *parent = nullptr);
    /// Stops listening to the policy and disposes the download controller (which cancels a running
    /// download) and the synchronizer.
    ~PublicationLibraryLoader() override;

    Page page() const { return _page; }
    /// The home, once the first load has produced a result.
    PublicationLibraryHome *home() const { return _home; }
    /// The result the home shows now, or nothing before the first result.
    const std::optional<PublicationLibraryState> &libraryState() const { return _shownState; }
    /// Whether a load runs that the page will follow.
    bool isLoading() const { return _currentLoadRunning; }

    /// Whether this loader has scheduled its migration offer; a dialog closed without an answer lets the
    /// next load offer it again.
    bool migrationOfferScheduled() const { return _migrationOfferScheduled; }

    ReaderPublicationDownloadController &downloadController();
    ReaderLibrarySynchronizer &librarySynchronizer();

    /// Starts a fresh load and makes it the current one.
    void retryLoad();
    /// Loads again, makes that the current load and completes when it has finished; fails with its
    /// error. The download controller runs it after every installation.
    QCoro::Task<void> reloadAfterInstall();
    /// Runs the synchronizer and shows its result at once. ReaderAccessBlocked when refreshing the
    /// library is refused at the start; a failure or refusal during the synchronisation itself ends
    /// it silently; a failure of the clean-up or of reading the journal afterwards is passed on.
    QCoro::Task<void> synchronizeLibrary();

signals:
    /// The page or the shown result changed.
    void pageChanged();

private:
    /// One library load, from the catalog to the acknowledged events.
    static QCoro::Task<PublicationLibraryState>
    _load(PublicationLibraryLoaderServices services,
          std::shared_ptr<PublicationSecurityStateCleaner> cleaner);
    /// Cleans the reading state of events' publications, then acknowledges the events.
    static QCoro::Task<void> _cleanAndAcknowledge(PublicationLibrary &library,
                                                  std::shared_ptr<PublicationSecurityStateCleaner> cleaner,
                                                  QList<PublicationSecurityEvent> events,
                                                  PublicationCatalog catalog);
    static QCoro::Task<void> _followLoad(QPointer<PublicationLibraryLoader> self, quint64 number,
                                         QCoro::Task<PublicationLibraryState> load);
    static QCoro::Task<void> _synchronize(QPointer<PublicationLibraryLoader> self,
                                          PublicationLibraryLoaderServices services,
                                          std::shared_ptr<PublicationSecurityStateCleaner> cleaner,
                                          qint64 generation);
    /// Migrates with the catalog, whatever the outcome then loads the library and reads the journal.
    static QCoro::Task<PublicationLibraryState>
    _migrateAndReload(PublicationLibraryLoaderServices services,
                      std::shared_ptr<PublicationSecurityStateCleaner> cleaner, PublicationCatalog catalog);
    /// Opens the consent dialog and acts on its answer.
    static QCoro::Task<void> _offerMigration(QPointer<PublicationLibraryLoader> self,
                                             PublicationMigrationJournal journal, PublicationCatalog catalog);
    /// Starts a load and makes it the current one.
    SharedTask<PublicationLibraryState> _startLoad();
    /// Makes load the current one.
    SharedTask<PublicationLibraryState> _follow(QCoro::Task<PublicationLibraryState> load);
    void _scheduleMigrationOffer(const PublicationLibraryState &state);
    void _handleAccessDecisionChange();
    std::shared_ptr<PublicationSecurityStateCleaner> _securityStateCleaner();
    void _showResult(PublicationLibraryState state);
    /// The error page; with the path of the library or quarantine folder when that folder is unusable.
    void _showError(std::optional<QString> unusableFolder = std::nullopt);
    void _retranslate();

    PublicationLibraryLoaderServices _services;
    ReaderLocalizations &_localizations;
    PublicationLibraryHomeFactory _homeFactory;
    QPointer<ReaderPublicationDownloadController> _downloadController;
    QPointer<ReaderLibrarySynchronizer> _librarySynchronizer;
    std::shared_ptr<PublicationSecurityStateCleaner> _cleaner;
    QMetaObject::Connection _policyListener;
    bool _protectedContentAllowed = false;
    bool _migrationOfferScheduled = false;

    /// The number of the load the page follows; every load started or taken over gets the next one.
    quint64 _currentLoad = 0;
    bool _currentLoadRunning = false;
    Page _page = Page::loading;
    std::optional<PublicationLibraryState> _shownState;

    QStackedLayout *_pages = nullptr;
    QWidget *_loadingPage = nullptr;
    QLabel *_loadingText = nullptr;
    QWidget *_errorPage = nullptr;
    QLabel *_errorText = nullptr;
    /// The folder the last failed load could not use, if that was its failure.
    std::optional<QString> _unusableFolder;
    QPushButton *_retryButton = nullptr;
    PublicationLibraryHome *_home = nullptr;
};

} // namespace lunveris
