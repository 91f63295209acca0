#include "publications/publication_search_cache.h"

#include "platform/worker.h"
#include "publications/publication.h"
#include "publications/publication_search_index.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

namespace lunveris {

namespace {

using IndexTask = SharedTask<std::shared_ptr<const PublicationSearchIndex>>;

struct CachedIndex {
    std::optional<QString> catalogFileHash;
    std::optional<QString> catalogVersion;
    IndexTask index;
};

// Keyed by (book id, language code). Only the event loop's thread touches it, so it needs no lock.
std::map<std::pair<QString, QString>, CachedIndex> &cachedIndexes()
{
    static std::map<std::pair<QString, QString>, CachedIndex> indexes;
    return indexes;
}

bool onEventLoopThread()
{
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The chapters in reading order, each with its first content in the language; chapters without one are
// left out. Prepared here, where the publication lives; the worker gets plain, implicitly shared data.
QList<PublicationSearchSource> searchSources(const Publication &publication, const QString &languageCode)
{
    const QList<PublicationChapter> &chapters = publication.chapters();
    QList<qsizetype> order(chapters.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype left, qsizetype right) {
        return chapters[left].order() < chapters[right].order();
    });
    QList<PublicationSearchSource> sources;
    sources.reserve(order.size());
    for (const qsizetype position : order) {
        const PublicationChapter &chapter = chapters[position];
        if (const std::optional<PublicationChapterContent> content =
                chapter.contentForLanguage(languageCode)) {
            sources.append({position, chapter.chapterId(), content->title(), content->content()});
        }
    }
    return sources;
}

QCoro::Task<std::shared_ptr<const PublicationSearchIndex>>
buildOnWorker(QList<PublicationSearchSource> sources)
{
    // A named task: GCC 12 destroys the captures of a lambda in a co_await operand twice.
    QCoro::Task<std::shared_ptr<const PublicationSearchIndex>> building = onWorker([sources] {
        return std::make_shared<const PublicationSearchIndex>(PublicationSearchIndex::build(sources));
    });
    co_return co_await std::move(building);
}

} // namespace

SharedTask<std::shared_ptr<const PublicationSearchIndex>>
PublicationSearchCache::indexFor(const Publication &publication, const QString &languageCode)
{
    Q_ASSERT(onEventLoopThread());
    auto &indexes = cachedIndexes();
    const std::pair<QString, QString> key{publication.bookId(), languageCode};
    const auto found = indexes.find(key);
    if (found != indexes.end() && found->second.catalogFileHash == publication.catalogFileHash() &&
        found->second.catalogVersion == publication.catalogVersion()) {
        return found->second.index;
    }
    // Stored at once, so that searches arriving while it builds share this build.
    IndexTask index(buildOnWorker(searchSources(publication, languageCode)));
    indexes.insert_or_assign(key,
                             CachedIndex{publication.catalogFileHash(), publication.catalogVersion(), index});
    return index;
}

void PublicationSearchCache::removeBookIds(const QSet<QString> &ids)
{
    Q_ASSERT(onEventLoopThread());
    std::erase_if(cachedIndexes(), [&](const auto &entry) { return ids.contains(entry.first.first); });
}

} // namespace lunveris
