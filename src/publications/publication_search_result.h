#pragma once

#include "publications/publication_chapter.h"
#include "publications/publication_chapter_content.h"

#include <QString>

#include <memory>

namespace lunveris {

/// What the results found in one chapter share.
struct PublicationSearchResultSource {
    PublicationChapter chapter;
    /// The chapter's content in the searched language.
    PublicationChapterContent chapterContent;
    /// Lower-cased text that holds the excerpts of these results.
    QString excerptText;
};

/// One place where a search query occurs in a publication language: a chapter title or a chapter text.
///
/// Results are cheap to copy: the chapter and the excerpt text are shared by all results of a chapter, and
/// the excerpt is cut out only when asked for, since a common word may occur many thousand times.
class PublicationSearchResult {
public:
    /// A result over a shared source; the excerpt is the given range of source->excerptText. Offsets are
    /// clamped into the texts they point into.
    PublicationSearchResult(std::shared_ptr<const PublicationSearchResultSource> source, bool titleMatch,
                            qint64 contentOffset, qsizetype excerptStart, qsizetype excerptLength,
                            qint64 matchStart, qint64 matchLength);
    /// A result with its own excerpt.
    PublicationSearchResult(PublicationChapter chapter, PublicationChapterContent chapterContent,
                            bool titleMatch, qint64 contentOffset, QString excerpt, qint64 matchStart,
                            qint64 matchLength);

    const PublicationChapter &chapter() const { return _source->chapter; }
    /// The chapter's content in the searched language.
    const PublicationChapterContent &chapterContent() const { return _source->chapterContent; }
    /// Whether the query was found in the chapter title: the reader then scrolls to the chapter start and
    /// highlights nothing in the text.
    bool isTitleMatch() const { return _titleMatch; }
    /// The match's offset in the chapter text, in UTF-16 code units; 0 for a title match.
    qint64 contentOffset() const { return _contentOffset; }
    /// Lower-cased: the whole title for a title match, else the chapter text from 48 code units before
    /// the match to 80 after it, cut at both ends of the text.
    QString excerpt() const;
    /// The match inside excerpt().
    qint64 matchStart() const { return _matchStart; }
    qint64 matchLength() const { return _matchLength; }
    /// The chapter text as stored, from contentOffset(), at most 80 code units: what a reading position
    /// keeps to find the place again.
    QString contentAnchor() const;

private:
    std::shared_ptr<const PublicationSearchResultSource> _source;
    bool _titleMatch = false;
    qint64 _contentOffset = 0;
    qsizetype _excerptStart = 0;
    qsizetype _excerptLength = 0;
    qint64 _matchStart = 0;
    qint64 _matchLength = 0;
};

} // namespace lunveris
