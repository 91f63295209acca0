/*
 * Checks the reader's width rules in ReaderAdaptiveLayout, the font families
 * LunverisReadingTypography picks per language, and the percentage text of
 * LunverisReadingProgressBar. Each width row gives a window width and a column width and expects
 * compactness, page padding and reading width together; an empty window width stands for an
 * unknown size.
 */
#include "design/views/lunveris_reading_typography.h"
#include "design/views/reader_adaptive_layout.h"
#include "reading/views/lunveris_reading_progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// window is optional so that a row can leave the width unknown, but every parameterised row sets
// it.
struct WidthRow {
    const char *name;
    std::optional<double> window;
    double columnWidth;
    double expected;
    bool compact;
};

class ReaderAdaptiveLayoutTest : public testing::TestWithParam<WidthRow> {};

TEST_P(ReaderAdaptiveLayoutTest, ReadingWidth)
{
    const WidthRow &row = GetParam();
    EXPECT_EQ(ReaderAdaptiveLayout::isCompact(row.window), row.compact);
    EXPECT_EQ(ReaderAdaptiveLayout::pagePadding(row.window), row.compact ? 12 : 24);
    EXPECT_DOUBLE_EQ(ReaderAdaptiveLayout::readingWidth(row.window, row.columnWidth), row.expected);
}

// Expected widths are the window less twice the padding, capped at the column and floored at zero:
// 700 − 48 = 652, 599 − 24 = 575, 600 − 48 = 552 because 600 is no longer compact, and 20 − 24
// gives 0.
INSTANTIATE_TEST_SUITE_P(Rows, ReaderAdaptiveLayoutTest,
                         testing::Values(WidthRow{"Wide", 1000, 760, 760, false},
                                         WidthRow{"Medium", 700, 760, 652, false},
                                         WidthRow{"Compact", 500, 760, 476, true},
                                         WidthRow{"JustBelowTheBreakpoint", 599, 760, 575, true},
                                         WidthRow{"AtTheBreakpoint", 600, 760, 552, false},
                                         WidthRow{"TinyIsNeverNegative", 20, 760, 0, true}),
                         [](const testing::TestParamInfo<WidthRow> &info) {
                             return std::string(info.param.name);
                         });

TEST(ReaderAdaptiveLayoutTest, AnUnknownWidthIsWideAndGivesNoNumber)
{
    EXPECT_FALSE(ReaderAdaptiveLayout::isCompact(std::optional<double>()));
    EXPECT_EQ(ReaderAdaptiveLayout::pagePadding(std::optional<double>()), 24);
    // An unknown width counts as wide for padding but gives NaN as the width, so callers have to
    // test for it before using the number.
    EXPECT_TRUE(std::isnan(ReaderAdaptiveLayout::readingWidth(std::optional<double>(), 760)));
}

struct FontRow {
    const char *name;
    QString code;
    QString first;
};

class LunverisReadingTypographyTest : public testing::TestWithParam<FontRow> {};

TEST_P(LunverisReadingTypographyTest, PrefersTheLanguagesFamily)
{
    const QStringList families = LunverisReadingTypography::fontFamiliesFor(GetParam().code);
    // Each code gives three families, and the first one depends on the language: letter case is
    // ignored, both _ and - separate the region, and zh-TW and sr-Latn get the default first
    // family.
    ASSERT_EQ(families.size(), 3);
    EXPECT_EQ(families.first(), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Rows, LunverisReadingTypographyTest,
                         testing::Values(FontRow{"Arabic", u"ar"_s, u"Noto Naskh Arabic"_s},
                                         FontRow{"Urdu", u"UR"_s, u"Noto Naskh Arabic"_s},
                                         FontRow{"ChineseWithUnderscore", u"zh_CN"_s, u"Noto Serif CJK SC"_s},
                                         FontRow{"ChineseWithHyphen", u"zh-CN"_s, u"Noto Serif CJK SC"_s},
                                         FontRow{"TraditionalChineseIsDefault", u"zh-TW"_s, u"Georgia"_s},
                                         FontRow{"SerbianLatinIsDefault", u"sr-Latn"_s, u"Georgia"_s},
                                         FontRow{"Japanese", u"ja"_s, u"Noto Serif CJK JP"_s},
                                         FontRow{"English", u"en"_s, u"Georgia"_s}),
                         [](const testing::TestParamInfo<FontRow> &info) {
                             return std::string(info.param.name);
                         });

TEST(LunverisReadingTypographyTest, StyleCarriesSizeLineHeightAndFallbacks)
{
    const LunverisReadingTextStyle style = LunverisReadingTypography::style(Qt::red, nullptr, u"ar", 20, 1.5);
    EXPECT_EQ(style.font.families(), LunverisReadingTypography::fontFamiliesFor(u"ar"));
    EXPECT_EQ(style.font.pixelSize(), 20);
    EXPECT_EQ(style.font.weight(), QFont::Normal);
    // Line spacing is the pixel size times the line height: 20 × 1.5 = 30.
    EXPECT_DOUBLE_EQ(style.lineSpacing(), 30);
    EXPECT_EQ(style.colour, QColor(Qt::red));
}

TEST(LunverisReadingProgressBarTest, PercentIsRoundedHalfAway)
{
    // 0.005 is 0.5 percent and rounds up to 1%, and 1.7 is held at 100%.
    EXPECT_EQ(LunverisReadingProgressBar::percentText(0.333), u"33%"_s);
    EXPECT_EQ(LunverisReadingProgressBar::percentText(0.005), u"1%"_s);
    EXPECT_EQ(LunverisReadingProgressBar::percentText(1.7), u"100%"_s);
}

} // namespace
} // namespace lunveris
