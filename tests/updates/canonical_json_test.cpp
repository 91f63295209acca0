/*
 * Tests encodeCanonicalJson, which writes a JsonValue as one exact text, and
 * parseCanonicalJsonObject, which accepts bytes only if they are a JSON object written in exactly
 * that form. The expected texts show the rules: object members are sorted by UTF-16 code unit,
 * arrays keep their order, and only quote, backslash, control characters and lone surrogates are
 * escaped, with lowercase hex. All other text is written as UTF-8, and numbers are written as
 * ECMAScript writes them. The parser suites give, for each input, the failure message expected
 * from the two messages passed in, or "(no failure)".
 */
#include "updates/canonical_json.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lunveris {
namespace {

// One table row. name becomes the gtest case name, so it must be unique within its suite and use
// only letters, digits and underscores.
struct EncodingCase {
    const char *name;
    JsonValue value;
    QByteArray expected;
};

std::string encodingCaseName(const testing::TestParamInfo<EncodingCase> &info)
{
    return info.param.name;
}

class CanonicalEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(CanonicalEncodingTest, WritesTheCanonicalText)
{
    EXPECT_EQ(encodeCanonicalJson(GetParam().value), GetParam().expected);
}

// Builds an object with its members in the given order, so the cases can show the encoder
// reordering them.
JsonValue members(std::initializer_list<JsonMember> list)
{
    return JsonObject(list);
}

INSTANTIATE_TEST_SUITE_P(
    Structure, CanonicalEncodingTest,
    testing::Values(EncodingCase{"EmptyObject", JsonObject{}, "{}"},
                    EncodingCase{"EmptyArray", JsonArray{}, "[]"},
                    EncodingCase{"MembersSorted", members({{"b", 1}, {"a", 2}}), R"({"a":2,"b":1})"},
                    // Code-unit order: "B" (U+0042) before "a" (U+0061), no case folding.
                    EncodingCase{"UpperCaseFirst", members({{"a", 1}, {"B", 2}}), R"({"B":2,"a":1})"},
                    // A character beyond the BMP starts with a high surrogate (U+D83D), which sorts before
                    // U+FB01 although its code point (U+1F600) is higher.
                    EncodingCase{
                        "SurrogatesSortByCodeUnit",
                        members({{QString::fromUtf16(u"\uFB01"), 1}, {QString::fromUtf16(u"\U0001F600"), 2}}),
                        "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xAC\x81\":1}"},
                    EncodingCase{"NestedObjectsSorted",
                                 members({{"z", JsonArray{members({{"y", true}, {"x", nullptr}})}}}),
                                 R"({"z":[{"x":null,"y":true}]})"},
                    EncodingCase{"ArrayKeepsItsOrder", JsonArray{3, 1, 2, false}, "[3,1,2,false]"}),
    encodingCaseName);

INSTANTIATE_TEST_SUITE_P(
    Strings, CanonicalEncodingTest,
    testing::Values(EncodingCase{"QuoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
                    EncodingCase{"ShortEscapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
                    EncodingCase{"OtherControlsLowerCase", QString(QChar(0)) + QChar(0x1F) + QChar(0x0B),
                                 R"("\u0000\u001f\u000b")"},
                    EncodingCase{"SlashAndDeleteUnescaped", u"/\u007f", "\"/\x7F\""},
                    EncodingCase{"NonAsciiUnescaped", u"\u00e9\u2028", "\"\xC3\xA9\xE2\x80\xA8\""},
                    EncodingCase{"PairAsUtf8", u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
                    EncodingCase{"LoneHighSurrogate", QString(QChar(0xD83D)), R"("\ud83d")"},
                    EncodingCase{"LoneLowSurrogate", QString(QChar(0xDE00)) + u'x', R"("\ude00x")"}),
    encodingCaseName);

INSTANTIATE_TEST_SUITE_P(
    Numbers, CanonicalEncodingTest,
    testing::Values(EncodingCase{"Zero", 0, "0"}, EncodingCase{"Negative", -42, "-42"},
                    EncodingCase{"Int64Max", std::numeric_limits<qint64>::max(), "9223372036854775807"},
                    EncodingCase{"Int64Min", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
                    EncodingCase{"BeyondInt64", std::numeric_limits<quint64>::max(), "18446744073709551615"},
                    // Decimals as ECMAScript writes numbers.
                    EncodingCase{"IntegralDecimal", 1.0, "1"}, EncodingCase{"ExponentDecimal", 1e3, "1000"},
                    EncodingCase{"Fraction", 1.5, "1.5"}, EncodingCase{"NegativeZero", -0.0, "0"},
                    EncodingCase{"Tenth", 0.1, "0.1"}, EncodingCase{"SmallPlain", 0.000001, "0.000001"},
                    EncodingCase{"SmallExponent", 1.5e-7, "1.5e-7"},
                    EncodingCase{"LargePlain", 1e20, "100000000000000000000"},
                    EncodingCase{"LargeExponent", 1e21, "1e+21"},
                    EncodingCase{"NegativeFraction", -2.25e-3, "-0.00225"},
                    EncodingCase{"Largest", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                    EncodingCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), "5e-324"}),
    encodingCaseName);

TEST(CanonicalEncodingTest, RefusesANonFiniteDecimal)
{
    // NaN cannot be written as JSON, so encoding it throws a FormatError with this message.
    EXPECT_EQ(test::failureOf<FormatError>([] { encodeCanonicalJson(JsonArray{std::nan("")}); }),
              QStringLiteral("A JSON number must be finite."));
}

struct CanonicalTestCase {
    const char *name;
    QByteArray text;
    const char *expected; // the failure's message, or "(no failure)"
};

std::string canonicalTestCaseName(const testing::TestParamInfo<CanonicalTestCase> &info)
{
    return info.param.name;
}

class CanonicalTestTest : public testing::TestWithParam<CanonicalTestCase> {};

TEST_P(CanonicalTestTest, AcceptsOnlyTheCanonicalText)
{
    const CanonicalTestCase &row = GetParam();
    EXPECT_EQ(test::failureOf<FormatError>([&row] {
                  // The two messages passed in tell apart text that is not a JSON object at all
                  // from an object whose text differs from its canonical encoding.
                  parseCanonicalJsonObject(row.text, QStringLiteral("invalid"),
                                           QStringLiteral("not canonical"));
              }),
              QString::fromLatin1(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Canonical, CanonicalTestTest,
    testing::Values(CanonicalTestCase{"Sorted", R"({"a":2,"b":1})", "(no failure)"},
                    CanonicalTestCase{"Empty", "{}", "(no failure)"},
                    CanonicalTestCase{"UpperCaseKeyFirst", R"({"B":1,"a":2})", "(no failure)"},
                    CanonicalTestCase{"LiteralNonAscii", "{\"k\":\"\xC3\xA9\"}", "(no failure)"},
                    CanonicalTestCase{"LowerCaseControlEscape", R"({"k":"\u001f"})", "(no failure)"},
                    CanonicalTestCase{"LowerCaseLoneSurrogate", R"({"k":"\ud800"})", "(no failure)"},
                    CanonicalTestCase{"Fraction", R"({"n":1.5})", "(no failure)"},
                    CanonicalTestCase{"Nested", R"({"a":[{"b":null,"c":"d"}],"e":-1})", "(no failure)"}),
    canonicalTestCaseName);

INSTANTIATE_TEST_SUITE_P(
    NotCanonical, CanonicalTestTest,
    testing::Values(CanonicalTestCase{"OutOfOrder", R"({"b":1,"a":2})", "not canonical"},
                    CanonicalTestCase{"LowerCaseKeyFirst", R"({"a":2,"B":1})", "not canonical"},
                    CanonicalTestCase{"BlankAfterColon", R"({"a": 2,"b":1})", "not canonical"},
                    CanonicalTestCase{"BlankAfterComma", R"({"a":2, "b":1})", "not canonical"},
                    CanonicalTestCase{"LeadingBlank", R"( {"a":2})", "not canonical"},
                    CanonicalTestCase{"TrailingLineBreak", "{\"a\":2}\n", "not canonical"},
                    // The parsed object keeps one "a", so its encoding is shorter than the text.
                    CanonicalTestCase{"RepeatedKey", R"({"a":1,"a":1})", "not canonical"},
                    CanonicalTestCase{"EscapedNonAscii", R"({"k":"\u00e9"})", "not canonical"},
                    CanonicalTestCase{"UpperCaseControlEscape", R"({"k":"\u001F"})", "not canonical"},
                    CanonicalTestCase{"UpperCaseLoneSurrogate", R"({"k":"\uD800"})", "not canonical"},
                    CanonicalTestCase{"EscapedSlash", R"({"k":"a\/b"})", "not canonical"},
                    CanonicalTestCase{"SuperfluousFraction", R"({"n":1.0})", "not canonical"},
                    CanonicalTestCase{"Exponent", R"({"n":1e3})", "not canonical"},
                    CanonicalTestCase{"NegativeZero", R"({"n":-0})", "not canonical"}),
    canonicalTestCaseName);

INSTANTIATE_TEST_SUITE_P(Invalid, CanonicalTestTest,
                         testing::Values(CanonicalTestCase{"NotJson", "{", "invalid"},
                                         CanonicalTestCase{"Array", "[]", "invalid"},
                                         CanonicalTestCase{"Text", R"("{}")", "invalid"},
                                         CanonicalTestCase{"Empty", "", "invalid"},
                                         CanonicalTestCase{"ByteOrderMark", "\xEF\xBB\xBF{}", "invalid"}),
                         canonicalTestCaseName);

} // namespace
} // namespace lunveris
