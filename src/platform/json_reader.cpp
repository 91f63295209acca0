#include "platform/json_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lunveris {

namespace {

constexpr const char *unexpectedEnd = "Unexpected end of JSON text.";
constexpr const char *unexpectedCharacter = "Unexpected character in JSON text.";
constexpr const char *byteOrderMark = "JSON text begins with a byte-order mark.";
constexpr const char *invalidUtf8 = "Invalid UTF-8 in JSON text.";
constexpr const char *controlCharacter = "Unescaped control character in JSON string.";
constexpr const char *invalidEscape = "Invalid escape in JSON string.";
constexpr const char *invalidNumber = "Invalid number in JSON text.";
constexpr const char *numberOutOfRange = "JSON number out of range.";
constexpr const char *nestedTooDeeply = "JSON text nested deeper than 256 levels.";
constexpr const char *trailingText = "Trailing text after JSON value.";

// How many of the 16 bytes at `at` are plain string content (printable ASCII other than the
// backslash), counted from the first; those are widened into out. Needs 16 readable bytes and room
// for 16 code units.
int copyPlainAscii(const unsigned char *at, char16_t *out)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    // A signed comparison: bytes from 0x80 up are negative, so one test finds controls and non-ASCII.
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned mask = unsigned(_mm_movemask_epi8(special));
    return mask == 0 ? 16 : std::countr_zero(mask);
#else
    for (int i = 0; i < 16; ++i) {
        if (at[i] < 0x20 || at[i] >= 0x80 || at[i] == '\\') {
            return i;
        }
        out[i] = at[i];
    }
    return 16;
#endif
}

// The offset of the first quotation mark or backslash among the 16 bytes at `at`, or 16.
int findQuoteOrBackslash(const unsigned char *at)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const unsigned mask = unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')))));
    return mask == 0 ? 16 : std::countr_zero(mask);
#else
    for (int i = 0; i < 16; ++i) {
        if (at[i] == '"' || at[i] == '\\') {
            return i;
        }
    }
    return 16;
#endif
}

constexpr bool isDigit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

constexpr int hexValue(unsigned char byte)
{
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    const unsigned char lower = byte | 0x20;
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

} // namespace

// Recursive descent straight over the bytes; strings are decoded into their QString's own buffer.
class JsonReader {
public:
    explicit JsonReader(QByteArrayView text)
        : _begin(reinterpret_cast<const unsigned char *>(text.data()))
        , _cursor(_begin)
        , _end(_begin + text.size())
    {
    }

    JsonValue readDocument()
    {
        if (_end - _begin >= 3 && _begin[0] == 0xEF && _begin[1] == 0xBB && _begin[2] == 0xBF) {
            fail(byteOrderMark, _begin);
        }
        skipWhiteSpace();
        JsonValue value = readValue();
        skipWhiteSpace();
        if (_cursor != _end) {
            fail(trailingText, _cursor);
        }
        return value;
    }

private:
    [[noreturn, gnu::cold, gnu::noinline]] void fail(const char *message, const unsigned char *at) const
    {
        throw JsonParseError(QString::fromLatin1(message), at - _begin);
    }

    void skipWhiteSpace()
    {
        while (_cursor != _end) {
            const unsigned char byte = *_cursor;
            if (byte != ' ' && byte != '\n' && byte != '\r' && byte != '\t') {
                return;
            }
            ++_cursor;
        }
    }

    // Expects the cursor on the value's first byte (white space already skipped).
    JsonValue readValue()
    {
        if (_cursor == _end) {
            fail(unexpectedEnd, _cursor);
        }
        switch (*_cursor) {
        case '{':
            return readObject();
        case '[':
            return readArray();
        case '"':
            return readString();
        case 't':
            readLiteral("true");
            return true;
        case 'f':
            readLiteral("false");
            return false;
        case 'n':
            readLiteral("null");
            return nullptr;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return readNumber();
        default:
            fail(unexpectedCharacter, _cursor);
        }
    }

    void readLiteral(const char *literal)
    {
        for (const char *expected = literal; *expected != '\0'; ++expected, ++_cursor) {
            if (_cursor == _end) {
                fail(unexpectedEnd, _cursor);
            }
            if (*_cursor != static_cast<unsigned char>(*expected)) {
                fail(unexpectedCharacter, _cursor);
            }
        }
    }

    void enterContainer()
    {
        if (++_depth > jsonMaximumDepth) {
            fail(nestedTooDeeply, _cursor);
        }
        ++_cursor;
        skipWhiteSpace();
    }

    // After an item: true for a comma (cursor on the next item), false for the closing bracket.
    bool nextItem(unsigned char closing)
    {
        skipWhiteSpace();
        if (_cursor == _end) {
            fail(unexpectedEnd, _cursor);
        }
        if (*_cursor == ',') {
            ++_cursor;
            skipWhiteSpace();
            return true;
        }
        if (*_cursor == closing) {
            ++_cursor;
            return false;
        }
        fail(unexpectedCharacter, _cursor);
    }

    JsonValue readArray()
    {
        enterContainer();
        JsonArray array;
        if (_cursor != _end && *_cursor == ']') {
            ++_cursor;
        } else {
            do {
                array.append(readValue());
            } while (nextItem(']'));
        }
        --_depth;
        return array;
    }

    JsonValue readObject()
    {
        enterContainer();
        JsonObject object;
        if (_cursor != _end && *_cursor == '}') {
            ++_cursor;
        } else {
            do {
                if (_cursor == _end) {
                    fail(unexpectedEnd, _cursor);
                }
                if (*_cursor != '"') {
                    fail(unexpectedCharacter, _cursor);
                }
                QString key = readString();
                skipWhiteSpace();
                if (_cursor == _end) {
                    fail(unexpectedEnd, _cursor);
                }
                if (*_cursor != ':') {
                    fail(unexpectedCharacter, _cursor);
                }
                ++_cursor;
                skipWhiteSpace();
                object.insert(std::move(key), readValue());
            } while (nextItem('}'));
        }
        --_depth;
        return object;
    }

    // The first unescaped quotation mark from `from`, or _end when the string is not closed.
    const unsigned char *findClosingQuote(const unsigned char *from) const
    {
        const unsigned char *at = from;
        for (;;) {
            while (_end - at >= 16) {
                const int offset = findQuoteOrBackslash(at);
                at += offset;
                if (offset < 16) {
                    break;
                }
            }
            while (at != _end && *at != '"' && *at != '\\') {
                ++at;
            }
            if (at == _end || *at == '"') {
                return at;
            }
            // A backslash: the next byte cannot close the string.
            if (_end - at <= 2) {
                return _end;
            }
            at += 2;
        }
    }

    // Expects the cursor on the opening quotation mark. UTF-16 never needs more code units than UTF-8
    // has bytes (escapes are longer still), so the string is sized once and trimmed at the end.
    QString readString()
    {
        const unsigned char *at = _cursor + 1;
        const unsigned char *const closing = findClosingQuote(at);
        if (closing == at && closing != _end) {
            _cursor = closing + 1;
            return QString();
        }
        QString text(closing - at, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        char16_t *const outBegin = out;
        while (at != closing) {
            if (closing - at >= 16) {
                // Output never runs ahead of input, so the 16 units written fit.
                const int plain = copyPlainAscii(at, out);
                at += plain;
                out += plain;
                if (plain == 16) {
                    continue;
                }
            }
            const unsigned char byte = *at;
            if (byte < 0x80) {
                if (byte == '\\') {
                    *out++ = decodeEscape(at, closing);
                    at += at[1] == 'u' ? 6 : 2;
                } else if (byte < 0x20) {
                    fail(controlCharacter, at);
                } else {
                    *out++ = byte;
                    ++at;
                }
            } else if (byte >= 0xC2 && byte <= 0xDF && closing - at >= 2 && (at[1] & 0xC0) == 0x80) {
                // The common two-byte case inline; everything else is checked in full below.
                *out++ = char16_t(((byte & 0x1F) << 6) | (at[1] & 0x3F));
                at += 2;
            } else {
                const int length = decodeUtf8(at, closing, out);
                at += length;
                out += length == 4 ? 2 : 1;
            }
        }
        if (closing == _end) {
            fail(unexpectedEnd, _end);
        }
        text.truncate(out - outBegin);
        // Three-byte scripts leave two thirds of the buffer unused; a parsed document may live long.
        if (text.size() < text.capacity() / 2) {
            text.squeeze();
        }
        _cursor = closing + 1;
        return text;
    }

    // Strict UTF-8 (RFC 3629): no overlong forms, no encoded surrogates, nothing above U+10FFFF.
    // Writes the sequence's one or two code units to out; returns its length in bytes (four for two
    // units). The output pointer is passed by value so the caller's stays in a register.
    int decodeUtf8(const unsigned char *at, const unsigned char *limit, char16_t *out) const
    {
        const unsigned char lead = at[0];
        int length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t codePoint;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            fail(invalidUtf8, at);
        }
        if (limit - at < length || at[1] < low || at[1] > high) {
            fail(invalidUtf8, at);
        }
        codePoint = (codePoint << 6) | (at[1] & 0x3F);
        for (int i = 2; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80) {
                fail(invalidUtf8, at);
            }
            codePoint = (codePoint << 6) | (at[i] & 0x3F);
        }
        if (codePoint >= 0x10000) {
            out[0] = char16_t(0xD7C0 + (codePoint >> 10));
            out[1] = char16_t(0xDC00 | (codePoint & 0x3FF));
        } else {
            out[0] = char16_t(codePoint);
        }
        return length;
    }

    // Each \uXXXX gives one code unit: a high and a low escape in a row form a pair by themselves, and
    // an unpaired one stays the lone surrogate it names.
    // The code unit of the escape at `at`; it is two bytes long, or six for \u.
    char16_t decodeEscape(const unsigned char *at, const unsigned char *limit) const
    {
        if (limit - at < 2) {
            fail(invalidEscape, at);
        }
        switch (at[1]) {
        case '"':
            return u'"';
        case '\\':
            return u'\\';
        case '/':
            return u'/';
        case 'b':
            return u'\b';
        case 'f':
            return u'\f';
        case 'n':
            return u'\n';
        case 'r':
            return u'\r';
        case 't':
            return u'\t';
        case 'u': {
            if (limit - at < 6) {
                fail(invalidEscape, at);
            }
            char16_t unit = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = hexValue(at[i]);
                if (digit < 0) {
                    fail(invalidEscape, at);
                }
                unit = char16_t((unit << 4) | digit);
            }
            return unit;
        }
        default:
            fail(invalidEscape, at);
        }
    }

    // Grammar first (RFC 8259's number), then conversion of the whole token by std::from_chars.
    JsonValue readNumber()
    {
        const unsigned char *const start = _cursor;
        const unsigned char *at = start;
        if (*at == '-') {
            ++at;
        }
        at = readDigits(at, true);
        bool integral = true;
        if (at != _end && *at == '.') {
            integral = false;
            at = readDigits(at + 1, false);
        }
        if (at != _end && (*at == 'e' || *at == 'E')) {
            integral = false;
            ++at;
            if (at != _end && (*at == '+' || *at == '-')) {
                ++at;
            }
            at = readDigits(at, false);
        }
        _cursor = at;
        const char *const first = reinterpret_cast<const char *>(start);
        const char *const last = reinterpret_cast<const char *>(at);
        if (integral) {
            qint64 integer = 0;
            const std::from_chars_result result = std::from_chars(first, last, integer);
            if (result.ec == std::errc()) {
                return integer;
            }
            JsonValue value;
            value._data = JsonValue::OutOfRangeIntegerData{QByteArray(first, last - first),
                                                           toDouble(first, last, start)};
            return value;
        }
        return toDouble(first, last, start);
    }

    // Digits of a number: at least one; for the integer part no leading zero before another digit.
    const unsigned char *readDigits(const unsigned char *at, bool integerPart) const
    {
        if (at == _end) {
            fail(unexpectedEnd, at);
        }
        if (!isDigit(*at)) {
            fail(invalidNumber, at);
        }
        if (integerPart && *at == '0') {
            ++at;
            if (at != _end && isDigit(*at)) {
                fail(invalidNumber, at);
            }
            return at;
        }
        while (at != _end && isDigit(*at)) {
            ++at;
        }
        return at;
    }

    // A value too small for a double reads as zero of its sign; one too large is refused, since
    // an infinity could be neither written back nor compared.
    double toDouble(const char *first, const char *last, const unsigned char *start) const
    {
        double value = 0;
        const std::from_chars_result result = std::from_chars(first, last, value);
        if (result.ec == std::errc()) {
            return value;
        }
        if (underflows(first, last)) {
            return *first == '-' ? -0.0 : 0.0;
        }
        fail(numberOutOfRange, start);
    }

    // For a valid token out of double range: whether its first significant digit lies below the units.
    static bool underflows(const char *first, const char *last)
    {
        const char *at = first + (*first == '-' ? 1 : 0);
        qint64 magnitude = -1;
        if (*at != '0') {
            const char *const digits = at;
            while (at != last && isDigit(*at)) {
                ++at;
            }
            magnitude = (at - digits) - 1;
        } else if (++at != last && *at == '.') {
            for (++at; at != last && *at == '0'; ++at) {
                --magnitude;
            }
        }
        while (at != last && *at != 'e' && *at != 'E') {
            ++at;
        }
        qint64 exponent = 0;
        if (at != last) {
            ++at;
            const bool negative = *at == '-';
            if (*at == '+' || *at == '-') {
                ++at;
            }
            // Saturates far beyond any token length, so the sum below cannot overflow.
            constexpr qint64 saturation = std::numeric_limits<qint64>::max() / 16;
            for (; at != last; ++at) {
                exponent = std::min(saturation, exponent * 10 + (*at - '0'));
            }
            if (negative) {
                exponent = -exponent;
            }
        }
        return magnitude + exponent < 0;
    }

    const unsigned char *const _begin;
    const unsigned char *_cursor;
    const unsigned char *const _end;
    int _depth = 0;
};

JsonValue parseJson(QByteArrayView utf8)
{
    return JsonReader(utf8).readDocument();
}

} // namespace lunveris
