/*
 * Checks the reader design that LunverisReaderDesign::theme builds for each visual mode: which
 * semantic colour set it picks, how those colours fill Qt palette roles, the text style and font
 * per role, the colour text in the generated style sheet and the shadow colour. Each test asks
 * theme() for a fresh design, with dark as the mode when none is given. It then reads that design
 * through colors(), palette(), textStyle(), font(), styleSheet() or shadowColor() and compares the
 * result with LunverisSemanticColors::dark() or light().
 */
#include "design/lunveris_reader_design.h"

#include "design/lunveris_metrics.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

TEST(LunverisReaderDesignTest, IsDarkUnlessLightIsAsked)
{
    // With no argument theme() must give the dark mode and exactly the dark colour set; only an
    // explicit light argument switches sets.
    EXPECT_EQ(LunverisReaderDesign::theme().mode(), LunverisVisualMode::dark);
    EXPECT_EQ(LunverisReaderDesign::theme().colors(), LunverisSemanticColors::dark());
    EXPECT_EQ(LunverisReaderDesign::theme(LunverisVisualMode::light).colors(),
              LunverisSemanticColors::light());
}

TEST(LunverisReaderDesignTest, TheLightPaletteHasTheLightPageAndTheDarkNavigation)
{
    const LunverisReaderDesign design = LunverisReaderDesign::theme(LunverisVisualMode::light);
    const QPalette palette = design.palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), LunverisSemanticColors::light().background);
    // The light design still carries the dark set's navigation background, so the navigation stays
    // dark while the page and its text turn light.
    EXPECT_EQ(design.colors().navigationBackground, LunverisSemanticColors::dark().navigationBackground);
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::WindowText),
              LunverisSemanticColors::light().textPrimary);
}

TEST(LunverisReaderDesignTest, MapsThePaletteOntoQtRoles)
{
    const LunverisReaderDesign design = LunverisReaderDesign::theme();
    const LunverisSemanticColors &c = design.colors();
    const QPalette palette = design.palette();
    // Active and Inactive must agree so an unfocused window keeps the same colours; the Disabled
    // group is checked only for Text, which takes the muted colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(palette.color(group, QPalette::Window), c.background);
        EXPECT_EQ(palette.color(group, QPalette::WindowText), c.textPrimary);
        EXPECT_EQ(palette.color(group, QPalette::Text), c.textPrimary);
        // Fields, progress tracks and overlay outlines read these.
        EXPECT_EQ(palette.color(group, QPalette::Base), c.surface);
        EXPECT_EQ(palette.color(group, QPalette::AlternateBase), c.raisedSurface);
        EXPECT_EQ(palette.color(group, QPalette::Highlight), c.accent);
        EXPECT_EQ(palette.color(group, QPalette::HighlightedText), c.onAccent);
        EXPECT_EQ(palette.color(group, QPalette::Mid), c.outline);
        EXPECT_EQ(palette.color(group, QPalette::PlaceholderText), c.textMuted);
    }
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), c.textMuted);
}

// One row per text role: the role to ask for and the whole style expected from the default dark
// design, checked as one value against textStyle() and by pixelSize and weight against font().
struct TextStyleCase {
    const char *name;
    LunverisTextRole role;
    LunverisTextStyle expected;
};

class LunverisReaderDesignTextStyleTest : public testing::TestWithParam<TextStyleCase> {};

TEST_P(LunverisReaderDesignTextStyleTest, HasTheStyle)
{
    const LunverisReaderDesign design = LunverisReaderDesign::theme();
    EXPECT_EQ(design.textStyle(GetParam().role), GetParam().expected);
    // font() must agree with textStyle() on pixel size and weight, so widgets given the QFont get
    // the same sizes as the style describes.
    const QFont font = design.font(GetParam().role);
    EXPECT_EQ(font.pixelSize(), GetParam().expected.pixelSize);
    EXPECT_EQ(font.weight(), GetParam().expected.weight);
}

// Expected colours for the dark rows, read from the dark set instead of written as literals.
const QColor darkPrimary = LunverisSemanticColors::dark().textPrimary;
const QColor darkMuted = LunverisSemanticColors::dark().textMuted;

// largeLabel is the one row whose colour is empty, so text in that style keeps whatever colour it
// would otherwise have.
INSTANTIATE_TEST_SUITE_P(
    Cases, LunverisReaderDesignTextStyleTest,
    testing::Values(
        TextStyleCase{"SmallHeadline", LunverisTextRole::smallHeadline, {18, 1.2, 700, darkPrimary}},
        TextStyleCase{"MediumHeadline", LunverisTextRole::mediumHeadline, {24, 1.2, 700, darkPrimary}},
        TextStyleCase{"LargeTitle", LunverisTextRole::largeTitle, {22, 1.3, 700, darkPrimary}},
        TextStyleCase{"MediumTitle", LunverisTextRole::mediumTitle, {18, 1.35, 700, darkPrimary}},
        TextStyleCase{"LargeBody", LunverisTextRole::largeBody, {16, 1.55, 400, darkPrimary}},
        TextStyleCase{"MediumBody", LunverisTextRole::mediumBody, {16, 1.55, 400, darkPrimary}},
        TextStyleCase{"SmallBody", LunverisTextRole::smallBody, {14, 1.45, 400, darkMuted}},
        TextStyleCase{"LargeLabel", LunverisTextRole::largeLabel, {15, 1.3, 600, std::nullopt}}),
    [](const testing::TestParamInfo<TextStyleCase> &info) { return std::string(info.param.name); });

TEST(LunverisReaderDesignTest, TheLightStylesUseTheLightTextColours)
{
    // The same roles in the light design take the light set's primary and muted colours, so the
    // colours in textStyle follow the mode.
    const LunverisReaderDesign design = LunverisReaderDesign::theme(LunverisVisualMode::light);
    EXPECT_EQ(design.textStyle(LunverisTextRole::mediumTitle).color,
              LunverisSemanticColors::light().textPrimary);
    EXPECT_EQ(design.textStyle(LunverisTextRole::smallBody).color, LunverisSemanticColors::light().textMuted);
}

TEST(LunverisReaderDesignTest, TheStyleSheetUsesOnlyTheVariantsColours)
{
    const QString dark = LunverisReaderDesign::theme().styleSheet();
    const QString light = LunverisReaderDesign::theme(LunverisVisualMode::light).styleSheet();
    // These are exact fragments of the generated sheet, and contains() is case-sensitive, so any
    // change in spacing, rule order within a line or hex letter case in styleSheet() fails them.
    EXPECT_TRUE(
        dark.contains(QStringLiteral("QPushButton[lunverisButton=\"filled\"] { background-color: #5794f7; "
                                     "color: #0d1726;")));
    EXPECT_TRUE(
        light.contains(QStringLiteral("QPushButton[lunverisButton=\"filled\"] { background-color: #2869c7; "
                                      "color: #fff9ee;")));
    // The dark accent's hex must not appear anywhere in the light sheet, so no rule carries a
    // colour from the other mode.
    EXPECT_FALSE(light.contains(QStringLiteral("#5794f7")));
    EXPECT_TRUE(dark.contains(
        QStringLiteral("*[lunverisTextStyle=\"smallBody\"] { font-size: 14px; font-weight: 400; "
                       "color: #aab5c4; }")));
    // Although largeLabel's text style has no colour, the sheet still writes an explicit colour
    // into its rule.
    EXPECT_TRUE(dark.contains(QStringLiteral("*[lunverisTextStyle=\"largeLabel\"] { font-size: 15px; "
                                             "font-weight: 600; color: #f5f7fa; }")));
}

TEST(LunverisReaderDesignTest, ShadowsAreTheNavigationColour)
{
    const QColor shadow =
        LunverisReaderDesign::theme(LunverisVisualMode::light).shadowColor(LunverisMetrics::shadowOpacity);
    // The shadow is the navigation colour with a new alpha; alphaF is compared within 0.01 because
    // the colour keeps alpha as an integer channel, so 0.16 need not come back exactly.
    EXPECT_EQ(shadow.rgb(), LunverisSemanticColors::light().navigationBackground.rgb());
    EXPECT_NEAR(shadow.alphaF(), LunverisMetrics::shadowOpacity, 0.01);
}

} // namespace
} // namespace lunveris
