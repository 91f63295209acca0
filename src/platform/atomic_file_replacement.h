#pragma once

#include "platform/file_operations.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace lunveris {

/// A check of a file written by a replacement: it receives the file's path and the bytes that were
/// written, and throws to fail the replacement.
using ReplacementCheck = std::function<void(const QString &file, const QByteArray &writtenText)>;

/// How a failed replacement puts the old file back.
enum class ReplacementRestoreRule {
    /// Move the backup back only when nothing is left under the file's name.
    common,
    /// Undo exactly this attempt's moves: delete the new file if it was moved into place, then move back
    /// the backup this attempt made. Needed wherever the moved file is checked, since under the common rule
    /// an unchecked new file would stay while the last good one is stranded as the backup.
    movedFile,
};

/// What one writer adds to the common replacement procedure; each store defines its options beside
/// itself.
struct AtomicReplacementOptions {
    /// Whether a failed write of the temporary file is rolled back (the file removed) or ends the
    /// replacement at once, leaving the temporary file for the next replacement to overwrite.
    bool rollBackFailedTemporaryWrite = true;
    ReplacementRestoreRule restoreRule = ReplacementRestoreRule::common;
    /// Runs on the flushed temporary file, before the backup or the file is touched.
    ReplacementCheck checkTemporary;
    /// Runs on the file once it is in place, before the backup is deleted; needs the moved-file rule.
    ReplacementCheck checkTarget;
    /// Leaves the file alone when it already holds exactly the text to write.
    bool skipWhenUnchanged = false;
    /// Appends a line feed to the text.
    bool appendLineFeed = false;
    /// Flushes the folder once the new file is in place, so that the renames survive a power loss.
    bool syncDirectory = true;
};

/// Replaces a state file as a whole through a temporary file (name + ".tmp") and a backup (name +
/// ".previous"). Afterwards the file holds the old or the new complete text, or it is missing and the old
/// text waits under the backup name for restoreLeftOverBackup. Synchronous: a store runs it inside its
/// serial queue, and one writer per file is assumed.
class AtomicFileReplacement {
public:
    /// Throws StateError when checkTarget is set without the moved-file rule.
    explicit AtomicFileReplacement(AtomicReplacementOptions options,
                                   FileOperations &operations = systemFileOperations());

    const AtomicReplacementOptions &options() const { return _options; }

    /// Puts text in place of file. On failure the rollback runs and the failure is rethrown; a failure of
    /// the rollback itself is thrown in its place. A folder under the file's name fails it before anything
    /// is touched; a folder under the temporary or the backup name is moved aside in the same folder (to
    /// its name + ".set-aside", numbered when that is taken) and reported. None ever loses what is in it.
    void replace(const QString &file, const QByteArray &text) const;

    static QString temporaryPath(const QString &file);
    static QString backupPath(const QString &file);

private:
    struct Progress;
    bool holdsExactly(const QString &file, const QByteArray &text) const;
    void removeStaleBackup(const QString &backup) const;
    void rollBack(const QString &file, const Progress &progress) const;

    AtomicReplacementOptions _options;
    FileOperations *_operations;
};

/// When file is missing and its backup is a regular file, moves the backup back to the file's name (an
/// interrupted replacement left it there); returns whether it did.
bool restoreLeftOverBackup(const QString &file, FileOperations &operations = systemFileOperations());

/// The bytes of a replaced file after restoreLeftOverBackup, or nothing when there is no file.
std::optional<QByteArray> readReplacedFile(const QString &file, qint64 maxBytes,
                                           FileOperations &operations = systemFileOperations());

} // namespace lunveris
