#include "publications/publication_table_of_contents.h"

#include "platform/text.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace lunveris {

namespace {

// The blocks are matched by hand rather than with patterns: the title search needs ECMAScript's line
// terminators, which PCRE's multi-line mode does not know, and titles may hold lone surrogates.

constexpr bool isLineTerminator(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == u'\u2028' || unit == u'\u2029';
}

// The length of two line breaks, each an optional "\r" and a "\n", starting exactly at `at`; 0 when
// there are not two.
qsizetype twoLineBreaksAt(QStringView text, qsizetype at)
{
    qsizetype position = at;
    for (int count = 0; count < 2; ++count) {
        if (position < text.size() && text[position] == u'\r') {
            ++position;
        }
        if (position >= text.size() || text[position] != u'\n') {
            return 0;
        }
        ++position;
    }
    return position - at;
}

struct ParsedEntry {
    QStringView title;
    QStringView pageNumber;
};

// A page number's value for interpolation. Digit runs beyond what a double holds exactly only occur in
// malformed texts; they saturate instead of overflowing so that the arithmetic below stays finite.
double pageValue(QStringView digits)
{
    constexpr double largest = std::numeric_limits<double>::max();
    double value = 0;
    for (const QChar digit : digits) {
        if (value > largest / 10) {
            return largest;
        }
        value = value * 10 + (digit.unicode() - u'0');
    }
    return value;
}

// Equal page numbers are equal integers: leading zeros do not count, whatever the length of the digits.
QStringView pageKey(QStringView digits)
{
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0') {
        ++first;
    }
    return digits.sliced(first);
}

// The first offset from `from` at which title occupies a whole line: it starts the text or follows a line
// terminator, and ends the text or is followed by one. -1 when there is none.
qsizetype wholeLineOffset(QStringView text, QStringView title, qsizetype from)
{
    for (qsizetype at = text.indexOf(title, from); at >= 0; at = text.indexOf(title, at + 1)) {
        const qsizetype end = at + title.size();
        const bool startsLine = at == 0 || isLineTerminator(text[at - 1].unicode());
        const bool endsLine = end == text.size() || isLineTerminator(text[end].unicode());
        if (startsLine && endsLine) {
            return at;
        }
    }
    return -1;
}

QList<qint64> resolveContentOffsets(QStringView text, qsizetype bodyStart, const QList<ParsedEntry> &entries)
{
    const qsizetype count = entries.size();
    const qint64 length = text.size();

    // Entries sharing a page are spread evenly over it.
    QHash<QStringView, qsizetype> perPage;
    for (const ParsedEntry &entry : entries) {
        ++perPage[pageKey(entry.pageNumber)];
    }
    QHash<QStringView, qsizetype> seen;
    QList<double> positions;
    positions.reserve(count);
    for (const ParsedEntry &entry : entries) {
        const QStringView key = pageKey(entry.pageNumber);
        const qsizetype index = seen[key]++;
        positions.append(pageValue(entry.pageNumber) + double(index) / double(perPage.value(key)));
    }

    // Each search starts where the previous exact match ended, so the text is scanned about once.
    QList<qint64> exact(count, -1);
    qsizetype searchFrom = bodyStart;
    for (qsizetype j = 0; j < count; ++j) {
        const qsizetype at = wholeLineOffset(text, entries[j].title, searchFrom);
        if (at >= 0) {
            exact[j] = at;
            searchFrom = at + entries[j].title.size();
        }
    }

    QList<qsizetype> previousExact(count, -1);
    for (qsizetype j = 0, last = -1; j < count; ++j) {
        previousExact[j] = last;
        if (exact[j] >= 0) {
            last = j;
        }
    }
    QList<qsizetype> nextExact(count, -1);
    for (qsizetype j = count - 1, last = -1; j >= 0; --j) {
        nextExact[j] = last;
        if (exact[j] >= 0) {
            last = j;
        }
    }

    QList<qint64> offsets(count);
    for (qsizetype j = 0; j < count; ++j) {
        if (exact[j] >= 0) {
            offsets[j] = exact[j];
            continue;
        }
        const qsizetype below = previousExact[j];
        const qsizetype above = nextExact[j];
        const qint64 lowerOffset = below >= 0 ? exact[below] : bodyStart;
        const double lowerPosition = below >= 0 ? positions[below] : positions.front();
        const qint64 upperOffset = above >= 0 ? exact[above] : length;
        const double upperPosition = above >= 0 ? positions[above] : positions.back() + 1;
        const double span = upperPosition - lowerPosition;
        const double ratio = span > 0 ? std::clamp((positions[j] - lowerPosition) / span, 0.0, 1.0) : 0.0;
        const double offset = std::round(double(lowerOffset) + double(upperOffset - lowerOffset) * ratio);
        offsets[j] = std::clamp(static_cast<qint64>(offset), qint64(bodyStart), length);
    }

    // Strictly increasing; entries that crowd the end of the text all sit at its end.
    qint64 previous = qint64(bodyStart) - 1;
    for (qint64 &offset : offsets) {
        if (offset <= previous) {
            offset = previous + 1;
        }
        offset = std::min(offset, length);
        previous = offset;
    }
    return offsets;
}

} // namespace

PublicationTableOfContents::PublicationTableOfContents(QString heading,
                                                       QList<PublicationTableOfContentsEntry> entries,
                                                       QString body)
    : _heading(std::move(heading)), _entries(std::move(entries)), _body(std::move(body))
{
}

std::optional<PublicationTableOfContents> parsePublicationTableOfContents(const QString &text)
{
    const QStringView view(text);
    const qsizetype length = view.size();

    qsizetype headingEnd = 0;
    while (headingEnd < length && view[headingEnd] != u'\r' && view[headingEnd] != u'\n') {
        ++headingEnd;
    }
    const qsizetype headingBreaks = headingEnd > 0 ? twoLineBreaksAt(view, headingEnd) : 0;
    if (headingBreaks == 0) {
        return std::nullopt;
    }

    qsizetype cursor = headingEnd + headingBreaks;
    QList<ParsedEntry> parsed;
    while (true) {
        qsizetype at = cursor;
        while (at < length && view[at] != u'\r' && view[at] != u'\n' && view[at] != u'\t') {
            ++at;
        }
        if (at == cursor || at >= length || view[at] != u'\t') {
            break;
        }
        const qsizetype titleEnd = at++;
        const qsizetype digitsStart = at;
        while (at < length && isAsciiDigit(view[at])) {
            ++at;
        }
        const qsizetype breaks = at > digitsStart ? twoLineBreaksAt(view, at) : 0;
        if (breaks == 0) {
            break;
        }
        parsed.append({view.sliced(cursor, titleEnd - cursor), view.sliced(digitsStart, at - digitsStart)});
        cursor = at + breaks;
    }
    if (parsed.isEmpty() || cursor >= length) {
        return std::nullopt;
    }

    const QList<qint64> offsets = resolveContentOffsets(view, cursor, parsed);
    QList<PublicationTableOfContentsEntry> entries;
    entries.reserve(parsed.size());
    for (qsizetype j = 0; j < parsed.size(); ++j) {
        entries.append({parsed[j].title.toString(), parsed[j].pageNumber.toString(), offsets[j]});
    }
    return PublicationTableOfContents(view.first(headingEnd).toString(), std::move(entries),
                                      view.sliced(cursor).toString());
}

} // namespace lunveris
