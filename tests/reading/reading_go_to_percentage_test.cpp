#include "reading/reading_go_to_percentage.h"

#include <gtest/gtest.h>

#include <QString>

namespace lunveris {
namespace {

using Kind = ReadingGoToPercentage::Kind;

struct GoToCase {
    const char *name;
    const char16_t *text;
    ReadingGoToPercentage expected;
};

class ReadingGoToPercentageTest : public ::testing::TestWithParam<GoToCase> {};

TEST_P(ReadingGoToPercentageTest, ReadsTheFieldByTheGoToGrammar)
{
    const GoToCase &row = GetParam();
    const ReadingGoToPercentage read = ReadingGoToPercentage::parse(QString::fromUtf16(row.text));
    EXPECT_EQ(read.kind, row.expected.kind);
    EXPECT_DOUBLE_EQ(read.value, row.expected.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingGoToPercentageTest,
    ::testing::Values(
        GoToCase{"FiftyBetweenBlanks", u" 50 ", {Kind::percentage, 50}},
        GoToCase{"Zero", u"0", {Kind::percentage, 0}}, GoToCase{"Hundred", u"100", {Kind::percentage, 100}},
        GoToCase{"Fraction", u"12.5", {Kind::percentage, 12.5}},
        GoToCase{"LeadingPoint", u".5", {Kind::percentage, 0.5}},
        GoToCase{"TrailingPoint", u"5.", {Kind::percentage, 5}},
        GoToCase{"PlusSign", u"+7", {Kind::percentage, 7}},
        GoToCase{"Exponent", u"2.5e1", {Kind::percentage, 25}},
        GoToCase{"SignedExponent", u"5000E-2", {Kind::percentage, 50}},
        GoToCase{"NegativeZero", u"-0", {Kind::percentage, 0}},
        GoToCase{"TinyRoundsToZero", u"1e-999", {Kind::percentage, 0}},
        GoToCase{"UnicodeBlanks", u"\u00a0\u300042\u2029", {Kind::percentage, 42}},
        GoToCase{"AboveHundred", u"150", {Kind::outOfRange, 0}},
        GoToCase{"JustAboveHundred", u"100.0001", {Kind::outOfRange, 0}},
        GoToCase{"Negative", u"-1", {Kind::outOfRange, 0}},
        GoToCase{"BeyondFinite", u"1e999", {Kind::outOfRange, 0}},
        GoToCase{"NegativeBeyondFinite", u"-1e999", {Kind::outOfRange, 0}},
        GoToCase{"LongDigits",
                 u"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 u"000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 u"000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 u"00000000000000000000000000000000000000000000000000000000000000000000000000000000",
                 {Kind::outOfRange, 0}},
        GoToCase{"Empty", u"", {Kind::none, 0}}, GoToCase{"Blanks", u"   ", {Kind::none, 0}},
        GoToCase{"Letters", u"abc", {Kind::none, 0}}, GoToCase{"Infinity", u"inf", {Kind::none, 0}},
        GoToCase{"InfinityWord", u"Infinity", {Kind::none, 0}},
        GoToCase{"NotANumber", u"nan", {Kind::none, 0}}, GoToCase{"Hexadecimal", u"0x10", {Kind::none, 0}},
        GoToCase{"Comma", u"12,5", {Kind::none, 0}}, GoToCase{"PercentSign", u"50%", {Kind::none, 0}},
        GoToCase{"InnerBlank", u"5 0", {Kind::none, 0}}, GoToCase{"SignAlone", u"-", {Kind::none, 0}},
        GoToCase{"PointAlone", u".", {Kind::none, 0}},
        GoToCase{"ExponentWithoutDigits", u"5e", {Kind::none, 0}},
        GoToCase{"ExponentWithoutMantissa", u"e5", {Kind::none, 0}},
        GoToCase{"TwoSigns", u"+-5", {Kind::none, 0}},
        GoToCase{"ArabicIndicDigits", u"\u0665\u0660", {Kind::none, 0}},
        GoToCase{"FullwidthDigits", u"\uff15\uff10", {Kind::none, 0}}),
    [](const ::testing::TestParamInfo<GoToCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
