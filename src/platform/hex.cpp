/*
 * Converts between bytes and lowercase hexadecimal text. Encoding relies on Qt's toHex, while
 * decoding and the SHA-256 check share one digit reader that rejects everything but 0-9 and a-f.
 */
#include "platform/hex.h"

#include "platform/errors.h"

#include <algorithm>

namespace lunveris {

namespace {

// Yields -1 for upper-case digits and any other character, which both callers treat as invalid.
constexpr int lowerHexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

} // namespace

QString encodeLowerHex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QByteArray decodeLowerHex(QStringView text)
{
    if (text.size() % 2 != 0) {
        throw FormatError(QStringLiteral("Invalid hexadecimal text."));
    }
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = lowerHexDigitValue(text[2 * i].unicode());
        const int low = lowerHexDigitValue(text[2 * i + 1].unicode());
        if (high < 0 || low < 0) {
            throw FormatError(QStringLiteral("Invalid hexadecimal text."));
        }
        // For "a3", high is 10 and low is 3, giving the byte 0xa3.
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

bool isLowerHexSha256(QStringView text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](QChar c) { return lowerHexDigitValue(c.unicode()) >= 0; });
}

} // namespace lunveris
