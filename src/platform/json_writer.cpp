/*
 * Serializes JsonValue trees to compact UTF-8 JSON by appending to a caller's QByteArray. Each
 * public function makes a JsonWriter over the array, writes one value, string or number, then
 * calls finish. The writer grows the array ahead of its cursor through reserve and counts the
 * bytes actually written in _size. Its destructor trims the array to _size, or restores the old
 * size when an exception such as a non-finite decimal skipped finish, so a failed append leaves
 * only the earlier contents. Strings are transcoded from UTF-16 one unit at a time, escaping only
 * what JSON requires plus lone surrogates.
 */
#include "platform/json_writer.h"

#include "platform/errors.h"
#include "platform/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lunveris {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Writes into the spare room of a QByteArray through a raw cursor. When the writer goes the array
// is trimmed to what was written, or back to its old size when writing failed part way.
class JsonWriter {
public:
    // _size starts at the existing length, so writing appends after the caller's bytes.
    explicit JsonWriter(QByteArray &out) : _out(out), _initialSize(out.size()), _size(_initialSize) {}
    // Shrinking removes the unused reserved room on success and the partial output on failure.
    ~JsonWriter() { _out.resize(_finished ? _size : _initialSize); }

    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    void writeValue(const JsonValue &value)
    {
        // Each case reads the alternative that type() reports, so the accessors cannot throw here.
        switch (value.type()) {
        case JsonValue::Type::Null:
            writeRaw("null", 4);
            return;
        case JsonValue::Type::Bool:
            if (value.toBool()) {
                writeRaw("true", 4);
            } else {
                writeRaw("false", 5);
            }
            return;
        case JsonValue::Type::Integer:
            writeInteger(value.toInteger());
            return;
        case JsonValue::Type::OutOfRangeInteger: {
            // The token is copied as it was read, so an out-of-range integer keeps all its digits
            // instead of its rounded double.
            const QByteArray &token = value.integerToken();
            writeRaw(token.constData(), token.size());
            return;
        }
        case JsonValue::Type::Decimal:
            writeDecimal(value.toDouble());
            return;
        case JsonValue::Type::String:
            writeString(value.toString());
            return;
        case JsonValue::Type::Array:
            writeArray(value.toArray());
            return;
        case JsonValue::Type::Object:
            writeObject(value.toObject());
            return;
        }
    }

    void writeInteger(qint64 value)
    {
        // 24 bytes hold any int64, which needs at most 19 digits and a minus sign.
        char *at = reserve(24);
        _size += std::to_chars(at, at + 24, value).ptr - at;
    }

    void writeDecimal(double value)
    {
        if (!std::isfinite(value)) {
            throw FormatError(QStringLiteral("A JSON number must be finite."));
        }
        // Shortest round trip ("1e+21", "1e-07", "0.1", "18"), then: an exponent loses its leading
        // zeros, and a form that would read back as an integer gets ".0".
        char *const begin = reserve(32);
        // to_chars gets only 30 of the 32 reserved bytes, so the two bytes of ".0" always fit
        // afterwards.
        char *end = std::to_chars(begin, begin + 30, value).ptr;
        // to_chars writes no terminator, so the search is bounded by end.
        char *const exponent = static_cast<char *>(std::memchr(begin, 'e', end - begin));
        if (exponent != nullptr) {
            char *digits = exponent + 1;
            if (*digits == '+' || *digits == '-') {
                ++digits;
            }
            char *firstSignificant = digits;
            // Stopping one byte short of end keeps a final digit even if it is zero; for 1e-07 the
            // cursor passes the 0 and stops at 7.
            while (firstSignificant + 1 < end && *firstSignificant == '0') {
                ++firstSignificant;
            }
            // The move overlaps, hence memmove; end then shrinks by the number of zeros dropped,
            // so 1e-07 becomes 1e-7.
            std::memmove(digits, firstSignificant, end - firstSignificant);
            end -= firstSignificant - digits;
        } else if (std::memchr(begin, '.', end - begin) == nullptr) {
            *end++ = '.';
            *end++ = '0';
        }
        // _size advances only now, after the edits above have moved end; 18 is written as 18 with
        // no e or dot and so becomes 18.0.
        _size += end - begin;
    }

    void writeString(QStringView text)
    {
        writeByte('"');
        const char16_t *at = text.utf16();
        const char16_t *const end = at + text.size();
        while (at != end) {
            // Six bytes per code unit cover the longest escape (a surrogate pair needs only four);
            // reserving per chunk keeps a long string from reserving six times its length.
            const char16_t *const chunkEnd = at + std::min<qsizetype>(end - at, 4096);
            // reserve may reallocate the array, so begin and out are taken after it for each
            // chunk.
            char *const begin = reserve((chunkEnd - at) * 6);
            char *out = begin;
            // writeUnit may also take a low surrogate lying past chunkEnd; the pair's four bytes
            // still fit in the six reserved for the high surrogate, and the comparison with < ends
            // the chunk.
            while (at < chunkEnd) {
                out = writeUnit(out, at, end);
            }
            _size += out - begin;
        }
        writeByte('"');
    }

    void finish() { _finished = true; }

private:
    // Writes the code unit at `at` (with its low surrogate when it starts a pair) and advances.
    static char *writeUnit(char *out, const char16_t *&at, const char16_t *end)
    {
        // A unit below 0x80 is ASCII and takes one byte unless it is a control character, a
        // quotation mark or a backslash.
        const char16_t unit = *at++;
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                *out++ = char(unit);
                return out;
            }
            *out++ = '\\';
            switch (unit) {
            case u'"':
                *out++ = '"';
                return out;
            case u'\\':
                *out++ = '\\';
                return out;
            case u'\b':
                *out++ = 'b';
                return out;
            case u'\t':
                *out++ = 't';
                return out;
            case u'\n':
                *out++ = 'n';
                return out;
            case u'\f':
                *out++ = 'f';
                return out;
            case u'\r':
                *out++ = 'r';
                return out;
            default:
                return writeUnicodeEscape(out, unit);
            }
        }
        // Two-byte UTF-8: U+00E9 gives 0xC3 0xA9.
        if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
            return out;
        }
        // Every other unit below 0x10000 that is not a surrogate takes three bytes.
        if (unit < 0xD800 || unit > 0xDFFF) {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
            return out;
        }
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
        if (unit <= 0xDBFF && at != end && *at >= 0xDC00 && *at <= 0xDFFF) {
            const char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (*at++ - 0xDC00);
            *out++ = char(0xF0 | (codePoint >> 18));
            *out++ = char(0x80 | ((codePoint >> 12) & 0x3F));
            *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = char(0x80 | (codePoint & 0x3F));
            return out;
        }
        // A lone surrogate has no UTF-8 form; the escape keeps it.
        *out++ = '\\';
        return writeUnicodeEscape(out, unit);
    }

    // Writes the u and four lowercase hex digits; the caller has already written the backslash.
    static char *writeUnicodeEscape(char *out, char16_t unit)
    {
        *out++ = 'u';
        *out++ = hexDigits[(unit >> 12) & 0xF];
        *out++ = hexDigits[(unit >> 8) & 0xF];
        *out++ = hexDigits[(unit >> 4) & 0xF];
        *out++ = hexDigits[unit & 0xF];
        return out;
    }

    void writeArray(const JsonArray &array)
    {
        writeByte('[');
        bool first = true;
        for (const JsonValue &item : array) {
            // A comma goes before every item but the first, so an empty array is written as [].
            if (!first) {
                writeByte(',');
            }
            first = false;
            writeValue(item);
        }
        writeByte(']');
    }

    void writeObject(const JsonObject &object)
    {
        writeByte('{');
        bool first = true;
        for (const JsonMember &member : object) {
            if (!first) {
                writeByte(',');
            }
            first = false;
            // Keys are escaped exactly as string values are.
            writeString(member.key);
            writeByte(':');
            writeValue(member.value);
        }
        writeByte('}');
    }

    void writeByte(char byte)
    {
        *reserve(1) = byte;
        ++_size;
    }

    void writeRaw(const char *bytes, qsizetype length)
    {
        std::memcpy(reserve(length), bytes, size_t(length));
        _size += length;
    }

    // Room for length more bytes after the written ones; grows geometrically.
    char *reserve(qsizetype length)
    {
        const qsizetype needed = _size + length;
        if (needed > _out.size()) {
            // Growing to at least double the size keeps a series of appends linear overall; the
            // room past _size holds nothing written until it is filled.
            _out.resize(std::max(needed, _out.size() * 2));
        }
        // The pointer stays valid only until the next reserve, which may reallocate.
        return _out.data() + _size;
    }

    QByteArray &_out;
    const qsizetype _initialSize;
    qsizetype _size;
    bool _finished = false;
};

} // namespace

QByteArray writeJson(const JsonValue &value)
{
    QByteArray out;
    appendJson(out, value);
    return out;
}

void appendJson(QByteArray &out, const JsonValue &value)
{
    JsonWriter writer(out);
    writer.writeValue(value);
    // finish runs only if writeValue returned, so after a throw the destructor puts out back to
    // its old size.
    writer.finish();
}

void appendJsonString(QByteArray &out, QStringView text)
{
    JsonWriter writer(out);
    writer.writeString(text);
    writer.finish();
}

void appendJsonInteger(QByteArray &out, qint64 value)
{
    JsonWriter writer(out);
    writer.writeInteger(value);
    writer.finish();
}

void appendJsonDecimal(QByteArray &out, double value)
{
    JsonWriter writer(out);
    writer.writeDecimal(value);
    writer.finish();
}

} // namespace lunveris
