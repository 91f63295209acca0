#include "design/lunveris_semantic_colors.h"

#include <gtest/gtest.h>

#include <string>

namespace lunveris {
namespace {

// The palette's table, colour by colour in both variants.
struct PaletteCase {
    const char *name;
    QColor LunverisSemanticColors::*field;
    QRgb dark;
    QRgb light;
};

class LunverisPaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(LunverisPaletteTest, HasTheDarkAndLightValue)
{
    EXPECT_EQ(LunverisSemanticColors::dark().*GetParam().field, QColor(GetParam().dark));
    EXPECT_EQ(LunverisSemanticColors::light().*GetParam().field, QColor(GetParam().light));
}

INSTANTIATE_TEST_SUITE_P(
    Colours, LunverisPaletteTest,
    testing::Values(PaletteCase{"NavigationBackground", &LunverisSemanticColors::navigationBackground,
                                0x0D1726, 0x0D1726},
                    PaletteCase{"NavigationForeground", &LunverisSemanticColors::navigationForeground,
                                0xF5F7FA, 0xF5F7FA},
                    PaletteCase{"Background", &LunverisSemanticColors::background, 0x0D1726, 0xF7F1E5},
                    PaletteCase{"Surface", &LunverisSemanticColors::surface, 0x142136, 0xF7F1E5},
                    PaletteCase{"RaisedSurface", &LunverisSemanticColors::raisedSurface, 0x1B2A40, 0xFFF9EE},
                    PaletteCase{"TextPrimary", &LunverisSemanticColors::textPrimary, 0xF5F7FA, 0x20252D},
                    PaletteCase{"TextMuted", &LunverisSemanticColors::textMuted, 0xAAB5C4, 0x646F7F},
                    PaletteCase{"Accent", &LunverisSemanticColors::accent, 0x5794F7, 0x2869C7},
                    PaletteCase{"OnAccent", &LunverisSemanticColors::onAccent, 0x0D1726, 0xFFF9EE},
                    PaletteCase{"Gold", &LunverisSemanticColors::gold, 0xD5A94F, 0xA97827},
                    PaletteCase{"OnGold", &LunverisSemanticColors::onGold, 0x0D1726, 0x0D1726},
                    PaletteCase{"Success", &LunverisSemanticColors::success, 0x5FA875, 0x337748},
                    PaletteCase{"OnSuccess", &LunverisSemanticColors::onSuccess, 0x0D1726, 0xF5F7FA},
                    PaletteCase{"Outline", &LunverisSemanticColors::outline, 0x60718A, 0x918672}),
    [](const testing::TestParamInfo<PaletteCase> &info) { return std::string(info.param.name); });

TEST(LunverisSemanticColorsTest, TheNavigationStaysDarkInTheLightVariant)
{
    EXPECT_EQ(LunverisSemanticColors::light().navigationBackground,
              LunverisSemanticColors::dark().navigationBackground);
    EXPECT_EQ(LunverisSemanticColors::light().navigationForeground,
              LunverisSemanticColors::dark().navigationForeground);
    EXPECT_EQ(LunverisSemanticColors::light().navigationBackground, QColor(0x0D1726));
}

TEST(LunverisSemanticColorsTest, EveryColourIsOpaque)
{
    for (const auto *colors : {&LunverisSemanticColors::dark(), &LunverisSemanticColors::light()}) {
        for (const QColor &color :
             {colors->navigationBackground, colors->navigationForeground, colors->background, colors->surface,
              colors->raisedSurface, colors->textPrimary, colors->textMuted, colors->accent, colors->onAccent,
              colors->gold, colors->onGold, colors->success, colors->onSuccess, colors->outline}) {
            EXPECT_EQ(color.alpha(), 255);
        }
    }
}

TEST(LunverisSemanticColorsTest, InterpolatesEveryColour)
{
    const auto &dark = LunverisSemanticColors::dark();
    const auto &light = LunverisSemanticColors::light();
    EXPECT_EQ(dark.lerp(light, 0.0), dark);
    EXPECT_EQ(dark.lerp(light, 1.0), light);
    EXPECT_EQ(dark.lerp(std::nullopt, 0.5), dark);

    const LunverisSemanticColors half = dark.lerp(light, 0.5);
    // 0x0D1726 and 0xF7F1E5 meet at 0x828486 (halves round away from zero).
    EXPECT_EQ(half.background, QColor(0x82, 0x84, 0x86));
    EXPECT_EQ(half.navigationBackground, dark.navigationBackground);
    EXPECT_EQ(half.accent, QColor(0x40, 0x7F, 0xDF));
}

TEST(LunverisSemanticColorsTest, KeepsChannelsInRangeBeyondTheEnds)
{
    const LunverisSemanticColors beyond =
        LunverisSemanticColors::dark().lerp(LunverisSemanticColors::light(), 3.0);
    EXPECT_EQ(beyond.background, QColor(255, 255, 255));
    const LunverisSemanticColors before =
        LunverisSemanticColors::dark().lerp(LunverisSemanticColors::light(), -3.0);
    EXPECT_EQ(before.background, QColor(0, 0, 0));
}

} // namespace
} // namespace lunveris
