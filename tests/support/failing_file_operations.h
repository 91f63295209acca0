#pragma once

#include "platform/file_operations.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace lunveris::test {

/// The operations a FailingFileOperations can be told to fail.
enum class FileOperation {
    entryType,
    write,
    flush,
    read,
    rename,
    remove,
    syncDirectory,
    createDirectory,
    removeDirectory,
};

/// The real file operations, except that a chosen call fails: the n-th call of an operation on a path
/// (for a rename, its source; for a recursive deletion, its target) throws IoError with injectedMessage(). A
/// failed write leaves the first half of the bytes on disk, a failed flush all of them, as real failures
/// would.
class FailingFileOperations final : public FileOperations {
public:
    void failOn(FileOperation operation, const QString &path, int occurrence = 1);

    /// "Injected <operation> failure: <file name>."
    static QString injectedMessage(FileOperation operation, const QString &path);

    /// The calls that changed something, in order, by file name: "write a.json.tmp",
    /// "rename a.json -> a.json.previous", "remove a.json.previous", "remove tree a.json.tmp", "sync",
    /// "mkdir figures", "rmdir staging".
    const QStringList &changes() const { return _changes; }

    FileEntryType entryType(const QString &path) override;
    void writeFileFlushed(const QString &path, const QByteArray &bytes) override;
    QByteArray readFile(const QString &path, qint64 maxBytes) override;
    /// Counted and failed as a read of path.
    QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) override;
    void rename(const QString &from, const QString &to) override;
    void removeFile(const QString &path) override;
    void removeTree(const QString &root, const QString &target) override;
    void syncDirectory(const QString &directory) override;
    void createDirectory(const QString &path) override;
    void removeEmptyDirectory(const QString &path) override;

private:
    struct Rule {
        FileOperation operation;
        QString path;
        int occurrence;
    };
    /// Counts this call and tells whether a rule makes it fail.
    bool shouldFail(FileOperation operation, const QString &path);

    QList<Rule> _rules;
    QHash<QString, int> _counts;
    QStringList _changes;
};

} // namespace lunveris::test
