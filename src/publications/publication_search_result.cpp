/*
 * Builds search results that share one source per chapter and hold only ranges into its excerpt
 * text, cutting out the excerpt and the anchor only when asked. The shared-source constructor
 * clamps every range so that the accessors never slice outside the texts. The own-excerpt
 * constructor wraps its arguments in a fresh source and delegates to it.
 */
#include "publications/publication_search_result.h"

#include <algorithm>
#include <utility>

namespace lunveris {

namespace {

constexpr qsizetype anchorLength = 80;

} // namespace

PublicationSearchResult::PublicationSearchResult(std::shared_ptr<const PublicationSearchResultSource> source,
                                                 bool titleMatch, qint64 contentOffset,
                                                 qsizetype excerptStart, qsizetype excerptLength,
                                                 qint64 matchStart, qint64 matchLength)
    : _source(std::move(source)), _titleMatch(titleMatch)
{
    // An index may have been built from another copy of the text; nothing here may point outside the texts
    // at hand.
    _contentOffset = std::clamp<qint64>(contentOffset, 0, _source->chapterContent.content().size());
    const qsizetype available = _source->excerptText.size();
    _excerptStart = std::clamp<qsizetype>(excerptStart, 0, available);
    // Each clamp uses the value clamped before it, so the ranges nest: with 100 units available
    // and an excerptStart of 120, the start becomes 100 and the excerpt and match lengths become
    // 0.
    _excerptLength = std::clamp<qsizetype>(excerptLength, 0, available - _excerptStart);
    _matchStart = std::clamp<qint64>(matchStart, 0, _excerptLength);
    _matchLength = std::clamp<qint64>(matchLength, 0, _excerptLength - _matchStart);
}

PublicationSearchResult::PublicationSearchResult(PublicationChapter chapter,
                                                 PublicationChapterContent chapterContent, bool titleMatch,
                                                 qint64 contentOffset, QString excerpt, qint64 matchStart,
                                                 qint64 matchLength)
    : PublicationSearchResult(
          std::make_shared<const PublicationSearchResultSource>(
              PublicationSearchResultSource{std::move(chapter), std::move(chapterContent), excerpt}),
          titleMatch, contentOffset, 0, excerpt.size(), matchStart, matchLength)
{
}

QString PublicationSearchResult::excerpt() const
{
    return _source->excerptText.sliced(_excerptStart, _excerptLength);
}

QString PublicationSearchResult::contentAnchor() const
{
    // mid returns fewer than 80 units near the end of the text and an empty string at its end.
    return _source->chapterContent.content().mid(_contentOffset, anchorLength);
}

} // namespace lunveris
