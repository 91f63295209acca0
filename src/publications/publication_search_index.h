#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace lunveris {

/// Lower-cases text one code point at a time with the simple Unicode mapping, keeping any character whose
/// lower case would need another number of UTF-16 code units, so that every offset into the result is an
/// offset into the text (QString::toLower makes "İ" two code units). Lone surrogates stay as they are.
QString lowerCaseKeepingLength(QStringView text);

/// One chapter of the language being indexed, as the calling side prepares it for the worker.
struct PublicationSearchSource {
    /// The chapter's position in Publication::chapters(): chapter ids need not be unique.
    qsizetype chapterPosition = 0;
    QString chapterId;
    QString title;
    QString content;
};

/// One match of a query in an index.
struct PublicationSearchMatch {
    /// The position of the matching record in PublicationSearchIndex::records().
    qsizetype record = 0;
    bool titleMatch = false;
    /// The match's offset in the chapter text; 0 for a title match.
    qint64 contentOffset = 0;
    /// The excerpt as a range of PublicationSearchIndex::text(): the whole title for a title match, else
    /// the chapter text from 48 code units before the match to 80 after it, cut at both ends of the text.
    qsizetype excerptStart = 0;
    qsizetype excerptLength = 0;
    /// The match inside the excerpt.
    qint64 matchStart = 0;
    qint64 matchLength = 0;

    friend bool operator==(const PublicationSearchMatch &, const PublicationSearchMatch &) = default;
};

/// The lower-cased titles and texts of one publication language, with bigram and trigram indexes over them;
/// immutable once built, so any number of threads may query it at once.
///
/// A query runs in time proportional to the occurrences of its rarest trigram (of its bigram, for two code
/// units) rather than to the length of the publication; a single code unit is searched by scanning. The
/// indexes take about eight bytes per code unit beside the two of the lower-cased text.
class PublicationSearchIndex {
public:
    /// One indexed chapter: its title and text lie one after the other in text().
    struct Record {
        qsizetype chapterPosition = 0;
        QString chapterId;
        qsizetype titleStart = 0;
        /// Also the end of the title.
        qsizetype contentStart = 0;
        qsizetype contentEnd = 0;
    };

    /// Lower-cases and indexes the sources, one record each, in the given order. Runs on a worker.
    static PublicationSearchIndex build(const QList<PublicationSearchSource> &sources);

    /// The matches of a query: trimmed of Unicode white space and lower-cased like the texts, then, per
    /// record in order, its first occurrence in the title and every occurrence in the text, each search
    /// continuing after the end of the previous occurrence. An empty query matches nothing.
    QList<PublicationSearchMatch> query(QStringView query) const;

    const QList<Record> &records() const { return _records; }
    /// Every record's lower-cased title and text, one after the other.
    const QString &text() const { return _text; }

private:
    // The positions of every n-gram of the titles and texts, grouped by hash bucket and ascending within each
    // bucket: bucket b holds positions[starts[b]] up to positions[starts[b + 1]]. Empty when the text is too
    // long to be addressed by 32-bit positions, in which case every query scans.
    struct GramTable {
        qsizetype gramLength = 0;
        int bucketBits = 0;
        std::vector<quint32> starts;
        std::vector<quint32> positions;

        quint32 bucketOf(const char16_t *gram) const;
    };

    PublicationSearchIndex() = default;

    void buildGrams(GramTable &table, qsizetype gramLength) const;
    QList<PublicationSearchMatch> scan(QStringView needle) const;
    QList<PublicationSearchMatch> lookUp(QStringView needle, const GramTable &table) const;
    void addMatch(QList<PublicationSearchMatch> &matches, qsizetype record, bool title, qsizetype start,
                  qsizetype length) const;

    QList<Record> _records;
    QString _text;
    GramTable _bigrams;
    GramTable _trigrams;
};

} // namespace lunveris
