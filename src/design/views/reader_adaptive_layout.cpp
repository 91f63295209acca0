/*
 * Derives the reader's layout from the width of the window around a widget. windowWidth gives that
 * width, or nothing until the window exists and has a positive width. The other functions treat
 * nothing or NaN as a wide window.
 */
#include "design/views/reader_adaptive_layout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lunveris {

std::optional<double> ReaderAdaptiveLayout::windowWidth(const QWidget *context)
{
    if (context == nullptr) {
        return std::nullopt;
    }
    const QWidget *window = context->window();
    // A window that is not yet created, or has zero width, has no usable width yet.
    if (window == nullptr || !window->testAttribute(Qt::WA_WState_Created) || window->width() <= 0) {
        return std::nullopt;
    }
    return window->width();
}

bool ReaderAdaptiveLayout::isCompact(std::optional<double> windowWidth)
{
    // NaN fails the comparison check, so it counts as wide rather than compact.
    return windowWidth && !std::isnan(*windowWidth) && *windowWidth < compactWidth;
}

double ReaderAdaptiveLayout::pagePadding(std::optional<double> windowWidth)
{
    return isCompact(windowWidth) ? compactPagePadding : widePagePadding;
}

double ReaderAdaptiveLayout::readingWidth(std::optional<double> windowWidth, double preferredWidth)
{
    if (!windowWidth || std::isnan(*windowWidth)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // For a 400 px window with padding p, the space is 400 − 2p. When the padding is larger than
    // half the window, the space is clamped to 0.
    const double available = std::max(0.0, *windowWidth - 2 * pagePadding(windowWidth));
    return std::min(preferredWidth, available);
}

} // namespace lunveris
