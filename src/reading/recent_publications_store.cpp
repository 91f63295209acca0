/*
 * Keeps the list of recently opened books in a reading-state file, newest first, with one entry
 * per book id. Loads and changes go through a ReadingStateCache: readList turns the file's bytes
 * into the list, and toFileText turns a list back into a schema-1 document. recordOpened and
 * removeBookIds show in the cache before their write, and each write reapplies its change to the
 * file as read afresh, so entries written by other stores survive.
 */
#include "reading/recent_publications_store.h"

#include "platform/async.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

using Recents = QList<RecentPublication>;
using RecentsCache = ReadingStateCache<Recents>;

// stable_sort keeps entries with equal times in their earlier order; A and B opened at the same
// instant stay A, B.
void sortNewestFirst(Recents &publications)
{
    std::stable_sort(publications.begin(), publications.end(),
                     [](const RecentPublication &left, const RecentPublication &right) {
                         return left.lastOpenedAtUtc > right.lastOpenedAtUtc;
                     });
}

// Linear search; returns -1 when the book is absent, which callers test with < 0.
qsizetype indexOfBook(const Recents &publications, const QString &bookId)
{
    for (qsizetype index = 0; index < publications.size(); ++index) {
        if (publications.at(index).bookId == bookId) {
            return index;
        }
    }
    return -1;
}

// Anything but an object with integer schema_version 1 and an array of entries yields an empty
// list rather than an error.
Recents fromDocument(const JsonValue &document)
{
    if (!document.isObject()) {
        return {};
    }
    const JsonValue *version = document.toObject().value(u"schema_version");
    const JsonValue *entries = document.toObject().value(u"recent_publications");
    if (version == nullptr || !version->isInteger() || version->toInteger() != 1 || entries == nullptr ||
        !entries->isArray()) {
        return {};
    }
    Recents publications;
    for (const JsonValue &entry : entries->toArray()) {
        std::optional<RecentPublication> publication = RecentPublication::fromJson(entry);
        if (!publication) {
            continue;
        }
        // For a repeated book id the later-opened entry wins and keeps the first one's slot until
        // the final sort; times 10:00 then 09:00 keep 10:00.
        const qsizetype existing = indexOfBook(publications, publication->bookId);
        if (existing < 0) {
            publications.append(std::move(*publication));
        } else if (publication->lastOpenedAtUtc > publications.at(existing).lastOpenedAtUtc) {
            publications[existing] = std::move(*publication);
        }
    }
    sortNewestFirst(publications);
    return publications;
}

Recents readList(const ReadingStateFile &file, const QString &path, bool forChange)
{
    const auto bytes = file.readReplaced(path);
    if (!bytes) {
        return {};
    }
    // Only a change refuses another schema version; a load of such a file reads as empty in
    // fromDocument, and the file is never overwritten.
    if (forChange && hasOtherSchemaVersion(*bytes, 1)) {
        throw NewerReadingStateFormatError();
    }
    const auto document = decodeReadingStateDocument(*bytes);
    return document ? fromDocument(*document) : Recents();
}

} // namespace

AtomicReplacementOptions RecentPublicationsStore::replacementOptions()
{
    AtomicReplacementOptions options;
    options.rollBackFailedTemporaryWrite = false;
    return options;
}

QList<RecentPublication> RecentPublicationsStore::fromFileText(const QByteArray &text)
{
    const auto document = decodeReadingStateDocument(text);
    return document ? fromDocument(*document) : Recents();
}

QByteArray RecentPublicationsStore::toFileText(const QList<RecentPublication> &publications)
{
    JsonArray entries;
    for (const RecentPublication &publication : publications) {
        entries.append(publication.toJson());
    }
    return writeJson(JsonObject{{u"schema_version"_s, 1}, {u"recent_publications"_s, std::move(entries)}});
}

RecentPublicationsStore::RecentPublicationsStore(DirectoryResolver directoryResolver,
                                                 std::shared_ptr<const Clock> clock,
                                                 FileOperations &operations)
    : _cache(
          std::make_unique<RecentsCache>(ReadingStateFile(std::move(directoryResolver), fileName.toString(),
                                                          replacementOptions(), operations),
                                         readList, toFileText))
    , _clock(std::move(clock))
{
}

RecentPublicationsStore::~RecentPublicationsStore() = default;

QCoro::Task<QList<RecentPublication>> RecentPublicationsStore::load()
{
    return _cache->load();
}

QCoro::Task<void> RecentPublicationsStore::recordOpened(QString bookId)
{
    // The time is taken when recordOpened is called, not when the queued write runs, so every
    // reapplication keeps it.
    RecentPublication opened{std::move(bookId), _clock->now()};
    return _cache->change(
        [opened = std::move(opened)](const Recents &current) {
            Recents next = current;
            const qsizetype existing = indexOfBook(next, opened.bookId);
            if (existing < 0) {
                next.append(opened);
            } else {
                // An existing entry is overwritten rather than appended, so each book id stays
                // listed once.
                next[existing] = opened;
            }
            sortNewestFirst(next);
            return next;
        },
        RecentsCache::Visibility::beforeWrite);
}

QCoro::Task<void> RecentPublicationsStore::removeBookIds(QSet<QString> ids)
{
    // An empty set would change nothing, so no write is queued and the task completes at once.
    if (ids.isEmpty()) {
        return completedTask();
    }
    return _cache->change(
        [ids = std::move(ids)](const Recents &current) {
            Recents next = current;
            // Removing keeps the remaining order, so no re-sort is needed.
            next.removeIf(
                [&ids](const RecentPublication &publication) { return ids.contains(publication.bookId); });
            return next;
        },
        RecentsCache::Visibility::beforeWrite);
}

QCoro::Task<void> RecentPublicationsStore::waitForPendingWrites() const
{
    return _cache->waitForPendingWrites();
}

} // namespace lunveris
