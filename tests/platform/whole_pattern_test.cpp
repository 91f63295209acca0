/*
 * Checks that WholePattern matches a regular expression against the entire subject and never a
 * part of it, with ECMAScript-style rules. "$" does not accept a final newline, \d and \w cover
 * ASCII only, and a supplementary character counts as one character. Further tests check that
 * options such as case insensitivity apply and that pattern() returns the text as given. They also
 * check that an invalid pattern or the Unicode-properties option is refused with a StateError.
 */
#include "platform/whole_pattern.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

struct PatternCase {
    const char *name;
    const char16_t *pattern;
    std::u16string subject;
    bool matches;
};

class WholePatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(WholePatternTest, MatchesOnlyTheWholeSubject)
{
    const WholePattern pattern(QString::fromUtf16(GetParam().pattern));
    EXPECT_EQ(pattern.matches(QString::fromStdU16String(GetParam().subject)), GetParam().matches);
}

// With anchors bound to single branches, as in ^a|b$, a search would find "a" at the start of
// "ab", so the whole-subject rule has to refuse it. A subject holding a lone surrogate is refused
// even by ".*", so malformed UTF-16 never matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholePatternTest,
    testing::Values(PatternCase{"DollarAtEnd", u"abc$", u"abc", true},
                    // PCRE's "$" also matches before a final newline; ECMAScript's does not.
                    PatternCase{"DollarBeforeFinalNewline", u"abc$", u"abc\n", false},
                    PatternCase{"ClassBeforeFinalNewline", u"[a-z]+", u"abc\n", false},
                    PatternCase{"CaretAndDollar", u"^[a-f0-9]{4}$", u"beef", true},
                    PatternCase{"Prefix", u"ab", u"abc", false}, PatternCase{"Suffix", u"bc", u"abc", false},
                    // The anchors must bind the whole alternation, not only its first and last branch.
                    PatternCase{"AlternationLongerBranch", u"a|ab", u"ab", true},
                    PatternCase{"AlternationNeitherBranch", u"a|b", u"ab", false},
                    PatternCase{"AsciiDigit", u"\\d", u"7", true},
                    PatternCase{"ArabicIndicDigit", u"\\d", u"\u0661", false},
                    PatternCase{"DevanagariDigit", u"\\d+", u"1\u0967", false},
                    PatternCase{"WordCharacterAscii", u"\\w+", u"a_1", true},
                    PatternCase{"WordCharacterAccented", u"\\w", u"\u00E9", false},
                    PatternCase{"LiteralNonAscii", u"caf\u00E9", u"caf\u00E9", true},
                    PatternCase{"SupplementaryCharacterIsOneDot", u".", u"\U0001F600", true},
                    PatternCase{"InstallerName",
                                u"^LunverisReader-\\d+\\.\\d+\\.\\d+\\.\\d+-windows-x64-setup\\.exe$",
                                u"LunverisReader-1.1.24.0-windows-x64-setup.exe", true},
                    PatternCase{"InstallerNameWithNewline",
                                u"^LunverisReader-\\d+\\.\\d+\\.\\d+\\.\\d+-windows-x64-setup\\.exe$",
                                u"LunverisReader-1.1.24.0-windows-x64-setup.exe\n", false},
                    PatternCase{"EmptyPatternEmptySubject", u"", u"", true},
                    PatternCase{"EmptyPatternText", u"", u"a", false},
                    PatternCase{"LoneSurrogateNeverMatches", u".*", u"a\xD800", false}),
    [](const testing::TestParamInfo<PatternCase> &info) { return std::string(info.param.name); });

TEST(WholePatternOptionsTest, AppliesPatternOptions)
{
    const WholePattern pattern(QStringLiteral("[a-z]+"), QRegularExpression::CaseInsensitiveOption);
    // The option lets [a-z]+ take uppercase letters, yet the whole-subject rule still refuses a
    // trailing newline.
    EXPECT_TRUE(pattern.matches(QStringLiteral("AbC")));
    EXPECT_FALSE(pattern.matches(QStringLiteral("AbC\n")));
    // pattern() returns the text as given, without any anchoring added around it.
    EXPECT_EQ(pattern.pattern(), QStringLiteral("[a-z]+"));
}

TEST(WholePatternOptionsTest, RefusesInvalidPatternsAndUnicodeProperties)
{
    // Both an unbalanced group and a request for Unicode properties, under which \d would take
    // non-ASCII digits, end in the same error from the constructor.
    for (const auto &[pattern, options] :
         {std::pair{QStringLiteral("(a"), QRegularExpression::PatternOptions()},
          std::pair{QStringLiteral("\\d"),
                    QRegularExpression::PatternOptions(QRegularExpression::UseUnicodePropertiesOption)}}) {
        try {
            WholePattern compiled(pattern, options);
            ADD_FAILURE() << pattern.toStdString();
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid pattern."));
        }
    }
}

} // namespace
} // namespace lunveris
