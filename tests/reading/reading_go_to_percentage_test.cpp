/*
 * Checks, one row per case, how ReadingGoToPercentage::parse sorts the text of a go-to field into
 * one of three kinds. A plain decimal number, with optional blanks around it, an optional sign,
 * point and exponent, reads as percentage with its value when it lies from 0 to 100. A number
 * outside that range, including one that overflows a double, reads as outOfRange. Anything else
 * reads as none: no digits, words such as inf or nan, hex, comma, percent sign, inner blanks or
 * non-ASCII digits.
 */
#include "reading/reading_go_to_percentage.h"

#include <gtest/gtest.h>

#include <QString>

namespace lunveris {
namespace {

using GoToKind = ReadingGoToPercentage::Kind;

// One row of the table: name becomes the test's name suffix, text is the field's UTF-16 content,
// and expected holds the kind and value parse must return.
struct GoToCase {
    const char *name;
    const char16_t *text;
    ReadingGoToPercentage expected;
};

class ReadingGoToPercentageTest : public ::testing::TestWithParam<GoToCase> {};

TEST_P(ReadingGoToPercentageTest, ReadsTheFieldByTheGoToGrammar)
{
    const GoToCase &row = GetParam();
    // Each row is parsed from its own UTF-16 literal, so non-ASCII blanks and digits reach parse
    // unchanged.
    const ReadingGoToPercentage read = ReadingGoToPercentage::parse(QString::fromUtf16(row.text));
    EXPECT_EQ(read.kind, row.expected.kind);
    // Rows whose kind is outOfRange or none expect 0, so this also checks that parse leaves value
    // at 0 when it returns no percentage. -0 passes against 0 because the two compare equal.
    EXPECT_DOUBLE_EQ(read.value, row.expected.value);
}

// Note how the edges split. 1e-999 underflows to 0 and is a percentage, while 1e999 overflows and
// is outOfRange. -0 is a percentage, but -1 is outOfRange. The lambda names each instance by its
// row, so every name must be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingGoToPercentageTest,
    ::testing::Values(
        GoToCase{"FiftyBetweenBlanks", u" 50 ", {GoToKind::percentage, 50}},
        GoToCase{"Zero", u"0", {GoToKind::percentage, 0}},
        GoToCase{"Hundred", u"100", {GoToKind::percentage, 100}},
        GoToCase{"Fraction", u"12.5", {GoToKind::percentage, 12.5}},
        GoToCase{"LeadingPoint", u".5", {GoToKind::percentage, 0.5}},
        GoToCase{"TrailingPoint", u"5.", {GoToKind::percentage, 5}},
        GoToCase{"PlusSign", u"+7", {GoToKind::percentage, 7}},
        GoToCase{"Exponent", u"2.5e1", {GoToKind::percentage, 25}},
        GoToCase{"SignedExponent", u"5000E-2", {GoToKind::percentage, 50}},
        GoToCase{"NegativeZero", u"-0", {GoToKind::percentage, 0}},
        GoToCase{"TinyRoundsToZero", u"1e-999", {GoToKind::percentage, 0}},
        GoToCase{"UnicodeBlanks", u"\u00a0\u300042\u2029", {GoToKind::percentage, 42}},
        GoToCase{"AboveHundred", u"150", {GoToKind::outOfRange, 0}},
        GoToCase{"JustAboveHundred", u"100.0001", {GoToKind::outOfRange, 0}},
        GoToCase{"Negative", u"-1", {GoToKind::outOfRange, 0}},
        GoToCase{"BeyondFinite", u"1e999", {GoToKind::outOfRange, 0}},
        GoToCase{"NegativeBeyondFinite", u"-1e999", {GoToKind::outOfRange, 0}},
        GoToCase{"LongDigits",
                 u"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 u"000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 u"000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 u"00000000000000000000000000000000000000000000000000000000000000000000000000000000",
                 {GoToKind::outOfRange, 0}},
        GoToCase{"Empty", u"", {GoToKind::none, 0}}, GoToCase{"Blanks", u"   ", {GoToKind::none, 0}},
        GoToCase{"Letters", u"abc", {GoToKind::none, 0}}, GoToCase{"Infinity", u"inf", {GoToKind::none, 0}},
        GoToCase{"InfinityWord", u"Infinity", {GoToKind::none, 0}},
        GoToCase{"NotANumber", u"nan", {GoToKind::none, 0}},
        GoToCase{"Hexadecimal", u"0x10", {GoToKind::none, 0}},
        GoToCase{"Comma", u"12,5", {GoToKind::none, 0}}, GoToCase{"PercentSign", u"50%", {GoToKind::none, 0}},
        GoToCase{"InnerBlank", u"5 0", {GoToKind::none, 0}}, GoToCase{"SignAlone", u"-", {GoToKind::none, 0}},
        GoToCase{"PointAlone", u".", {GoToKind::none, 0}},
        GoToCase{"ExponentWithoutDigits", u"5e", {GoToKind::none, 0}},
        GoToCase{"ExponentWithoutMantissa", u"e5", {GoToKind::none, 0}},
        GoToCase{"TwoSigns", u"+-5", {GoToKind::none, 0}},
        GoToCase{"ArabicIndicDigits", u"\u0665\u0660", {GoToKind::none, 0}},
        GoToCase{"FullwidthDigits", u"\uff15\uff10", {GoToKind::none, 0}}),
    [](const ::testing::TestParamInfo<GoToCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
