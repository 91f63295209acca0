/*
 * Tests that ReaderCanonicalVersion::parse reads a JsonValue into four 32-bit parts while keeping
 * the original text. It also checks that parse rejects malformed or non-string input with one
 * FormatError message, and that compareTo and == order versions. The helper version parses from a
 * C string. Three parameterized tables cover valid texts, invalid values and ordered pairs.
 */
#include "updates/reader_canonical_version.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace lunveris {
namespace {

// Wrapping the text in a JsonValue makes every test go through the same JSON entry point of parse.
ReaderCanonicalVersion version(const char *text)
{
    return ReaderCanonicalVersion::parse(JsonValue(text));
}

struct ValidVersionCase {
    const char *name;
    const char *text;
    std::array<std::int32_t, 4> parts;
};

std::string validVersionCaseName(const testing::TestParamInfo<ValidVersionCase> &info)
{
    return info.param.name;
}

class ReaderCanonicalVersionTest : public testing::TestWithParam<ValidVersionCase> {};

TEST_P(ReaderCanonicalVersionTest, ParsesFourParts)
{
    const ReaderCanonicalVersion parsed = version(GetParam().text);
    EXPECT_EQ(parsed.parts(), GetParam().parts);
    // text() must return the input unchanged rather than a form rebuilt from the parts.
    EXPECT_EQ(parsed.text(), QString::fromLatin1(GetParam().text));
}

// Largest sets the last part to 2147483647, the int32 maximum, which must still parse; the invalid
// table rejects one more than that.
INSTANTIATE_TEST_SUITE_P(Valid, ReaderCanonicalVersionTest,
                         testing::Values(ValidVersionCase{"Installed", "1.1.24.27", {1, 1, 24, 27}},
                                         ValidVersionCase{"Zeros", "0.0.0.0", {0, 0, 0, 0}},
                                         ValidVersionCase{
                                             "Largest", "1.1.24.2147483647", {1, 1, 24, 2147483647}}),
                         validVersionCaseName);

struct InvalidVersionCase {
    const char *name;
    // Typed as JsonValue so rows can also hold non-string input such as an integer, null or an
    // array, while string rows are built directly from literals.
    JsonValue value;
};

std::string invalidVersionCaseName(const testing::TestParamInfo<InvalidVersionCase> &info)
{
    return info.param.name;
}

class ReaderCanonicalVersionRejectTest : public testing::TestWithParam<InvalidVersionCase> {};

TEST_P(ReaderCanonicalVersionRejectTest, FailsWithTheVersionMessage)
{
    // The value is captured by copy, so the lambda holds its own JsonValue while failureOf runs
    // it.
    EXPECT_EQ(
        test::failureOf<FormatError>([value = GetParam().value] { ReaderCanonicalVersion::parse(value); }),
        QStringLiteral("Invalid Reader policy version."));
}

// Rejections cover wrong part counts, leading zeros, signs, blanks, empty groups, values past
// int32 including ones past int64, non-ASCII digits, a trailing newline and any JSON that is not a
// string. All of them share one message.
INSTANTIATE_TEST_SUITE_P(
    Invalid, ReaderCanonicalVersionRejectTest,
    testing::Values(
        InvalidVersionCase{"LeadingZero", "01.1.24.27"}, InvalidVersionCase{"ThreeParts", "1.1.24"},
        InvalidVersionCase{"FiveParts", "1.1.24.27.0"}, InvalidVersionCase{"Negative", "1.1.24.-1"},
        InvalidVersionCase{"BeyondInt32", "1.1.24.2147483648"},
        InvalidVersionCase{"BeyondInt64", "1.1.24.99999999999999999999"},
        // "$" of a naive pattern would match before this line break.
        InvalidVersionCase{"TrailingLineBreak", "1.1.24.27\n"},
        InvalidVersionCase{"LeadingBlank", " 1.1.24.27"}, InvalidVersionCase{"EmptyGroup", "1..24.27"},
        InvalidVersionCase{"PlusSign", "1.1.+24.27"},
        InvalidVersionCase{"ArabicIndicDigit", QString::fromUtf16(u"1.1.24.\u0662")},
        InvalidVersionCase{"Empty", ""}, InvalidVersionCase{"Integer", 1},
        InvalidVersionCase{"Null", nullptr}, InvalidVersionCase{"Array", JsonArray{"1.1.24.27"}}),
    invalidVersionCaseName);

struct OrderCase {
    const char *name;
    const char *left;
    const char *right;
    int expected;
};

std::string orderCaseName(const testing::TestParamInfo<OrderCase> &info)
{
    return info.param.name;
}

class ReaderCanonicalVersionOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(ReaderCanonicalVersionOrderTest, ComparesPartsAsIntegers)
{
    const OrderCase &row = GetParam();
    const ReaderCanonicalVersion left = version(row.left);
    const ReaderCanonicalVersion right = version(row.right);
    // compareTo may return any magnitude, so its result is folded to -1, 0 or 1 before comparing.
    // The reversed call must give the negated sign, and == must be true exactly when the expected
    // result is zero.
    EXPECT_EQ(left.compareTo(right) < 0 ? -1 : left.compareTo(right) > 0 ? 1 : 0, row.expected);
    EXPECT_EQ(right.compareTo(left) < 0 ? -1 : right.compareTo(left) > 0 ? 1 : 0, -row.expected);
    EXPECT_EQ(left == right, row.expected == 0);
}

INSTANTIATE_TEST_SUITE_P(Order, ReaderCanonicalVersionOrderTest,
                         testing::Values(OrderCase{"NumericNotTextual", "1.10.0.0", "1.9.0.0", 1},
                                         OrderCase{"BuildBelowNextPatch", "1.1.24.27", "1.1.25.0", -1},
                                         OrderCase{"FirstPartDecides", "2.0.0.0", "1.99.99.99", 1},
                                         OrderCase{"BuildNumberDecides", "1.1.24.27", "1.1.24.28", -1},
                                         OrderCase{"Equal", "1.1.24.27", "1.1.24.27", 0},
                                         OrderCase{"LargestParts", "2147483647.0.0.0", "2147483646.0.0.0",
                                                   1}),
                         orderCaseName);

} // namespace
} // namespace lunveris
