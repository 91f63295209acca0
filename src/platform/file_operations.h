#pragma once

#include "platform/file_system.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace lunveris {

/// The file operations that replacing a state file and managing and reading the installed library need,
/// behind an interface so that tests can make any one of them fail; the real ones are those of the
/// file-system layer, stateless and safe to call from a worker thread.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    /// The entry's own type, without following links.
    virtual FileEntryType entryType(const QString &path) = 0;
    /// Creates a new regular file, writes bytes and flushes them; fails when anything exists under the name.
    virtual void writeFileFlushed(const QString &path, const QByteArray &bytes) = 0;
    /// writeFileFlushed for several files: each is flushed when this returns, and the first failure, in
    /// their order, is thrown, possibly leaving the files before it written. The real operations flush
    /// them together (see writeFilesFlushed); by default they are written one by one, so that operations
    /// made to fail a single write fail it inside a batch too.
    virtual void writeFilesFlushed(const QList<FileToWrite> &files);
    /// The whole content of a regular file; FileTooLargeError beyond maxBytes.
    virtual QByteArray readFile(const QString &path, qint64 maxBytes) = 0;
    /// readFile for a file inside root, reached without following a link below root (see
    /// readFileBytesInsideRoot).
    virtual QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) = 0;
    /// Renames within one volume; fails when the target exists.
    virtual void rename(const QString &from, const QString &to) = 0;
    /// Deletes a file or a link, never a folder.
    virtual void removeFile(const QString &path) = 0;
    /// Deletes target and everything in it, confined to root and never following a link (see
    /// removeTreeInsideRoot).
    virtual void removeTree(const QString &root, const QString &target) = 0;
    /// Flushes a folder's entries after a rename in it.
    virtual void syncDirectory(const QString &directory) = 0;
    /// Creates one folder; fails when anything exists under that name.
    virtual void createDirectory(const QString &path) = 0;
    /// Deletes an empty folder that is not a link.
    virtual void removeEmptyDirectory(const QString &path) = 0;
    /// Creates a new folder only its owner may enter, named prefix and six random characters, inside
    /// parent (see createPrivateTemporaryDirectory).
    virtual QString createPrivateDirectory(const QString &parent, const QString &prefix);
    /// Creates a new file to be written from its start in parts (see AppendingFile).
    virtual std::unique_ptr<AppendingFile> openAppendingFile(const QString &path);
};

/// The operations of the real file system (stateless, shared).
FileOperations &systemFileOperations();

/// Creates a missing folder; one made by someone else in the meantime is as good.
void ensureDirectory(FileOperations &operations, const QString &path);

/// Renames from to to, then flushes the folders the rename changed (the target's and, when the entry moved
/// between folders, the source's), so that a rename that commits something survives a power loss.
void renameDurably(FileOperations &operations, const QString &from, const QString &to);

} // namespace lunveris
