#include "publications/compare_publication_versions.h"

#include "platform/text.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace lunveris {

namespace {

/// The successive runs of ASCII digits or ASCII letters; a change between the two kinds starts a new run.
QList<QStringView> versionParts(QStringView version)
{
    QList<QStringView> parts;
    qsizetype index = 0;
    while (index < version.size()) {
        const QChar first = version.at(index);
        const bool digits = isAsciiDigit(first);
        if (!digits && !isAsciiLetter(first)) {
            ++index;
            continue;
        }
        const qsizetype start = index;
        while (index < version.size() &&
               (digits ? isAsciiDigit(version.at(index)) : isAsciiLetter(version.at(index)))) {
            ++index;
        }
        parts.append(version.mid(start, index - start));
    }
    return parts;
}

/// The value of a digit run that fits in a signed 64-bit integer.
std::optional<qint64> numericValue(QStringView part)
{
    if (part.isEmpty() || !isAsciiDigit(part.front())) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

int comparePart(QStringView left, QStringView right)
{
    const std::optional<qint64> leftNumber = numericValue(left);
    const std::optional<qint64> rightNumber = numericValue(right);
    if (leftNumber && rightNumber) {
        return (*leftNumber > *rightNumber) - (*leftNumber < *rightNumber);
    }
    // The runs are ASCII, so lower-casing keeps their length and compares code unit by code unit.
    return sign(
        QStringView(left.toString().toLower()).compare(right.toString().toLower(), Qt::CaseSensitive));
}

} // namespace

int comparePublicationVersions(QStringView left, QStringView right)
{
    const QList<QStringView> leftParts = versionParts(left);
    const QList<QStringView> rightParts = versionParts(right);
    const QStringView filler = u"0";
    const qsizetype length = std::max(leftParts.size(), rightParts.size());
    for (qsizetype index = 0; index < length; ++index) {
        const int order = comparePart(index < leftParts.size() ? leftParts.at(index) : filler,
                                      index < rightParts.size() ? rightParts.at(index) : filler);
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

} // namespace lunveris
