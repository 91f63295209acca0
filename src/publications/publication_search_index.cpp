/*
 * Builds and queries an in-memory, case-insensitive search index over chapter titles and texts.
 * `build` appends each source's lower-cased title and text to one string and records where each
 * chapter's title and text start and end. Lower-casing keeps every UTF-16 length, so positions in
 * that string map straight back to the source. When the text fits in 32-bit positions, bigram and
 * trigram tables bucket every gram position. `query` then walks the rarest bucket of the needle,
 * or falls back to a linear scan, and `addMatch` turns each hit into a title or content match with
 * its excerpt bounds.
 */
#include "publications/publication_search_index.h"

#include "platform/text.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <limits>

namespace lunveris {

namespace {

// Code units of context kept before and after a content match in its excerpt.
constexpr qsizetype excerptBefore = 48;
constexpr qsizetype excerptAfter = 80;
// Gram tables have between 1,024 and 1,048,576 buckets.
constexpr int minimumBucketBits = 10;
constexpr int maximumBucketBits = 20;

// Appends text lower-cased unit for unit, so out grows by exactly text.size(). Any mapping that
// would change the number of code units is skipped, and that character stays as it is.
void appendLowerCase(QStringView text, QString &out)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char16_t *target = reinterpret_cast<char16_t *>(out.data()) + start;
    const char16_t *source = text.utf16();
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = source[i];
        // ASCII takes the fast path and only maps A–Z.
        if (unit < 0x80) {
            target[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(source[i + 1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(unit, source[i + 1]));
            if (QChar::requiresSurrogates(lower)) {
                target[i] = QChar::highSurrogate(lower);
                target[i + 1] = QChar::lowSurrogate(lower);
            } else {
                target[i] = unit;
                target[i + 1] = source[i + 1];
            }
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            target[i] = unit;
        } else if (unit == u'\u0130') {
            // The one character whose full lower case is longer ("i" and a combining dot): QChar leaves it
            // to QString and keeps it unchanged, so its simple mapping is applied here.
            target[i] = u'i';
        } else {
            const char32_t lower = QChar::toLower(char32_t(unit));
            // A character whose lower case lies outside the basic plane would need two units, so
            // it is kept.
            target[i] = QChar::requiresSurrogates(lower) ? unit : char16_t(lower);
        }
    }
}

} // namespace

// The result has exactly as many UTF-16 units as text.
QString lowerCaseKeepingLength(QStringView text)
{
    QString lower;
    appendLowerCase(text, lower);
    return lower;
}

PublicationSearchIndex PublicationSearchIndex::build(const QList<PublicationSearchSource> &sources)
{
    PublicationSearchIndex index;
    qsizetype total = 0;
    for (const PublicationSearchSource &source : sources) {
        // Because lower-casing keeps lengths, total is the final size of _text and the reserve
        // fits it exactly.
        total += source.title.size() + source.content.size();
    }
    index._text.reserve(total);
    index._records.reserve(sources.size());
    for (const PublicationSearchSource &source : sources) {
        // titleStart is the current end of the text; the other two bounds are filled in after each
        // append.
        Record record{source.chapterPosition, source.chapterId, index._text.size(), 0, 0};
        appendLowerCase(source.title, index._text);
        record.contentStart = index._text.size();
        appendLowerCase(source.content, index._text);
        record.contentEnd = index._text.size();
        index._records.append(std::move(record));
    }
    // Positions are stored as quint32. A larger text leaves both tables empty, and every query
    // then scans.
    if (total < qsizetype(std::numeric_limits<quint32>::max())) {
        index.buildGrams(index._bigrams, 2);
        index.buildGrams(index._trigrams, 3);
    }
    return index;
}

// Packs the gram's units into a 64-bit key, then hashes it multiplicatively and keeps the top
// bucketBits bits. The result is therefore always below the bucket count.
quint32 PublicationSearchIndex::GramTable::bucketOf(const char16_t *gram) const
{
    quint64 key = 0;
    for (qsizetype at = 0; at < gramLength; ++at) {
        key = (key << 16) | quint64(gram[at]);
    }
    return quint32((key * 0x9E3779B97F4A7C15ULL) >> (64 - bucketBits));
}

// A counting sort: one pass counts grams per bucket, a prefix sum turns the counts into slot
// ranges, and a second pass places the positions.
void PublicationSearchIndex::buildGrams(GramTable &table, qsizetype gramLength) const
{
    const char16_t *text = reinterpret_cast<const char16_t *>(_text.constData());
    // A gram never crosses from a title into its text or from one record into the next.
    const auto forEachGram = [&](auto &&visit) {
        for (const Record &record : _records) {
            for (const auto &[start, end] : {std::pair{record.titleStart, record.contentStart},
                                             std::pair{record.contentStart, record.contentEnd}}) {
                for (qsizetype position = start; position + gramLength <= end; ++position) {
                    visit(position);
                }
            }
        }
    };

    // Some eight positions per bucket on average: few enough that the bucket of a rare gram is nearly its
    // own, with a table small beside the positions.
    table.gramLength = gramLength;
    // For example, a 1,000,000-unit text gives 125,000 and a bit width of 17, so 131,072 buckets;
    // a short text is raised to 10 bits.
    table.bucketBits =
        std::clamp(int(std::bit_width(quint64(_text.size()) / 8)), minimumBucketBits, maximumBucketBits);
    const std::size_t bucketCount = std::size_t(1) << table.bucketBits;
    table.starts.assign(bucketCount + 1, 0);
    // Counting into bucket + 1 makes starts[b] the first slot of bucket b and starts[b + 1] its
    // end after the prefix sum.
    forEachGram([&](qsizetype position) { ++table.starts[table.bucketOf(text + position) + 1]; });
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        table.starts[bucket + 1] += table.starts[bucket];
    }
    // Filling in text order leaves every bucket sorted, which the query's single pass relies on.
    std::vector<quint32> next(table.starts.begin(), table.starts.end() - 1);
    // The last prefix sum is the number of gram positions.
    table.positions.resize(table.starts.back());
    forEachGram([&](qsizetype position) {
        table.positions[next[table.bucketOf(text + position)]++] = quint32(position);
    });
}

QList<PublicationSearchMatch> PublicationSearchIndex::query(QStringView query) const
{
    // Trimmed like non-empty text is judged, so that a query that is not such text finds nothing.
    const QStringView text = trimText(query);
    if (text.isEmpty()) {
        return {};
    }
    const QString needle = lowerCaseKeepingLength(text);
    // Needles of three or more units use trigrams and two-unit needles use bigrams. A single unit,
    // or any needle when the tables are empty, is scanned.
    if (needle.size() >= 3 && !_trigrams.starts.empty()) {
        return lookUp(needle, _trigrams);
    }
    if (needle.size() == 2 && !_bigrams.starts.empty()) {
        return lookUp(needle, _bigrams);
    }
    return scan(needle);
}

void PublicationSearchIndex::addMatch(QList<PublicationSearchMatch> &matches, qsizetype recordIndex,
                                      bool title, qsizetype start, qsizetype length) const
{
    const Record &record = _records[recordIndex];
    if (title) {
        // A title match's excerpt is the whole title, with the match given relative to it and a
        // content offset of 0.
        matches.append({recordIndex, true, 0, record.titleStart, record.contentStart - record.titleStart,
                        start - record.titleStart, length});
        return;
    }
    const qsizetype offset = start - record.contentStart;
    const qsizetype textLength = record.contentEnd - record.contentStart;
    // For example, offset 100 with length 5 in a 130-unit text gives an excerpt from 52 to 130 (78
    // units), with the match starting 48 units into it.
    const qsizetype excerptStart = std::max<qsizetype>(0, offset - excerptBefore);
    const qsizetype excerptEnd = std::min(textLength, offset + length + excerptAfter);
    matches.append({recordIndex, false, offset, record.contentStart + excerptStart, excerptEnd - excerptStart,
                    offset - excerptStart, length});
}

// Takes at most the first title occurrence per record, and content occurrences that do not
// overlap, each search resuming after the previous match.
QList<PublicationSearchMatch> PublicationSearchIndex::scan(QStringView needle) const
{
    QList<PublicationSearchMatch> matches;
    const QStringView text(_text);
    for (qsizetype index = 0; index < _records.size(); ++index) {
        const Record &record = _records[index];
        const QStringView title = text.sliced(record.titleStart, record.contentStart - record.titleStart);
        if (const qsizetype at = title.indexOf(needle); at >= 0) {
            addMatch(matches, index, true, record.titleStart + at, needle.size());
        }
        const QStringView content = text.sliced(record.contentStart, record.contentEnd - record.contentStart);
        for (qsizetype at = content.indexOf(needle); at >= 0;
             at = content.indexOf(needle, at + needle.size())) {
            addMatch(matches, index, false, record.contentStart + at, needle.size());
        }
    }
    return matches;
}

QList<PublicationSearchMatch> PublicationSearchIndex::lookUp(QStringView needle, const GramTable &table) const
{
    // The rarest gram of the needle bounds the work: each of its positions is one candidate.
    const char16_t *pattern = needle.utf16();
    qsizetype shift = 0;
    quint32 bucket = 0;
    quint32 fewest = std::numeric_limits<quint32>::max();
    // Picks the needle's gram with the smallest bucket. shift records where that gram sits in the
    // needle, so a candidate match starts shift units before each position.
    for (qsizetype at = 0; at + table.gramLength <= needle.size(); ++at) {
        const quint32 candidate = table.bucketOf(pattern + at);
        const quint32 size = table.starts[candidate + 1] - table.starts[candidate];
        if (size < fewest) {
            fewest = size;
            bucket = candidate;
            shift = at;
        }
    }

    QList<PublicationSearchMatch> matches;
    const QStringView text(_text);
    const qsizetype length = needle.size();
    // Per-record state, reset whenever the walk passes into the next record.
    qsizetype recordIndex = -1;
    bool titleMatched = false;
    qsizetype contentFrom = 0;
    // Positions ascend, so the candidates visit the records in order, each title before its text, and the
    // occurrences in a text from its start: one pass gives the matches in result order.
    for (quint32 slot = table.starts[bucket]; slot < table.starts[bucket + 1]; ++slot) {
        const qsizetype gram = table.positions[slot];
        if (recordIndex < 0 || gram >= _records[recordIndex].contentEnd) {
            // Every position lies inside a record, so this stops at the one that holds it.
            ++recordIndex;
            while (recordIndex + 1 < _records.size() && gram >= _records[recordIndex].contentEnd) {
                ++recordIndex;
            }
            titleMatched = false;
            contentFrom = _records[recordIndex].contentStart;
        }
        const Record &record = _records[recordIndex];
        const bool inTitle = gram < record.contentStart;
        // Buckets also hold colliding grams, so every candidate is checked against the text below.
        const qsizetype start = gram - shift;
        const qsizetype segmentStart = inTitle ? record.titleStart : record.contentStart;
        const qsizetype segmentEnd = inTitle ? record.contentStart : record.contentEnd;
        // Rejects candidates that would cross their segment, a second title match, content
        // overlapping the previous match, or text that differs. This keeps the results the same as
        // scan's.
        if (start < segmentStart || start + length > segmentEnd || (inTitle && titleMatched) ||
            (!inTitle && start < contentFrom) || text.sliced(start, length) != needle) {
            continue;
        }
        addMatch(matches, recordIndex, inTitle, start, length);
        if (inTitle) {
            titleMatched = true;
        } else {
            // The next content match may start only after this one ends, as in scan.
            contentFrom = start + length;
        }
    }
    return matches;
}

} // namespace lunveris
