#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lunveris {

/// Decodes well-formed UTF-8 only: invalid or truncated sequences, overlong forms, encoded surrogates,
/// code points above U+10FFFF and a leading byte-order mark all throw FormatError "Invalid UTF-8 text.".
/// A U+FEFF after the start is ordinary text.
QString decodeUtf8Strict(QByteArrayView bytes);

constexpr bool isAsciiDigit(QChar c) noexcept
{
    return c >= u'0' && c <= u'9';
}

constexpr bool isAsciiLetter(QChar c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

/// Whether c has the Unicode White_Space property (QChar::isSpace answers differently for some).
constexpr bool isUnicodeWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

/// Whether a UTF-16 unit is trimmed from text: Unicode White_Space or U+FEFF. Every such character lies
/// in the Basic Multilingual Plane, so code units suffice.
constexpr bool isTrimmedUnit(char16_t unit)
{
    return unit == 0xFEFF || isUnicodeWhiteSpace(unit);
}

/// Whether text is non-empty once Unicode White_Space and U+FEFF are trimmed from both ends; the text
/// itself is left as it is.
bool isNonEmptyText(QStringView text);

/// text without Unicode White_Space and U+FEFF at both ends, the trimming by which non-empty text is
/// judged.
QStringView trimText(QStringView text);
/// text without Unicode White_Space and U+FEFF at its end.
QStringView trimTextEnd(QStringView text);

} // namespace lunveris
