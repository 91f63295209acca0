#pragma once

#include "platform/application_directory.h"
#include "platform/file_operations.h"
#include "platform/shared_task.h"
#include "publications/publication_catalog.h"
#include "publications/publication_migration_journal.h"
#include "publications/publication_migration_journal_store.h"
#include "publications/work_model.h"

#include <QCoroTask>
#include <QUrl>

#include <memory>
#include <optional>

namespace lunveris {

class Clock;
class PublicationLibrary;
class PublicationPackageDownloader;

/// Replaces a publication still installed under a legacy book id of a catalog work by the work's current
/// language editions, with the user's consent, and records every step in the migration journal.
///
/// `prepare` finds the first installed legacy book id in catalog order and records an offer, or resumes
/// an interrupted migration. `migrate` downloads every available edition from its catalog download
/// address into the work's staging root, commits them into the library together and verifies them; a
/// failure leaves the journal as last saved, so the next preparation resumes it without fetching what is
/// already staged or installed. The legacy copy is never deleted. The coordinator's journal store is the
/// only one that writes the journal.
///
/// One migration runs at a time: a `prepare` or `migrate` while one runs joins it, since loads overlap
/// and two resumes would stage the same editions at once. One coordinator per run, on the event-loop
/// thread; library and downloader must outlive it and its running work.
class PublicationMigrationCoordinator {
public:
    /// catalogAddress is the catalog document's address, against which download addresses are resolved.
    /// The journal store is made over applicationDirectoryResolver and fileOperations, which must
    /// outlive the coordinator; without a clock, the system's.
    PublicationMigrationCoordinator(QUrl catalogAddress, PublicationLibrary &library,
                                    PublicationPackageDownloader &packageDownloader,
                                    DirectoryResolver applicationDirectoryResolver,
                                    std::shared_ptr<const Clock> clock = nullptr,
                                    FileOperations &fileOperations = systemFileOperations());
    PublicationMigrationCoordinator(const PublicationMigrationCoordinator &) = delete;
    PublicationMigrationCoordinator &operator=(const PublicationMigrationCoordinator &) = delete;

    const QUrl &publicationCatalogUri() const { return _publicationCatalogUri; }
    /// The store that writes the journal; readers elsewhere only load through it.
    PublicationMigrationJournalStore &journalStore() { return _journalStore; }

    /// Whether the work's available editions are not empty and each has a download address, a file hash
    /// and a file size.
    static bool isDistributable(const WorkModel &work);

    /// The journal to act on, or nothing. Resumes a staging or readyToCommit journal (any failure gives
    /// the journal as stored afterwards); returns a journal of any other status unchanged; without one,
    /// records an offer for the first installed legacy book id in catalog order when its work is
    /// distributable. Never fails because of a resumed migration.
    QCoro::Task<std::optional<PublicationMigrationJournal>> prepare(PublicationCatalog catalog);

    /// Migrates the work of journal (else of the stored journal, else of a fresh preparation) and
    /// completes with the legacyRetained journal. Fails with StateError "No legacy publication migration
    /// is available.", "Publication migration catalog data is unavailable.", "Installed publication
    /// identity is invalid.", "Installed publication verification failed." or "Publication migration
    /// commit validation failed.", and with the errors of the downloader, the policy gate, the library
    /// and the journal store.
    QCoro::Task<PublicationMigrationJournal>
    migrate(PublicationCatalog catalog, std::optional<PublicationMigrationJournal> journal = std::nullopt);

    /// Records journal as declined (legacyActive, with the time of the refusal) and completes with it
    /// once saved.
    QCoro::Task<PublicationMigrationJournal> decline(PublicationMigrationJournal journal);

    /// Whether a migration runs now.
    bool isMigrating() const { return _running && !_running->isFinished(); }

private:
    /// Starts a migration, or gives the running one.
    SharedTask<PublicationMigrationJournal>
    _startMigration(PublicationCatalog catalog, std::optional<PublicationMigrationJournal> journal);
    /// _migrateSteps, letting go of the staged entries the library kept for the migration's tests however
    /// it ends.
    QCoro::Task<PublicationMigrationJournal> _migrate(PublicationCatalog catalog,
                                                      std::optional<PublicationMigrationJournal> journal);
    QCoro::Task<PublicationMigrationJournal>
    _migrateSteps(PublicationCatalog catalog, std::optional<PublicationMigrationJournal> journal);
    /// The resumed migration's result, or the journal as stored after its failure.
    QCoro::Task<std::optional<PublicationMigrationJournal>>
    _resume(SharedTask<PublicationMigrationJournal> migration);
    /// The offer for the first installed legacy book id, saved, or nothing.
    QCoro::Task<std::optional<PublicationMigrationJournal>> _prepareOffer(PublicationCatalog catalog);
    /// Whether the edition is in the work's staging root or in the library, exactly as the catalog lists it.
    QCoro::Task<bool> _isInPlace(QString workId, PublicationModel publication);
    QCoro::Task<PublicationMigrationJournal> _save(PublicationMigrationJournal journal);

    PublicationLibrary &_library;
    PublicationPackageDownloader &_packageDownloader;
    QUrl _publicationCatalogUri;
    PublicationMigrationJournalStore _journalStore;
    std::shared_ptr<const Clock> _clock;
    std::optional<SharedTask<PublicationMigrationJournal>> _running;
};

} // namespace lunveris
