/*
 * Decodes UTF-8 into a QString with strict checks, and trims text to decide whether it is empty.
 * The decoder walks the bytes once. For each sequence it checks the lead byte, the range of the
 * second byte and each continuation byte before it assembles the code point, and it throws on the
 * first fault. The trimming functions narrow a QStringView in place, using isTrimmedUnit from the
 * header.
 */
#include "platform/text.h"

#include "platform/errors.h"

#include <algorithm>

namespace lunveris {

namespace {

[[noreturn]] void throwInvalidUtf8()
{
    throw FormatError(QStringLiteral("Invalid UTF-8 text."));
}

constexpr bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

QString decodeUtf8Strict(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    // A byte-order mark is refused only at the very start; EF BB BF later in the bytes decodes as
    // an ordinary U+FEFF.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        throwInvalidUtf8();
    }

    QString text;
    // Each input byte yields at most one UTF-16 unit, and a four-byte sequence yields two, so size
    // units always suffice.
    text.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            text.append(QChar(static_cast<char16_t>(lead)));
            ++i;
            continue;
        }
        // The well-formed sequences of the Unicode standard: the second byte's range excludes overlong
        // forms (after E0 and F0), surrogates (after ED) and code points beyond U+10FFFF (after F4).
        int length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            secondLow = lead == 0xE0 ? 0xA0 : 0x80;
            secondHigh = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            secondLow = lead == 0xF0 ? 0x90 : 0x80;
            secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            throwInvalidUtf8();
        }
        // The length is checked before data[i + 1] is read, so a truncated sequence at the end
        // throws instead of reading past the bytes.
        if (size - i < length || data[i + 1] < secondLow || data[i + 1] > secondHigh) {
            throwInvalidUtf8();
        }
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(data[i + k])) {
                throwInvalidUtf8();
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            codePoint = (codePoint << 6) | (data[i + k] & 0x3F);
        }
        // Code points above U+FFFF become a surrogate pair of two QChars.
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(static_cast<char16_t>(codePoint)));
        }
        i += length;
    }
    return text;
}

bool isNonEmptyText(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !isTrimmedUnit(c.unicode()); });
}

QStringView trimTextEnd(QStringView text)
{
    while (!text.isEmpty() && isTrimmedUnit(text.back().unicode())) {
        text.chop(1);
    }
    return text;
}

QStringView trimText(QStringView text)
{
    while (!text.isEmpty() && isTrimmedUnit(text.front().unicode())) {
        text = text.sliced(1);
    }
    return trimTextEnd(text);
}

} // namespace lunveris
