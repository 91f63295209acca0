/*
 * Checks comparePublicationVersions on pairs of version strings, in both argument orders. Each row
 * gives the expected sign; the reversed call must give the opposite sign.
 */
#include "publications/compare_publication_versions.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

struct VersionCase {
    const char *name;
    const char16_t *left;
    const char16_t *right;
    /// The sign of the comparison.
    int order;
};

void PrintTo(const VersionCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ComparePublicationVersionsTest : public ::testing::TestWithParam<VersionCase> {};

// Only the sign of the result is checked, so any positive or negative magnitude is accepted.
TEST_P(ComparePublicationVersionsTest, OrdersBothWaysRound)
{
    const VersionCase &row = GetParam();
    const int forward = comparePublicationVersions(row.left, row.right);
    const int backward = comparePublicationVersions(row.right, row.left);
    // (forward > 0) - (forward < 0) reduces any int to -1, 0 or 1. For example, a result of 7
    // gives 1 - 0 = 1.
    EXPECT_EQ((forward > 0) - (forward < 0), row.order);
    EXPECT_EQ((backward > 0) - (backward < 0), -row.order);
}

// Digit runs within 64 bits compare as numbers, so "1.10" is above "1.9" because 10 > 9. A run of
// 25 characters with leading zeros still fits as the number 2, which is above 1. Longer runs
// compare as text: "99999999999999999999" is above "100000000000000000000" because '9' > '1'.
// Likewise "9223372036854775808" is below "95" because at the second character '2' < '5'.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComparePublicationVersionsTest,
    ::testing::Values(
        VersionCase{"DigitRunsAsNumbers", u"1.10", u"1.9", 1}, VersionCase{"Equal", u"2.3.4", u"2.3.4", 0},
        VersionCase{"MissingPartsAreZero", u"1.0", u"1", 0},
        VersionCase{"MissingPartsAreZeroTwice", u"1", u"1.0.0", 0},
        VersionCase{"LeadingZeros", u"1.01", u"1.1", 0}, VersionCase{"LettersIgnoreCase", u"v2", u"V2", 0},
        VersionCase{"SeparatorsOnlySeparate", u"1-2_3", u"1.2.3", 0},
        VersionCase{"WhiteSpaceAround", u" 1.2 ", u"1.2", 0},
        VersionCase{"LetterRunAboveNothing", u"1.0a", u"1.0", 1},
        // A letter run meets the filler "0" and compares as text, above it.
        VersionCase{"PreReleaseAboveRelease", u"1.0-beta", u"1.0", 1},
        VersionCase{"LetterRunAboveDigitRun", u"1.0-beta", u"1.0.1", 1},
        VersionCase{"LetterRunsAsText", u"1.0-beta", u"1.0-alpha", 1},
        VersionCase{"DigitsAndLettersSplit", u"1a2", u"1.a.2", 0},
        VersionCase{"LargestSignedNumber", u"9223372036854775807", u"9223372036854775806", 1},
        // One past the largest signed 64-bit integer: compared as text, so below "95".
        VersionCase{"BeyondSixtyFourBitsAsText", u"9223372036854775808", u"95", -1},
        VersionCase{"TwentyDigitsAsText", u"1.12345678901234567890", u"1.5", -1},
        VersionCase{"TwentyDigitsAgainstTwentyDigits", u"99999999999999999999", u"100000000000000000000", 1},
        VersionCase{"LongRunWithLeadingZerosIsANumber", u"0000000000000000000000002", u"1", 1},
        VersionCase{"NonAsciiDigitsSeparate", u"1\u0663", u"1", 0}, VersionCase{"Empty", u"", u"0", 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
