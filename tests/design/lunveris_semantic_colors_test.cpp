/*
 * Checks the two fixed colour sets from LunverisSemanticColors::dark() and light() and lerp
 * between them: the navigation colours both sets share, full opacity of every listed member, and
 * how lerp blends, rounds and clamps each channel.
 */
#include "design/lunveris_semantic_colors.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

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
    // A missing target returns the source unchanged, here at a factor of 0.5.
    EXPECT_EQ(dark.lerp(std::nullopt, 0.5), dark);

    const LunverisSemanticColors half = dark.lerp(light, 0.5);
    // 0x0D1726 and 0xF7F1E5 meet at 0x828486 (halves round away from zero).
    EXPECT_EQ(half.background, QColor(0x82, 0x84, 0x86));
    EXPECT_EQ(half.navigationBackground, dark.navigationBackground);
    // The accent channels 0x57/0x28, 0x94/0x69 and 0xF7/0xC7 average to 63.5, 126.5 and 223, so
    // 0x40 and 0x7F also depend on halves rounding up.
    EXPECT_EQ(half.accent, QColor(0x40, 0x7F, 0xDF));
}

TEST(LunverisSemanticColorsTest, KeepsChannelsInRangeBeyondTheEnds)
{
    // At 3.0 red becomes 13 + 3 × (247 − 13) = 715 and is clamped to 255; at −3.0 it becomes −689
    // and is clamped to 0.
    const LunverisSemanticColors beyond =
        LunverisSemanticColors::dark().lerp(LunverisSemanticColors::light(), 3.0);
    EXPECT_EQ(beyond.background, QColor(255, 255, 255));
    const LunverisSemanticColors before =
        LunverisSemanticColors::dark().lerp(LunverisSemanticColors::light(), -3.0);
    EXPECT_EQ(before.background, QColor(0, 0, 0));
}

} // namespace
} // namespace lunveris
