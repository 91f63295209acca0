#include "publications/legacy_cover_block.h"

namespace lunveris {

namespace {

// One "\r?\n" at position: its length, or 0 when none starts there.
qsizetype lineBreakLength(QStringView text, qsizetype position)
{
    if (position < text.size() && text[position] == u'\n') {
        return 1;
    }
    if (position + 1 < text.size() && text[position] == u'\r' && text[position + 1] == u'\n') {
        return 2;
    }
    return 0;
}

} // namespace

qsizetype legacyCoverBlockLength(QStringView text)
{
    static constexpr QStringView notice = u"Copyright \u00A9";

    // The lazy prefix settles on the first notice: when no pair of line breaks follows it, none follows
    // a later notice either, since a later one only sees a shorter tail.
    const qsizetype noticeStart = text.indexOf(notice);
    if (noticeStart < 0) {
        return 0;
    }
    // The lazy middle settles on the first position where two line breaks follow one another. Each
    // "\r?\n" takes the carriage return when one stands before the line feed, as the greedy "?" does.
    for (qsizetype position = noticeStart + notice.size(); position < text.size(); ++position) {
        const qsizetype first = lineBreakLength(text, position);
        if (first == 0) {
            continue;
        }
        const qsizetype second = lineBreakLength(text, position + first);
        if (second != 0) {
            return position + first + second;
        }
    }
    return 0;
}

} // namespace lunveris
