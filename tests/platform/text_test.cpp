/*
 * Checks the text helpers against fixed inputs. Strict UTF-8 decoding runs over well-formed byte
 * strings, which must give the expected UTF-16, and over malformed ones, which must throw a
 * FormatError with a fixed message. The trimming helpers are tested together with isNonEmptyText,
 * so a text counts as non-empty exactly when trimming both ends leaves something. A last test
 * probes isUnicodeWhiteSpace at the first and last code point of its ranges and one step outside
 * each.
 */
#include "platform/text.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// One decoding case; the reject suite never reads expected and leaves it empty.
struct Utf8Case {
    const char *name;
    QByteArray bytes;
    std::u16string expected;
};

// Each instance gets its case name as a suffix; Google Test accepts only unique names made of
// letters, digits and underscores, so every name in the lists below keeps to that.
std::string utf8CaseName(const testing::TestParamInfo<Utf8Case> &info)
{
    return info.param.name;
}

class DecodeUtf8StrictTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8StrictTest, DecodesWellFormedText)
{
    // Comparing against the expected UTF-16 text means a decoder that dropped the embedded NUL or
    // mis-split a four-byte sequence into surrogates fails here.
    EXPECT_EQ(decodeUtf8Strict(GetParam().bytes), QString::fromStdU16String(GetParam().expected));
}

// The cases sit on both sides of every length boundary: the smallest and largest value for each
// sequence length, the values just below and above the surrogate range, and the last code point.
// An off-by-one in any range check therefore shows up.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, DecodeUtf8StrictTest,
    testing::Values(Utf8Case{"Empty", QByteArray(), u""}, Utf8Case{"Ascii", "Lunveris", u"Lunveris"},
                    Utf8Case{"EmbeddedNul", QByteArray("a\0b", 3), std::u16string(u"a\0b", 3)},
                    Utf8Case{"TwoBytes", "\xC3\xA9", u"\u00E9"},
                    Utf8Case{"SmallestTwoBytes", "\xC2\x80", u"\u0080"},
                    Utf8Case{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                    Utf8Case{"SmallestThreeBytes", "\xE0\xA0\x80", u"\u0800"},
                    Utf8Case{"BeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
                    Utf8Case{"AfterSurrogates", "\xEE\x80\x80", u"\uE000"},
                    Utf8Case{"LastBmp", "\xEF\xBF\xBF", u"\uFFFF"},
                    Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    Utf8Case{"SmallestFourBytes", "\xF0\x90\x80\x80", u"\U00010000"},
                    Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                    // Only a byte-order mark at the very start is refused.
                    Utf8Case{"ByteOrderMarkInside", "a\xEF\xBB\xBF", u"a\uFEFF"},
                    Utf8Case{"Mixed", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", u"A\u00E9\u20AC\U0001F600z"}),
    utf8CaseName);

class DecodeUtf8StrictRejectTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8StrictRejectTest, ThrowsAFormatError)
{
    try {
        decodeUtf8Strict(GetParam().bytes);
        // Reached only when the input was accepted; a throw of any type other than FormatError
        // escapes the catch below and fails the test as well.
        FAIL() << "accepted";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid UTF-8 text."));
    }
}

// Each case breaks one rule: a leading byte-order mark, a continuation byte with no lead, an
// overlong form, an encoded surrogate, a value past the last code point, or a lead byte that can
// never start a sequence. Others are a sequence cut off by the end of input or interrupted by an
// ASCII byte.
INSTANTIATE_TEST_SUITE_P(Invalid, DecodeUtf8StrictRejectTest,
                         testing::Values(Utf8Case{"ByteOrderMark", "\xEF\xBB\xBF", u""},
                                         Utf8Case{"ByteOrderMarkThenText", "\xEF\xBB\xBFtext", u""},
                                         Utf8Case{"LoneContinuation", "a\x80", u""},
                                         Utf8Case{"InvalidByteC0", "\xC0\x80", u""},
                                         Utf8Case{"OverlongTwoBytes", "\xC1\xBF", u""},
                                         Utf8Case{"OverlongThreeBytes", "\xE0\x9F\xBF", u""},
                                         Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", u""},
                                         Utf8Case{"HighSurrogate", "\xED\xA0\x80", u""},
                                         Utf8Case{"LowSurrogate", "\xED\xBF\xBF", u""},
                                         Utf8Case{"SurrogatePair", "\xED\xA0\xBD\xED\xB8\x80", u""},
                                         Utf8Case{"AboveLastCodePoint", "\xF4\x90\x80\x80", u""},
                                         Utf8Case{"LeadF5", "\xF5\x80\x80\x80", u""},
                                         Utf8Case{"LeadFF", "\xFF", u""},
                                         Utf8Case{"TruncatedTwoBytes", "\xC3", u""},
                                         Utf8Case{"TruncatedThreeBytes", "\xE2\x82", u""},
                                         Utf8Case{"TruncatedFourBytes", "ab\xF0\x9F\x98", u""},
                                         Utf8Case{"AsciiInsideSequence", "\xE2\x41\xAC", u""},
                                         Utf8Case{"ContinuationMissingAtEnd", "\xF0\x9F\x98\x41", u""}),
                         utf8CaseName);

struct NonEmptyCase {
    const char *name;
    std::u16string text;
    bool nonEmpty;
};

class IsNonEmptyTextTest : public testing::TestWithParam<NonEmptyCase> {};

TEST_P(IsNonEmptyTextTest, TrimsWhiteSpaceAndByteOrderMarks)
{
    const QString text = QString::fromStdU16String(GetParam().text);
    EXPECT_EQ(isNonEmptyText(text), GetParam().nonEmpty);
    // Both calls must agree, which ties isNonEmptyText to what trimText leaves rather than to a
    // second notion of blank.
    EXPECT_EQ(!trimText(text).isEmpty(), GetParam().nonEmpty);
}

// A blank text holds only White_Space characters and byte-order marks. Characters that merely look
// blank, control characters outside the property, NUL and a lone surrogate all make a text
// non-empty. The last case puts an emoji's surrogate pair between blanks, so the pair must survive
// trimming.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsNonEmptyTextTest,
    testing::Values(
        NonEmptyCase{"Empty", u"", false}, NonEmptyCase{"Letter", u"a", true},
        NonEmptyCase{"PaddedWord", u" \t word \r\n", true},
        NonEmptyCase{"AsciiWhiteSpace", u"\t\n\v\f\r ", false}, NonEmptyCase{"NextLine", u"\u0085", false},
        NonEmptyCase{"NoBreakSpace", u"\u00A0", false}, NonEmptyCase{"OghamSpace", u"\u1680", false},
        NonEmptyCase{"GeneralPunctuationSpaces",
                     u"\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A", false},
        NonEmptyCase{"LineAndParagraphSeparators", u"\u2028\u2029", false},
        NonEmptyCase{"NarrowAndMathSpaces", u"\u202F\u205F", false},
        NonEmptyCase{"IdeographicSpace", u"\u3000", false},
        NonEmptyCase{"ByteOrderMarks", u"\uFEFF \uFEFF", false},
        // Not White_Space although they look blank or QChar::isSpace differs on them.
        NonEmptyCase{"ZeroWidthSpace", u"\u200B", true},
        NonEmptyCase{"InformationSeparator", u"\u001F", true},
        NonEmptyCase{"MongolianVowelSeparator", u"\u180E", true},
        NonEmptyCase{"Nul", std::u16string(1, u'\0'), true}, NonEmptyCase{"LoneSurrogate", u"\xD800", true},
        NonEmptyCase{"Emoji", u"\u3000\U0001F600\u3000", true}),
    [](const testing::TestParamInfo<NonEmptyCase> &info) { return std::string(info.param.name); });

TEST(TrimTextTest, TrimsOnlyTheEndsAndKeepsWhatLiesBetween)
{
    const QString text = QString::fromStdU16String(u"\uFEFF\u3000 a \u200B\uFEFF b\t\u2029\uFEFF");
    // Only the leading and trailing runs go; the zero-width space and the byte-order mark in the
    // middle stay.
    EXPECT_EQ(trimText(text), QString::fromStdU16String(u"a \u200B\uFEFF b"));
    // trimTextEnd leaves the leading byte-order mark and ideographic space in place.
    EXPECT_EQ(trimTextEnd(text), QString::fromStdU16String(u"\uFEFF\u3000 a \u200B\uFEFF b"));
    // A lone supplementary character must come back whole, with neither half of its surrogate pair
    // taken as blank.
    EXPECT_EQ(trimText(u"\U0001F600"), QString::fromStdU16String(u"\U0001F600"));
    // A byte-order mark is trimmed at the end too, not only at the start.
    EXPECT_TRUE(trimTextEnd(u" \uFEFF").isEmpty());
}

TEST(UnicodeWhiteSpaceTest, MatchesThePropertyAtTheEdgesOfItsRanges)
{
    EXPECT_FALSE(isUnicodeWhiteSpace(0x08));
    EXPECT_TRUE(isUnicodeWhiteSpace(0x09));
    EXPECT_TRUE(isUnicodeWhiteSpace(0x0D));
    EXPECT_FALSE(isUnicodeWhiteSpace(0x0E));
    EXPECT_FALSE(isUnicodeWhiteSpace(0x1FFF));
    EXPECT_TRUE(isUnicodeWhiteSpace(0x2000));
    EXPECT_TRUE(isUnicodeWhiteSpace(0x200A));
    EXPECT_FALSE(isUnicodeWhiteSpace(0x200B));
    // U+FEFF is not White_Space here even though the trimming helpers remove it.
    EXPECT_FALSE(isUnicodeWhiteSpace(0xFEFF));
    // 0x10020 shares its low sixteen bits with 0x20, the space, so a check that cut the code point
    // down to one 16-bit unit would wrongly call it white space.
    EXPECT_FALSE(isUnicodeWhiteSpace(0x10020));
}

} // namespace
} // namespace lunveris
