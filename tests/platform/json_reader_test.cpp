/*
 * Tests parseJson and its string decoders. Table-driven suites feed texts through the reader and
 * compare either the resulting JsonValue or the exact JsonParseError message and byte offset. The
 * decoder suite repeats its string tests for parseJson's own choice and for each decoder forced
 * through parseJsonWithDecoder. Other tests check decimal conversion bit for bit against
 * std::from_chars, repeated strings and keys, the depth limit, and agreement with nlohmann::json
 * through a comparison helper.
 */
#include "platform/json_reader.h"
#include "platform/json_writer.h"

#include "support/json_oracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lunveris {
namespace {

// Errors are compared by their exact text, so these strings must stay equal to the reader's
// messages.
const QString unexpectedEnd = QStringLiteral("Unexpected end of JSON text.");
const QString unexpectedCharacter = QStringLiteral("Unexpected character in JSON text.");
const QString byteOrderMark = QStringLiteral("JSON text begins with a byte-order mark.");
const QString invalidUtf8 = QStringLiteral("Invalid UTF-8 in JSON text.");
const QString controlCharacter = QStringLiteral("Unescaped control character in JSON string.");
const QString invalidEscape = QStringLiteral("Invalid escape in JSON string.");
const QString invalidNumber = QStringLiteral("Invalid number in JSON text.");
const QString numberOutOfRange = QStringLiteral("JSON number out of range.");
const QString nestedTooDeeply = QStringLiteral("JSON text nested deeper than 256 levels.");
const QString trailingText = QStringLiteral("Trailing text after JSON value.");

struct ParseCase {
    const char *name;
    QByteArray text;
    JsonValue expected;
};

std::string parseCaseName(const testing::TestParamInfo<ParseCase> &info)
{
    return info.param.name;
}

class JsonReaderValueTest : public testing::TestWithParam<ParseCase> {};

TEST_P(JsonReaderValueTest, ReadsTheValue)
{
    const ParseCase &row = GetParam();
    const JsonValue value = parseJson(row.text);
    // Kind is compared on its own, so an integer read as a decimal, or the reverse, fails with the
    // kinds shown.
    EXPECT_EQ(value.type(), row.expected.type());
    EXPECT_TRUE(value == row.expected);
}

// Builds a QString from raw UTF-16 code units, which lets expected values hold lone surrogates
// that a literal cannot spell.
QString units(std::initializer_list<char16_t> codeUnits)
{
    QString text;
    for (const char16_t unit : codeUnits) {
        text.append(QChar(unit));
    }
    return text;
}

// Makes a row's expectation explicitly a decimal; a plain 1 would build an integer, and the two
// kinds never compare equal.
JsonValue decimal(double value)
{
    return JsonValue(value);
}

// "-0" is integer zero but "-0.0" is a negative-zero decimal, and any point or exponent makes a
// decimal. Underflow gives a zero of the token's sign, even with an exponent beyond 64 bits.
// Escaped lone or reversed surrogates stay as separate code units while an escaped pair combines.
// A byte-order mark inside a string is kept, and object members keep their written order.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonReaderValueTest,
    testing::Values(
        ParseCase{"Null", "null", JsonValue()}, ParseCase{"True", "true", true},
        ParseCase{"False", "false", false}, ParseCase{"Zero", "0", 0},
        ParseCase{"MinusZeroIsIntegerZero", "-0", 0}, ParseCase{"One", "1", 1},
        ParseCase{"OnePointZeroIsDecimal", "1.0", decimal(1.0)},
        ParseCase{"ExponentIsDecimal", "1e2", decimal(100.0)},
        ParseCase{"UpperExponentWithSign", "1E+2", decimal(100.0)},
        ParseCase{"NegativeExponent", "25e-1", decimal(2.5)},
        ParseCase{"MinusZeroDecimal", "-0.0", decimal(-0.0)},
        ParseCase{"ExponentLeadingZeros", "1e007", decimal(1e7)},
        ParseCase{"EighteenDigits", "-999999999999999999", -999999999999999999LL},
        ParseCase{"NineteenDigits", "1000000000000000000", 1000000000000000000LL},
        ParseCase{"Int64Max", "9223372036854775807", std::numeric_limits<qint64>::max()},
        ParseCase{"Int64Min", "-9223372036854775808", std::numeric_limits<qint64>::min()},
        ParseCase{"SmallestSubnormal", "5e-324", decimal(5e-324)},
        ParseCase{"LargestDouble", "1.7976931348623157e308", decimal(1.7976931348623157e308)},
        ParseCase{"UnderflowIsZero", "1e-400", decimal(0.0)},
        ParseCase{"NegativeUnderflowIsMinusZero", "-0.00001e-400", decimal(-0.0)},
        ParseCase{"ZeroWithHugeExponent", "0e999999", decimal(0.0)},
        ParseCase{"ExponentBeyondSixtyFourBits", "1e-9223372036854775808", decimal(0.0)},
        ParseCase{"FractionAndExponentBeyondSixtyFourBits", "1.25e-9223372036854775807", decimal(0.0)},
        ParseCase{"EmptyString", "\"\"", QString()},
        ParseCase{"Escapes", R"("\"\\\/\b\f\n\r\t")", QStringLiteral("\"\\/\b\f\n\r\t")},
        ParseCase{"UnicodeEscapeUpperAndLower", R"("\u00e9\u00C9")", QStringLiteral("éÉ")},
        ParseCase{"EscapedPairCombines", R"("\ud83d\ude00")", QStringLiteral("😀")},
        ParseCase{"LoneHighSurrogate", R"("\ud800")", units({0xD800})},
        ParseCase{"LoneLowSurrogate", R"("a\udc00b")", units({u'a', 0xDC00, u'b'})},
        ParseCase{"ReversedPairStaysTwoLoneSurrogates", R"("\udc00\ud800")", units({0xDC00, 0xD800})},
        ParseCase{"HighSurrogateBeforeText", R"("\ud800x")", units({0xD800, u'x'})},
        ParseCase{"EscapedNul", R"("\u0000")", units({0})},
        ParseCase{"RawUtf8", "\"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", QStringLiteral("aé€😀")},
        ParseCase{"LargestCodePoint", "\"\xF4\x8F\xBF\xBF\"", units({0xDBFF, 0xDFFF})},
        ParseCase{"ByteOrderMarkInsideStringIsKept", "\"\xEF\xBB\xBF\"", units({0xFEFF})},
        ParseCase{"DeleteAndLineSeparatorRaw", "\"\x7F\xE2\x80\xA8\"", units({0x7F, 0x2028})},
        ParseCase{"LongAsciiString", "\"" + QByteArray(100, 'x') + "\"", QString(100, u'x')},
        ParseCase{"WhiteSpaceAroundValue", " \t\r\n[ 1 , { \"a\" : 2 } ]\n ",
                  JsonArray{1, JsonObject{{QStringLiteral("a"), 2}}}},
        ParseCase{"EmptyContainers", "[[],{}]", JsonArray{JsonArray{}, JsonObject{}}},
        ParseCase{"NestedInOrder", R"({"z":1,"a":[true,null],"m":{"k":"v"}})",
                  JsonObject{{QStringLiteral("z"), 1},
                             {QStringLiteral("a"), JsonArray{true, nullptr}},
                             {QStringLiteral("m"), JsonObject{{QStringLiteral("k"), "v"}}}}}),
    parseCaseName);

// Every string decoder must give the values, errors and offsets of the byte-wise one, and parseJson
// itself (the row without a decoder) those of the decoder it picks. The block-wise one takes sixteen
// bytes at a time, only with room left in the text, and stops at quotation marks, escapes and
// controls; every piece is tried at every position of several blocks, after plain and multi-byte text,
// at the end of the text and with room after it. A decoder this processor cannot run is reported as
// skipped by name.
class JsonReaderDecoderTest : public testing::TestWithParam<std::optional<JsonStringDecoder>> {
protected:
    // The row without a decoder always runs; a forced decoder missing from
    // availableJsonStringDecoders is skipped rather than failed.
    void SetUp() override
    {
        if (GetParam() && !availableJsonStringDecoders().contains(*GetParam())) {
            GTEST_SKIP() << decoderName(GetParam()) << " decoder: not available on this processor";
        }
    }

    // nullopt goes through parseJson, so the tests also cover whichever decoder it picks for
    // itself.
    JsonValue parse(QByteArrayView json) const
    {
        return GetParam() ? parseJsonWithDecoder(json, *GetParam()) : parseJson(json);
    }

public:
    // Supplies the suite's row names and the skip message; "Unknown" covers a value outside the
    // two named cases.
    static std::string decoderName(std::optional<JsonStringDecoder> decoder)
    {
        if (!decoder) {
            return "ParseJson";
        }
        switch (*decoder) {
        case JsonStringDecoder::Bytewise:
            return "Bytewise";
        case JsonStringDecoder::Sse41:
            return "Sse41";
        }
        return "Unknown";
    }
};

TEST_P(JsonReaderDecoderTest, DecodesEveryPieceAtEveryAlignment)
{
    struct Piece {
        QByteArray json;
        QString text;
    };
    // Pieces include two-, three- and four-byte sequences, a pair of four-byte ones, escapes alone
    // and in runs, and DEL. They also include the smallest and largest code points of each
    // sequence length around the surrogate gap, such as U+D7FF, U+E000, U+0800 and U+07FF.
    const Piece pieces[] = {
        {"\xC3\xA9", QStringLiteral("\u00e9")},
        {"\xE2\x82\xAC", QStringLiteral("\u20ac")},
        {"\xF0\x9F\x98\x80", QStringLiteral("😀")},
        {"\xF0\x9F\x98\x80\xF0\x9F\x9A\x80", QStringLiteral("😀🚀")},
        {"\xF0\x90\x80\x80", units({0xD800, 0xDC00})},
        {"\\n", QStringLiteral("\n")},
        {"\\\"", QStringLiteral("\"")},
        {"\\n\\\"\\\\", QStringLiteral("\n\"\\")},
        {"\\u00e9\\ud800", units({0xE9, 0xD800})},
        {"\x7F", units({0x7F})},
        {"\xED\x9F\xBF\xEE\x80\x80\xE0\xA0\x80\xC2\x80\xDF\xBF", units({0xD7FF, 0xE000, 0x800, 0x80, 0x7FF})},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xCE\xB1\xF4\x8F\xBF\xBF",
         QStringLiteral("日本α") + units({0xDBFF, 0xDFFF})},
    };
    // Fillers of one, two and three bytes shift the piece by different steps, so across the before
    // counts it lands at every offset within a sixteen-byte block.
    const Piece fillers[] = {
        {"a", QStringLiteral("a")},
        {"\xC3\xA9", QStringLiteral("\u00e9")},
        {"\xE2\x82\xAC", QStringLiteral("\u20ac")},
    };
    for (const Piece &piece : pieces) {
        for (const Piece &filler : fillers) {
            // Up to 130 fillers carries the piece past eight sixteen-byte blocks, even with
            // one-byte filler.
            for (int before = 0; before <= 130; ++before) {
                // Trailing counts sit just below, at and just above multiples of sixteen, so the
                // closing quote also falls at each position relative to a block.
                for (const int after : {0, 1, 15, 16, 17, 31, 32, 33, 64}) {
                    const QByteArray json =
                        "\"" + filler.json.repeated(before) + piece.json + QByteArray(after, 'z') + "\"";
                    const QString expected = filler.text.repeated(before) + piece.text + QString(after, u'z');
                    ASSERT_EQ(parse(json).toString(), expected) << json.toStdString();
                    // The bare string ends at the very end of the text, while this array is
                    // followed by 80 spaces. It also holds the same string twice, so the second is
                    // decoded right after the first within one parse.
                    const JsonArray withRoom =
                        parse("[" + json + "," + json + "]" + QByteArray(80, ' ')).toArray();
                    ASSERT_EQ(withRoom.size(), 2);
                    ASSERT_EQ(withRoom.at(0).toString(), expected) << json.toStdString();
                    ASSERT_EQ(withRoom.at(1).toString(), expected) << json.toStdString();
                }
            }
        }
    }
}

TEST_P(JsonReaderDecoderTest, FindsEveryViolationAtEveryAlignment)
{
    struct Violation {
        const char *name;
        QByteArray json;
        QString message;
        // Counted from the start of the violation's own bytes; the expected offset adds the prefix
        // length.
        qsizetype offset; // within json
    };
    // Offsets past zero mark a sequence that starts valid. After a complete "é" or four-byte
    // sequence, the stray continuation is at 2 or 4, and after "€" the backslash of the bad escape
    // is at 3.
    const Violation violations[] = {
        {"StrayContinuation", "\x80", invalidUtf8, 0},
        {"OverlongTwoByte", "\xC1\xBF", invalidUtf8, 0},
        {"OverlongThreeByte", "\xE0\x9F\xBF", invalidUtf8, 0},
        {"OverlongFourByte", "\xF0\x8F\xBF\xBF", invalidUtf8, 0},
        {"EncodedSurrogate", "\xED\xA0\x80", invalidUtf8, 0},
        {"AboveLargestCodePoint", "\xF4\x90\x80\x80", invalidUtf8, 0},
        {"LeadF8", "\xF8\x88\x80\x80\x80", invalidUtf8, 0},
        {"LeadF5", "\xF5\x80\x80\x80", invalidUtf8, 0},
        {"AsciiInsideFourByte", "\xF0\x9F\x41\x80", invalidUtf8, 0},
        {"ExtraContinuationAfterFourByte", "\xF0\x9F\x98\x80\x80", invalidUtf8, 4},
        {"FourByteBeforeQuote", "\xF0\x9F\x98\"", invalidUtf8, 0},
        {"TruncatedTwoByte", "\xC3z", invalidUtf8, 0},
        {"TruncatedThreeByte", "\xE2\x82z", invalidUtf8, 0},
        {"TruncatedFourByte", "\xF0\x9F\x98z", invalidUtf8, 0},
        {"AsciiInsideSequence", "\xE2\x41\xAC", invalidUtf8, 0},
        {"ExtraContinuation", "\xC3\xA9\xA9", invalidUtf8, 2},
        {"ControlAfterText", "\xC3\xA9\x01", controlCharacter, 2},
        {"RawTab", "\t", controlCharacter, 0},
        {"InvalidEscapeAfterText", "\xE2\x82\xAC\\x", invalidEscape, 3},
        {"LeadBeforeEscape", "\xC3\\n", invalidUtf8, 0},
        {"LeadBeforeQuote", "\xE2\x82\"", invalidUtf8, 0},
        {"ShortUnicodeEscapeBeforeQuote", "\\u12\"", invalidEscape, 0},
    };
    for (const Violation &violation : violations) {
        for (const QByteArray &filler :
             {QByteArray("a"), QByteArray("\xD0\x96"), QByteArray("\xE6\x97\xA5")}) {
            for (int before = 0; before <= 130; ++before) {
                // Filler "a" with before 3 gives a prefix of bracket, quote and aaa, five bytes,
                // so a stray continuation must be reported at offset 5.
                const QByteArray prefix = "[\"" + filler.repeated(before);
                // Each violation is tried inside a closed string with room after it, and also at
                // the very end of the text. Either way the violation itself must be reported, not
                // an unexpected end.
                for (const QByteArray &rest : {QByteArray("zz\"]") + QByteArray(80, ' '), QByteArray()}) {
                    const QByteArray json = prefix + violation.json + rest;
                    try {
                        parse(json);
                        // Reaching this line means the text was accepted; the fatal failure ends
                        // the test at once.
                        FAIL() << violation.name << " parsed: " << json.toStdString();
                    } catch (const JsonParseError &error) {
                        ASSERT_EQ(error.message(), violation.message) << violation.name << " " << before;
                        ASSERT_EQ(error.offset(), prefix.size() + violation.offset)
                            << violation.name << " " << before;
                    }
                }
            }
        }
    }
}

// Strings longer than the reader's first scratch buffer, and a string still open at the end of a long
// text.
TEST_P(JsonReaderDecoderTest, DecodesLongStrings)
{
    // Each repetition is twelve bytes: one ASCII byte, two-, three- and four-byte sequences and an
    // escaped newline. 3000 of them make 36,000 bytes.
    const QByteArray json = QByteArray("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\\n").repeated(3000);
    const QString text = QStringLiteral("aé€😀\n").repeated(3000);
    EXPECT_EQ(parse("\"" + json + "\"").toString(), text);
    // The same long string read again right after another one in the same text.
    EXPECT_EQ(parse("[\"" + json + "\"," + "\"" + json + "\"]").toArray().at(1).toString(), text);
    try {
        // With no closing quote the error points at the text's end: the opening quote plus 36,000
        // bytes gives offset 36,001.
        parse("\"" + json);
        FAIL() << "an open string parsed";
    } catch (const JsonParseError &error) {
        EXPECT_EQ(error.message(), unexpectedEnd);
        EXPECT_EQ(error.offset(), json.size() + 1);
    }
}

// nullopt is the row for parseJson itself; the others force one decoder each.
INSTANTIATE_TEST_SUITE_P(Decoders, JsonReaderDecoderTest,
                         testing::Values(std::nullopt, JsonStringDecoder::Bytewise, JsonStringDecoder::Sse41),
                         [](const testing::TestParamInfo<std::optional<JsonStringDecoder>> &info) {
                             return JsonReaderDecoderTest::decoderName(info.param);
                         });

TEST(JsonReaderTest, OffersTheByteWiseDecoderFirst)
{
    // The test requires at least one decoder and the byte-wise one at the head of the list.
    ASSERT_FALSE(availableJsonStringDecoders().isEmpty());
    EXPECT_EQ(availableJsonStringDecoders().first(), JsonStringDecoder::Bytewise);
}

TEST(JsonReaderTest, NumberKindsStayApart)
{
    EXPECT_TRUE(parseJson("2").isInteger());
    EXPECT_TRUE(parseJson("2.0").isDecimal());
    EXPECT_TRUE(parseJson("2e0").isDecimal());
    // Equality respects the number kind and the sign of zero, so 2.0 and 2, or -0.0 and 0.0, are
    // unequal.
    EXPECT_FALSE(parseJson("2.0") == parseJson("2"));
    EXPECT_FALSE(parseJson("-0.0") == parseJson("0.0"));
}

// Short decimals are converted by exact arithmetic, the others by std::from_chars; either way the value
// must be from_chars' correctly rounded one, bit for bit.
TEST(JsonReaderTest, ReadsDecimalsAsFromCharsDoes)
{
    // Hand-picked hard cases: 1e22 and 1e23 on either side of the largest power of ten a double
    // holds exactly, 2^53 and its odd neighbour, and halfway values. They also cover the smallest
    // subnormal and normal doubles, the largest double, negative zero and digit strings longer
    // than nineteen digits.
    std::vector<std::string> tokens = {"0.1",
                                       "0.2",
                                       "0.3",
                                       "1e22",
                                       "1e23",
                                       "-1e22",
                                       "1e-22",
                                       "1e-23",
                                       "9007199254740992.0",
                                       "9007199254740993.0",
                                       "9007199254740993e0",
                                       "9007199254740991e-22",
                                       "9007199254740993e-22",
                                       "9007199254740992e22",
                                       "4.9e-324",
                                       "5e-324",
                                       "2.2250738585072011e-308",
                                       "2.2250738585072014e-308",
                                       "1.7976931348623157e308",
                                       "-0.0",
                                       "0.0e0",
                                       "-0e-5",
                                       "0.000000000000000000001",
                                       "123456789012345678e-5",
                                       "1234567890123456789e-3",
                                       "12345678901234567890e-3",
                                       "3.14159265358979323846264338327950288",
                                       "0.30000000000000004",
                                       "482365.1494152795",
                                       "-303871.27601731045",
                                       "2.5e-1",
                                       "1E+2",
                                       "100e-2",
                                       "0.0000001",
                                       "99999999999999999e5",
                                       "1.00000000000000011102230246251565404236316680908203125",
                                       "7.2057594037927933e16",
                                       "1e-1",
                                       "1e0"};
    // A fixed seed makes the generated tokens the same on every run, so a failure can be repeated.
    std::mt19937_64 random(20240501);
    for (int i = 0; i < 20000; ++i) {
        // Even rounds draw a mantissa below 2^(1 + i % 60), giving every bit length from 1 to 60.
        // Odd rounds take values within 1000 of 2^53, where doubles begin to step by two.
        const quint64 mantissa = i % 2 == 0 ? random() % (quint64(1) << (1 + i % 60))
                                            : (quint64(1) << 53) + random() % 2000 - 1000;
        std::string digits = std::to_string(mantissa);
        // Positions 0 and the digit count add no point, so some tokens have none; the exponent
        // added next, from -30 to 30, still makes every token a decimal.
        const int point = int(random() % (digits.size() + 1));
        if (point < int(digits.size()) && point > 0) {
            digits.insert(size_t(point), ".");
        }
        digits += "e" + std::to_string(int(random() % 61) - 30);
        // Every third token is negative, so both signs round alike.
        tokens.push_back((i % 3 == 0 ? "-" : "") + digits);
    }
    // Decimals of 17 to 19 digits that lie exactly halfway between two doubles, and their neighbours
    // one digit away: (2m + 1) / 2^j is written exactly with j decimals as (2m + 1) * 5^j.
    for (int i = 0; i < 6000; ++i) {
        // An odd number between 2^53 + 1 and 2^54 - 1. Doubles there step by two, so each such
        // integer lies exactly halfway between two of them.
        const quint64 odd = 2 * ((quint64(1) << 52) + random() % (quint64(1) << 52)) + 1;
        const int decimals = i % 4;
        quint64 digits = odd;
        for (int j = 0; j < decimals; ++j) {
            digits *= 5;
        }
        // Adds -1, 0 or +1; for i % 3 == 0 the unsigned wrap of quint64(0) - 1 cancels in the sum,
        // giving digits - 1. With at most three factors of five the value stays below 2^61, so it
        // cannot overflow.
        const quint64 candidate = digits + quint64(i % 3) - 1;
        std::string token = std::to_string(candidate);
        if (decimals > 0) {
            // The point goes decimals places from the right, so the token equals digits /
            // 10^decimals, the intended halfway value. With no decimals, "e0" is added instead so
            // the token still reads as a decimal.
            token.insert(token.size() - size_t(decimals), ".");
        } else {
            token += "e0";
        }
        tokens.push_back((i % 5 == 0 ? "-" : "") + token);
    }
    for (const std::string &token : tokens) {
        double expected = 0;
        // std::from_chars gives the reference double; a token it refuses stops the test.
        ASSERT_EQ(std::from_chars(token.data(), token.data() + token.size(), expected).ec, std::errc())
            << token;
        const JsonValue value = parseJson(QByteArray::fromStdString(token));
        ASSERT_TRUE(value.isDecimal()) << token;
        // Bits are compared, so a negative zero must match its sign as well as its magnitude.
        ASSERT_EQ(std::bit_cast<quint64>(value.toDouble()), std::bit_cast<quint64>(expected)) << token;
    }
}

// Digits are read eight at a time where eight bytes are left; every length of digit run must come out
// right wherever the text ends.
TEST(JsonReaderTest, ReadsDigitRunsOfEveryLength)
{
    // Runs of 1 to 19 digits; the longest still fits a 64-bit integer.
    const std::string digits = "1234567890123456789";
    for (size_t length = 1; length <= digits.size(); ++length) {
        const std::string run = digits.substr(0, length);
        // Each run is tried ending the text, followed by one byte, and followed by ten bytes. This
        // reaches the eight-at-a-time path and its tail both at the text's end and short of it.
        for (const QByteArray &after : {QByteArray(), QByteArray("]"), QByteArray("]         ")}) {
            // The bracket is added only when a closer follows, keeping each text a single valid
            // value.
            const QByteArray open = after.isEmpty() ? QByteArray() : QByteArray("[");
            const qint64 expected = std::stoll(run);
            const JsonValue integer = parseJson(open + QByteArray::fromStdString(run) + after);
            EXPECT_EQ((after.isEmpty() ? integer : integer.toArray().at(0)).toInteger(), expected) << run;
            // The same run read as a fraction after "0." must match std::stod.
            const JsonValue fraction = parseJson(open + "0." + QByteArray::fromStdString(run) + after);
            EXPECT_EQ((after.isEmpty() ? fraction : fraction.toArray().at(0)).toDouble(),
                      std::stod("0." + run))
                << run;
            // The run length doubles as a negative exponent, from 1e-1 to 1e-19.
            const JsonValue exponent = parseJson(open + "1e-" + QByteArray::number(int(length)) + after);
            EXPECT_EQ((after.isEmpty() ? exponent : exponent.toArray().at(0)).toDouble(),
                      std::stod("1e-" + std::to_string(length)));
        }
    }
}

struct OutOfRangeCase {
    const char *name;
    QByteArray token;
    double value;
};

class JsonReaderOutOfRangeTest : public testing::TestWithParam<OutOfRangeCase> {};

// Integers outside 64 bits are accepted as a separate number kind, neither integer nor decimal,
// that keeps the written token and the nearest double.
TEST_P(JsonReaderOutOfRangeTest, KeepsTokenAndNearestDouble)
{
    const OutOfRangeCase &row = GetParam();
    const JsonValue value = parseJson(row.token);
    ASSERT_TRUE(value.isOutOfRangeInteger());
    EXPECT_FALSE(value.isInteger());
    EXPECT_FALSE(value.isDecimal());
    EXPECT_TRUE(value.isNumber());
    EXPECT_EQ(value.integerToken(), row.token);
    EXPECT_EQ(value.toDouble(), row.value);
}

// -9223372036854775809 rounds to -2^63, because doubles of that size are 2048 apart; the 30-digit
// case rounds to 1.2345678901234568e29.
INSTANTIATE_TEST_SUITE_P(
    Numbers, JsonReaderOutOfRangeTest,
    testing::Values(OutOfRangeCase{"OneAboveInt64Max", "9223372036854775808", 9223372036854775808.0},
                    OutOfRangeCase{"OneBelowInt64Min", "-9223372036854775809", -9223372036854775808.0},
                    OutOfRangeCase{"Huge", "123456789012345678901234567890", 1.2345678901234568e29}),
    [](const testing::TestParamInfo<OutOfRangeCase> &info) { return std::string(info.param.name); });

TEST(JsonReaderTest, RepeatedKeyKeepsFirstPositionAndLastValue)
{
    // The repeated "a" keeps its first place, before "b", but takes the later value 3, so the
    // object holds two members, not three.
    const JsonObject object = parseJson(R"({"a":1,"b":2,"a":3})").toObject();
    ASSERT_EQ(object.size(), 2);
    EXPECT_EQ(object.at(0).key, QStringLiteral("a"));
    EXPECT_EQ(object.at(0).value.toInteger(), 3);
    EXPECT_EQ(object.at(1).key, QStringLiteral("b"));
}

// Equal short strings of one text share one string; each must still behave as a string of its own:
// ended by a zero, changed alone, and alive without the others or the tree.
TEST(JsonReaderTest, ShortStringsStayIndependent)
{
    QString kept;
    {
        // "ab" and "cd" occur twice each, as strings and as a key, so they may share storage; "éf"
        // is a short string built through an escape.
        const JsonArray items = parseJson(R"(["ab","cd","\u00e9f","cd",{"ab":1}])").toArray();
        QString first = items.at(0).toString();
        const QString second = items.at(1).toString();
        for (const JsonValue &item : items.mid(0, 4)) {
            const QString &text = item.toString();
            // Each string, shared or not, must still have a zero code unit just after its last
            // character.
            EXPECT_EQ(text.utf16()[text.size()], 0) << text.toStdString();
        }
        // Changing one copy must leave the array's value and the other string untouched.
        first.append(QStringLiteral("xyz"));
        first[0] = u'A';
        EXPECT_EQ(first, QStringLiteral("Abxyz"));
        EXPECT_EQ(items.at(0).toString(), QStringLiteral("ab"));
        EXPECT_EQ(second, QStringLiteral("cd"));
        EXPECT_EQ(items.at(2).toString(), QStringLiteral("éf"));
        EXPECT_EQ(items.at(4).toObject().at(0).key, QStringLiteral("ab"));
        kept = items.at(2).toString();
    }
    // kept outlives the array it came from and can still be changed.
    kept.append(u'!');
    EXPECT_EQ(kept, QStringLiteral("éf!"));
}

// Each object in an array is read against the keys of the one before it; whatever those were, every
// object keeps its own keys, order and repeated-key rule.
TEST(JsonReaderTest, ObjectsInARowKeepTheirOwnKeys)
{
    struct Case {
        const char *name;
        QByteArray json;
        QByteArray written;
    };
    // Rows cover keys matching the previous object's, empty keys, other orders, repeats, and
    // longer and shorter keys. They also cover escaped and raw spellings of one key, and objects
    // in nested arrays or separated by other items. The written form shows each object after
    // repeats merge, as when the members "", a, "" with values 3, 4, 5 become "" with 5 and a with
    // 4.
    const Case cases[] = {
        {"SameKeys", R"([{"a":1,"b":2},{"a":3,"b":4}])", R"([{"a":1,"b":2},{"a":3,"b":4}])"},
        {"EmptyKeys", R"([{"":1,"a":2},{"":3,"a":4,"":5}])", R"([{"":1,"a":2},{"":5,"a":4}])"},
        {"OtherOrder", R"([{"a":1,"b":2},{"b":3,"a":4}])", R"([{"a":1,"b":2},{"b":3,"a":4}])"},
        {"RepeatAfterSiblingKey", R"([{"a":1,"b":2},{"a":3,"a":4}])", R"([{"a":1,"b":2},{"a":4}])"},
        {"RepeatInBoth", R"([{"a":1,"a":2},{"a":3,"a":4,"b":5}])", R"([{"a":2},{"a":4,"b":5}])"},
        {"RepeatOfLaterSiblingKey", R"([{"a":1,"b":2,"c":3},{"a":4,"c":5,"c":6}])",
         R"([{"a":1,"b":2,"c":3},{"a":4,"c":6}])"},
        {"LongerKey", R"([{"ab":1},{"abc":2},{"ab":3}])", R"([{"ab":1},{"abc":2},{"ab":3}])"},
        {"ShorterKey", R"([{"abc":1},{"ab":2}])", R"([{"abc":1},{"ab":2}])"},
        {"EscapedKeys", R"([{"a\"b":1,"\u00e9":2},{"a\"b":3,"\u00e9":4,"é":5}])",
         R"([{"a\"b":1,"é":2},{"a\"b":3,"é":5}])"},
        {"MoreMembers", R"([{"a":1},{"a":2,"b":3,"a":4}])", R"([{"a":1},{"a":4,"b":3}])"},
        {"NestedArrays", R"([{"x":[{"p":1},{"p":2}],"y":1},{"x":[{"q":1},{"p":3,"p":4}],"y":2}])",
         R"([{"x":[{"p":1},{"p":2}],"y":1},{"x":[{"q":1},{"p":4}],"y":2}])"},
        {"OtherItemsBetween", R"([{"a":1},2,{"a":3},[{"b":4}],{"b":5,"a":6}])",
         R"([{"a":1},2,{"a":3},[{"b":4}],{"b":5,"a":6}])"},
    };
    for (const Case &testCase : cases) {
        // writeJson's output checks keys, their order and values in a single comparison.
        EXPECT_EQ(writeJson(parseJson(testCase.json)), testCase.written) << testCase.name;
    }
}

// Large objects switch to hashed lookup; duplicates must still be found there.
TEST(JsonReaderTest, RepeatedKeyInALargeObject)
{
    // Forty keys k0 to k39 are followed by a second k3. The object must stay at 40 members, with
    // k3 still fourth but holding "last".
    QByteArray text = "{";
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    text += "\"k3\":\"last\"}";
    const JsonObject object = parseJson(text).toObject();
    ASSERT_EQ(object.size(), 40);
    EXPECT_EQ(object.at(3).key, QStringLiteral("k3"));
    EXPECT_EQ(object.at(3).value.toString(), QStringLiteral("last"));
    // Lookup by key must still find a late member of the large object.
    EXPECT_EQ(object.value(u"k39")->toInteger(), 39);
}

// Equal strings share storage within a document; that must never merge spellings that differ, and a
// key spelt with an escape is still the same key.
TEST(JsonReaderTest, RepeatedStringsKeepTheirOwnValues)
{
    const JsonArray items =
        parseJson(R"([{"id":"a","tag":"x"},{"id":"b","tag":"x"},{"tag":"y","id":"a"},"x","\u0078"])")
            .toArray();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items.at(0) == (JsonObject{{QStringLiteral("id"), "a"}, {QStringLiteral("tag"), "x"}}));
    EXPECT_TRUE(items.at(1) == (JsonObject{{QStringLiteral("id"), "b"}, {QStringLiteral("tag"), "x"}}));
    EXPECT_TRUE(items.at(2) == (JsonObject{{QStringLiteral("tag"), "y"}, {QStringLiteral("id"), "a"}}));
    EXPECT_EQ(items.at(3).toString(), QStringLiteral("x"));
    EXPECT_EQ(items.at(4).toString(), QStringLiteral("x"));

    const JsonObject object = parseJson(R"({"ab":1,"c":2,"a\u0062":3})").toObject();
    ASSERT_EQ(object.size(), 2);
    EXPECT_EQ(object.at(0).key, QStringLiteral("ab"));
    EXPECT_EQ(object.at(0).value.toInteger(), 3);
}

// Far more distinct short strings than are shared, in one large object.
TEST(JsonReaderTest, ReadsManyDistinctKeys)
{
    // 2000 keys whose values cycle through 700 distinct texts, then key 1500 once more at the end.
    QByteArray text = "{";
    for (int i = 0; i < 2000; ++i) {
        text += "\"key " + QByteArray::number(i) + "\":\"value " + QByteArray::number(i % 700) + "\",";
    }
    text += "\"key 1500\":\"last\"}";
    const JsonObject object = parseJson(text).toObject();
    ASSERT_EQ(object.size(), 2000);
    // Every member keeps its place, and only member 1500 takes the repeated value.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(object.at(i).key, QStringLiteral("key %1").arg(i));
        ASSERT_EQ(object.at(i).value.toString(),
                  i == 1500 ? QStringLiteral("last") : QStringLiteral("value %1").arg(i % 700));
    }
    EXPECT_EQ(object.indexOf(u"key 1999"), 1999);
}

TEST(JsonReaderTest, AcceptsNestingOf256Levels)
{
    // 256 opening brackets and 256 closing ones, the deepest nesting the reader accepts.
    const QByteArray text = QByteArray(256, '[') + QByteArray(256, ']');
    JsonValue value = parseJson(text);
    int depth = 0;
    while (value.isArray()) {
        ++depth;
        const JsonArray items = value.toArray();
        // The innermost array is empty; putting a non-array in its place ends the walk.
        value = items.isEmpty() ? JsonValue(0) : items.first();
    }
    EXPECT_EQ(depth, 256);
}

struct ErrorCase {
    const char *name;
    QByteArray text;
    QString message;
    qsizetype offset;
};

std::string errorCaseName(const testing::TestParamInfo<ErrorCase> &info)
{
    return info.param.name;
}

class JsonReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

// Each row must throw, with the exact message and the byte offset of the first fault.
TEST_P(JsonReaderErrorTest, ReportsTheFirstViolation)
{
    const ErrorCase &row = GetParam();
    try {
        parseJson(row.text);
        FAIL() << "parsed: " << row.text.toStdString();
    } catch (const JsonParseError &error) {
        EXPECT_EQ(error.message(), row.message);
        EXPECT_EQ(error.offset(), row.offset);
    }
}

// A text ending early reports its length as the offset, such as 3 for "tru". A byte-order mark is
// recognised only at offset 0; after a space it is an unexpected character. The 257th bracket sits
// at offset 256, and the 257th five-byte object opener at 5 × 256 = 1280.
INSTANTIATE_TEST_SUITE_P(
    Syntax, JsonReaderErrorTest,
    testing::Values(
        ErrorCase{"Empty", "", unexpectedEnd, 0}, ErrorCase{"OnlyWhiteSpace", "  \n", unexpectedEnd, 3},
        ErrorCase{"ByteOrderMark", "\xEF\xBB\xBF{}", byteOrderMark, 0},
        ErrorCase{"ByteOrderMarkAfterSpace", " \xEF\xBB\xBF{}", unexpectedCharacter, 1},
        ErrorCase{"TrailingText", "{} x", trailingText, 3}, ErrorCase{"TwoValues", "1 2", trailingText, 2},
        ErrorCase{"TrailingNul", QByteArray("1\0", 2), trailingText, 1},
        ErrorCase{"NonStandardWhiteSpace", "\f1", unexpectedCharacter, 0},
        ErrorCase{"NaN", "NaN", unexpectedCharacter, 0},
        ErrorCase{"Infinity", "Infinity", unexpectedCharacter, 0},
        ErrorCase{"MinusInfinity", "-Infinity", invalidNumber, 1},
        ErrorCase{"TruncatedLiteral", "tru", unexpectedEnd, 3},
        ErrorCase{"MisspeltLiteral", "nul1", unexpectedCharacter, 3},
        ErrorCase{"CapitalLiteral", "True", unexpectedCharacter, 0},
        ErrorCase{"SingleQuotes", "'a'", unexpectedCharacter, 0},
        ErrorCase{"TrailingCommaInArray", "[1,]", unexpectedCharacter, 3},
        ErrorCase{"TrailingCommaInObject", "{\"a\":1,}", unexpectedCharacter, 7},
        ErrorCase{"MissingComma", "[1 2]", unexpectedCharacter, 3},
        ErrorCase{"MissingColon", "{\"a\" 1}", unexpectedCharacter, 5},
        ErrorCase{"UnquotedKey", "{a:1}", unexpectedCharacter, 1},
        ErrorCase{"NumberKey", "{1:1}", unexpectedCharacter, 1},
        ErrorCase{"UnclosedArray", "[1", unexpectedEnd, 2},
        ErrorCase{"UnclosedObject", "{\"a\":1", unexpectedEnd, 6},
        ErrorCase{"ObjectEndsAfterKey", "{\"a\"", unexpectedEnd, 4},
        ErrorCase{"UnclosedString", "\"abc", unexpectedEnd, 4},
        ErrorCase{"UnclosedStringAfterEscape", "\"ab\\\"", unexpectedEnd, 5},
        ErrorCase{"MismatchedBracket", "[1}", unexpectedCharacter, 2},
        ErrorCase{"Depth257", QByteArray(257, '[') + QByteArray(257, ']'), nestedTooDeeply, 256},
        ErrorCase{"Depth257Objects", QByteArray("{\"a\":").repeated(257) + "1" + QByteArray(257, '}'),
                  nestedTooDeeply, 5 * 256}),
    errorCaseName);

// Number faults point at the offending byte, except overflow, which points at the token's start,
// as 1 in "[1e309]". "0x10" reads 0 and then finds trailing text at x. The 310-digit integer is
// refused as out of range, not kept as an out-of-range integer, because it lies beyond the largest
// double.
INSTANTIATE_TEST_SUITE_P(Numbers, JsonReaderErrorTest,
                         testing::Values(ErrorCase{"LeadingZero", "01", invalidNumber, 1},
                                         ErrorCase{"NegativeLeadingZero", "[-012]", invalidNumber, 3},
                                         ErrorCase{"LeadingPlus", "+1", unexpectedCharacter, 0},
                                         ErrorCase{"LeadingPoint", ".5", unexpectedCharacter, 0},
                                         ErrorCase{"TrailingPoint", "1.", unexpectedEnd, 2},
                                         ErrorCase{"PointBeforeExponent", "[1.e5]", invalidNumber, 3},
                                         ErrorCase{"LoneMinus", "-", unexpectedEnd, 1},
                                         ErrorCase{"MinusThenSpace", "- 1", invalidNumber, 1},
                                         ErrorCase{"EmptyExponent", "1e", unexpectedEnd, 2},
                                         ErrorCase{"ExponentSignOnly", "[1e+]", invalidNumber, 4},
                                         ErrorCase{"HexNumber", "0x10", trailingText, 1},
                                         ErrorCase{"DoubleOverflow", "[1e309]", numberOutOfRange, 1},
                                         ErrorCase{"NegativeDoubleOverflow", "-1.5e400", numberOutOfRange, 0},
                                         ErrorCase{"IntegerBeyondDouble", "1" + QByteArray(309, '0'),
                                                   numberOutOfRange, 0}),
                         errorCaseName);

// Control bytes are reported where they stand, and escape faults at their backslash, such as
// offset 2 in the body a, backslash, x. An earlier fault is reported even when the closing quote
// is also missing.
INSTANTIATE_TEST_SUITE_P(
    Strings, JsonReaderErrorTest,
    testing::Values(ErrorCase{"RawNewline", "\"a\nb\"", controlCharacter, 2},
                    ErrorCase{"RawTab", "\"\t\"", controlCharacter, 1},
                    ErrorCase{"RawNul", QByteArray("\"ab\0\"", 5), controlCharacter, 3},
                    ErrorCase{"RawUnitSeparator", "\"\x1F\"", controlCharacter, 1},
                    ErrorCase{"ControlAfterLongAscii", "\"abcdefghijklmnop\x01\"", controlCharacter, 17},
                    ErrorCase{"UnknownEscape", "\"a\\x\"", invalidEscape, 2},
                    ErrorCase{"SingleQuoteEscape", "\"\\'\"", invalidEscape, 1},
                    ErrorCase{"ShortUnicodeEscape", "\"\\u12\"", invalidEscape, 1},
                    ErrorCase{"NonHexUnicodeEscape", "\"\\u12G4\"", invalidEscape, 1},
                    ErrorCase{"UpperCaseU", "\"\\U0041\"", invalidEscape, 1},
                    ErrorCase{"EarlierErrorBeatsMissingQuote", "\"a\x01", controlCharacter, 2}),
    errorCaseName);

// Every row is a string value; the offset is the first byte of the offending sequence.
INSTANTIATE_TEST_SUITE_P(
    Utf8, JsonReaderErrorTest,
    testing::Values(ErrorCase{"StrayContinuation", "\"a\x80\"", invalidUtf8, 2},
                    ErrorCase{"OverlongSlash", "\"\xC0\xAF\"", invalidUtf8, 1},
                    ErrorCase{"OverlongTwoByteLead", "\"\xC1\xBF\"", invalidUtf8, 1},
                    ErrorCase{"OverlongThreeByte", "\"\xE0\x80\xAF\"", invalidUtf8, 1},
                    ErrorCase{"OverlongFourByte", "\"\xF0\x8F\xBF\xBF\"", invalidUtf8, 1},
                    ErrorCase{"EncodedHighSurrogate", "\"\xED\xA0\x80\"", invalidUtf8, 1},
                    ErrorCase{"EncodedLowSurrogate", "\"\xED\xBF\xBF\"", invalidUtf8, 1},
                    ErrorCase{"AboveLargestCodePoint", "\"\xF4\x90\x80\x80\"", invalidUtf8, 1},
                    ErrorCase{"LeadF5", "\"\xF5\x80\x80\x80\"", invalidUtf8, 1},
                    ErrorCase{"LeadFF", "\"\xFF\"", invalidUtf8, 1},
                    ErrorCase{"TruncatedTwoByte", "\"\xC3\"", invalidUtf8, 1},
                    ErrorCase{"TruncatedThreeByte", "\"ab\xE2\x82\"", invalidUtf8, 3},
                    ErrorCase{"TruncatedFourByte", "\"\xF0\x9F\x98\"", invalidUtf8, 1},
                    ErrorCase{"TruncatedAtEnd", "\"\xE2\x82", invalidUtf8, 1},
                    ErrorCase{"AsciiInsideSequence", "\"\xE2\x41\xAC\"", invalidUtf8, 1},
                    ErrorCase{"AfterLongAscii", "\"abcdefghijkl\xC3\x28\"", invalidUtf8, 13},
                    ErrorCase{"InKey", "{\"\xC3\":1}", invalidUtf8, 2},
                    ErrorCase{"OutsideString", "[\xC3\xA9]", unexpectedCharacter, 1}),
    errorCaseName);

// A parse failure can be caught as FormatError, the type the member helpers' callers catch.
TEST(JsonReaderTest, ParseErrorIsAFormatError)
{
    EXPECT_THROW(parseJson("{"), FormatError);
}

struct OracleCase {
    const char *name;
    QByteArray json;
    test::JsonOracleVerdict verdict;
};

class JsonReaderOracleTest : public testing::TestWithParam<OracleCase> {};

// nlohmann::json reads the same trees where both accept a text: kinds, values and member order.
TEST_P(JsonReaderOracleTest, AgreesWithAnIndependentParser)
{
    // compareWithNlohmann reads the text with both parsers; the verdict must be the one the row
    // gives.
    EXPECT_EQ(test::compareWithNlohmann(GetParam().json), GetParam().verdict);
}

// A tree that one reads differently must be seen as different, or the oracle would vouch for anything.
TEST(JsonReaderOracleTest, TellsDifferentTreesApart)
{
    using test::detail::matchJsonTrees;
    // ordered_json keeps members in written order, so a change of order shows as a difference.
    const auto nlohmannTree = [](const char *json) { return nlohmann::ordered_json::parse(json); };
    const struct {
        const char *ours;
        const char *theirs;
    } pairs[] = {
        {"1", "1.0"},
        {"1.0", "1"},
        {"-0.0", "0.0"},
        {"true", "1"},
        {"null", "false"},
        {"\"a\"", "\"b\""},
        {"[1,2]", "[2,1]"},
        {"[1]", "[1,1]"},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
        {R"({"a":1})", R"({"a":2})"},
        {R"({"a":1})", R"({"a":1,"b":1})"},
        {"{}", "[]"},
        {"\"\"", "null"},
    };
    // Each pair differs in kind, value, length, order or number form, and each must be judged
    // Different.
    for (const auto &pair : pairs) {
        EXPECT_EQ(matchJsonTrees(parseJson(pair.ours), nlohmannTree(pair.theirs)),
                  test::JsonOracleVerdict::Different)
            << pair.ours << " " << pair.theirs;
    }
}

// Same rows must read alike in both parsers. Outside is expected for a lone surrogate, an integer
// beyond 64 bits, a leading byte-order mark and a text both refuse.
INSTANTIATE_TEST_SUITE_P(
    Both, JsonReaderOracleTest,
    testing::Values(
        OracleCase{"Literals", "[null,true,false]", test::JsonOracleVerdict::Same},
        OracleCase{"IntegersAndDecimals", "[0,-0,1,1.0,1e0,-1.5,2.5e-3,1E+2,0.1,9007199254740993.0]",
                   test::JsonOracleVerdict::Same},
        OracleCase{"Int64Limits", "[9223372036854775807,-9223372036854775808]",
                   test::JsonOracleVerdict::Same},
        OracleCase{"NegativeZeroDecimal", "-0.0", test::JsonOracleVerdict::Same},
        OracleCase{"LongAndTinyDecimals",
                   "[3.14159265358979323846264338327950288,1e-400,-1e-400,4.9e-324,1.7976931348623157e308]",
                   test::JsonOracleVerdict::Same},
        OracleCase{"MemberOrder", R"({"z":1,"a":{"y":[],"b":{}},"m":"x"})", test::JsonOracleVerdict::Same},
        OracleCase{"RepeatedKey", R"({"a":1,"b":2,"a":{"c":3}})", test::JsonOracleVerdict::Same},
        OracleCase{"Escapes", R"(["\"\\\/\b\f\n\r\t","\u0000\u00e9\u20ac","\ud83d\ude00"])",
                   test::JsonOracleVerdict::Same},
        OracleCase{"MultiByteText",
                   "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE6\x97\xA5\",\"\xF4\x8F\xBF\xBF\"]",
                   test::JsonOracleVerdict::Same},
        OracleCase{"LongMixedString",
                   "\"" + QByteArray("plain text \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \\n").repeated(200) +
                       "\"",
                   test::JsonOracleVerdict::Same},
        OracleCase{"ObjectsInARow", R"([{"a":1,"b":2},{"a":3,"b":4},{"b":5,"a":6},{"a":7,"a":8}])",
                   test::JsonOracleVerdict::Same},
        OracleCase{"WhiteSpace", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n", test::JsonOracleVerdict::Same},
        OracleCase{"Depth256", QByteArray(256, '[') + QByteArray(256, ']'), test::JsonOracleVerdict::Same},
        OracleCase{"LoneSurrogate", R"("\ud800")", test::JsonOracleVerdict::Outside},
        OracleCase{"IntegerBeyondInt64", "[18446744073709551615]", test::JsonOracleVerdict::Outside},
        OracleCase{"ByteOrderMark", "\xEF\xBB\xBF{}", test::JsonOracleVerdict::Outside},
        OracleCase{"RefusedByBoth", "[1,]", test::JsonOracleVerdict::Outside}),
    [](const testing::TestParamInfo<OracleCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
