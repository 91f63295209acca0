/*
 * Wraps the system file operations so that a test can make one chosen call throw IoError. Every
 * call is counted per operation and path, and a rule from failOn fails exactly its n-th call,
 * while earlier and later calls pass through. Calls that change the disk first append a line
 * naming the file to the change log, so failed attempts show there too. Reads and entry-type
 * queries are counted but not logged.
 */
#include "support/failing_file_operations.h"

#include "platform/errors.h"

#include <QFileInfo>

namespace lunveris::test {

namespace {

// Gives both the counter-key prefix and the message word; removeFile and removeTree both map to
// remove, so they share one counter per path.
QString operationName(FileOperation operation)
{
    switch (operation) {
    case FileOperation::entryType:
        return QStringLiteral("type");
    case FileOperation::write:
        return QStringLiteral("write");
    case FileOperation::flush:
        return QStringLiteral("flush");
    case FileOperation::read:
        return QStringLiteral("read");
    case FileOperation::rename:
        return QStringLiteral("rename");
    case FileOperation::remove:
        return QStringLiteral("remove");
    case FileOperation::syncDirectory:
        return QStringLiteral("sync");
    case FileOperation::createDirectory:
        return QStringLiteral("mkdir");
    case FileOperation::removeDirectory:
        return QStringLiteral("rmdir");
    }
    return {};
}

// Keeps only the last path component: "/tmp/x/a.json.tmp" gives "a.json.tmp".
QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Rules only accumulate and are never removed; counts start at 1, so a rule with occurrence 0 or
// less never matches.
void FailingFileOperations::failOn(FileOperation operation, const QString &path, int occurrence)
{
    _rules.append(Rule{operation, path, occurrence});
}

QString FailingFileOperations::injectedMessage(FileOperation operation, const QString &path)
{
    return QStringLiteral("Injected %1 failure: %2.").arg(operationName(operation), nameOf(path));
}

// Counts the call before matching, whether or not any rule exists: after failOn(write, p, 2), the
// first write to p passes, the second fails and the third passes again.
bool FailingFileOperations::shouldFail(FileOperation operation, const QString &path)
{
    const int count = ++_counts[operationName(operation) + QLatin1Char('\n') + path];
    for (const Rule &rule : _rules) {
        if (rule.operation == operation && rule.path == path && rule.occurrence == count) {
            return true;
        }
    }
    return false;
}

FileEntryType FailingFileOperations::entryType(const QString &path)
{
    if (shouldFail(FileOperation::entryType, path)) {
        throw IoError(injectedMessage(FileOperation::entryType, path));
    }
    return systemFileOperations().entryType(path);
}

void FailingFileOperations::writeFileFlushed(const QString &path, const QByteArray &bytes)
{
    // Logged before the check, so a failed write still shows in changes().
    _changes.append(QStringLiteral("write ") + nameOf(path));
    if (shouldFail(FileOperation::write, path)) {
        // Integer halving: 7 bytes leave 3 on disk, and the flush counter is not touched on this
        // path.
        systemFileOperations().writeFileFlushed(path, bytes.left(bytes.size() / 2));
        throw IoError(injectedMessage(FileOperation::write, path));
    }
    systemFileOperations().writeFileFlushed(path, bytes);
    // The flush rule has its own counter and is checked only after all the bytes are written.
    if (shouldFail(FileOperation::flush, path)) {
        throw IoError(injectedMessage(FileOperation::flush, path));
    }
}

QByteArray FailingFileOperations::readFile(const QString &path, qint64 maxBytes)
{
    if (shouldFail(FileOperation::read, path)) {
        throw IoError(injectedMessage(FileOperation::read, path));
    }
    return systemFileOperations().readFile(path, maxBytes);
}

QByteArray FailingFileOperations::readFileInsideRoot(const QString &root, const QString &path,
                                                     qint64 maxBytes)
{
    // The key ignores root, so this call and readFile on the same path share one read counter.
    if (shouldFail(FileOperation::read, path)) {
        throw IoError(injectedMessage(FileOperation::read, path));
    }
    return systemFileOperations().readFileInsideRoot(root, path, maxBytes);
}

void FailingFileOperations::rename(const QString &from, const QString &to)
{
    // Logged with both names, but counted and failed by the source alone.
    _changes.append(QStringLiteral("rename %1 -> %2").arg(nameOf(from), nameOf(to)));
    if (shouldFail(FileOperation::rename, from)) {
        throw IoError(injectedMessage(FileOperation::rename, from));
    }
    systemFileOperations().rename(from, to);
}

void FailingFileOperations::removeFile(const QString &path)
{
    _changes.append(QStringLiteral("remove ") + nameOf(path));
    if (shouldFail(FileOperation::remove, path)) {
        throw IoError(injectedMessage(FileOperation::remove, path));
    }
    systemFileOperations().removeFile(path);
}

void FailingFileOperations::removeTree(const QString &root, const QString &target)
{
    _changes.append(QStringLiteral("remove tree ") + nameOf(target));
    // Counted under remove by target, the same counter removeFile uses for that path.
    if (shouldFail(FileOperation::remove, target)) {
        throw IoError(injectedMessage(FileOperation::remove, target));
    }
    systemFileOperations().removeTree(root, target);
}

void FailingFileOperations::syncDirectory(const QString &directory)
{
    // Logs no directory name, so every sync reads the same in changes().
    _changes.append(QStringLiteral("sync"));
    if (shouldFail(FileOperation::syncDirectory, directory)) {
        throw IoError(injectedMessage(FileOperation::syncDirectory, directory));
    }
    systemFileOperations().syncDirectory(directory);
}

void FailingFileOperations::createDirectory(const QString &path)
{
    _changes.append(QStringLiteral("mkdir ") + nameOf(path));
    if (shouldFail(FileOperation::createDirectory, path)) {
        throw IoError(injectedMessage(FileOperation::createDirectory, path));
    }
    systemFileOperations().createDirectory(path);
}

void FailingFileOperations::removeEmptyDirectory(const QString &path)
{
    _changes.append(QStringLiteral("rmdir ") + nameOf(path));
    if (shouldFail(FileOperation::removeDirectory, path)) {
        throw IoError(injectedMessage(FileOperation::removeDirectory, path));
    }
    systemFileOperations().removeEmptyDirectory(path);
}

} // namespace lunveris::test
