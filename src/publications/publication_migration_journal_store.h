#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_operations.h"
#include "platform/serial_queue.h"
#include "publications/publication_migration_journal.h"

#include <QCoroTask>
#include <QStringView>

#include <optional>

namespace lunveris {

/// Reads and writes the migration journal, "publication_migration.v1.json" in the application
/// directory.
///
/// Saves of one store run one after another in call order, each an atomic replacement whose new file
/// is parsed before it moves into place and loaded again afterwards; a failed save undoes exactly its
/// own moves and does not hold up the next. Loads are not queued. A missing, unreadable or invalid
/// journal reads as none. Queued saves run to their end even when the store goes first.
class PublicationMigrationJournalStore {
public:
    static constexpr QStringView fileName = u"publication_migration.v1.json";
    /// The largest journal read; a real one is a few hundred bytes.
    static constexpr qint64 maximumFileBytes = 1024 * 1024;

    /// The journal's replacement: the moved-file rule, with the given checks of the temporary file and
    /// of the file once in place.
    static AtomicReplacementOptions replacementOptions(ReplacementCheck checkTemporary,
                                                       ReplacementCheck checkTarget);

    /// fileOperations serves the journal file and must outlive the store's work.
    explicit PublicationMigrationJournalStore(DirectoryResolver applicationDirectoryResolver,
                                              FileOperations &fileOperations = systemFileOperations());

    /// The journal, after moving a left-over backup back; none when there is no valid one.
    QCoro::Task<std::optional<PublicationMigrationJournal>> load() const;

    /// Queues a write of journal and completes when it has finished; fails with that write's error.
    QCoro::Task<void> save(PublicationMigrationJournal journal);

private:
    DirectoryResolver _applicationDirectoryResolver;
    FileOperations *_fileOperations;
    SerialQueue _writeQueue;
};

} // namespace lunveris
