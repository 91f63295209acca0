#include "platform/atomic_file_replacement.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <exception>
#include <utility>

namespace lunveris {

namespace {

Q_LOGGING_CATEGORY(replacementLog, "lunveris.platform.replacement")

// A replacement only ever puts files under its temporary and backup names, so a folder there is not its
// own: deleting it would lose what is in it, and leaving it would fail every later save of the file. It is
// moved, as an entry and never followed, to the first free name of path + ".set-aside" (+ "." and a
// number) in the same folder, and reported once, when it is moved.
void setAside(FileOperations &operations, const QString &path)
{
    const QString base = path + QStringLiteral(".set-aside");
    QString target = base;
    for (int attempt = 1; operations.entryType(target) != FileEntryType::missing; ++attempt) {
        target = base + u'.' + QString::number(attempt);
    }
    operations.rename(path, target);
    qCWarning(replacementLog).noquote().nospace()
        << "A folder the reader did not make stood under the name \"" << path << "\"; it was moved to \""
        << target << "\".";
}

} // namespace

/// What this attempt has moved, for the moved-file rule.
struct AtomicFileReplacement::Progress {
    bool movedFileToBackup = false;
    bool movedTemporaryToFile = false;
};

AtomicFileReplacement::AtomicFileReplacement(AtomicReplacementOptions options, FileOperations &operations)
    : _options(std::move(options)), _operations(&operations)
{
    if (_options.checkTarget && _options.restoreRule != ReplacementRestoreRule::movedFile) {
        throw StateError(QStringLiteral("A replacement that checks the moved file must undo its own moves."));
    }
}

QString AtomicFileReplacement::temporaryPath(const QString &file)
{
    return file + QStringLiteral(".tmp");
}

QString AtomicFileReplacement::backupPath(const QString &file)
{
    return file + QStringLiteral(".previous");
}

bool AtomicFileReplacement::holdsExactly(const QString &file, const QByteArray &text) const
{
    if (_operations->entryType(file) != FileEntryType::file) {
        return false;
    }
    try {
        return _operations->readFile(file, text.size()) == text;
    } catch (const FileTooLargeError &) {
        return false;
    }
}

void AtomicFileReplacement::replace(const QString &file, const QByteArray &text) const
{
    if (file.isEmpty()) {
        throw StateError(QStringLiteral("A replacement needs a file name."));
    }
    // A folder under the file's name is the user's: moving it aside would strand it under the backup name,
    // where the next replacement meets it again.
    if (_operations->entryType(file) == FileEntryType::directory) {
        throw FileSystemError(QStringLiteral("The file cannot be written: the entry is a folder."), file,
                              EISDIR);
    }
    const QByteArray written = _options.appendLineFeed ? text + '\n' : text;
    if (_options.skipWhenUnchanged && holdsExactly(file, written)) {
        return;
    }
    FileOperations &operations = *_operations;
    const QString temporary = temporaryPath(file);
    const QString backup = backupPath(file);
    const auto exists = [&](const QString &path) {
        return operations.entryType(path) != FileEntryType::missing;
    };

    // Left over by a crash or put there by hand, whatever is under the temporary name goes first, never
    // followed: a folder is set aside, anything else deleted as an entry. The new text then goes into a
    // file created afresh, never into an inode that a stale name (a hard link to a file elsewhere) still
    // shares.
    const QString folder = QFileInfo(file).absolutePath();
    switch (operations.entryType(temporary)) {
    case FileEntryType::directory:
        setAside(operations, temporary);
        break;
    case FileEntryType::file:
    case FileEntryType::link:
    case FileEntryType::other:
        operations.removeFile(temporary);
        break;
    case FileEntryType::missing:
        break;
    }

    if (!_options.rollBackFailedTemporaryWrite) {
        operations.writeFileFlushed(temporary, written);
    }
    Progress progress;
    try {
        if (_options.rollBackFailedTemporaryWrite) {
            operations.writeFileFlushed(temporary, written);
        }
        if (_options.checkTemporary) {
            _options.checkTemporary(temporary, written);
        }
        removeStaleBackup(backup);
        if (exists(file)) {
            operations.rename(file, backup);
            progress.movedFileToBackup = true;
        }
        operations.rename(temporary, file);
        progress.movedTemporaryToFile = true;
        if (_options.syncDirectory) {
            operations.syncDirectory(folder);
        }
        if (_options.checkTarget) {
            _options.checkTarget(file, written);
        }
        if (exists(backup)) {
            operations.removeFile(backup);
        }
    } catch (...) {
        rollBack(file, progress);
        throw;
    }
    if (exists(temporary)) {
        operations.removeFile(temporary);
    }
}

void AtomicFileReplacement::removeStaleBackup(const QString &backup) const
{
    switch (_operations->entryType(backup)) {
    case FileEntryType::directory:
        setAside(*_operations, backup);
        break;
    case FileEntryType::file:
    case FileEntryType::link:
    case FileEntryType::other:
        _operations->removeFile(backup);
        break;
    case FileEntryType::missing:
        break;
    }
}

void AtomicFileReplacement::rollBack(const QString &file, const Progress &progress) const
{
    FileOperations &operations = *_operations;
    const QString temporary = temporaryPath(file);
    const QString backup = backupPath(file);
    const auto exists = [&](const QString &path) {
        return operations.entryType(path) != FileEntryType::missing;
    };

    // The temporary file goes even when the restore fails; the restore's failure is the one reported.
    std::exception_ptr failure;
    try {
        if (_options.restoreRule == ReplacementRestoreRule::movedFile) {
            if (progress.movedTemporaryToFile && exists(file)) {
                operations.removeFile(file);
            }
            if (progress.movedFileToBackup) {
                operations.rename(backup, file);
            }
        } else if (const FileEntryType backupType = operations.entryType(backup);
                   !exists(file) && backupType != FileEntryType::missing &&
                   backupType != FileEntryType::directory) {
            // A folder under the backup name was never the file; it stays where it is.
            operations.rename(backup, file);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (exists(temporary)) {
            operations.removeFile(temporary);
        }
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool restoreLeftOverBackup(const QString &file, FileOperations &operations)
{
    const QString backup = AtomicFileReplacement::backupPath(file);
    if (operations.entryType(file) != FileEntryType::missing ||
        operations.entryType(backup) != FileEntryType::file) {
        return false;
    }
    operations.rename(backup, file);
    return true;
}

std::optional<QByteArray> readReplacedFile(const QString &file, qint64 maxBytes, FileOperations &operations)
{
    restoreLeftOverBackup(file, operations);
    if (operations.entryType(file) == FileEntryType::missing) {
        return std::nullopt;
    }
    return operations.readFile(file, maxBytes);
}

} // namespace lunveris
