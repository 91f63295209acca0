#include "reading/reading_state_file.h"

#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_top_level_member.h"
#include "platform/path_lock_registry.h"
#include "platform/serial_queue.h"

#include <QFileInfo>

#include <algorithm>

namespace lunveris {

NewerReadingStateFormatError::NewerReadingStateFormatError()
    : FormatError(QStringLiteral("A reading state file of a newer format is kept."))
{
}

struct ReadingStateFile::Shared {
    DirectoryResolver directoryResolver;
    QString fileName;
    AtomicFileReplacement replacement;
    FileOperations *operations;
    /// The path the queue is chosen by, resolved at the first change and again after a failed resolution.
    std::shared_ptr<SharedTask<QString>> queuePath;
};

namespace {

using Shared = std::shared_ptr<ReadingStateFile::Shared>;

QCoro::Task<QString> resolvePath(DirectoryResolver resolver, QString fileName)
{
    QCoro::Task<QString> resolving = resolver();
    const QString directory = co_await std::move(resolving);
    co_return joinPath(directory, fileName);
}

} // namespace

namespace detail {

/// One queued change; kept by the queue until its task has completed.
struct QueuedReadingStateChange {
    Shared shared;
    std::function<void(const QString &)> change;

    static QCoro::Task<void> run(Shared shared, std::function<void(const QString &)> change)
    {
        // The directory is resolved for every write, so that a folder removed meanwhile comes back.
        QCoro::Task<QString> resolving = resolvePath(shared->directoryResolver, shared->fileName);
        const QString file = co_await std::move(resolving);
        change(file);
    }

    QCoro::Task<void> operator()() const { return run(shared, change); }
};

QCoro::Task<void> enqueueReadingStateChange(Shared shared, std::function<void(const QString &)> change)
{
    if (!shared->queuePath) {
        shared->queuePath =
            std::make_shared<SharedTask<QString>>(resolvePath(shared->directoryResolver, shared->fileName));
    }
    const std::shared_ptr<SharedTask<QString>> memo = shared->queuePath;
    QString queuePath;
    try {
        queuePath = co_await *memo;
    } catch (...) {
        if (shared->queuePath == memo) {
            shared->queuePath.reset();
        }
        throw;
    }
    SerialQueue queue = PathLockRegistry::instance().queueFor(queuePath);
    // Named first: GCC 12 destroys an aggregate temporary inside a co_await expression twice.
    QueuedReadingStateChange queued{std::move(shared), std::move(change)};
    QCoro::Task<void> done = queue.enqueue(std::move(queued));
    co_await std::move(done);
}

QCoro::Task<void> waitIgnoringErrors(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Only the moment matters to a caller waiting for the queue to drain.
    }
}

} // namespace detail

ReadingStateFile::ReadingStateFile(DirectoryResolver directoryResolver, QString fileName,
                                   AtomicReplacementOptions options, FileOperations &operations)
    : _shared(std::make_shared<Shared>(Shared{std::move(directoryResolver), std::move(fileName),
                                              AtomicFileReplacement(std::move(options), operations),
                                              &operations, nullptr}))
{
}

const QString &ReadingStateFile::fileName() const
{
    return _shared->fileName;
}

QCoro::Task<QString> ReadingStateFile::resolveFile() const
{
    return resolvePath(_shared->directoryResolver, _shared->fileName);
}

QCoro::Task<void> ReadingStateFile::enqueue(std::function<void(const QString &file)> change) const
{
    return detail::enqueueReadingStateChange(_shared, std::move(change));
}

QCoro::Task<void> ReadingStateFile::waitForPendingWrites() const
{
    return detail::waitIgnoringErrors(enqueue([](const QString &) {}));
}

std::optional<QByteArray> ReadingStateFile::readReplaced(const QString &file) const
{
    return readReplacedFile(file, maximumFileBytes, *_shared->operations);
}

std::optional<QByteArray> ReadingStateFile::readPlain(const QString &file) const
{
    if (_shared->operations->entryType(file) == FileEntryType::missing) {
        return std::nullopt;
    }
    return _shared->operations->readFile(file, maximumFileBytes);
}

void ReadingStateFile::replace(const QString &file, const QByteArray &text) const
{
    _shared->replacement.replace(file, text);
}

QString ReadingStateFile::sibling(const QString &file, const QString &name)
{
    return joinPath(QFileInfo(file).path(), name);
}

std::optional<JsonValue> decodeReadingStateDocument(const QByteArray &bytes)
{
    try {
        return parseJson(bytes);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

bool hasOtherSchemaVersion(QByteArrayView text, qint64 version)
{
    // Every occurrence counts: the parse takes the last of repeated members, but a file that names another
    // version anywhere cannot be told to be this one's, and it is kept as a newer one is.
    const QList<QByteArrayView> members = findTopLevelJsonMembers(text, u"schema_version");
    return std::any_of(members.cbegin(), members.cend(), [version](QByteArrayView member) {
        const std::optional<JsonValue> value = decodeReadingStateDocument(member.toByteArray());
        return !(value && value->isInteger() && value->toInteger() == version);
    });
}

} // namespace lunveris
