#include "updates/reader_canonical_version.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "platform/whole_pattern.h"

#include <limits>

namespace lunveris {

ReaderCanonicalVersion ReaderCanonicalVersion::parse(const JsonValue &value)
{
    // The pattern already refuses leading zeros, signs and other characters, so the loop below
    // only has to check the range of each group.
    static const WholePattern pattern(
        QStringLiteral(R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"));
    const auto invalid = [] { return FormatError(QStringLiteral("Invalid Reader policy version.")); };
    if (!value.isString() || !pattern.matches(value.toString())) {
        throw invalid();
    }
    const QString &text = value.toString();
    std::array<std::int32_t, 4> parts{};
    qsizetype index = 0;
    // A text that matched the pattern has exactly four groups, so index never passes the end of
    // parts.
    for (const QStringView group : QStringView(text).split(u'.')) {
        bool ok = false;
        const qlonglong number = group.toLongLong(&ok);
        // A group too long for 64 bits fails to convert and is refused like any other large one.
        if (!ok || number > std::numeric_limits<std::int32_t>::max()) {
            throw invalid();
        }
        parts[size_t(index++)] = std::int32_t(number);
    }
    return ReaderCanonicalVersion(parts, text);
}

int ReaderCanonicalVersion::compareTo(const ReaderCanonicalVersion &other) const
{
    for (size_t i = 0; i < _parts.size(); ++i) {
        if (_parts[i] != other._parts[i]) {
            return _parts[i] < other._parts[i] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace lunveris
