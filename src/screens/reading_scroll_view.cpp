/*
 * A vertical-only scroll area that resizes its content to the viewport width. It reports its
 * position as a fraction of the scroll range and scrolls to a named descendant of the content,
 * either jumping there or animating the vertical scroll bar's value.
 */
#include "screens/reading_scroll_view.h"

#include "ui/keyboard_focus_ring.h"
#include "ui/reduced_motion.h"

#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

ReadingScrollView::ReadingScrollView(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(u"reading-content-scroll-view"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The view shows no focus of its own; Tab to it draws a ring around it.
    new KeyboardFocusRing(this);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

double ReadingScrollView::scrollFraction() const
{
    const QScrollBar *bar = verticalScrollBar();
    // Without a range, the division below would divide by zero.
    if (bar->maximum() <= 0) {
        return 0.0;
    }
    // Example: value 250 with maximum 1000 gives 0.25.
    const double fraction = static_cast<double>(bar->value()) / bar->maximum();
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

void ReadingScrollView::scrollToMark(const QString &key, double alignment, int durationMs)
{
    QWidget *mark = widget() ? widget()->findChild<QWidget *>(key) : nullptr;
    if (mark == nullptr) {
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // This is the mark's top within the content, which is the scroll value at which that top
    // reaches the viewport's top edge.
    const int top = mark->mapTo(widget(), QPoint(0, 0)).y();
    const int height = viewport()->height();
    // Alignment 0 puts the mark's top at the viewport's top. Above 0.1, its middle is placed
    // instead. Example: top 1200, viewport 600, alignment 0.5, mark height 40 gives 1200 - 300 +
    // 20 = 920, then clamped to the bar's range.
    const int target = std::clamp(static_cast<int>(std::lround(top - height * alignment +
                                                               (alignment > 0.1 ? mark->height() / 2.0 : 0))),
                                  bar->minimum(), bar->maximum());
    if (ReducedMotion::enabled()) {
        bar->setValue(target);
        return;
    }
    // The animation is a child of the bar, and DeleteWhenStopped frees it once it has finished.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(durationMs);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace lunveris
