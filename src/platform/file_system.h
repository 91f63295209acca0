#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

// The file-system layer. Every query here looks at an entry itself, never at what a symbolic link points
// to: the library treats a link among its entries as hostile, so nothing may read, list, write or delete
// through one by accident. POSIX only; on Windows the containment check compares without letter case.

namespace lunveris {

/// The kind of a file-system entry, read without following links.
enum class FileEntryType {
    file,      ///< a regular file
    directory, ///< a folder
    link,      ///< a symbolic link, whatever it points to (or nothing)
    other,     ///< a device, socket or pipe
    missing,   ///< nothing under that name
};

/// One entry of a folder listing: its path, its own name and its own type.
struct FileEntry {
    QString path;
    QString name;
    FileEntryType type = FileEntryType::missing;

    bool operator==(const FileEntry &) const = default;
};

/// A file-system call failed. The message names the operation and the reason in fixed words; the path
/// and the system's error number are kept beside it for diagnostics.
class FileSystemError : public IoError {
public:
    FileSystemError(QString message, QString path, int systemError)
        : IoError(std::move(message)), _path(std::move(path)), _systemError(systemError)
    {
    }
    const QString &path() const noexcept { return _path; }
    /// The errno of the failed call, or 0 when the failure is one of this layer's own rules.
    int systemError() const noexcept { return _systemError; }

private:
    QString _path;
    int _systemError;
};

/// A file is larger than its reader accepts.
class FileTooLargeError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

/// A recursive deletion met an entry that is neither a file, a folder nor a symbolic link, and stopped.
class UnsupportedEntryError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

/// A confined operation was given a target that is not strictly inside its managed root.
class ContainmentError : public IoError {
public:
    using IoError::IoError;
};

/// first and second joined by the platform's separator (only one when first already ends with it).
QString joinPath(const QString &first, const QString &second);

template <typename... More>
QString joinPath(const QString &first, const QString &second, const QString &third, const More &...more)
{
    return joinPath(joinPath(first, second), third, more...);
}

/// Whether path lies strictly below root: its cleaned absolute path begins with root's followed by the
/// separator. Purely lexical, so "../" segments cannot escape and "root2" is not inside "root".
bool isPathInsideRoot(const QString &root, const QString &path);

/// The part of path below root, its segments joined by "/", when isPathInsideRoot holds; nothing
/// otherwise.
std::optional<QString> pathBelowRoot(const QString &root, const QString &path);

/// The type of the entry itself; a path through a missing folder or through a file is missing.
FileEntryType entryType(const QString &path);

/// What a listing does with an entry whose name is not valid text, which no path could reach again.
enum class UndecodableNames {
    fail, ///< the listing fails: the folder cannot be seen in full
    skip, ///< the entry is left out, as a foreign entry the caller passes over anyway
};

/// The direct children of a folder (which must not itself be a link), names beginning with "." and
/// broken links included, sorted by name.
QList<FileEntry> listChildren(const QString &directory,
                              UndecodableNames undecodable = UndecodableNames::fail);

/// Every entry below a folder, each folder before its contents; a link to a folder is listed as a link
/// and never entered.
QList<FileEntry> listRecursively(const QString &directory);

/// Deletes target and, if it is a folder, everything in it; links are deleted, never their destinations.
/// Throws ContainmentError unless target is inside root, and refuses a target reached through a link
/// below root. A missing target is left as it is; an entry of another kind stops the deletion.
void removeTreeInsideRoot(const QString &root, const QString &target);

/// Deletes the devices, pipes and sockets anywhere inside target, a folder strictly inside root, as
/// entries: none is ever opened, and no link is followed. Afterwards removeTreeInsideRoot can delete the
/// rest. A missing target is left as it is.
void removeSpecialEntriesInsideRoot(const QString &root, const QString &target);

/// Deletes a file or a link (never a folder).
void removeFile(const QString &path);

/// Creates a folder and any missing folders above it; an existing folder, or a link to one (a linked home
/// or data folder), is kept. Fails when an entry of another kind stands in the way.
void createDirectories(const QString &path);

/// Creates one folder (its parent must exist); fails when anything exists under that name.
void createDirectory(const QString &path);

/// Deletes an empty folder that is not a link.
void removeEmptyDirectory(const QString &path);

/// Adds read, write and search permission for its owner to a folder (never through a link), so that a
/// folder its owner locked can be moved to another folder and emptied; fails unless the caller owns it.
void grantOwnerAccess(const QString &directory);

/// Renames a file, folder or link within one volume; never replaces an existing target and never copies.
void renameWithoutReplacing(const QString &from, const QString &to);

/// Creates a new regular file, writes bytes and flushes them with fsync. Fails when anything exists under
/// the name: a file, a link (never followed), a folder or another kind; no existing file is ever written.
void writeFileFlushed(const QString &path, const QByteArray &bytes);

/// One file of writeFilesFlushed.
struct FileToWrite {
    QString path;
    QByteArray bytes;
};

/// writeFileFlushed for each file, with the same checks and errors, but the files are written before they
/// are flushed, so that their data goes to the disk together rather than one flush after another. Every
/// file is flushed when this returns; on a failure the files before it may be left written, unflushed.
void writeFilesFlushed(const QList<FileToWrite> &files);

/// Flushes a folder's entries, so that a rename or deletion in it survives a power loss.
void syncDirectory(const QString &directory);

/// Creates a new, uniquely named folder only its owner may enter (mode 0700), named prefix and six
/// random characters, under parent or, when parent is empty, the system's temporary location.
QString createPrivateTemporaryDirectory(const QString &parent = QString(),
                                        const QString &prefix = QStringLiteral("lunveris-"));

/// Deletes the folders that earlier runs left in temporaryRoot (the system's temporary location, shared
/// with other users) under one of prefixes, the prefixes of createPrivateTemporaryDirectory: only folders,
/// never a link or a file of such a name, and only those owned by this user; each is deleted inside
/// temporaryRoot as removeTreeInsideRoot deletes, its devices, pipes and sockets unlinked unopened.
/// Meant for the start, before this run makes a folder of its own. Never fails: an entry that cannot
/// be deleted now is tried again at the next start.
void removeLeftOverTemporaryFolders(const QString &temporaryRoot, const QStringList &prefixes);

/// The whole content of a regular file (never read through a link); FileTooLargeError beyond maxBytes.
QByteArray readFileBytes(const QString &path, qint64 maxBytes);

/// readFileBytes, or nothing when there is no entry under path.
std::optional<QByteArray> readFileBytesIfPresent(const QString &path, qint64 maxBytes);

/// readFileBytes for a file strictly inside root, reached from root without following a link at any step
/// below it: a folder on the way that is a link fails like a link in place of the file. root itself is
/// opened as it is resolved, though it must not be a link. ContainmentError when path is not inside root.
QByteArray readFileBytesInsideRoot(const QString &root, const QString &path, qint64 maxBytes);

/// Hands a regular file (never read through a link) to consume from start to end in parts of at most
/// chunkBytes, so that a file too large to hold whole can be hashed or copied.
void readFileInChunks(const QString &path, qint64 chunkBytes,
                      const std::function<void(QByteArrayView)> &consume);

/// The size of a regular file, read without following links; a FileSystemError for anything else.
qint64 regularFileSize(const QString &path);

/// A file written from its start in parts: created new when opened (failing as writeFileFlushed does when
/// anything exists under the name), appended to, and flushed with fsync by finish. Dropped unfinished, it
/// is closed as it is. Its writes are virtual, so that a test's file operations can make one fail.
class AppendingFile {
public:
    explicit AppendingFile(QString path);
    virtual ~AppendingFile();
    AppendingFile(const AppendingFile &) = delete;
    AppendingFile &operator=(const AppendingFile &) = delete;

    virtual void append(QByteArrayView bytes);
    /// Flushes and closes; nothing may be appended afterwards.
    virtual void finish();
    /// Closes without flushing; does nothing once closed.
    void close() noexcept;

private:
    QString _path;
    int _fd = -1;
};

namespace detail {

/// The rename used where the file system lacks an atomic no-replace rename: a hard link and an unlink for
/// files and links, a rename onto a freshly made empty placeholder for folders. Exposed for its tests.
void renameWithoutReplacingFallback(const QString &from, const QString &to);

} // namespace detail

} // namespace lunveris
