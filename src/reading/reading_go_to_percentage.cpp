/*
 * Turns the go-to dialog's percentage text into none, a percentage or out of range. parse trims
 * the text and checks it against a strict grammar in isGoToNumber, so only ASCII signs, digits, a
 * point and an exponent reach std::from_chars. It then maps overflow, values outside 0..100 and
 * negative zero to fixed results.
 */
#include "reading/reading_go_to_percentage.h"

#include "platform/text.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <system_error>

namespace lunveris {

namespace {

/// Whether text is a decimal number of the go-to grammar.
bool isGoToNumber(QStringView text)
{
    qsizetype at = 0;
    const qsizetype size = text.size();
    // digitsFrom moves at past a run of ASCII digits and returns how many it passed.
    const auto digitsFrom = [&text, &at, size] {
        const qsizetype start = at;
        while (at < size && isAsciiDigit(text.at(at))) {
            ++at;
        }
        return at - start;
    };
    if (at < size && (text.at(at) == u'+' || text.at(at) == u'-')) {
        ++at;
    }
    // The mantissa needs a digit on at least one side of the point: "5." and ".5" pass, while "."
    // and "+" fail.
    qsizetype mantissa = digitsFrom();
    if (at < size && text.at(at) == u'.') {
        ++at;
        mantissa += digitsFrom();
    }
    if (mantissa == 0) {
        return false;
    }
    if (at < size && (text.at(at) == u'e' || text.at(at) == u'E')) {
        ++at;
        if (at < size && (text.at(at) == u'+' || text.at(at) == u'-')) {
            ++at;
        }
        if (digitsFrom() == 0) {
            return false;
        }
    }
    // Any character left over, such as a second point or a letter, rejects the text.
    return at == size;
}

} // namespace

ReadingGoToPercentage ReadingGoToPercentage::parse(QStringView text)
{
    const QStringView trimmed = trimText(text);
    if (trimmed.isEmpty() || !isGoToNumber(trimmed)) {
        return {};
    }
    // Only ASCII is left; from_chars takes no leading plus.
    QByteArray number = trimmed.toLatin1();
    if (number.startsWith('+')) {
        number.remove(0, 1);
    }
    double value = 0;
    const std::from_chars_result result =
        std::from_chars(number.constData(), number.constData() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to 0; too large is beyond any percentage.
        const bool large = [&number] {
            const qsizetype exponent = number.indexOf('e') >= 0 ? number.indexOf('e') : number.indexOf('E');
            // The exponent's sign picks the direction: "1e-999" reads as 0 and "1e999" as out of
            // range; with no exponent the number counts as large.
            return exponent < 0 || !number.mid(exponent + 1).startsWith('-');
        }();
        if (!large) {
            return {Kind::percentage, 0.0};
        }
        return {Kind::outOfRange, 0.0};
    }
    if (result.ec != std::errc() || result.ptr != number.constData() + number.size() ||
        !std::isfinite(value)) {
        return {Kind::outOfRange, 0.0};
    }
    // For example, "100.5" and "-1" are out of range, while "0" and "100" are accepted.
    if (value < 0.0 || value > 100.0) {
        return {Kind::outOfRange, 0.0};
    }
    // -0 reads as the start.
    return {Kind::percentage, value == 0.0 ? 0.0 : value};
}

} // namespace lunveris
