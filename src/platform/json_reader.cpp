#include "platform/json_reader.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The UTF-8 transcoder needs byte shuffles (SSSE3) and blends (SSE 4.1), which the x86-64 baseline
// lacks; it is compiled for them and chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LUNVERIS_JSON_TRANSCODER 1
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
// quotation mark and the backslash), counted from the first; those are widened into out. Needs 16
// readable bytes and room for 16 code units.
int copyPlainAscii(const unsigned char *at, char16_t *out)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    // A signed comparison: bytes from 0x80 up are negative, so one test finds controls and non-ASCII.
    const __m128i special = _mm_or_si128(
        _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned mask = unsigned(_mm_movemask_epi8(special));
    return mask == 0 ? 16 : std::countr_zero(mask);
#else
    for (int i = 0; i < 16; ++i) {
        if (at[i] < 0x20 || at[i] >= 0x80 || at[i] == '"' || at[i] == '\\') {
            return i;
        }
        out[i] = at[i];
    }
    return 16;
#endif
}

// The first byte from `at` that ends a run of plain ASCII string content: a quotation mark, a
// backslash, a control character or a byte from 0x80 up; or end.
const unsigned char *findSpecial(const unsigned char *at, const unsigned char *end)
{
#if defined(__SSE2__)
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                             _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
        const unsigned mask = unsigned(_mm_movemask_epi8(special));
        if (mask != 0) {
            return at + std::countr_zero(mask);
        }
        at += 16;
    }
#endif
    while (at != end && *at >= 0x20 && *at < 0x80 && *at != '"' && *at != '\\') {
        ++at;
    }
    return at;
}

// Widens length ASCII bytes into as many code units.
void widenAscii(const unsigned char *from, qsizetype length, char16_t *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (i + 8 <= length) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
        i += 8;
    }
#endif
    for (; i < length; ++i) {
        out[i] = from[i];
    }
}

// Whether length bytes at left and right are equal; for short strings, where a call costs more.
bool equalBytes(const void *left, const void *right, qsizetype length)
{
    const unsigned char *a = static_cast<const unsigned char *>(left);
    const unsigned char *b = static_cast<const unsigned char *>(right);
    for (; length >= 8; length -= 8, a += 8, b += 8) {
        if (qFromUnaligned<quint64>(a) != qFromUnaligned<quint64>(b)) {
            return false;
        }
    }
    for (; length > 0; --length, ++a, ++b) {
        if (*a != *b) {
            return false;
        }
    }
    return true;
}

#if defined(LUNVERIS_JSON_TRANSCODER)

// For each mask of eight 16-bit lanes, the byte shuffle that packs the chosen lanes to the front.
struct LaneCompaction {
    alignas(16) unsigned char shuffle[256][16];
};

constexpr LaneCompaction makeLaneCompaction()
{
    LaneCompaction table{};
    for (int mask = 0; mask < 256; ++mask) {
        int next = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1) {
                table.shuffle[mask][next++] = static_cast<unsigned char>(2 * lane);
                table.shuffle[mask][next++] = static_cast<unsigned char>(2 * lane + 1);
            }
        }
        while (next < 16) {
            table.shuffle[mask][next++] = 0x80;
        }
    }
    return table;
}

constexpr LaneCompaction laneCompaction = makeLaneCompaction();

bool transcoderAvailable()
{
    static const bool available = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    return available;
}

// Byte classes of 16 bytes as bit masks.
struct ByteClasses {
    quint32 high;         // 0x80 and up
    quint32 continuation; // 0x80 to 0xBF
    quint32 threeOrMore;  // 0xE0 and up
    quint32 fourOrMore;   // 0xF0 and up
};

ByteClasses classify(__m128i bytes)
{
    // Signed comparisons: continuation bytes are -128 to -65, leads of three bytes and more from -32 up.
    const quint32 high = unsigned(_mm_movemask_epi8(bytes));
    return {high, unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64)))),
            unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-33)))) & high,
            unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-17)))) & high};
}

// Code units for eight lanes as if a sequence of one to three bytes started in each (lead, second
// and third byte widened to 16 bits); bad marks the lanes whose sequence would be overlong or an
// encoded surrogate. Lanes that lead no sequence give junk, which the caller drops.
[[gnu::target("ssse3,sse4.1"), gnu::always_inline]] inline __m128i decodeLanes(__m128i lead, __m128i second,
                                                                               __m128i third, __m128i &bad)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i second6 = _mm_and_si128(second, _mm_set1_epi16(0x3F));
    const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6), second6);
    const __m128i three = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lead, 12), _mm_slli_epi16(second6, 6)),
                                       _mm_and_si128(third, _mm_set1_epi16(0x3F)));
    const __m128i isMulti = _mm_cmpgt_epi16(lead, _mm_set1_epi16(0xBF));
    const __m128i isThree = _mm_cmpgt_epi16(lead, _mm_set1_epi16(0xDF));
    // Overlong two-byte forms (leads C0, C1) stay below 0x80, overlong three-byte forms below 0x800;
    // encoded surrogates lie in D800 to DFFF.
    const __m128i twoOverlong = _mm_cmpeq_epi16(_mm_and_si128(two, _mm_set1_epi16(0x780)), zero);
    const __m128i threeTop = _mm_and_si128(three, _mm_set1_epi16(short(0xF800)));
    const __m128i threeBad = _mm_or_si128(_mm_cmpeq_epi16(threeTop, zero),
                                          _mm_cmpeq_epi16(threeTop, _mm_set1_epi16(short(0xD800))));
    bad = _mm_or_si128(_mm_andnot_si128(isThree, _mm_and_si128(isMulti, twoOverlong)),
                       _mm_and_si128(isThree, threeBad));
    return _mm_blendv_epi8(_mm_blendv_epi8(lead, two, isMulti), three, isThree);
}

// Stores the chosen lanes (a mask of eight) packed to the front at out; returns how many.
[[gnu::target("ssse3,sse4.1,popcnt"), gnu::always_inline]] inline int
storeLanes(__m128i units, unsigned lanes, char16_t *out)
{
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(laneCompaction.shuffle[lanes]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(units, shuffle));
    return std::popcount(lanes);
}

// Decodes the four-byte sequence (two code units) at `at`, of which limit bytes may be read; false
// when it is none.
[[gnu::always_inline]] inline bool transcodeFourByte(const unsigned char *&at, qsizetype limit,
                                                     char16_t *&out)
{
    // Lead F0 to F4, its second byte within range.
    const unsigned char lead = at[0];
    if (lead > 0xF4 || limit < 4 || at[1] < (lead == 0xF0 ? 0x90 : 0x80) ||
        at[1] > (lead == 0xF4 ? 0x8F : 0xBF) || (at[2] & 0xC0) != 0x80 || (at[3] & 0xC0) != 0x80) {
        return false;
    }
    const char32_t codePoint = (char32_t(lead & 0x07) << 18) | (char32_t(at[1] & 0x3F) << 12) |
                               (char32_t(at[2] & 0x3F) << 6) | (at[3] & 0x3F);
    out[0] = char16_t(0xD7C0 + (codePoint >> 10));
    out[1] = char16_t(0xDC00 | (codePoint & 0x3FF));
    out += 2;
    at += 4;
    return true;
}

// The bytes of 16 at which a string's plain run ends: quotation marks, backslashes and controls.
inline unsigned stopMask(__m128i bytes)
{
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
    return unsigned(_mm_movemask_epi8(stops));
}

// Decodes whole characters of one, two and three bytes from `at`, sixteen bytes at a time (four-byte
// ones singly), while 32 bytes stay readable before `readable` and 24 code units fit before outEnd;
// it stops before a quotation mark, a backslash or a control character and near either end, leaving
// those to the caller. Every sequence is checked in full (structure, overlong forms, encoded
// surrogates) before anything of its block is written; false means some check failed on the block at
// `at` (where exactly is left to the caller's byte-wise decoder). Writes up to 8 code units beyond
// those it decodes.
[[gnu::target("ssse3,sse4.1,popcnt")]] bool transcode(const unsigned char *&at, const unsigned char *readable,
                                                      char16_t *&out, const char16_t *outEnd)
{
    const __m128i zero = _mm_setzero_si128();
    while (readable - at >= 32 && outEnd - out >= 24) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        // A stop byte is never a continuation byte, so a sequence that reaches one fails below; only
        // the stops in the first sixteen bytes, where sequences are led, need to end the block.
        const unsigned stops = stopMask(first);
        const qsizetype limit = stops == 0 ? 32 : std::countr_zero(stops);
        if (_mm_movemask_epi8(first) == 0 && limit >= 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(first, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(first, zero));
            at += 16;
            out += 16;
            continue;
        }
        // A sequence led in the first sixteen bytes may reach two bytes into the next sixteen.
        const ByteClasses low = classify(first);
        const ByteClasses upper = classify(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16)));
        const quint32 high = low.high | (upper.high << 16);
        const quint32 continuation = low.continuation | (upper.continuation << 16);
        const quint32 threeOrMore = low.threeOrMore | (upper.threeOrMore << 16);
        const quint32 inside = limit >= 32 ? ~quint32(0) : (quint32(1) << limit) - 1;

        // Sequences are led from the first sixteen bytes, before a stop and before any four-byte lead.
        quint32 taken = 0xFFFF & inside;
        if (const quint32 fourByte = low.fourOrMore & taken) {
            taken &= (quint32(1) << std::countr_zero(fourByte)) - 1;
        }
        if (taken == 0) {
            if (limit == 0) {
                return true; // a stop
            }
            if (!transcodeFourByte(at, limit, out)) {
                return false;
            }
            continue;
        }
        const quint32 leads = taken & ~continuation;
        const quint32 twoByte = leads & high & ~threeOrMore;
        const quint32 threeByte = leads & threeOrMore;
        const quint32 expected = (twoByte << 1) | (threeByte << 1) | (threeByte << 2);
        // Every continuation byte a lead asks for is one and lies before the limit; no other one is taken.
        if ((expected & ~(continuation & inside)) != 0 || (continuation & taken & ~expected) != 0) {
            return false;
        }

        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
        const __m128i afterNext = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 2));
        __m128i badLow;
        __m128i badHigh;
        const __m128i unitsLow = decodeLanes(_mm_unpacklo_epi8(first, zero), _mm_unpacklo_epi8(next, zero),
                                             _mm_unpacklo_epi8(afterNext, zero), badLow);
        const __m128i unitsHigh = decodeLanes(_mm_unpackhi_epi8(first, zero), _mm_unpackhi_epi8(next, zero),
                                              _mm_unpackhi_epi8(afterNext, zero), badHigh);
        if ((unsigned(_mm_movemask_epi8(_mm_packs_epi16(badLow, badHigh))) & leads) != 0) {
            return false;
        }
        out += storeLanes(unitsLow, leads & 0xFF, out);
        out += storeLanes(unitsHigh, (leads >> 8) & 0xFF, out);
        at += std::countr_one(leads | expected);
    }
    return true;
}

#endif

// Hash of a short string's raw bytes; reads at most up to end.
quint32 hashBytes(const unsigned char *at, qsizetype length, const unsigned char *end)
{
    constexpr quint64 multiplier = 0x9E3779B97F4A7C15ULL;
    quint64 hash = quint64(length) * multiplier;
    const auto mix = [&hash](quint64 word) {
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 32;
    };
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        mix(qFromLittleEndian<quint64>(at + i));
    }
    if (const qsizetype rest = length - i; rest > 0) {
        quint64 word = 0;
        if (end - (at + i) >= 8) {
            word = qFromLittleEndian<quint64>(at + i) & (~quint64(0) >> (64 - 8 * rest));
        } else {
            for (qsizetype j = 0; j < rest; ++j) {
                word |= quint64(at[i + j]) << (8 * j);
            }
        }
        mix(word);
    }
    // The high half: the low bits of a product depend only on the low bits of its factors, and the
    // table indexes by the low bits of the hash.
    return quint32(hash >> 32);
}

// Equal short strings of one text share one QString: keys repeat in every object of a kind, and so
// do short values such as codes and tags. Strings are found by their raw bytes between the quotation
// marks, so a string seen before is neither decoded nor checked again (identical bytes decoded the
// same way the first time).
class StringTable {
public:
    static constexpr qsizetype maximumLength = 32;

    // The string whose raw bytes these are, or nullptr.
    const QString *find(const unsigned char *raw, qsizetype length, quint32 hash) const
    {
        if (_slots.empty()) {
            return nullptr;
        }
        const size_t mask = _slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = _slots[i];
            if (slot.entry == 0) {
                return nullptr;
            }
            if (slot.hash == hash && slot.length == length && equalBytes(slot.raw, raw, length)) {
                return &_texts[slot.entry - 1];
            }
        }
    }

    // Remembers a string; a full table ignores it, so unique values cannot make it grow without bound.
    void insert(const unsigned char *raw, qsizetype length, quint32 hash, const QString &text)
    {
        if (_texts.size() >= maximumEntries) {
            return;
        }
        if (2 * (_texts.size() + 1) > _slots.size()) {
            grow();
        }
        _texts.push_back(text);
        place(Slot{raw, hash, quint16(length), quint16(_texts.size())});
    }

private:
    static constexpr size_t maximumEntries = 512;

    struct Slot {
        const unsigned char *raw = nullptr;
        quint32 hash = 0;
        quint16 length = 0;
        quint16 entry = 0; // position in _texts plus one; 0 for a free slot
    };

    void place(const Slot &slot)
    {
        const size_t mask = _slots.size() - 1;
        size_t i = slot.hash & mask;
        while (_slots[i].entry != 0) {
            i = (i + 1) & mask;
        }
        _slots[i] = slot;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, _slots.size() * 2));
        old.swap(_slots);
        for (const Slot &slot : old) {
            if (slot.entry != 0) {
                place(slot);
            }
        }
    }

    std::vector<Slot> _slots;
    std::vector<QString> _texts;
};

// Children of the containers being read, kept on one stack per kind and moved into an exactly sized
// list when their container closes, so lists never grow item by item.
template <typename T> class ChildStack {
    // Growing the stack moves its values rather than copying them.
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    qsizetype size() const noexcept { return qsizetype(_items.size()); }
    T &operator[](qsizetype index) noexcept { return _items[size_t(index)]; }

    void push(T &&value) { _items.push_back(std::move(value)); }

    // Moves the elements from position `from` up into list (empty before), which gets exactly their
    // number, and drops them here.
    void moveTopInto(QList<T> &list, qsizetype from)
    {
        const auto first = _items.begin() + from;
        list = QList<T>(std::make_move_iterator(first), std::make_move_iterator(_items.end()));
        _items.erase(first, _items.end());
    }

private:
    std::vector<T> _items;
};

constexpr bool isDigit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

// The top bit of each byte of word (in text order from its lowest byte) that is no ASCII digit:
// adding 0x46 sets it from 0x3A up, subtracting 0x30 below 0x30. A carry or borrow into the next byte
// comes only from a byte that is marked itself, so the lowest mark is always right.
constexpr quint64 nonDigits(quint64 word)
{
    return ((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
}

// The value of eight ASCII digits, the first in the lowest byte: pairs, then fours, then all eight
// are combined by one multiplication each.
constexpr quint64 eightDigitsValue(quint64 word)
{
    word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

constexpr quint64 powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Powers of ten that doubles hold exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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

bool sameText(const QString &left, const QString &right)
{
    return left.size() == right.size() && (left.constData() == right.constData() ||
                                           equalBytes(left.constData(), right.constData(), left.size() * 2));
}

} // namespace

// Recursive descent straight over the bytes. Plain ASCII strings are widened straight into their
// QString; others are decoded into a scratch buffer and copied out at their exact size.
class JsonReader {
public:
    JsonReader(QByteArrayView text, JsonStringDecoder decoder)
        : _begin(reinterpret_cast<const unsigned char *>(text.data()))
        , _cursor(_begin)
        , _end(_begin + text.size())
        , _decoder(decoder)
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
    // A key's raw bytes between its quotation marks, in the text.
    struct RawKey {
        const unsigned char *raw;
        qsizetype length;
    };
    struct SiblingKey {
        const unsigned char *raw;
        qsizetype length;
        const QString *key;
    };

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
        if (_cursor != _end && *_cursor == '{') {
            return readObject();
        }
        if (_cursor != _end && *_cursor == '[') {
            return readArray();
        }
        return readScalar();
    }

    // Any value but an array or an object: these never use the child stacks.
    JsonValue readScalar()
    {
        if (_cursor == _end) {
            fail(unexpectedEnd, _cursor);
        }
        switch (*_cursor) {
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
            const qsizetype base = _items.size();
            const qsizetype siblingKeys = _siblingKeys.size();
            do {
                if (_cursor != _end && *_cursor == '{') {
                    _items.push(readObject(siblingKeys));
                } else {
                    _items.push(readValue());
                }
            } while (nextItem(']'));
            _items.moveTopInto(array, base);
            _siblingKeys.resize(size_t(siblingKeys));
        }
        --_depth;
        return array;
    }

    // Objects in a row in one array mostly have the same keys in the same order, so each key is first
    // compared with the raw key at its position in the object before (kept from siblingKeys on in
    // _siblingKeys; -1 outside an array). Identical bytes read as the same key; and while every key so
    // far was its sibling's, none can repeat an earlier one, since the sibling's keys are distinct.
    JsonValue readObject(qsizetype siblingKeys = -1)
    {
        enterContainer();
        JsonObject object;
        if (_cursor != _end && *_cursor == '}') {
            ++_cursor;
        } else {
            const qsizetype base = _members.size();
            const qsizetype siblingCount = siblingKeys < 0 ? 0 : qsizetype(_siblingKeys.size()) - siblingKeys;
            bool likeSibling = siblingCount > 0;
            // Positions from base; filled once the object outgrows a scan, as JsonObject's own is.
            QHash<QString, qsizetype> index;
            do {
                if (_cursor == _end) {
                    fail(unexpectedEnd, _cursor);
                }
                if (*_cursor != '"') {
                    fail(unexpectedCharacter, _cursor);
                }
                const unsigned char *const raw = _cursor + 1;
                const qsizetype position = _members.size() - base;
                QString key;
                if (position < siblingCount && isSiblingKey(_siblingKeys[size_t(siblingKeys + position)])) {
                    const SiblingKey &sibling = _siblingKeys[size_t(siblingKeys + position)];
                    key = *sibling.key;
                    _cursor = raw + sibling.length + 1;
                } else {
                    likeSibling = false;
                    key = readString();
                }
                const qsizetype rawLength = (_cursor - 1) - raw;
                skipWhiteSpace();
                if (_cursor == _end) {
                    fail(unexpectedEnd, _cursor);
                }
                if (*_cursor != ':') {
                    fail(unexpectedCharacter, _cursor);
                }
                ++_cursor;
                skipWhiteSpace();
                if (const qsizetype existing = likeSibling ? -1 : findMember(base, key, index);
                    existing >= 0) {
                    JsonValue value = readValue();
                    _members[existing].value = std::move(value);
                    continue;
                }
                _keys.push_back(RawKey{raw, rawLength});
                JsonValue value = readValue();
                _members.push(JsonMember{std::move(key), std::move(value)});
                const qsizetype count = _members.size() - base;
                if (!index.isEmpty()) {
                    index.insert(_members[base + count - 1].key, count - 1);
                } else if (count > JsonObject::indexedSize) {
                    index.reserve(count);
                    for (qsizetype i = 0; i < count; ++i) {
                        index.insert(_members[base + i].key, i);
                    }
                }
            } while (nextItem('}'));
            _members.moveTopInto(object._members, base);
            object._index = std::move(index);
            // The keys' raw bytes for the next object of the array; the keys themselves stay where
            // the object's members are now, which no longer move.
            const size_t keys = _keys.size() - size_t(object.size());
            if (siblingKeys >= 0) {
                _siblingKeys.resize(size_t(siblingKeys));
                for (qsizetype i = 0; i < object.size(); ++i) {
                    const RawKey &rawKey = _keys[keys + size_t(i)];
                    _siblingKeys.push_back(SiblingKey{rawKey.raw, rawKey.length, &object._members.at(i).key});
                }
            }
            _keys.resize(keys);
        }
        --_depth;
        return object;
    }

    // Whether the key at the cursor has the sibling's raw bytes between its quotation marks.
    bool isSiblingKey(const SiblingKey &sibling) const
    {
        const unsigned char *const raw = _cursor + 1;
        return _end - raw > sibling.length && raw[sibling.length] == '"' &&
               equalBytes(raw, sibling.raw, sibling.length);
    }

    // The stack position of the open object's member named key, or -1.
    qsizetype findMember(qsizetype base, const QString &key, const QHash<QString, qsizetype> &index)
    {
        if (!index.isEmpty()) {
            const qsizetype position = index.value(key, -1);
            return position < 0 ? -1 : base + position;
        }
        for (qsizetype i = base; i < _members.size(); ++i) {
            if (sameText(_members[i].key, key)) {
                return i;
            }
        }
        return -1;
    }

    // Expects the cursor on the opening quotation mark.
    QString readString()
    {
        const unsigned char *const start = _cursor + 1;
        const unsigned char *const special = findSpecial(start, _end);
        if (special != _end && *special == '"') {
            const qsizetype length = special - start;
            _cursor = special + 1;
            if (length == 0) {
                return QString();
            }
            if (length > StringTable::maximumLength) {
                return asciiString(start, length);
            }
            return shared(start, length, [&] { return asciiString(start, length); });
        }
        const qsizetype units = decodeString(start, special);
        const qsizetype length = (_cursor - 1) - start;
        if (length > StringTable::maximumLength) {
            return scratchString(units);
        }
        return shared(start, length, [&] { return scratchString(units); });
    }

    template <typename Make> QString shared(const unsigned char *raw, qsizetype length, Make &&make)
    {
        const quint32 hash = hashBytes(raw, length, _end);
        if (const QString *text = _strings.find(raw, length, hash)) {
            return *text;
        }
        QString text = make();
        _strings.insert(raw, length, hash, text);
        return text;
    }

    static QString asciiString(const unsigned char *from, qsizetype length)
    {
        QString text(length, Qt::Uninitialized);
        widenAscii(from, length, reinterpret_cast<char16_t *>(text.data()));
        return text;
    }

    // The first units of the scratch buffer as a string of its own. A long one takes the buffer itself,
    // shrunk in place, rather than a copy: the next long string gets a fresh buffer.
    QString scratchString(qsizetype units)
    {
        if (units < adoptedUnits) {
            return QString(reinterpret_cast<const QChar *>(scratch()), units);
        }
        QString text = std::exchange(_scratch, QString());
        text.resize(units);
        text.squeeze();
        return text;
    }

    char16_t *scratch() { return reinterpret_cast<char16_t *>(_scratch.data()); }

    // Decodes the string from `start` into the scratch buffer and puts the cursor after its closing
    // quotation mark; `at` is its first byte that is no plain ASCII. Returns the number of code units.
    // Blocks of bytes are decoded at a time where the processor allows; anything such a block does
    // not cover (quotation marks, escapes, controls, sequences the block-wise checks refuse, the last
    // bytes of the text) goes through the byte-wise steps, which find the first violation. Decoding
    // into a reused buffer and copying the result out sizes each string exactly in one pass.
    qsizetype decodeString(const unsigned char *const start, const unsigned char *at)
    {
        // Room the decoders need ahead of their output: a block and its overshoot.
        constexpr qsizetype room = 80;
        reserveScratch((at - start) + room);
        char16_t *out = scratch();
        widenAscii(start, at - start, out);
        out += at - start;
        bool blockwise = _decoder != JsonStringDecoder::Bytewise;
        for (;;) {
            if (scratch() + _scratch.size() - out < room) {
                const qsizetype written = out - scratch();
                reserveScratch(2 * _scratch.size());
                out = scratch() + written;
            }
            const char16_t *const outEnd = scratch() + _scratch.size();
            if (blockwise) {
                // After a refused block the byte-wise steps take over, to find where it went wrong.
                blockwise = transcodeBlocks(at, out, outEnd);
            } else if (_end - at >= 16) {
                const int plain = copyPlainAscii(at, out);
                at += plain;
                out += plain;
                if (plain == 16) {
                    continue;
                }
            }
            if (at == _end) {
                fail(unexpectedEnd, _end);
            }
            const unsigned char byte = *at;
            if (byte < 0x80) {
                if (byte == '"') {
                    break;
                }
                if (byte == '\\') {
                    *out++ = decodeEscape(at, _end);
                    at += at[1] == 'u' ? 6 : 2;
                } else if (byte < 0x20) {
                    fail(controlCharacter, at);
                } else {
                    *out++ = byte;
                    ++at;
                }
            } else if (byte >= 0xC2 && byte <= 0xDF && _end - at >= 2 && (at[1] & 0xC0) == 0x80) {
                // The common two-byte case inline; everything else is checked in full below.
                *out++ = char16_t(((byte & 0x1F) << 6) | (at[1] & 0x3F));
                at += 2;
            } else {
                const int length = decodeUtf8(at, _end, out);
                at += length;
                out += length == 4 ? 2 : 1;
            }
        }
        _cursor = at + 1;
        return out - scratch();
    }

    // The block-wise decoder's steps from `at`, as far as it goes; false when it refused a block.
    bool transcodeBlocks(const unsigned char *&at, char16_t *&out, const char16_t *outEnd) const
    {
#if defined(LUNVERIS_JSON_TRANSCODER)
        return transcode(at, _end, out, outEnd);
#else
        Q_UNUSED(at);
        Q_UNUSED(out);
        Q_UNUSED(outEnd);
        return false;
#endif
    }

    void reserveScratch(qsizetype units)
    {
        if (_scratch.isEmpty()) {
            // Made fresh rather than resized: resizing an empty string copies through a shared one.
            _scratch = QString(std::max<qsizetype>(units, 4096), Qt::Uninitialized);
        } else if (_scratch.size() < units) {
            _scratch.resize(units);
        }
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

    // The grammar of RFC 8259's number, summing the digits on the way. An integer of up to 18 digits
    // is that sum; a decimal whose digits sum to an exact double (at most 2^53) and whose power of ten
    // is exact is their product or quotient (Clinger's fast path: one correctly rounded operation on
    // exact operands gives the correctly rounded value, as std::from_chars does); any other token is
    // converted whole by std::from_chars.
    JsonValue readNumber()
    {
        const unsigned char *const start = _cursor;
        const unsigned char *at = start;
        const bool negative = *at == '-';
        if (negative) {
            ++at;
        }
        const unsigned char *const digits = at;
        quint64 mantissa = 0;
        at = readDigits(at, true, mantissa);
        if (at == _end || (*at != '.' && (*at | 0x20) != 'e')) {
            _cursor = at;
            if (at - digits <= 18) {
                const qint64 integer = qint64(mantissa);
                return negative ? -integer : integer;
            }
            return readLongInteger(start, at);
        }
        qsizetype digitCount = at - digits;
        qint64 exponent = 0; // of the last digit
        if (*at == '.') {
            const unsigned char *const fraction = at + 1;
            at = readDigits(fraction, false, mantissa);
            digitCount += at - fraction;
            exponent = -(at - fraction);
        }
        bool shortExponent = true;
        if (at != _end && (*at == 'e' || *at == 'E')) {
            ++at;
            const bool negativeExponent = at != _end && *at == '-';
            if (at != _end && (*at == '+' || *at == '-')) {
                ++at;
            }
            const unsigned char *const exponentDigits = at;
            quint64 written = 0;
            at = readDigits(at, false, written);
            shortExponent = at - exponentDigits <= 4;
            // A longer exponent may have wrapped around and goes to the full conversion below anyway.
            if (shortExponent) {
                exponent += negativeExponent ? -qint64(written) : qint64(written);
            }
        }
        _cursor = at;
        constexpr quint64 exactMantissa = quint64(1) << 53;
        if (digitCount <= 19 && shortExponent && exponent >= -22 && exponent <= 22 &&
            mantissa <= exactMantissa) {
            const double value = exponent < 0 ? double(mantissa) / exactPowersOfTen[-exponent]
                                              : double(mantissa) * exactPowersOfTen[exponent];
            return negative ? -value : value;
        }
        return toDouble(reinterpret_cast<const char *>(start), reinterpret_cast<const char *>(at), start);
    }

    JsonValue readLongInteger(const unsigned char *start, const unsigned char *end) const
    {
        const char *const first = reinterpret_cast<const char *>(start);
        const char *const last = reinterpret_cast<const char *>(end);
        qint64 integer = 0;
        if (std::from_chars(first, last, integer).ec == std::errc()) {
            return integer;
        }
        JsonValue value;
        value._data =
            JsonValue::OutOfRangeIntegerData{QByteArray(first, last - first), toDouble(first, last, start)};
        return value;
    }

    // Digits of a number: at least one; for the integer part no leading zero before another digit.
    // Each digit is appended to value in decimal (modulo 2^64, so exact for 19 digits in all).
    const unsigned char *readDigits(const unsigned char *at, bool integerPart, quint64 &value) const
    {
        if (at == _end) {
            fail(unexpectedEnd, at);
        }
        if (!isDigit(*at)) {
            fail(invalidNumber, at);
        }
        if (integerPart && *at == '0') {
            value *= 10;
            ++at;
            if (at != _end && isDigit(*at)) {
                fail(invalidNumber, at);
            }
            return at;
        }
        // Eight bytes at a time: whole words of digits, then the digits before the first other byte.
        while (_end - at >= 8) {
            const quint64 word = qFromLittleEndian<quint64>(at);
            const quint64 others = nonDigits(word);
            if (others == 0) {
                value = value * 100000000 + eightDigitsValue(word);
                at += 8;
                continue;
            }
            const int count = std::countr_zero(others) / 8;
            if (count > 0) {
                // Shifted up, the digits are the last of eight whose first ones are zero bytes.
                value = value * powersOfTen[count] + eightDigitsValue(word << (64 - 8 * count));
            }
            return at + count;
        }
        while (at != _end && isDigit(*at)) {
            value = value * 10 + (*at - '0');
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
    const JsonStringDecoder _decoder;
    // Decoded strings, before they are copied out at their size or, when long, become the string.
    static constexpr qsizetype adoptedUnits = 256;
    QString _scratch;
    ChildStack<JsonValue> _items;
    ChildStack<JsonMember> _members;
    StringTable _strings;
    std::vector<RawKey> _keys;            // of the open objects' members, as _members
    std::vector<SiblingKey> _siblingKeys; // of the last object read in each open array
};

QList<JsonStringDecoder> availableJsonStringDecoders()
{
    QList<JsonStringDecoder> decoders{JsonStringDecoder::Bytewise};
#if defined(LUNVERIS_JSON_TRANSCODER)
    if (transcoderAvailable()) {
        decoders.append(JsonStringDecoder::Sse41);
    }
#endif
    return decoders;
}

JsonValue parseJsonWithDecoder(QByteArrayView utf8, JsonStringDecoder decoder)
{
    if (!availableJsonStringDecoders().contains(decoder)) {
        throw StateError(QStringLiteral("The JSON string decoder is not available on this processor."));
    }
    return JsonReader(utf8, decoder).readDocument();
}

JsonValue parseJson(QByteArrayView utf8)
{
    static const JsonStringDecoder fastest = availableJsonStringDecoders().constLast();
    return JsonReader(utf8, fastest).readDocument();
}

} // namespace lunveris
