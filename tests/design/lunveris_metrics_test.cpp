#include "design/lunveris_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace lunveris {
namespace {

// The sizes that the screens' descriptions name, read through the design's metrics: a screen that
// takes a metric then has the named size.
struct MetricCase {
    const char *name;
    double metric;
    double named;
};

class LunverisMetricsTest : public testing::TestWithParam<MetricCase> {};

TEST_P(LunverisMetricsTest, IsTheNamedSize)
{
    EXPECT_EQ(GetParam().metric, GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LunverisMetricsTest,
    testing::Values(
        // The theme's buttons, fields and cards.
        MetricCase{"ButtonMinimumHeight", LunverisMetrics::controlHeight, 44},
        MetricCase{"ButtonAndFieldCorners", LunverisMetrics::controlRadius, 8},
        MetricCase{"CardCorners", LunverisMetrics::cardRadius, 18},
        MetricCase{"HoverIsTwelvePercent", LunverisMetrics::hoverOpacity, 0.12},
        MetricCase{"SplashIsSixteenPercent", LunverisMetrics::pressedOpacity, 0.16},
        MetricCase{"CardShadowIsSixteenPercent", LunverisMetrics::shadowOpacity, 0.16},
        // The reader's width rules.
        MetricCase{"ReaderCompactBelow", LunverisMetrics::compactBreakpoint, 600},
        MetricCase{"ReaderPagePadding", LunverisMetrics::pagePadding, 24},
        MetricCase{"ReaderCompactPagePadding", LunverisMetrics::compactPagePadding, 12},
        // The language picker's menu and the library content's padding.
        MetricCase{"WideWindowFrom", LunverisMetrics::compactBreakpoint, 600},
        // The work card's compositions.
        MetricCase{"WideCardFrom", LunverisMetrics::mediumBreakpoint, 640},
        MetricCase{"LargeCardFrom", LunverisMetrics::expandedBreakpoint, 960},
        MetricCase{"CardPadding", LunverisMetrics::pagePadding, 24},
        // The app shell's rail and the compact header's labels; two recent cards a line.
        MetricCase{"NavigationRailFrom", LunverisMetrics::expandedBreakpoint, 960},
        MetricCase{"HeaderLabelsFrom", LunverisMetrics::labelsBreakpoint, 720},
        // The recovery pages.
        MetricCase{"MergeCardsSideBySideFrom", LunverisMetrics::sideBySideBreakpoint, 760},
        MetricCase{"ChoicePageBodyAtMost", LunverisMetrics::wideBodyWidth, 1100},
        MetricCase{"ReadOnlyPageBodyAtMost", LunverisMetrics::narrowBodyWidth, 720},
        MetricCase{"RecoveryPagePadding", LunverisMetrics::pagePadding, 24},
        // The reader's table of contents beside the text.
        MetricCase{"SideTableOfContentsFrom", LunverisMetrics::sidePanelBreakpoint, 1100},
        MetricCase{"SideTableOfContentsWidth", LunverisMetrics::sidePanelWidth, 320}),
    [](const testing::TestParamInfo<MetricCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
