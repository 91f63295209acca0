#pragma once

#include "design/lunveris_metrics.h"

#include <optional>

class QWidget;

namespace lunveris {

/// The chapter reader's width rules, read from the width of the window around a view. A window whose
/// width is not known yet counts as wide.
class ReaderAdaptiveLayout {
public:
    static constexpr double compactWidth = LunverisMetrics::compactBreakpoint;
    static constexpr double compactPagePadding = LunverisMetrics::compactPagePadding;
    static constexpr double widePagePadding = LunverisMetrics::pagePadding;
    /// From this window width the table of contents is a side panel.
    static constexpr double sideTableOfContentsWidth = LunverisMetrics::sidePanelBreakpoint;

    /// The width of the window around context, or nothing when there is no shown window yet.
    static std::optional<double> windowWidth(const QWidget *context);

    static bool isCompact(std::optional<double> windowWidth);
    static double pagePadding(std::optional<double> windowWidth);
    /// The smaller of preferredWidth and the window width less twice the page padding (never below 0);
    /// NaN when the window width is unknown.
    static double readingWidth(std::optional<double> windowWidth, double preferredWidth);

    static bool isCompact(const QWidget *context) { return isCompact(windowWidth(context)); }
    static double pagePadding(const QWidget *context) { return pagePadding(windowWidth(context)); }
    static double readingWidth(const QWidget *context, double preferredWidth)
    {
        return readingWidth(windowWidth(context), preferredWidth);
    }
};

} // namespace lunveris
