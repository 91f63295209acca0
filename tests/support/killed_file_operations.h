#pragma once

#include "platform/errors.h"
#include "support/forwarding_file_operations.h"

#include <memory>

namespace lunveris::test {

/// The real file operations until a chosen call, which fails with every call after it, as if the process
/// had been killed there: nothing after the kill reaches the disk, not even the clean-up of a failure. A
/// write killed midway leaves the first half of its bytes. Calls are counted over every operation, the
/// writes and the flush of an appending file included, so that a test can kill at each in turn.
class KilledFileOperations final : public ForwardingFileOperations {
public:
    /// The first call is number 1; calls before killedAtCall pass.
    explicit KilledFileOperations(int killedAtCall) : _killedAtCall(killedAtCall) {}

    /// Whether the kill has happened: false when every call so far passed.
    bool killed() const { return _calls >= _killedAtCall; }

    FileEntryType entryType(const QString &path) override
    {
        call();
        return real().entryType(path);
    }
    void writeFileFlushed(const QString &path, const QByteArray &bytes) override
    {
        if (isKilledNow()) {
            if (_calls == _killedAtCall) {
                real().writeFileFlushed(path, bytes.left(bytes.size() / 2));
            }
            throw IoError(QStringLiteral("Killed."));
        }
        real().writeFileFlushed(path, bytes);
    }
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        call();
        return real().readFile(path, maxBytes);
    }
    QByteArray readFileInsideRoot(const QString &root, const QString &path, qint64 maxBytes) override
    {
        call();
        return real().readFileInsideRoot(root, path, maxBytes);
    }
    void rename(const QString &from, const QString &to) override
    {
        call();
        real().rename(from, to);
    }
    void removeFile(const QString &path) override
    {
        call();
        real().removeFile(path);
    }
    void removeTree(const QString &root, const QString &target) override
    {
        call();
        real().removeTree(root, target);
    }
    void syncDirectory(const QString &directory) override
    {
        call();
        real().syncDirectory(directory);
    }
    void createDirectory(const QString &path) override
    {
        call();
        real().createDirectory(path);
    }
    void removeEmptyDirectory(const QString &path) override
    {
        call();
        real().removeEmptyDirectory(path);
    }
    QString createPrivateDirectory(const QString &parent, const QString &prefix) override
    {
        call();
        return real().createPrivateDirectory(parent, prefix);
    }
    std::unique_ptr<AppendingFile> openAppendingFile(const QString &path) override
    {
        call();
        return std::make_unique<File>(*this, path);
    }

private:
    class File final : public AppendingFile {
    public:
        File(KilledFileOperations &owner, const QString &path) : AppendingFile(path), _owner(owner) {}
        void append(QByteArrayView bytes) override
        {
            if (_owner.isKilledNow()) {
                if (_owner._calls == _owner._killedAtCall) {
                    AppendingFile::append(bytes.first(bytes.size() / 2));
                }
                throw IoError(QStringLiteral("Killed."));
            }
            AppendingFile::append(bytes);
        }
        void finish() override
        {
            _owner.call();
            AppendingFile::finish();
        }

    private:
        KilledFileOperations &_owner;
    };

    /// Counts a call and tells whether it is the killing one or one after it.
    bool isKilledNow() { return ++_calls >= _killedAtCall; }
    void call()
    {
        if (isKilledNow()) {
            throw IoError(QStringLiteral("Killed."));
        }
    }

    int _killedAtCall;
    int _calls = 0;
};

} // namespace lunveris::test
