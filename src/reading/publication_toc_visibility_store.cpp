#include "reading/publication_toc_visibility_store.h"

#include "platform/async.h"
#include "platform/json_value.h"

namespace lunveris {

namespace {

using Snapshot = PublicationTocVisibilitySnapshot;
using Cache = ReadingStateCache<Snapshot>;

Snapshot readSnapshot(const ReadingStateFile &file, const QString &path, bool forChange)
{
    const auto bytes = file.readReplaced(path);
    if (!bytes) {
        return {};
    }
    if (forChange) {
        if (const auto document = decodeReadingStateDocument(*bytes);
            document && hasOtherSchemaVersion(*document, 1)) {
            throw NewerReadingStateFormatError();
        }
    }
    return Snapshot::fromFileText(*bytes);
}

QCoro::Task<bool> visibilityOf(QCoro::Task<Snapshot> loading, QString id)
{
    const Snapshot snapshot = co_await std::move(loading);
    co_return snapshot.isVisible(id);
}

} // namespace

AtomicReplacementOptions PublicationTocVisibilityStore::replacementOptions()
{
    return AtomicReplacementOptions{};
}

PublicationTocVisibilityStore::PublicationTocVisibilityStore(DirectoryResolver directoryResolver,
                                                             FileOperations &operations)
    : _cache(std::make_unique<Cache>(ReadingStateFile(std::move(directoryResolver), fileName.toString(),
                                                      replacementOptions(), operations),
                                     readSnapshot,
                                     [](const Snapshot &snapshot) { return snapshot.toFileText(); }))
{
}

PublicationTocVisibilityStore::~PublicationTocVisibilityStore() = default;

QCoro::Task<PublicationTocVisibilitySnapshot> PublicationTocVisibilityStore::load()
{
    return _cache->load();
}

QCoro::Task<bool> PublicationTocVisibilityStore::isVisible(QString stateBookId)
{
    return visibilityOf(_cache->load(), std::move(stateBookId));
}

QCoro::Task<void> PublicationTocVisibilityStore::save(QString stateBookId, bool visible)
{
    return _cache->change(
        [id = std::move(stateBookId), visible](const Snapshot &current) -> std::optional<Snapshot> {
            if (current.storedValue(id) == visible) {
                return std::nullopt;
            }
            return current.with(id, visible);
        },
        Cache::Visibility::afterWrite);
}

QCoro::Task<void> PublicationTocVisibilityStore::removeWorkIds(QSet<QString> ids)
{
    if (ids.isEmpty()) {
        return completedTask();
    }
    return _cache->change([ids = std::move(ids)](const Snapshot &current) { return current.without(ids); },
                          Cache::Visibility::afterWrite);
}

QCoro::Task<void> PublicationTocVisibilityStore::waitForPendingWrites() const
{
    return _cache->waitForPendingWrites();
}

} // namespace lunveris
