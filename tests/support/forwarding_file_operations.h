#pragma once

#include "platform/file_operations.h"

namespace lunveris::test {

/// The real file operations, call for call: a fake derives from it and overrides only the call it
/// changes. Batched writes keep the interface's default, one file at a time through writeFileFlushed.
class ForwardingFileOperations : public FileOperations {
public:
    FileEntryType entryType(const QString &path) override { return real().entryType(path); }
    void writeFileFlushed(const QString &path, const QByteArray &bytes) override
    {
        real().writeFileFlushed(path, bytes);
    }
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        return real().readFile(path, maxBytes);
    }
    QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) override
    {
        return real().readFileInsideRoot(root, path, maxBytes);
    }
    void rename(const QString &from, const QString &to) override { real().rename(from, to); }
    void removeFile(const QString &path) override { real().removeFile(path); }
    void removeTree(const QString &root, const QString &target) override { real().removeTree(root, target); }
    void syncDirectory(const QString &directory) override { real().syncDirectory(directory); }
    void createDirectory(const QString &path) override { real().createDirectory(path); }
    void removeEmptyDirectory(const QString &path) override { real().removeEmptyDirectory(path); }

protected:
    static FileOperations &real() { return systemFileOperations(); }
};

} // namespace lunveris::test
