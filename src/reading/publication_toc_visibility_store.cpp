/*
 * Backs the visibility snapshot with a ReadingStateCache over one reading state file.
 * readVisibilitySnapshot is the cache's reader, and the constructor's lambda is its writer. Loads
 * share the cached snapshot. Each change is a function applied to the current snapshot and queued
 * as a write, visible only after the write.
 */
#include "reading/publication_toc_visibility_store.h"

#include "platform/async.h"
#include "platform/json_value.h"

namespace lunveris {

namespace {

using VisibilitySnapshot = PublicationTocVisibilitySnapshot;
using VisibilityCache = ReadingStateCache<VisibilitySnapshot>;

VisibilitySnapshot readVisibilitySnapshot(const ReadingStateFile &file, const QString &path, bool forChange)
{
    // A file that cannot be read gives an empty snapshot.
    const auto bytes = file.readReplaced(path);
    if (!bytes) {
        return {};
    }
    // Only reads made to apply a change reject another schema version by throwing, so a change
    // never rewrites a newer file; plain loads fall through and read it as empty.
    if (forChange && hasOtherSchemaVersion(*bytes, 1)) {
        throw NewerReadingStateFormatError();
    }
    return VisibilitySnapshot::fromFileText(*bytes);
}

// Takes the id by value, so it outlives the caller while the shared load is awaited.
QCoro::Task<bool> visibilityOf(QCoro::Task<VisibilitySnapshot> loading, QString id)
{
    const VisibilitySnapshot snapshot = co_await std::move(loading);
    co_return snapshot.isVisible(id);
}

} // namespace

AtomicReplacementOptions PublicationTocVisibilityStore::replacementOptions()
{
    return AtomicReplacementOptions{};
}

PublicationTocVisibilityStore::PublicationTocVisibilityStore(DirectoryResolver directoryResolver,
                                                             FileOperations &operations)
    : _cache(std::make_unique<VisibilityCache>(
          ReadingStateFile(std::move(directoryResolver), fileName.toString(), replacementOptions(),
                           operations),
          readVisibilitySnapshot, [](const VisibilitySnapshot &snapshot) { return snapshot.toFileText(); }))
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
        [id = std::move(stateBookId),
         visible](const VisibilitySnapshot &current) -> std::optional<VisibilitySnapshot> {
            // An optional compared with a bool never matches an empty optional. Example: with true
            // stored, save(true) writes nothing, save(false) writes, and saving an id without an
            // entry always writes.
            if (current.storedValue(id) == visible) {
                return std::nullopt;
            }
            return current.with(id, visible);
        },
        VisibilityCache::Visibility::afterWrite);
}

QCoro::Task<void> PublicationTocVisibilityStore::removeWorkIds(QSet<QString> ids)
{
    // The empty set returns early; otherwise the change always returns a snapshot, so the file is
    // rewritten even when no id matched.
    if (ids.isEmpty()) {
        return completedTask();
    }
    return _cache->change(
        [ids = std::move(ids)](const VisibilitySnapshot &current) { return current.without(ids); },
        VisibilityCache::Visibility::afterWrite);
}

QCoro::Task<void> PublicationTocVisibilityStore::waitForPendingWrites() const
{
    return _cache->waitForPendingWrites();
}

} // namespace lunveris
