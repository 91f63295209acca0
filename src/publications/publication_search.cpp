#include "publications/publication_search.h"

#include "platform/text.h"
#include "platform/worker.h"
#include "publications/publication.h"
#include "publications/publication_search_cache.h"
#include "publications/publication_search_index.h"

#include <memory>
#include <optional>

namespace lunveris {

namespace {

// Results hold their chapter by the position the index recorded, not by id: chapter ids need not be unique,
// and a lookup by id would pair one chapter's matches with another chapter's text. A record whose chapter
// is no longer at its position, or no longer has the language, gives no results.
QList<PublicationSearchResult> resultsFor(const Publication &publication, const QString &languageCode,
                                          const PublicationSearchIndex &index,
                                          const QList<PublicationSearchMatch> &matches)
{
    QList<PublicationSearchResult> results;
    results.reserve(matches.size());
    qsizetype sourceRecord = -1;
    std::shared_ptr<const PublicationSearchResultSource> source;
    for (const PublicationSearchMatch &match : matches) {
        if (match.record != sourceRecord) {
            sourceRecord = match.record;
            source.reset();
            const PublicationSearchIndex::Record &record = index.records()[match.record];
            const QList<PublicationChapter> &chapters = publication.chapters();
            if (record.chapterPosition < chapters.size() &&
                chapters[record.chapterPosition].chapterId() == record.chapterId) {
                const PublicationChapter &chapter = chapters[record.chapterPosition];
                if (std::optional<PublicationChapterContent> content =
                        chapter.contentForLanguage(languageCode)) {
                    source = std::make_shared<const PublicationSearchResultSource>(
                        PublicationSearchResultSource{chapter, std::move(*content), index.text()});
                }
            }
        }
        if (source) {
            results.append(PublicationSearchResult(source, match.titleMatch, match.contentOffset,
                                                   match.excerptStart, match.excerptLength, match.matchStart,
                                                   match.matchLength));
        }
    }
    return results;
}

} // namespace

QCoro::Task<QList<PublicationSearchResult>> searchPublicationAsync(Publication publication,
                                                                   QString languageCode, QString query)
{
    // The index is built even for a blank query, so that the first real one finds it ready.
    const std::shared_ptr<const PublicationSearchIndex> index =
        co_await PublicationSearchCache::indexFor(publication, languageCode);
    if (!isNonEmptyText(query)) {
        co_return QList<PublicationSearchResult>();
    }
    // A named task: GCC 12 destroys the captures of a lambda in a co_await operand twice.
    QCoro::Task<QList<PublicationSearchMatch>> querying =
        onWorker([index, query] { return index->query(query); });
    const QList<PublicationSearchMatch> matches = co_await std::move(querying);
    co_return resultsFor(publication, languageCode, *index, matches);
}

} // namespace lunveris
