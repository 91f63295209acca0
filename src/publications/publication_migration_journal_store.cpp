/*
 * Loads and saves the single migration journal file in the application directory. Loading resolves
 * the directory on each call, reads the file through readReplacedFile and treats any read or
 * format failure as no journal. Saving goes through _writeQueue and replaces the file through
 * AtomicFileReplacement, parsing the temporary file and then the target back, so a write that
 * would leave an unreadable journal fails instead.
 */
#include "publications/publication_migration_journal_store.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

std::optional<PublicationMigrationJournal> journalFromBytes(const QByteArray &bytes)
{
    try {
        // fromJson handles format violations itself; a FormatError from parsing also gives no
        // journal.
        return PublicationMigrationJournal::fromJson(parseJson(bytes));
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// The file's journal after the read-side restore of a left-over backup; a read error reads as none.
std::optional<PublicationMigrationJournal> loadFile(const QString &file, FileOperations &operations)
{
    std::optional<QByteArray> bytes;
    try {
        // An IoError gives no journal, and so does an absent file, for which no bytes come back.
        bytes = readReplacedFile(file, PublicationMigrationJournalStore::maximumFileBytes, operations);
    } catch (const IoError &) {
        return std::nullopt;
    }
    return bytes ? journalFromBytes(*bytes) : std::nullopt;
}

QCoro::Task<std::optional<PublicationMigrationJournal>> loadJournal(DirectoryResolver resolver,
                                                                    FileOperations *operations)
{
    QCoro::Task<QString> resolving = resolver();
    const QString directory = co_await std::move(resolving);
    co_return loadFile(joinPath(directory, PublicationMigrationJournalStore::fileName.toString()),
                       *operations);
}

QCoro::Task<void> writeJournal(DirectoryResolver resolver, FileOperations *operations,
                               PublicationMigrationJournal journal)
{
    QCoro::Task<QString> resolving = resolver();
    const QString directory = co_await std::move(resolving);
    const QString file = joinPath(directory, PublicationMigrationJournalStore::fileName.toString());
    // The temporary file is read back and parsed before it replaces the target; a journal that
    // does not parse fails the replacement with a FormatError.
    const auto checkTemporary = [operations](const QString &temporary, const QByteArray &) {
        if (!journalFromBytes(
                operations->readFile(temporary, PublicationMigrationJournalStore::maximumFileBytes))) {
            throw FormatError(u"Invalid publication migration journal."_s);
        }
    };
    // The target is reread through loadFile after the replacement; an unreadable result fails the
    // save with a FormatError.
    const auto checkTarget = [operations](const QString &target, const QByteArray &) {
        if (!loadFile(target, *operations)) {
            throw FormatError(u"Publication migration journal verification failed."_s);
        }
    };
    const AtomicFileReplacement replacement(
        PublicationMigrationJournalStore::replacementOptions(checkTemporary, checkTarget), *operations);
    // The serialized object goes through the replacement with both checks.
    replacement.replace(file, writeJson(journal.toJson()));
}

} // namespace

AtomicReplacementOptions PublicationMigrationJournalStore::replacementOptions(ReplacementCheck checkTemporary,
                                                                              ReplacementCheck checkTarget)
{
    AtomicReplacementOptions options;
    options.restoreRule = ReplacementRestoreRule::movedFile;
    options.checkTemporary = std::move(checkTemporary);
    options.checkTarget = std::move(checkTarget);
    return options;
}

PublicationMigrationJournalStore::PublicationMigrationJournalStore(
    DirectoryResolver applicationDirectoryResolver, FileOperations &fileOperations)
    : _applicationDirectoryResolver(std::move(applicationDirectoryResolver)), _fileOperations(&fileOperations)
{
}

QCoro::Task<std::optional<PublicationMigrationJournal>> PublicationMigrationJournalStore::load() const
{
    // A load is not queued and may run while a queued save is still pending.
    return loadJournal(_applicationDirectoryResolver, _fileOperations);
}

QCoro::Task<void> PublicationMigrationJournalStore::save(PublicationMigrationJournal journal)
{
    // The lambda owns copies of the resolver, the file operations pointer and the journal, so the
    // caller's journal need not outlive the call.
    return _writeQueue.enqueue(
        [resolver = _applicationDirectoryResolver, operations = _fileOperations,
         journal = std::move(journal)] { return writeJournal(resolver, operations, journal); });
}

} // namespace lunveris
