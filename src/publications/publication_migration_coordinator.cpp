/*
 * Drives a legacy migration as a chain of coroutines over the library, the package downloader and
 * the journal store. prepare joins a running migration, returns a stored journal that needs no
 * resume, resumes one, or records a fresh offer through _prepareOffer. _startMigration keeps the
 * one running SharedTask in _running so that every concurrent caller awaits the same work.
 * _migrate wraps _migrateSteps so that the library's migration contents are released however it
 * ends. _migrateSteps saves the journal after each step (staging, every edition in place,
 * readyToCommit, newActive, legacyRetained), and an interrupted run restarts from the last one
 * saved.
 */
#include "publications/publication_migration_coordinator.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "publications/publication.h"
#include "publications/publication_library.h"
#include "publications/publication_package_downloader.h"

#include <QSet>

#include <exception>
#include <optional>
#include <utility>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

// The completed ids of the work's available editions, in catalog order.
QStringList orderedCompletedIds(const QList<PublicationModel> &available, const QSet<QString> &completed)
{
    // Walking available rather than the set keeps catalog order and drops ids that the catalog no
    // longer lists: available A, B, C with completed {C, A, X} gives [A, C].
    QStringList ids;
    for (const PublicationModel &publication : available) {
        if (completed.contains(publication.publicationId)) {
            ids.append(publication.publicationId);
        }
    }
    return ids;
}

// The staged package must carry the catalog entry's id as its book id and exactly one language,
// and that language must be the entry's.
bool hasIdentityOf(const Publication &publication, const PublicationModel &entry)
{
    return publication.bookId() == entry.publicationId && publication.availableLanguages().size() == 1 &&
           publication.availableLanguages().front().languageCode == entry.languageCode;
}

} // namespace

PublicationMigrationCoordinator::PublicationMigrationCoordinator(
    QUrl catalogAddress, PublicationLibrary &library, PublicationPackageDownloader &packageDownloader,
    DirectoryResolver applicationDirectoryResolver, std::shared_ptr<const Clock> clock,
    FileOperations &fileOperations)
    : _library(library)
    , _packageDownloader(packageDownloader)
    , _publicationCatalogUri(std::move(catalogAddress))
    , _journalStore(std::move(applicationDirectoryResolver), fileOperations)
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

bool PublicationMigrationCoordinator::isDistributable(const WorkModel &work)
{
    // An empty edition list is not distributable, so a work with nothing to download is never
    // offered or migrated.
    const QList<PublicationModel> available = work.availablePublications();
    if (available.isEmpty()) {
        return false;
    }
    // One edition lacking a download address, a hash or a size makes the whole work
    // undistributable.
    for (const PublicationModel &publication : available) {
        if (!publication.downloadUrl || !publication.fileHash || !publication.fileSize) {
            return false;
        }
    }
    return true;
}

QCoro::Task<std::optional<PublicationMigrationJournal>>
PublicationMigrationCoordinator::prepare(PublicationCatalog catalog)
{
    // The running migration is joined through _resume, so its failure gives the stored journal
    // here as well.
    if (isMigrating()) {
        QCoro::Task<std::optional<PublicationMigrationJournal>> joining = _resume(*_running);
        co_return co_await std::move(joining);
    }
    QCoro::Task<std::optional<PublicationMigrationJournal>> loading = _journalStore.load();
    std::optional<PublicationMigrationJournal> journal = co_await std::move(loading);
    // No stored journal (none written, or one that could not be read) leads to a fresh offer.
    if (!journal) {
        QCoro::Task<std::optional<PublicationMigrationJournal>> offering = _prepareOffer(std::move(catalog));
        co_return co_await std::move(offering);
    }
    // Journals such as awaitingConsent, legacyActive or legacyRetained come back unchanged without
    // touching the library.
    if (!journal->shouldResume()) {
        co_return journal;
    }
    // Another preparation may have started the resume while this one read the journal; it is joined.
    QCoro::Task<std::optional<PublicationMigrationJournal>> resuming =
        _resume(_startMigration(std::move(catalog), std::move(journal)));
    co_return co_await std::move(resuming);
}

QCoro::Task<std::optional<PublicationMigrationJournal>>
PublicationMigrationCoordinator::_resume(SharedTask<PublicationMigrationJournal> migration)
{
    try {
        // Any exception type is swallowed here; the failure is only visible through the journal
        // read below.
        co_return co_await migration;
    } catch (...) {
        // A resumed migration that fails (a refused gate included) waits for the next preparation; the
        // journal says how far it came.
    }
    // The reload gives the journal as the failed run last saved it, or nothing when the file
    // cannot be read.
    QCoro::Task<std::optional<PublicationMigrationJournal>> loading = _journalStore.load();
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<PublicationMigrationJournal>>
PublicationMigrationCoordinator::_prepareOffer(PublicationCatalog catalog)
{
    // Works are checked in catalog order and each work's legacy ids in their order, one
    // packageExists call at a time.
    for (const WorkModel &work : catalog.works()) {
        for (const QString &legacyBookId : work.legacyBookIds) {
            QCoro::Task<bool> checking = _library.packageExists(legacyBookId);
            if (!co_await std::move(checking)) {
                continue;
            }
            // The first installed legacy id decides, whether or not its work can be offered.
            if (!isDistributable(work)) {
                co_return std::nullopt;
            }
            // A new offer starts and updates at the same instant, with no completed editions and
            // no decline.
            const UtcInstant now = _clock->now();
            PublicationMigrationJournal journal(work.workId, legacyBookId,
                                                PublicationMigrationStatus::awaitingConsent, {}, now, now);
            // The offer is returned only once the store has written it; a write failure propagates
            // to the caller.
            QCoro::Task<PublicationMigrationJournal> saving = _save(std::move(journal));
            co_return co_await std::move(saving);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<PublicationMigrationJournal>
PublicationMigrationCoordinator::migrate(PublicationCatalog catalog,
                                         std::optional<PublicationMigrationJournal> journal)
{
    // When a migration already runs, the catalog and journal given here are unused and the caller
    // awaits that migration instead.
    const SharedTask<PublicationMigrationJournal> migration =
        _startMigration(std::move(catalog), std::move(journal));
    co_return co_await migration;
}

SharedTask<PublicationMigrationJournal>
PublicationMigrationCoordinator::_startMigration(PublicationCatalog catalog,
                                                 std::optional<PublicationMigrationJournal> journal)
{
    // A finished migration in _running is replaced by a new one; a running one is kept.
    if (!isMigrating()) {
        _running.emplace(_migrate(std::move(catalog), std::move(journal)));
    }
    return *_running;
}

QCoro::Task<PublicationMigrationJournal>
PublicationMigrationCoordinator::_migrate(PublicationCatalog catalog,
                                          std::optional<PublicationMigrationJournal> journal)
{
    std::optional<PublicationMigrationJournal> finished;
    std::exception_ptr failure;
    // The failure is held rather than rethrown at once so that the release below runs on both
    // paths before the result or the error leaves.
    try {
        QCoro::Task<PublicationMigrationJournal> migrating =
            _migrateSteps(std::move(catalog), std::move(journal));
        finished.emplace(co_await std::move(migrating));
    } catch (...) {
        failure = std::current_exception();
    }
    // A resumed migration tests the folders it finds by what they hold, without the entries kept now.
    _library.releaseMigrationContents();
    // finished is engaged only when no exception was caught, so the dereference below is reached
    // only on success.
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*finished);
}

QCoro::Task<PublicationMigrationJournal>
PublicationMigrationCoordinator::_migrateSteps(PublicationCatalog catalog,
                                               std::optional<PublicationMigrationJournal> journal)
{
    // The journal comes from the caller, else the store, else a fresh offer; a fresh offer is
    // saved as awaitingConsent and moves straight on to staging here.
    if (!journal) {
        QCoro::Task<std::optional<PublicationMigrationJournal>> loading = _journalStore.load();
        journal = co_await std::move(loading);
    }
    if (!journal) {
        QCoro::Task<std::optional<PublicationMigrationJournal>> offering = _prepareOffer(catalog);
        journal = co_await std::move(offering);
    }
    if (!journal) {
        throw StateError(u"No legacy publication migration is available."_s);
    }
    // The catalog passed in may no longer list the journal's work or may no longer give every
    // edition an address, hash and size.
    const std::optional<WorkModel> work = catalog.workForId(journal->workId());
    if (!work || !isDistributable(*work)) {
        throw StateError(u"Publication migration catalog data is unavailable."_s);
    }
    const QString &workId = work->workId;
    const QList<PublicationModel> available = work->availablePublications();
    const QStringList &recorded = journal->completedPublicationIds();
    QSet<QString> completed(recorded.begin(), recorded.end());

    // Entering staging clears any earlier decline; current always holds the journal last saved.
    QCoro::Task<PublicationMigrationJournal> saving =
        _save(journal->copyWith({.updatedAtUtc = _clock->now(),
                                 .status = PublicationMigrationStatus::staging,
                                 .clearConsentDeclinedAtUtc = true}));
    PublicationMigrationJournal current = co_await std::move(saving);

    for (const PublicationModel &entry : available) {
        QCoro::Task<bool> checking = _isInPlace(workId, entry);
        const bool inPlace = co_await std::move(checking);
        // An edition is skipped only when it is both in place and recorded; one in place but
        // unrecorded is recorded without a download, and one recorded but no longer in place is
        // fetched again.
        if (inPlace && completed.contains(entry.publicationId)) {
            continue;
        }
        if (!inPlace) {
            // A staged copy that no longer matches (a newer catalog version, damage) would block the
            // staging for ever.
            QCoro::Task<void> discarding = _library.discardStagedPackage(workId, entry.publicationId);
            co_await std::move(discarding);
            // The downloader is handed a callback that stages the downloaded file under the work's
            // staging root rather than installing it in the library.
            QCoro::Task<Publication> downloading = _packageDownloader.downloadAndInstall(
                _publicationCatalogUri,
                [this, workId](QString file) {
                    return _library.stageMigrationPackage(std::move(file), workId);
                },
                entry);
            const Publication staged = co_await std::move(downloading);
            // The identity is checked on the returned publication first, then the staged or
            // installed copy is checked again against the catalog entry.
            if (!hasIdentityOf(staged, entry)) {
                throw StateError(u"Installed publication identity is invalid."_s);
            }
            QCoro::Task<bool> verifying = _isInPlace(workId, entry);
            if (!co_await std::move(verifying)) {
                throw StateError(u"Installed publication verification failed."_s);
            }
        }
        // Recording after each edition means an interruption costs at most the current edition's
        // record; the next run finds it in place and records it without downloading.
        completed.insert(entry.publicationId);
        QCoro::Task<PublicationMigrationJournal> recording =
            _save(current.copyWith({.updatedAtUtc = _clock->now(),
                                    .completedPublicationIds = orderedCompletedIds(available, completed)}));
        current = co_await std::move(recording);
    }

    // readyToCommit is saved before the commit; a resume from it reruns the loop, and editions
    // already committed pass _isInPlace through packageMatches.
    QCoro::Task<PublicationMigrationJournal> readying =
        _save(current.copyWith({.updatedAtUtc = _clock->now(),
                                .status = PublicationMigrationStatus::readyToCommit,
                                .completedPublicationIds = orderedCompletedIds(available, completed)}));
    current = co_await std::move(readying);

    // All editions are committed together, then every one is checked in the library; a single
    // mismatch fails the migration after the commit.
    QCoro::Task<void> committing = _library.commitStagedPackages(workId, available);
    co_await std::move(committing);
    for (const PublicationModel &entry : available) {
        QCoro::Task<bool> matching = _library.packageMatches(entry);
        if (!co_await std::move(matching)) {
            throw StateError(u"Publication migration commit validation failed."_s);
        }
    }

    // newActive is saved before legacyRetained; the caller receives the legacyRetained journal.
    QCoro::Task<PublicationMigrationJournal> activating = _save(
        current.copyWith({.updatedAtUtc = _clock->now(), .status = PublicationMigrationStatus::newActive}));
    current = co_await std::move(activating);
    QCoro::Task<PublicationMigrationJournal> retaining = _save(current.copyWith(
        {.updatedAtUtc = _clock->now(), .status = PublicationMigrationStatus::legacyRetained}));
    co_return co_await std::move(retaining);
}

QCoro::Task<bool> PublicationMigrationCoordinator::_isInPlace(QString workId, PublicationModel publication)
{
    // The staged copy is checked first; the library's copy counts only when no staged copy
    // matches.
    QCoro::Task<bool> staged = _library.stagedPackageMatches(workId, publication);
    if (co_await std::move(staged)) {
        co_return true;
    }
    QCoro::Task<bool> installed = _library.packageMatches(std::move(publication));
    co_return co_await std::move(installed);
}

QCoro::Task<PublicationMigrationJournal>
PublicationMigrationCoordinator::decline(PublicationMigrationJournal journal)
{
    // One instant serves as both the update and the decline time.
    const UtcInstant now = _clock->now();
    QCoro::Task<PublicationMigrationJournal> saving =
        _save(journal.copyWith({.updatedAtUtc = now,
                                .status = PublicationMigrationStatus::legacyActive,
                                .consentDeclinedAtUtc = now}));
    co_return co_await std::move(saving);
}

QCoro::Task<PublicationMigrationJournal>
PublicationMigrationCoordinator::_save(PublicationMigrationJournal journal)
{
    // The journal is handed back only after the write completes; a failed write propagates
    // instead.
    QCoro::Task<void> saving = _journalStore.save(journal);
    co_await std::move(saving);
    co_return journal;
}

} // namespace lunveris
