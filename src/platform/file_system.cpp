#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>

#include <string>
#endif

namespace lunveris {

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCaseSensitivity = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCaseSensitivity = Qt::CaseSensitive;
#endif

// Fixed words per errno: the system's own texts vary by locale and some mention links where none is
// involved ("Invalid cross-device link"), which a later reader of these messages must not misread.
QString reasonFor(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("the entry does not exist");
    case EEXIST:
        return QStringLiteral("the target exists");
    case ENOTEMPTY:
        return QStringLiteral("the folder is not empty");
    case EXDEV:
        return QStringLiteral("source and target are on different volumes");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ELOOP:
        return QStringLiteral("a symbolic link is in the way");
    case EISDIR:
        return QStringLiteral("the entry is a folder");
    case ENOTDIR:
        return QStringLiteral("a part of the path is not a folder");
    case ENXIO:
        return QStringLiteral("the entry is not a regular file");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no space is left on the volume");
    case EROFS:
        return QStringLiteral("the volume is read-only");
    case EIO:
        return QStringLiteral("an input or output error occurred");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("too many files are open");
    case ENAMETOOLONG:
        return QStringLiteral("the name is too long");
    case EBUSY:
        return QStringLiteral("the entry is in use");
    case EINVAL:
        return QStringLiteral("the request is not possible here");
    default:
        return QStringLiteral("system error %1").arg(error);
    }
}

[[noreturn]] void fail(QStringView operation, const QString &path, int error)
{
    throw FileSystemError(operation.toString() + QStringLiteral(": ") + reasonFor(error) + QLatin1Char('.'),
                          path, error);
}

[[noreturn]] void failWithErrno(QStringView operation, const QString &path)
{
    fail(operation, path, errno);
}

// A NUL inside a path would silently cut the C string short and act on another entry.
QByteArray nativePath(QStringView operation, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0')) {
        fail(operation, path, native.isEmpty() ? ENOENT : EINVAL);
    }
    return native;
}

template <typename Call> auto retryOnInterrupt(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

/// Owns a file descriptor and closes it when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~Descriptor()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    /// Closes now and reports whether the close succeeded (a failed close can lose written data).
    bool close() { return ::close(std::exchange(_fd, -1)) == 0; }
    /// Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd;
};

FileEntryType typeFromMode(mode_t mode)
{
    if (S_ISREG(mode)) {
        return FileEntryType::file;
    }
    if (S_ISDIR(mode)) {
        return FileEntryType::directory;
    }
    if (S_ISLNK(mode)) {
        return FileEntryType::link;
    }
    return FileEntryType::other;
}

QString cleanedAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// The cleaned root with exactly one separator at its end ("/" stays "/").
QString containmentPrefix(const QString &root)
{
    const QString cleaned = cleanedAbsolute(root);
    return cleaned.endsWith(QLatin1Char('/')) ? cleaned : cleaned + QLatin1Char('/');
}

// O_DIRECTORY is checked before O_NOFOLLOW, so a link to a folder reports "not a folder"; say what it is.
[[noreturn]] void failToOpenDirectory(QStringView operation, const QString &path, int error, int parent,
                                      const QByteArray &name)
{
    struct stat status {};
    if (error == ENOTDIR && ::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
        error = ELOOP;
    }
    fail(operation, path, error);
}

Descriptor openDirectory(QStringView operation, const QString &path)
{
    const QByteArray native = nativePath(operation, path);
    Descriptor fd(retryOnInterrupt(
        [&] { return ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!fd.valid()) {
        failToOpenDirectory(operation, path, errno, AT_FDCWD, native);
    }
    return fd;
}

Descriptor openDirectoryAt(QStringView operation, const Descriptor &parent, const QByteArray &name,
                           const QString &path)
{
    Descriptor fd(retryOnInterrupt([&] {
        return ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!fd.valid()) {
        failToOpenDirectory(operation, path, errno, parent.get(), name);
    }
    return fd;
}

// The raw names in an open folder, "." and ".." left out. The folder's own descriptor stays open.
QList<QByteArray> readNames(QStringView operation, const Descriptor &directory, const QString &path)
{
    const int copy = ::fcntl(directory.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        failWithErrno(operation, path);
    }
    DIR *stream = ::fdopendir(copy);
    if (stream == nullptr) {
        const int error = errno;
        ::close(copy);
        fail(operation, path, error);
    }
    // The copy shares its position with the original; start from the first entry whatever came before.
    ::rewinddir(stream);
    QList<QByteArray> names;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(stream);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    ::closedir(stream);
    if (error != 0) {
        fail(operation, path, error);
    }
    return names;
}

// lstat relative to an open folder; missing when the entry has gone meanwhile.
FileEntryType entryTypeAt(QStringView operation, const Descriptor &directory, const QByteArray &name,
                          const QString &path)
{
    struct stat status {};
    if (::fstatat(directory.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return FileEntryType::missing;
        }
        failWithErrno(operation, path);
    }
    return typeFromMode(status.st_mode);
}

constexpr QStringView listOperation = u"The folder cannot be listed";
constexpr QStringView deleteOperation = u"The entry cannot be deleted";
constexpr QStringView renameOperation = u"The entry cannot be renamed";
constexpr QStringView writeOperation = u"The file cannot be written";
constexpr QStringView flushOperation = u"The file cannot be flushed";
constexpr QStringView readOperation = u"The file cannot be read";

// Deletes everything inside an open folder, depth first. Works on descriptors and raw names, so that an
// entry swapped for a link between its type query and its deletion is refused rather than followed, and
// names that are not valid text are deleted too.
void removeContents(const Descriptor &directory, const QString &path)
{
    for (const QByteArray &name : readNames(deleteOperation, directory, path)) {
        const QString childPath = joinPath(path, QFile::decodeName(name));
        switch (entryTypeAt(deleteOperation, directory, name, childPath)) {
        case FileEntryType::directory: {
            removeContents(openDirectoryAt(deleteOperation, directory, name, childPath), childPath);
            if (::unlinkat(directory.get(), name.constData(), AT_REMOVEDIR) != 0) {
                failWithErrno(deleteOperation, childPath);
            }
            break;
        }
        case FileEntryType::file:
        case FileEntryType::link:
            if (::unlinkat(directory.get(), name.constData(), 0) != 0) {
                failWithErrno(deleteOperation, childPath);
            }
            break;
        case FileEntryType::missing:
            break;
        case FileEntryType::other:
            throw UnsupportedEntryError(
                QStringLiteral("The entry cannot be deleted: it is neither a file nor a folder."), childPath,
                0);
        }
    }
}

// The whole content of an open file, which must be a regular file of at most maxBytes.
QByteArray readOpenFile(const Descriptor &fd, const QString &path, qint64 maxBytes)
{
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        failWithErrno(readOperation, path);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(readOperation, path, S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
    }
    const auto tooLarge = [&] {
        return FileTooLargeError(
            QStringLiteral("The file cannot be read: it is larger than its reader accepts."), path, 0);
    };
    if (status.st_size > maxBytes) {
        throw tooLarge();
    }
    // The size may change while reading; read one byte past the limit to notice a file that grew.
    const qint64 readLimit = maxBytes < std::numeric_limits<qint64>::max() ? maxBytes + 1 : maxBytes;
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(std::min<qint64>(status.st_size + 1, readLimit)));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                throw tooLarge();
            }
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(readLimit, filled * 2 + 4096)));
        }
        const ssize_t count = retryOnInterrupt([&] {
            return ::read(fd.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        });
        if (count < 0) {
            failWithErrno(readOperation, path);
        }
        if (count == 0) {
            break;
        }
        filled += count;
    }
    if (filled > maxBytes) {
        throw tooLarge();
    }
    bytes.truncate(filled);
    return bytes;
}

void requireReadLimit(qint64 maxBytes)
{
    if (maxBytes < 0) {
        throw StateError(QStringLiteral("A file read needs a size limit that is not negative."));
    }
}

std::optional<QByteArray> readFileBytesOrNothing(const QString &path, qint64 maxBytes, bool missingIsNothing)
{
    requireReadLimit(maxBytes);
    const QByteArray native = nativePath(readOperation, path);
    // O_NONBLOCK: opening a pipe must not wait for a writer; the type check refuses it.
    Descriptor fd(retryOnInterrupt(
        [&] { return ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.valid()) {
        if (missingIsNothing && errno == ENOENT) {
            return std::nullopt;
        }
        failWithErrno(readOperation, path);
    }
    return readOpenFile(fd, path, maxBytes);
}

} // namespace

QString joinPath(const QString &first, const QString &second)
{
    if (first.isEmpty()) {
        return second;
    }
    if (first.endsWith(QDir::separator()) || first.endsWith(QLatin1Char('/'))) {
        return first + second;
    }
    return first + QDir::separator() + second;
}

bool isPathInsideRoot(const QString &root, const QString &path)
{
    return pathBelowRoot(root, path).has_value();
}

std::optional<QString> pathBelowRoot(const QString &root, const QString &path)
{
    if (root.isEmpty() || path.isEmpty()) {
        return std::nullopt;
    }
    const QString prefix = containmentPrefix(root);
    const QString candidate = cleanedAbsolute(path);
    if (candidate.size() <= prefix.size() || !candidate.startsWith(prefix, pathCaseSensitivity)) {
        return std::nullopt;
    }
    return candidate.mid(prefix.size());
}

FileEntryType entryType(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        return FileEntryType::missing;
    }
    if (native.contains('\0')) {
        fail(u"The entry type cannot be read", path, EINVAL);
    }
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileEntryType::missing;
        }
        failWithErrno(u"The entry type cannot be read", path);
    }
    return typeFromMode(status.st_mode);
}

QList<FileEntry> listChildren(const QString &directory, UndecodableNames undecodable)
{
    const Descriptor fd = openDirectory(listOperation, directory);
    QList<FileEntry> entries;
    for (const QByteArray &raw : readNames(listOperation, fd, directory)) {
        const QString name = QFile::decodeName(raw);
        // A name that does not survive the round trip could not be reached again through its path.
        if (QFile::encodeName(name) != raw) {
            if (undecodable == UndecodableNames::skip) {
                continue;
            }
            throw FileSystemError(
                QStringLiteral("The folder cannot be listed: an entry name is not valid text."), directory,
                EILSEQ);
        }
        const QString path = joinPath(directory, name);
        const FileEntryType type = entryTypeAt(listOperation, fd, raw, path);
        if (type != FileEntryType::missing) {
            entries.append(FileEntry{path, name, type});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FileEntry &left, const FileEntry &right) { return left.name < right.name; });
    return entries;
}

QList<FileEntry> listRecursively(const QString &directory)
{
    QList<FileEntry> entries;
    for (const FileEntry &child : listChildren(directory)) {
        entries.append(child);
        if (child.type == FileEntryType::directory) {
            entries.append(listRecursively(child.path));
        }
    }
    return entries;
}

namespace {

/// The folder holding target, opened by walking down from root one folder at a time without following
/// links, so that a link somewhere below the root cannot carry an operation outside it; nothing when
/// target cannot exist. Throws ContainmentError unless target is strictly inside root.
std::optional<Descriptor> openParentInsideRoot(const QString &root, const QString &target)
{
    const std::optional<QString> below = pathBelowRoot(root, target);
    if (!below) {
        throw ContainmentError(QStringLiteral("The deletion target is not inside its managed root."));
    }
    const QString rootPath = cleanedAbsolute(root);
    const QStringList segments = below->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Descriptor parent = openDirectory(deleteOperation, rootPath);
    QString parentPath = rootPath;
    for (qsizetype index = 0; index + 1 < segments.size(); ++index) {
        parentPath = joinPath(parentPath, segments[index]);
        const QByteArray name = QFile::encodeName(segments[index]);
        switch (entryTypeAt(deleteOperation, parent, name, parentPath)) {
        case FileEntryType::directory:
            parent = openDirectoryAt(deleteOperation, parent, name, parentPath);
            break;
        case FileEntryType::link:
            fail(deleteOperation, parentPath, ELOOP);
        case FileEntryType::file:
        case FileEntryType::other:
        case FileEntryType::missing:
            return std::nullopt; // nothing can be below it, so the target does not exist
        }
    }
    return parent;
}

// Unlinks the special entries inside an open folder, depth first, by raw names: unlinking never opens
// an entry, so a pipe cannot block and a device is never touched.
void removeSpecialContents(const Descriptor &directory, const QString &path)
{
    for (const QByteArray &name : readNames(deleteOperation, directory, path)) {
        const QString childPath = joinPath(path, QFile::decodeName(name));
        switch (entryTypeAt(deleteOperation, directory, name, childPath)) {
        case FileEntryType::directory:
            removeSpecialContents(openDirectoryAt(deleteOperation, directory, name, childPath), childPath);
            break;
        case FileEntryType::other:
            if (::unlinkat(directory.get(), name.constData(), 0) != 0) {
                failWithErrno(deleteOperation, childPath);
            }
            break;
        case FileEntryType::file:
        case FileEntryType::link:
        case FileEntryType::missing:
            break;
        }
    }
}

} // namespace

void removeTreeInsideRoot(const QString &root, const QString &target)
{
    std::optional<Descriptor> parent = openParentInsideRoot(root, target);
    if (!parent) {
        return;
    }
    const QString targetPath = cleanedAbsolute(target);
    const QByteArray name = QFile::encodeName(QFileInfo(targetPath).fileName());
    switch (entryTypeAt(deleteOperation, *parent, name, targetPath)) {
    case FileEntryType::missing:
        return;
    case FileEntryType::directory:
        removeContents(openDirectoryAt(deleteOperation, *parent, name, targetPath), targetPath);
        if (::unlinkat(parent->get(), name.constData(), AT_REMOVEDIR) != 0) {
            failWithErrno(deleteOperation, targetPath);
        }
        return;
    case FileEntryType::file:
    case FileEntryType::link:
        if (::unlinkat(parent->get(), name.constData(), 0) != 0) {
            failWithErrno(deleteOperation, targetPath);
        }
        return;
    case FileEntryType::other:
        throw UnsupportedEntryError(
            QStringLiteral("The entry cannot be deleted: it is neither a file nor a folder."), targetPath, 0);
    }
}

void removeSpecialEntriesInsideRoot(const QString &root, const QString &target)
{
    std::optional<Descriptor> parent = openParentInsideRoot(root, target);
    if (!parent) {
        return;
    }
    const QString targetPath = cleanedAbsolute(target);
    const QByteArray name = QFile::encodeName(QFileInfo(targetPath).fileName());
    if (entryTypeAt(deleteOperation, *parent, name, targetPath) == FileEntryType::directory) {
        removeSpecialContents(openDirectoryAt(deleteOperation, *parent, name, targetPath), targetPath);
    }
}

void removeFile(const QString &path)
{
    const QByteArray native = nativePath(deleteOperation, path);
    if (::unlink(native.constData()) != 0) {
        failWithErrno(deleteOperation, path);
    }
}

void createDirectories(const QString &path)
{
    constexpr QStringView operation = u"The folder cannot be created";
    const QString absolute = cleanedAbsolute(path);
    const QStringList segments = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        current += QLatin1Char('/') + segments[index];
        const QByteArray native = nativePath(operation, current);
        if (::mkdir(native.constData(), 0777) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            failWithErrno(operation, current);
        }
        // Followed on purpose: the folders are used through this path afterwards, as the resolver does.
        struct stat status {};
        if (::stat(native.constData(), &status) != 0) {
            failWithErrno(operation, current);
        }
        if (!S_ISDIR(status.st_mode)) {
            fail(operation, current, ENOTDIR);
        }
    }
}

void createDirectory(const QString &path)
{
    constexpr QStringView operation = u"The folder cannot be created";
    const QByteArray native = nativePath(operation, path);
    if (::mkdir(native.constData(), 0777) != 0) {
        failWithErrno(operation, path);
    }
}

void removeEmptyDirectory(const QString &path)
{
    constexpr QStringView operation = u"The folder cannot be deleted";
    const QByteArray native = nativePath(operation, path);
    // rmdir would refuse a link anyway (ENOTDIR), but says so in words about folders.
    if (entryType(path) == FileEntryType::link) {
        fail(operation, path, ELOOP);
    }
    if (::rmdir(native.constData()) != 0) {
        failWithErrno(operation, path);
    }
}

void grantOwnerAccess(const QString &directory)
{
    constexpr QStringView operation = u"The folder permissions cannot be changed";
    const QByteArray native = nativePath(operation, directory);
    // O_PATH opens a folder that its mode keeps closed; the change then applies to the entry opened, so a
    // link put in its place meanwhile is never followed.
    const Descriptor fd(retryOnInterrupt(
        [&] { return ::open(native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!fd.valid()) {
        failToOpenDirectory(operation, directory, errno, AT_FDCWD, native);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        failWithErrno(operation, directory);
    }
    // fchmod refuses an O_PATH descriptor; its entry under /proc names the opened folder itself.
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(fd.get());
    if (::chmod(opened.constData(), (status.st_mode & 07777) | S_IRWXU) != 0) {
        failWithErrno(operation, directory);
    }
}

void renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = nativePath(renameOperation, from);
    const QByteArray target = nativePath(renameOperation, to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return;
    }
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not know the call.
    if (errno == EINVAL || errno == ENOSYS) {
        detail::renameWithoutReplacingFallback(from, to);
        return;
    }
    failWithErrno(renameOperation, from);
}

void detail::renameWithoutReplacingFallback(const QString &from, const QString &to)
{
    const QByteArray source = nativePath(renameOperation, from);
    const QByteArray target = nativePath(renameOperation, to);
    const FileEntryType type = entryType(from);
    if (type == FileEntryType::missing) {
        fail(renameOperation, from, ENOENT);
    }
    if (type != FileEntryType::directory) {
        // link() fails when the target exists, which is exactly the no-replace rule; on Linux it links the
        // entry itself, so a symbolic link is moved as a link.
        if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) != 0) {
            failWithErrno(renameOperation, from);
        }
        if (::unlink(source.constData()) != 0) {
            const int error = errno;
            ::unlink(target.constData());
            fail(renameOperation, from, error);
        }
        return;
    }
    // mkdir reserves the name atomically; rename then replaces only that empty placeholder of our own.
    if (::mkdir(target.constData(), 0700) != 0) {
        failWithErrno(renameOperation, from);
    }
    if (::rename(source.constData(), target.constData()) != 0) {
        const int error = errno;
        ::rmdir(target.constData());
        fail(renameOperation, from, error);
    }
}

namespace {

// The entry that made an exclusive creation fail, in the words the other file calls use for it.
int occupantError(const QByteArray &native)
{
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        return EEXIST;
    }
    if (S_ISLNK(status.st_mode)) {
        return ELOOP;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    return S_ISREG(status.st_mode) ? EEXIST : ENXIO;
}

#ifdef Q_OS_WIN
int errnoForWindowsError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}
#endif

/// Creates a new regular file for writing. Anything already under the name refuses it: truncating an
/// existing file would write into whatever inode the name holds, a hard link to a file elsewhere included.
Descriptor openForWriting(const QString &path)
{
    const QByteArray native = nativePath(writeOperation, path);
#ifdef Q_OS_WIN
    // CREATE_NEW fails for any existing name, a link or junction included, and never follows it.
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = errnoForWindowsError(::GetLastError());
        fail(writeOperation, path, error == EEXIST ? occupantError(native) : error);
    }
    Descriptor fd(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY));
    if (!fd.valid()) {
        ::CloseHandle(handle);
        fail(writeOperation, path, EMFILE);
    }
    return fd;
#else
    // O_EXCL with O_CREAT also refuses a link under the name, dangling or not, without following it.
    Descriptor fd(retryOnInterrupt([&] {
        return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!fd.valid()) {
        const int error = errno;
        fail(writeOperation, path, error == EEXIST ? occupantError(native) : error);
    }
    return fd;
#endif
}

void writeAll(const Descriptor &fd, const QString &path, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = retryOnInterrupt([&] {
            return ::write(fd.get(), bytes.constData() + written,
                           static_cast<size_t>(bytes.size() - written));
        });
        if (count < 0) {
            failWithErrno(writeOperation, path);
        }
        written += count;
    }
}

void flushAndClose(Descriptor &fd, const QString &path)
{
    if (retryOnInterrupt([&] { return ::fsync(fd.get()); }) != 0) {
        failWithErrno(flushOperation, path);
    }
    if (!fd.close()) {
        failWithErrno(writeOperation, path);
    }
}

/// How many files of a batch are open at once, well below the usual limit of descriptors.
constexpr qsizetype filesOpenAtOnce = 64;

} // namespace

void writeFileFlushed(const QString &path, const QByteArray &bytes)
{
    Descriptor fd = openForWriting(path);
    writeAll(fd, path, bytes);
    flushAndClose(fd, path);
}

void writeFilesFlushed(const QList<FileToWrite> &files)
{
    for (qsizetype first = 0; first < files.size(); first += filesOpenAtOnce) {
        const qsizetype end = std::min(files.size(), first + filesOpenAtOnce);
        std::vector<Descriptor> open;
        open.reserve(static_cast<size_t>(end - first));
        for (qsizetype index = first; index < end; ++index) {
            const FileToWrite &file = files.at(index);
            open.push_back(openForWriting(file.path));
            writeAll(open.back(), file.path, file.bytes);
#ifdef SYNC_FILE_RANGE_WRITE
            // Starts writing the data out now, so that it reaches the disk together with the other files'
            // while this one is written. Only a head start: the fsync below is what makes it durable.
            ::sync_file_range(open.back().get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        }
        for (qsizetype index = first; index < end; ++index) {
            flushAndClose(open[static_cast<size_t>(index - first)], files.at(index).path);
        }
    }
}

void syncDirectory(const QString &directory)
{
    constexpr QStringView operation = u"The folder cannot be flushed";
    const Descriptor fd = openDirectory(operation, directory);
    if (retryOnInterrupt([&] { return ::fsync(fd.get()); }) != 0) {
        failWithErrno(operation, directory);
    }
}

QString createPrivateTemporaryDirectory(const QString &parent, const QString &prefix)
{
    if (prefix.contains(QLatin1Char('/')) || prefix.contains(QDir::separator()) ||
        prefix == QLatin1String(".") || prefix == QLatin1String("..")) {
        throw StateError(QStringLiteral("A temporary folder prefix must be a plain name."));
    }
    constexpr QStringView operation = u"The temporary folder cannot be created";
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    QByteArray pattern = nativePath(operation, joinPath(base, prefix + QStringLiteral("XXXXXX")));
    // mkdtemp creates the folder with mode 0700 and fails rather than reuse an existing name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        failWithErrno(operation, base);
    }
    return QFile::decodeName(pattern);
}

void removeLeftOverTemporaryFolders(const QString &temporaryRoot, const QStringList &prefixes)
{
    QList<FileEntry> children;
    try {
        children = listChildren(temporaryRoot, UndecodableNames::skip);
    } catch (const Error &) {
        // Tidying up is never a reason to stop the reader.
        return;
    }
    for (const FileEntry &entry : children) {
        const bool ours = std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &prefix) {
            return !prefix.isEmpty() && entry.name.startsWith(prefix);
        });
        if (!ours || entry.type != FileEntryType::directory) {
            continue;
        }
        try {
#ifndef Q_OS_WIN
            // Another user's folder of the same name is none of this run's business, even where the
            // reader could delete it.
            struct stat status {};
            if (::lstat(QFile::encodeName(entry.path).constData(), &status) != 0 ||
                !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
                continue;
            }
#endif
            removeSpecialEntriesInsideRoot(temporaryRoot, entry.path);
            removeTreeInsideRoot(temporaryRoot, entry.path);
        } catch (const Error &) {
            // One that cannot be deleted now (an installer still running from it) waits for the next start.
        }
    }
}

QByteArray readFileBytes(const QString &path, qint64 maxBytes)
{
    return *readFileBytesOrNothing(path, maxBytes, false);
}

std::optional<QByteArray> readFileBytesIfPresent(const QString &path, qint64 maxBytes)
{
    return readFileBytesOrNothing(path, maxBytes, true);
}

QByteArray readFileBytesInsideRoot(const QString &root, const QString &path, qint64 maxBytes)
{
    requireReadLimit(maxBytes);
    if (!isPathInsideRoot(root, path)) {
        throw ContainmentError(QStringLiteral("The file to read is not inside its root."));
    }
    const QString filePath = cleanedAbsolute(path);
    const QStringList segments =
        filePath.mid(containmentPrefix(root).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Down from the root one folder at a time, as the deletion walks: a folder below the root swapped
    // for a link after it was checked is refused, not followed.
    QString parentPath = cleanedAbsolute(root);
    Descriptor parent = openDirectory(readOperation, parentPath);
    for (qsizetype index = 0; index + 1 < segments.size(); ++index) {
        parentPath = joinPath(parentPath, segments[index]);
        parent =
            openDirectoryAt(readOperation, parent, nativePath(readOperation, segments[index]), parentPath);
    }
    const QByteArray name = nativePath(readOperation, segments.last());
    // O_NONBLOCK: opening a pipe must not wait for a writer; the type check refuses it.
    Descriptor fd(retryOnInterrupt([&] {
        return ::openat(parent.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }));
    if (!fd.valid()) {
        failWithErrno(readOperation, filePath);
    }
    return readOpenFile(fd, filePath, maxBytes);
}

namespace {

Descriptor openRegularFileForReading(const QString &path)
{
    const QByteArray native = nativePath(readOperation, path);
    // O_NONBLOCK: opening a pipe must not wait for a writer; the type check below refuses it.
    Descriptor fd(retryOnInterrupt(
        [&] { return ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.valid()) {
        failWithErrno(readOperation, path);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        failWithErrno(readOperation, path);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(readOperation, path, S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
    }
    return fd;
}

} // namespace

void readFileInChunks(const QString &path, qint64 chunkBytes,
                      const std::function<void(QByteArrayView)> &consume)
{
    if (chunkBytes <= 0) {
        throw StateError(QStringLiteral("A chunked file read needs a chunk size above 0."));
    }
    const Descriptor fd = openRegularFileForReading(path);
    QByteArray buffer(static_cast<qsizetype>(std::min<qint64>(chunkBytes, 1 << 30)), Qt::Uninitialized);
    for (;;) {
        const ssize_t count = retryOnInterrupt(
            [&] { return ::read(fd.get(), buffer.data(), static_cast<size_t>(buffer.size())); });
        if (count < 0) {
            failWithErrno(readOperation, path);
        }
        if (count == 0) {
            return;
        }
        consume(QByteArrayView(buffer.constData(), count));
    }
}

qint64 regularFileSize(const QString &path)
{
    const QByteArray native = nativePath(readOperation, path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        failWithErrno(readOperation, path);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(readOperation, path, S_ISLNK(status.st_mode) ? ELOOP : S_ISDIR(status.st_mode) ? EISDIR : ENXIO);
    }
    return static_cast<qint64>(status.st_size);
}

AppendingFile::AppendingFile(QString path) : _path(std::move(path)), _fd(openForWriting(_path).release())
{
}

AppendingFile::~AppendingFile()
{
    close();
}

void AppendingFile::append(QByteArrayView bytes)
{
    if (_fd < 0) {
        throw StateError(QStringLiteral("The file has already been closed."));
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = retryOnInterrupt([&] {
            return ::write(_fd, bytes.data() + written, static_cast<size_t>(bytes.size() - written));
        });
        if (count < 0) {
            failWithErrno(writeOperation, _path);
        }
        written += count;
    }
}

void AppendingFile::finish()
{
    if (_fd < 0) {
        throw StateError(QStringLiteral("The file has already been closed."));
    }
    if (retryOnInterrupt([&] { return ::fsync(_fd); }) != 0) {
        const int error = errno;
        close();
        fail(flushOperation, _path, error);
    }
    if (::close(std::exchange(_fd, -1)) != 0) {
        failWithErrno(writeOperation, _path);
    }
}

void AppendingFile::close() noexcept
{
    if (_fd >= 0) {
        ::close(std::exchange(_fd, -1));
    }
}

} // namespace lunveris
