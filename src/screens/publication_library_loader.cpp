/*
 * Runs the library home route. Every load, whether first, retried, after an installation, after a
 * declined migration or when opening becomes allowed again, is a coroutine over copied services
 * and the shared security state cleaner. Each load is tagged with a number, so only the one
 * started last can change the page. Results go to _showResult, which makes the home once through
 * the factory and afterwards only updates it, and may schedule the migration offer. Failures go to
 * _showError. A synchronisation skips the load coroutine but takes a number of its own, which
 * makes any running load stale.
 */
#include "screens/publication_library_loader.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "publications/publication_catalog_store.h"
#include "publications/publication_library.h"
#include "publications/publication_migration_coordinator.h"
#include "publications/publication_storage_error.h"
#include "publications/reader_library_synchronizer.h"
#include "publications/reader_publication_download_controller.h"
#include "reading/publication_security_state_cleaner.h"
#include "screens/publication_migration_offer_dialog.h"
#include "ui/retranslator.h"
#include "ui/run_after_layout.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace lunveris {

namespace {

// Caps the error text's width so that long messages, such as one naming a folder path, wrap
// instead of widening the page.
constexpr int errorPageMaximumTextWidth = 560;

// An already finished task, returned by the callbacks once their loader has gone.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

/// The loader's own pages are plain white, with the light variant's text and controls.
QWidget *makePlainPage(const char *key)
{
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(key));
    applyLunverisReaderDesign(page, LunverisVisualMode::light);
    // A white window colour with auto fill, so the page paints its own background.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    return page;
}

QLabel *makeCentredText(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text, so localized strings and folder paths are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

PublicationLibraryLoader::PublicationLibraryLoader(PublicationLibraryLoaderServices services,
                                                   ReaderLocalizations &localizations,
                                                   PublicationLibraryHomeFactory homeFactory, QWidget *parent)
    : QWidget(parent)
    , _services(std::move(services))
    , _localizations(localizations)
    , _homeFactory(std::move(homeFactory))
{
    setObjectName(QStringLiteral("reader-library-loader"));
    // Shows one page at a time: the loading page, the error page and, once it has been made, the
    // home.
    _pages = new QStackedLayout(this);
    _pages->setContentsMargins(0, 0, 0, 0);

    _loadingPage = makePlainPage("reader-library-loading");
    auto *loadingLayout = new QVBoxLayout(_loadingPage);
    _loadingText = makeCentredText(_loadingPage);
    loadingLayout->addWidget(_loadingText, 0, Qt::AlignCenter);
    _pages->addWidget(_loadingPage);

    _errorPage = makePlainPage("reader-library-load-error");
    auto *errorLayout = new QVBoxLayout(_errorPage);
    errorLayout->setContentsMargins(LunverisMetrics::pagePadding, LunverisMetrics::pagePadding,
                                    LunverisMetrics::pagePadding, LunverisMetrics::pagePadding);
    errorLayout->setSpacing(0);
    errorLayout->addStretch(1);
    _errorText = makeCentredText(_errorPage);
    _errorText->setMaximumWidth(errorPageMaximumTextWidth);
    errorLayout->addWidget(_errorText, 0, Qt::AlignHCenter);
    errorLayout->addSpacing(12);
    _retryButton = new QPushButton(_errorPage);
    _retryButton->setObjectName(QStringLiteral("reader-library-retry"));
    _retryButton->setProperty("lunverisButton", QStringLiteral("filled"));
    _retryButton->setCursor(Qt::PointingHandCursor);
    _retryButton->setAutoDefault(false);
    styleLunverisControl(_retryButton);
    errorLayout->addWidget(_retryButton, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    _pages->addWidget(_errorPage);
    connect(_retryButton, &QPushButton::clicked, this, &PublicationLibraryLoader::retryLoad);

    // The loading page stays until the first load finishes; later loads keep the last shown page.
    _pages->setCurrentWidget(_loadingPage);
    _retranslate();
    connect(&_localizations, &ReaderLocalizations::changed, this, &PublicationLibraryLoader::_retranslate);

    ReaderRuntimePolicyController &policy = _services.runtimePolicyController;
    // Remembered so that only a change from refused to allowed starts a new load.
    _protectedContentAllowed = policy.decision().allows(ReaderProtectedOperation::openPublication);
    _policyListener = connect(&policy, &ReaderRuntimePolicyController::changed, this,
                              &PublicationLibraryLoader::_handleAccessDecisionChange);
    // The first load starts at once; its result or error replaces the loading page.
    _startLoad();
}

PublicationLibraryLoader::~PublicationLibraryLoader()
{
    // Disconnected first, so that no policy change starts a load during teardown.
    disconnect(_policyListener);
    // The home goes first: it listens to both controllers.
    delete _home;
    _home = nullptr;
    // The QPointer is null if the controller was never made or is already destroyed.
    if (_downloadController) {
        _downloadController->dispose();
    }
    if (_librarySynchronizer) {
        _librarySynchronizer->dispose();
    }
}

ReaderPublicationDownloadController &PublicationLibraryLoader::downloadController()
{
    // Made on first use and parented to the loader. Its install callback holds a guard, so it
    // reloads only while the loader exists.
    if (!_downloadController) {
        const QPointer<PublicationLibraryLoader> self(this);
        _downloadController = new ReaderPublicationDownloadController(
            _services.runtimePolicyController, _services.accountController, _services.library,
            [self] { return self ? self->reloadAfterInstall() : nothingToDo(); }, _services.packageDownloader,
            this);
    }
    return *_downloadController;
}

ReaderLibrarySynchronizer &PublicationLibraryLoader::librarySynchronizer()
{
    if (!_librarySynchronizer) {
        _librarySynchronizer = new ReaderLibrarySynchronizer(_services.accountController,
                                                             _services.catalogStore, _services.library, this);
    }
    return *_librarySynchronizer;
}

// Made once and shared with every load. A load that outlives the loader keeps the cleaner alive
// through its own copy.
std::shared_ptr<PublicationSecurityStateCleaner> PublicationLibraryLoader::_securityStateCleaner()
{
    if (!_cleaner) {
        // The readers' visibility store, so that a reader's last write and the removal never overlap.
        _cleaner =
            _services.readerStores.tocVisibility
                ? std::make_shared<PublicationSecurityStateCleaner>(
                      _services.ribbonStore, _services.recentStore, _services.readerStores.tocVisibility)
                : std::make_shared<PublicationSecurityStateCleaner>(
                      _services.ribbonStore, _services.recentStore, _services.applicationDirectoryResolver);
    }
    return _cleaner;
}

void PublicationLibraryLoader::retryLoad()
{
    _startLoad();
}

QCoro::Task<void> PublicationLibraryLoader::reloadAfterInstall()
{
    // The shared task is also followed by _followLoad for the page; awaiting it here passes the
    // load's failure on to the caller.
    const SharedTask<PublicationLibraryState> load = _startLoad();
    co_await load;
}

QCoro::Task<void> PublicationLibraryLoader::synchronizeLibrary()
{
    ReaderRuntimePolicyController &policy = _services.runtimePolicyController;
    // The generation at the start, checked again once the synchronizer has returned.
    const qint64 generation = policy.generation();
    // Throws before anything runs when refreshing is refused; this is the only failure of the
    // synchronisation itself that reaches the caller.
    policy.require(ReaderProtectedOperation::refreshLibrary);
    QCoro::Task<void> synchronizing = _synchronize(QPointer<PublicationLibraryLoader>(this), _services,
                                                   _securityStateCleaner(), generation);
    co_await std::move(synchronizing);
}

SharedTask<PublicationLibraryState> PublicationLibraryLoader::_startLoad()
{
    // The services are copied into the coroutine, and the cleaner is created if it does not exist
    // yet.
    return _follow(_load(_services, _securityStateCleaner()));
}

SharedTask<PublicationLibraryState>
PublicationLibraryLoader::_follow(QCoro::Task<PublicationLibraryState> task)
{
    // Each followed task takes the next number, and _followLoad drops a result whose number is no
    // longer current. Example: loads 3 and 4 run and 3 finishes last; 3 is not 4, so its result is
    // ignored.
    const quint64 number = ++_currentLoad;
    _currentLoadRunning = true;
    // Wrapped so that both the page follower and a caller such as reloadAfterInstall can await the
    // one result.
    SharedTask<PublicationLibraryState> load(std::move(task));
    detach(_followLoad(QPointer<PublicationLibraryLoader>(this), number, load.toTask()),
           QStringLiteral("Library load"));
    return load;
}

QCoro::Task<PublicationLibraryState>
PublicationLibraryLoader::_load(PublicationLibraryLoaderServices services,
                                std::shared_ptr<PublicationSecurityStateCleaner> cleaner)
{
    // Everything here belongs to the run, not to the loader, which may go while this waits: a load that
    // took security events finishes their clean-up whatever becomes of its page.
    const bool online =
        services.runtimePolicyController.decision().allows(ReaderProtectedOperation::refreshLibrary);
    // The online or offline choice is made once per load, when it starts; a policy change
    // afterwards does not switch it.
    QCoro::Task<PublicationCatalog> loadingCatalog =
        online ? services.catalogStore.load() : services.catalogStore.loadOffline();
    PublicationCatalog catalog = co_await std::move(loadingCatalog);
    // Online, the coordinator prepares the offer or resumes an interrupted migration; offline the
    // journal is only read.
    QCoro::Task<std::optional<PublicationMigrationJournal>> loadingJournal =
        online ? services.migrationCoordinator.prepare(catalog)
               : services.migrationCoordinator.journalStore().load();
    std::optional<PublicationMigrationJournal> journal = co_await std::move(loadingJournal);
    // The library is loaded against the catalog, so the catalog has to be loaded first.
    QCoro::Task<QList<Publication>> loadingLibrary = services.library.load(bindingCatalog(catalog));
    QList<Publication> publications = co_await std::move(loadingLibrary);
    // Taken only after the library load, which is what raises them; this load cleans and
    // acknowledges them.
    QList<PublicationSecurityEvent> events = services.library.takeSecurityEvents();
    // Counted before the list is moved into the clean-up.
    const int eventCount = static_cast<int>(events.size());
    QCoro::Task<void> cleaning =
        _cleanAndAcknowledge(services.library, std::move(cleaner), std::move(events), catalog);
    // A failed clean-up throws here and fails the whole load, so nothing half-cleaned is shown.
    co_await std::move(cleaning);
    co_return PublicationLibraryState{std::move(publications), std::move(catalog), std::move(journal),
                                      eventCount};
}

QCoro::Task<PublicationLibraryState>
PublicationLibraryLoader::_migrateAndReload(PublicationLibraryLoaderServices services,
                                            std::shared_ptr<PublicationSecurityStateCleaner> cleaner,
                                            PublicationCatalog catalog)
{
    try {
        // Only the migration's failure is caught; a failure of the reload or the clean-up after it
        // still fails the load.
        QCoro::Task<PublicationMigrationJournal> migrating = services.migrationCoordinator.migrate(catalog);
        co_await std::move(migrating);
    } catch (const Error &) {
        // The journal records how far it came; the next online load resumes it.
    }
    // Reloaded whether or not the migration succeeded.
    QCoro::Task<QList<Publication>> loadingLibrary = services.library.load(bindingCatalog(catalog));
    QList<Publication> publications = co_await std::move(loadingLibrary);
    QList<PublicationSecurityEvent> events = services.library.takeSecurityEvents();
    const int eventCount = static_cast<int>(events.size());
    QCoro::Task<void> cleaning =
        _cleanAndAcknowledge(services.library, std::move(cleaner), std::move(events), catalog);
    co_await std::move(cleaning);
    // Read after the migration, so the state carries the journal as the migration left it.
    QCoro::Task<std::optional<PublicationMigrationJournal>> loadingJournal =
        services.migrationCoordinator.journalStore().load();
    std::optional<PublicationMigrationJournal> journal = co_await std::move(loadingJournal);
    co_return PublicationLibraryState{std::move(publications), std::move(catalog), std::move(journal),
                                      eventCount};
}

void PublicationLibraryLoader::_scheduleMigrationOffer(const PublicationLibraryState &state)
{
    // Returns unless the journal awaits consent and no offer is pending. The flag is cleared only
    // when the dialog closes without an answer.
    if (_migrationOfferScheduled || !state.migrationJournal ||
        state.migrationJournal->status() != PublicationMigrationStatus::awaitingConsent) {
        return;
    }
    // Set before the deferred call, so results shown in the meantime do not schedule a second
    // offer.
    _migrationOfferScheduled = true;
    // After the frame that shows the home; a loader gone by then offers nothing.
    runAfterLayout(this, [self = QPointer<PublicationLibraryLoader>(this), journal = *state.migrationJournal,
                          catalog = state.catalog] {
        detach(_offerMigration(self, journal, catalog), QStringLiteral("Migration offer"));
    });
}

QCoro::Task<void> PublicationLibraryLoader::_offerMigration(QPointer<PublicationLibraryLoader> self,
                                                            PublicationMigrationJournal journal,
                                                            PublicationCatalog catalog)
{
    if (!self) {
        co_return;
    }
    QStringList languageCodes;
    // The language codes of the work's available publications, for the dialog; the list is empty
    // when the catalog does not know the work.
    if (const std::optional<WorkModel> work = catalog.workForId(journal.workId())) {
        for (const PublicationModel &publication : work->availablePublications()) {
            languageCodes.append(publication.languageCode);
        }
    }
    // A reference to the coordinator, which outlives the loader, so declining does not go through
    // the loader.
    PublicationMigrationCoordinator &coordinator = self->_services.migrationCoordinator;
    const PendingResult<bool> answer = PublicationMigrationOfferDialog::open(self, languageCodes);
    const std::optional<bool> migrate = co_await answer;
    // The loader may be destroyed while the dialog is open.
    if (!self) {
        co_return;
    }
    // The migration becomes the current load, and its result is shown like any other.
    if (migrate == true) {
        self->_follow(_migrateAndReload(self->_services, self->_securityStateCleaner(), std::move(catalog)));
        co_return;
    }
    if (!migrate) {
        // Closed by the policy shell or the window, not by "reader.cancel": no answer, so nothing is
        // saved, and the next load offers it again.
        self->_migrationOfferScheduled = false;
        co_return;
    }
    try {
        QCoro::Task<PublicationMigrationJournal> declining = coordinator.decline(std::move(journal));
        co_await std::move(declining);
    } catch (const Error &) {
        // The page stays as it is; this loader does not offer again.
        co_return;
    }
    // Loads again so the home gets the declined journal; this is skipped if the loader went during
    // the decline.
    if (self) {
        self->_startLoad();
    }
}

QCoro::Task<void> PublicationLibraryLoader::_cleanAndAcknowledge(
    PublicationLibrary &library, std::shared_ptr<PublicationSecurityStateCleaner> cleaner,
    QList<PublicationSecurityEvent> events, PublicationCatalog catalog)
{
    // Acknowledged only once the state is gone: a failed clean-up leaves the events for the next load.
    QCoro::Task<void> removing = cleaner->removeInvalidPublicationState(events, std::move(catalog));
    // If the removal throws, the events are never acknowledged and the exception reaches whoever
    // awaits the load.
    co_await std::move(removing);
    QCoro::Task<void> acknowledging = library.acknowledgeSecurityEvents(std::move(events));
    co_await std::move(acknowledging);
}

QCoro::Task<void> PublicationLibraryLoader::_followLoad(QPointer<PublicationLibraryLoader> self,
                                                        quint64 number,
                                                        QCoro::Task<PublicationLibraryState> load)
{
    std::optional<PublicationLibraryState> state;
    std::optional<QString> unusableFolder;
    try {
        state = co_await std::move(load);
    } catch (const PublicationStorageError &error) {
        // The one failure the user can mend: the page names the folder.
        unusableFolder = error.path();
    } catch (...) {
        // Whatever failed, the page offers a fresh load; the error itself is never shown.
    }
    // Dropped if the loader is gone or a newer load or synchronisation has taken a new number. The
    // running flag then belongs to that newer one.
    if (!self || self->_currentLoad != number) {
        co_return;
    }
    self->_currentLoadRunning = false;
    // With no state, the error page is shown: it names the folder for a storage error and gives
    // the generic message otherwise.
    if (state) {
        self->_showResult(std::move(*state));
    } else {
        self->_showError(std::move(unusableFolder));
    }
}

QCoro::Task<void> PublicationLibraryLoader::_synchronize(
    QPointer<PublicationLibraryLoader> self, PublicationLibraryLoaderServices services,
    std::shared_ptr<PublicationSecurityStateCleaner> cleaner, qint64 generation)
{
    std::optional<ReaderLibrarySynchronizationSnapshot> snapshot;
    try {
        QCoro::Task<ReaderLibrarySynchronizationSnapshot> synchronizing =
            self->librarySynchronizer().synchronize();
        snapshot = co_await std::move(synchronizing);
        // The second check, against the starting generation. A refusal here throws into the same
        // catch, so the synchronisation ends without a result.
        services.runtimePolicyController.require(ReaderProtectedOperation::refreshLibrary, generation);
    } catch (const Error &) {
        // The synchronizer shows how far it came; nothing else changes.
        snapshot.reset();
    }
    if (!snapshot || !self) {
        co_return;
    }
    // The synchronised library's events are cleaned and acknowledged as a load would do it. A
    // failure here or in reading the journal reaches the caller.
    QList<PublicationSecurityEvent> events = services.library.takeSecurityEvents();
    const int eventCount = static_cast<int>(events.size());
    QCoro::Task<void> cleaning =
        _cleanAndAcknowledge(services.library, std::move(cleaner), std::move(events), snapshot->catalog);
    co_await std::move(cleaning);
    QCoro::Task<std::optional<PublicationMigrationJournal>> loadingJournal =
        services.migrationCoordinator.journalStore().load();
    std::optional<PublicationMigrationJournal> journal = co_await std::move(loadingJournal);
    if (!self) {
        co_return;
    }
    // A finished load of its own, so the home shows the synchronised library at once.
    ++self->_currentLoad;
    // The new number makes any running load stale, so its later result is dropped.
    self->_currentLoadRunning = false;
    self->_showResult(PublicationLibraryState{std::move(snapshot->publications), std::move(snapshot->catalog),
                                              std::move(journal), eventCount});
}

void PublicationLibraryLoader::_handleAccessDecisionChange()
{
    const bool allowed =
        _services.runtimePolicyController.decision().allows(ReaderProtectedOperation::openPublication);
    // Only the change from refused to allowed loads again. A refusal, or a change that leaves
    // opening allowed, only updates the flag.
    if (allowed && !_protectedContentAllowed) {
        _startLoad();
    }
    _protectedContentAllowed = allowed;
}

void PublicationLibraryLoader::_showResult(PublicationLibraryState state)
{
    // Stored before the home sees it, so libraryState() matches what the home is given.
    _shownState = state;
    if (_home == nullptr) {
        const QPointer<PublicationLibraryLoader> self(this);
        const PublicationLibraryHomeContext context{
            _services.runtimePolicyController,
            _services.accountController,
            downloadController(),
            _services.library,
            librarySynchronizer(),
            [self] { return self ? self->reloadAfterInstall() : nothingToDo(); },
            [self] { return self ? self->synchronizeLibrary() : nothingToDo(); },
            _services.packageDownloader,
            _services.catalogAddress,
            _services.recentStore,
            _services.ribbonStore,
            _services.readerStores,
            _localizations,
        };
        // Made only once; later results go through setLibraryState, so the home keeps its own
        // state across reloads.
        std::unique_ptr<PublicationLibraryHome> home = _homeFactory(context);
        home->setLibraryState(state);
        // The layout reparents the home into the loader. The destructor still deletes it
        // explicitly, before the controllers it listens to are disposed.
        _home = home.release();
        _pages->addWidget(_home);
    } else {
        _home->setLibraryState(state);
    }
    _pages->setCurrentWidget(_home);
    _page = Page::home;
    emit pageChanged();
    // Comes after the page switch, so the offer follows the home being shown.
    _scheduleMigrationOffer(state);
}

void PublicationLibraryLoader::_showError(std::optional<QString> unusableFolder)
{
    // Stored before the texts are set again, so the error text names the folder or falls back to
    // the generic message.
    _unusableFolder = std::move(unusableFolder);
    _retranslate();
    _pages->setCurrentWidget(_errorPage);
    _page = Page::error;
    emit pageChanged();
}

void PublicationLibraryLoader::_retranslate()
{
    _loadingText->setText(_localizations.text(u"reader.loading_library"));
    // Native separators, so the path shows in the platform's own form, for example with
    // backslashes on Windows.
    _errorText->setText(_unusableFolder ? _localizations.text(u"reader.library_folder_unusable",
                                                              {{QStringLiteral("folder"),
                                                                QDir::toNativeSeparators(*_unusableFolder)}})
                                        : _localizations.text(u"reader.library_load_error"));
    _retryButton->setText(_localizations.text(u"reader.retry"));
}

} // namespace lunveris
