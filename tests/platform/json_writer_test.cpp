/*
 * Tests the JSON writer against tables. In each WriteCase row, a value is written with writeJson
 * and must match the expected bytes exactly. The same row is then parsed back with parseJson and
 * compared by kind and by value. The tables cover scalars, decimals, strings with escapes and
 * unpaired surrogates, and containers. Further tests check reader output rewritten through the
 * writer, surrogate pairs in long strings, non-finite numbers that must throw FormatError without
 * touching the buffer, and the append helpers adding after bytes already present.
 */
#include "platform/json_writer.h"

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lunveris {
namespace {

// Builds a QString one UTF-16 code unit at a time, so a row can name exact units such as NUL,
// other controls or an unpaired surrogate.
QString writerUnits(std::initializer_list<char16_t> codeUnits)
{
    QString text;
    for (const char16_t unit : codeUnits) {
        text.append(QChar(unit));
    }
    return text;
}

// One table row: name becomes the test's suffix, value is what is written, and expected is the
// exact byte output.
struct WriteCase {
    const char *name;
    JsonValue value;
    QByteArray expected;
};

// Row names become gtest name suffixes, so within one instantiation they must be unique and valid
// as identifiers.
std::string writeCaseName(const testing::TestParamInfo<WriteCase> &info)
{
    return info.param.name;
}

// Each row of the four instantiations below runs through both TEST_P cases.
class JsonWriterTest : public testing::TestWithParam<WriteCase> {};

TEST_P(JsonWriterTest, WritesExactBytes)
{
    const WriteCase &row = GetParam();
    // Comparing bytes means any change in escaping, number format or member order shows up here.
    EXPECT_EQ(writeJson(row.value), row.expected);
}

// What is written must read back as the same value (kind included).
TEST_P(JsonWriterTest, ReadsBackAsTheSameValue)
{
    const WriteCase &row = GetParam();
    const JsonValue back = parseJson(writeJson(row.value));
    // The kind is checked on its own, so a decimal such as 18.0 that read back as an integer would
    // fail here; this is why decimals keep their ".0".
    EXPECT_EQ(back.type(), row.value.type());
    EXPECT_TRUE(back == row.value);
}

// Integers are plain digits; the unsigned row lies past the qint64 maximum, so writer and reader
// must carry the full unsigned value and its kind.
INSTANTIATE_TEST_SUITE_P(
    Scalars, JsonWriterTest,
    testing::Values(WriteCase{"Null", JsonValue(), "null"}, WriteCase{"True", true, "true"},
                    WriteCase{"False", false, "false"}, WriteCase{"Zero", 0, "0"},
                    WriteCase{"Negative", -42, "-42"},
                    WriteCase{"Int64Max", std::numeric_limits<qint64>::max(), "9223372036854775807"},
                    WriteCase{"Int64Min", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
                    WriteCase{"UnsignedBeyondInt64", std::numeric_limits<quint64>::max(),
                              "18446744073709551615"}),
    writeCaseName);

// Every decimal here is written with a fraction or an exponent so it reads back as a decimal.
// Integral values gain ".0", as in 18.0, 100.0 and 2^63 written out in full. 1e-7, 1e16 and 1e21
// use exponents. Digits are as few as still read back exactly, yet 0.30000000000000004 needs all
// seventeen.
INSTANTIATE_TEST_SUITE_P(
    Decimals, JsonWriterTest,
    testing::Values(WriteCase{"IntegralGetsPointZero", 18.0, "18.0"}, WriteCase{"ZeroDecimal", 0.0, "0.0"},
                    WriteCase{"MinusZero", -0.0, "-0.0"}, WriteCase{"Hundred", 100.0, "100.0"},
                    WriteCase{"OneTenth", 0.1, "0.1"}, WriteCase{"Half", -2.5, "-2.5"},
                    WriteCase{"SmallNegativeExponent", 1e-7, "1e-7"},
                    WriteCase{"LargeExponentStaysDecimal", 1e21, "1e+21"},
                    WriteCase{"PowerOfTenSixteen", 1e16, "1e+16"},
                    WriteCase{"SmallestSubnormal", 5e-324, "5e-324"},
                    WriteCase{"LargestDouble", 1.7976931348623157e308, "1.7976931348623157e+308"},
                    WriteCase{"SeventeenDigits", 0.30000000000000004, "0.30000000000000004"},
                    WriteCase{"TwoToThe63", 9223372036854775808.0, "9223372036854775808.0"}),
    writeCaseName);

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonWriterTest,
    testing::Values(
        WriteCase{"Empty", QString(), "\"\""},
        WriteCase{"QuoteAndBackslash", QStringLiteral("a\"b\\c"), R"("a\"b\\c")"},
        WriteCase{"ShortEscapes", QStringLiteral("\b\t\n\f\r"), R"("\b\t\n\f\r")"},
        WriteCase{"OtherControlsLowercase", writerUnits({0x00, 0x01, 0x0B, 0x1F}),
                  R"("\u0000\u0001\u000b\u001f")"},
        WriteCase{"SlashDeleteAndSeparatorsRaw", writerUnits({u'/', 0x7F, 0x2028, 0x2029}),
                  "\"/\x7F\xE2\x80\xA8\xE2\x80\xA9\""},
        WriteCase{"NonAsciiRaw", QStringLiteral("é€😀"), "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        WriteCase{"LoneHighSurrogate", writerUnits({0xD800}), R"("\ud800")"},
        WriteCase{"LoneLowSurrogate", writerUnits({u'a', 0xDFFF, u'b'}), R"("a\udfffb")"},
        WriteCase{"HighSurrogateAtEnd", writerUnits({u'x', 0xDBFF}), R"("x\udbff")"},
        WriteCase{"ReversedPair", writerUnits({0xDC00, 0xD800}), R"("\udc00\ud800")"},
        WriteCase{"TwoHighsThenLow", writerUnits({0xD800, 0xD83D, 0xDE00}), "\"\\ud800\xF0\x9F\x98\x80\""},
        WriteCase{"ByteOrderMarkCharacter", writerUnits({0xFEFF}), "\"\xEF\xBB\xBF\""}),
    writeCaseName);

// Members keep their insertion order rather than being sorted, nullptr becomes null, and keys get
// the same escaping as string values.
INSTANTIATE_TEST_SUITE_P(
    Containers, JsonWriterTest,
    testing::Values(
        WriteCase{"EmptyArray", JsonArray{}, "[]"}, WriteCase{"EmptyObject", JsonObject{}, "{}"},
        WriteCase{"MembersInGivenOrder",
                  JsonObject{{QStringLiteral("zeta"), 1},
                             {QStringLiteral("alpha"), 2.0},
                             {QStringLiteral("mu"), nullptr}},
                  R"({"zeta":1,"alpha":2.0,"mu":null})"},
        WriteCase{"Nested",
                  JsonArray{JsonObject{{QStringLiteral("k\n"), JsonArray{true, "v"}}}, JsonArray{}, 1.5},
                  R"([{"k\n":[true,"v"]},[],1.5])"},
        WriteCase{"EscapedKey", JsonObject{{writerUnits({0xD800, u'"'}), 0}}, R"({"\ud800\"":0})"}),
    writeCaseName);

// These integers fit neither qint64 nor quint64, yet parse and write must return the same text, so
// their source token is carried through.
TEST(JsonWriterRoundTripTest, OutOfRangeIntegerKeepsItsToken)
{
    const QByteArray text = R"([-9223372036854775809,123456789012345678901234567890])";
    EXPECT_EQ(writeJson(parseJson(text)), text);
}

// Canonical input that mixes integers, decimals with ".0" and exponents, minus zero, escapes and
// raw UTF-8 in keys and values is rewritten byte for byte, member order included.
TEST(JsonWriterRoundTripTest, TextIsRewrittenUnchanged)
{
    const QByteArray text =
        "{\"b\":[1,1.0,1e+21,-0.0,\"\\u001f\\ud800\"],\"a\":{\"\xE4\xB8\xAD\":\"\xF0\x9F\x98\x80"
        "\xC3\xA9\"},\"b2\":\"/\"}";
    EXPECT_EQ(writeJson(parseJson(text)), text);
}

TEST(JsonWriterRoundTripTest, LongNonAsciiTextRoundTrips)
{
    QString text;
    // 5000 repetitions make the string far longer than the block boundaries probed below, with
    // many multi-unit characters spread across them.
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("Ünïcødé テキスト 😀 ");
    }
    const JsonValue value = JsonObject{{QStringLiteral("text"), text}};
    const QByteArray written = writeJson(value);
    EXPECT_EQ(written, "{\"text\":\"" + text.toUtf8() + "\"}");
    EXPECT_TRUE(parseJson(written) == value);
}

// Long strings are written in blocks; a surrogate pair across a block boundary is still one character.
TEST(JsonWriterRoundTripTest, PairAcrossBlockBoundaryStaysOneCharacter)
{
    // The counts put the pair just before the 4096-unit mark (4094), across it (4095), just after
    // it (4096), and across the 8192 mark (8191).
    for (const int before : {4094, 4095, 4096, 8191}) {
        const QString text = QString(before, u'a') + writerUnits({0xD83D, 0xDE00}) + QStringLiteral("b");
        const QByteArray expected = "\"" + QByteArray(before, 'a') + "\xF0\x9F\x98\x80" + "b\"";
        // Streaming before labels a failure with the count that caused it.
        EXPECT_EQ(writeJson(text), expected) << before;
    }
}

TEST(JsonWriterRoundTripTest, ReaderEscapesAreNormalised)
{
    EXPECT_EQ(writeJson(parseJson(R"("\u00e9\/\u001F\uD83D\uDE00\u0041")")),
              "\"\xC3\xA9/\\u001f\xF0\x9F\x98\x80"
              "A\"");
}

// A non-finite double for the refusal test; it is placed deep inside containers after an element
// that would already have been written.
struct NonFiniteCase {
    const char *name;
    double value;
};

class JsonWriterNonFiniteTest : public testing::TestWithParam<NonFiniteCase> {};

TEST_P(JsonWriterNonFiniteTest, RefusesAndLeavesTheOutputAlone)
{
    const JsonValue value = JsonArray{1, JsonObject{{QStringLiteral("x"), GetParam().value}}};
    // The prefix, together with the array's first element, shows that a throw deep in the value
    // undoes everything appended, not just the failing number.
    QByteArray out = "prefix";
    try {
        appendJson(out, value);
        // Reached only if appendJson returned instead of throwing.
        FAIL() << "written";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A JSON number must be finite."));
    }
    EXPECT_EQ(out, "prefix");
}

INSTANTIATE_TEST_SUITE_P(
    Decimals, JsonWriterNonFiniteTest,
    testing::Values(NonFiniteCase{"NaN", std::nan("")},
                    NonFiniteCase{"Infinity", std::numeric_limits<double>::infinity()},
                    NonFiniteCase{"MinusInfinity", -std::numeric_limits<double>::infinity()}),
    [](const testing::TestParamInfo<NonFiniteCase> &info) { return std::string(info.param.name); });

// Each helper appends after whatever out already holds, so pieces can be joined by hand. The
// string and decimal helpers apply the same surrogate escaping and ".0" rule as writeJson.
TEST(JsonWriterAppendTest, AppendsAfterExistingBytes)
{
    QByteArray out = "[";
    appendJsonString(out, writerUnits({u'a', 0xD800}));
    out += ',';
    appendJsonInteger(out, -7);
    out += ',';
    appendJsonDecimal(out, 3.0);
    out += ',';
    appendJson(out, JsonObject{{QStringLiteral("k"), false}});
    out += ']';
    EXPECT_EQ(out, R"(["a\ud800",-7,3.0,{"k":false}])");
}

} // namespace
} // namespace lunveris
