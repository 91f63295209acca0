/*
 * Connects the FileOperations interface to the real file-system functions: SystemFileOperations
 * forwards each call to its free counterpart, and systemFileOperations hands out one shared
 * instance. The base class's defaults for batch writing, private folders and appending files work
 * through the same layer. ensureDirectory and renameDurably use only the interface, so an
 * implementation made to fail one call shows how they react.
 */
#include "platform/file_operations.h"

#include <QFileInfo>

namespace lunveris {

namespace {

class SystemFileOperations final : public FileOperations {
public:
    FileEntryType entryType(const QString &path) override { return lunveris::entryType(path); }
    void writeFileFlushed(const QString &path, const QByteArray &bytes) override
    {
        lunveris::writeFileFlushed(path, bytes);
    }
    // Overrides the base's one-by-one loop with the batched real write.
    void writeFilesFlushed(const QList<FileToWrite> &files) override { lunveris::writeFilesFlushed(files); }
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        return readFileBytes(path, maxBytes);
    }
    QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) override
    {
        return readFileBytesInsideRoot(root, path, maxBytes);
    }
    void rename(const QString &from, const QString &to) override { renameWithoutReplacing(from, to); }
    void removeFile(const QString &path) override { lunveris::removeFile(path); }
    void removeTree(const QString &root, const QString &target) override
    {
        removeTreeInsideRoot(root, target);
    }
    void syncDirectory(const QString &directory) override { lunveris::syncDirectory(directory); }
    void createDirectory(const QString &path) override { lunveris::createDirectory(path); }
    void removeEmptyDirectory(const QString &path) override { lunveris::removeEmptyDirectory(path); }
};

} // namespace

// Goes through the virtual writeFileFlushed, so a single failure injected there also fails the
// batch.
void FileOperations::writeFilesFlushed(const QList<FileToWrite> &files)
{
    for (const FileToWrite &file : files) {
        writeFileFlushed(file.path, file.bytes);
    }
}

QString FileOperations::createPrivateDirectory(const QString &parent, const QString &prefix)
{
    return createPrivateTemporaryDirectory(parent, prefix);
}

std::unique_ptr<AppendingFile> FileOperations::openAppendingFile(const QString &path)
{
    return std::make_unique<AppendingFile>(path);
}

FileOperations &systemFileOperations()
{
    // A function-local static is constructed once, even when first reached from several threads.
    static SystemFileOperations operations;
    return operations;
}

void ensureDirectory(FileOperations &operations, const QString &path)
{
    if (operations.entryType(path) != FileEntryType::missing) {
        return;
    }
    try {
        operations.createDirectory(path);
    } catch (const IoError &) {
        // The folder may have been created by someone else between the check and the call. Any
        // entry now under the name counts as success; only a still missing one rethrows.
        if (operations.entryType(path) == FileEntryType::missing) {
            throw;
        }
    }
}

void renameDurably(FileOperations &operations, const QString &from, const QString &to)
{
    operations.rename(from, to);
    const QString targetFolder = QFileInfo(to).absolutePath();
    const QString sourceFolder = QFileInfo(from).absolutePath();
    // A rename within one folder syncs it once. For example, /a/x to /b/x syncs /b and then /a.
    operations.syncDirectory(targetFolder);
    if (sourceFolder != targetFolder) {
        operations.syncDirectory(sourceFolder);
    }
}

} // namespace lunveris
