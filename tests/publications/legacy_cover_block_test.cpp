#include "publications/legacy_cover_block.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QString>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// The name becomes the test's name and its printed form.
struct CoverCase {
    const char *name;
    QString text;
    QString remainder; // what is left after the block
};

// gtest uses this overload when it reports a parameter, so a failing row shows only its name.
void PrintTo(const CoverCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class LegacyCoverBlockTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(LegacyCoverBlockTest, RemovesExactlyWhatThePatternMatches)
{
    const CoverCase &row = GetParam();
    const qsizetype length = legacyCoverBlockLength(row.text);
    EXPECT_EQ(row.text.sliced(length), row.remainder);
}

// The lambda names each instance after its row, so row names must stay unique and usable as gtest
// names.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyCoverBlockTest,
    ::testing::ValuesIn(std::vector<CoverCase>{
        {"NoNotice", u"Title\n\nBody"_s, u"Title\n\nBody"_s},
        {"NoticeOnSecondLineThirdLineEmpty", u"Title\nCopyright \u00A9 2020 House\n\nBody\n\nMore"_s,
         u"Body\n\nMore"_s},
        {"CarriageReturnLineFeeds", u"Copyright \u00A9 2020\r\n\r\nBody"_s, u"Body"_s},
        {"MixedLineBreaks", u"Copyright \u00A9 2020\n\r\nBody"_s, u"Body"_s},
        {"CarriageReturnThenPair", u"Copyright \u00A9\r\r\n\nBody"_s, u"Body"_s},
        {"NoSecondLineBreak", u"Copyright \u00A9 2020\nBody\n"_s, u"Copyright \u00A9 2020\nBody\n"_s},
        {"LoneCarriageReturnsAreNoLineBreaks", u"Copyright \u00A9\r\rBody"_s, u"Copyright \u00A9\r\rBody"_s},
        {"NoticeAtTheEnd", u"Body\n\nCopyright \u00A9"_s, u"Body\n\nCopyright \u00A9"_s},
        {"BlankLineBeforeNotice", u"Cover\n\nCopyright \u00A9 2020\nHouse\n\nBody"_s, u"Body"_s},
        {"NoticeInTheMiddleOfALine", u"Intro Copyright \u00A9 2020 House. More\n\nBody"_s, u"Body"_s},
        {"NoticeDeepInTheText", u"One\nTwo\nThree Copyright \u00A9\nFour\nFive\n\nBody"_s, u"Body"_s},
        {"ThirdLineBreakStays", u"Copyright \u00A9\n\n\nBody"_s, u"\nBody"_s},
        {"FirstNoticeDecides", u"Copyright \u00A9 a\n\nMiddle Copyright \u00A9 b\n\nBody"_s,
         u"Middle Copyright \u00A9 b\n\nBody"_s},
        {"CaseSensitive", u"copyright \u00A9 2020\n\nBody"_s, u"copyright \u00A9 2020\n\nBody"_s},
        {"SignRequired", u"Copyright (c) 2020\n\nBody"_s, u"Copyright (c) 2020\n\nBody"_s},
        {"SpaceRequired", u"Copyright\u00A9 2020\n\nBody"_s, u"Copyright\u00A9 2020\n\nBody"_s},
        // ECMAScript line terminators other than CR and LF are ordinary text here.
        {"ParagraphSeparatorsAreNoLineBreaks", u"Copyright \u00A9\u2029\u2029Body"_s,
         u"Copyright \u00A9\u2029\u2029Body"_s},
        {"LoneSurrogateBeforeNotice", u"\xD800"_s + u"Copyright \u00A9\n\nBody"_s, u"Body"_s},
        {"EmptyText", QString(), QString()},
    }),
    [](const ::testing::TestParamInfo<CoverCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
