/*
 * Stacks child views vertically at the column's full width, each at its height for that width plus
 * its own gaps. heightForWidth sums the same quantities that place() lays out, so the reported
 * height matches the children's geometry. place() runs on every resize and on every layout request
 * from a child.
 */
#include "reading/views/reading_column.h"
#include "design/lunveris_metrics.h"

#include <QEvent>

namespace lunveris {

ReadingColumn::ReadingColumn(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReadingColumn::addView(QWidget *child, int spaceAbove, int spaceBelow)
{
    // Reparenting makes the column own the child, which Qt deletes along with the column.
    child->setParent(this);
    _items.append(Item{child, spaceAbove, spaceBelow});
    child->show();
    updateGeometry();
}

QList<QWidget *> ReadingColumn::views() const
{
    QList<QWidget *> views;
    for (const Item &item : _items) {
        views.append(item.view);
    }
    return views;
}

// Hidden views take no height, but their space above and below still counts in both the sum and
// the placement.
int ReadingColumn::heightOf(const QWidget *view, int width)
{
    if (view->isHidden()) {
        return 0;
    }
    if (view->hasHeightForWidth()) {
        return view->heightForWidth(width);
    }
    return view->sizeHint().height();
}

int ReadingColumn::heightForWidth(int width) const
{
    int height = 0;
    for (const Item &item : _items) {
        height += item.spaceAbove + heightOf(item.view, width) + item.spaceBelow;
    }
    return height;
}

QSize ReadingColumn::sizeHint() const
{
    // Before the column has a width, the hint is measured at a fixed fallback width.
    const int width = this->width() > 0 ? this->width() : LunverisMetrics::unsizedLayoutWidth;
    return {width, heightForWidth(width)};
}

QSize ReadingColumn::minimumSizeHint() const
{
    return {0, 0};
}

void ReadingColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ReadingColumn::event(QEvent *event)
{
    // A child that asks for layout, such as text whose height changed, is repositioned at once,
    // and updateGeometry lets the parent ask again for the column's height.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ReadingColumn::place()
{
    int y = 0;
    const int width = this->width();
    for (const Item &item : _items) {
        y += item.spaceAbove;
        const int height = heightOf(item.view, width);
        item.view->setGeometry(0, y, width, height);
        y += height + item.spaceBelow;
    }
}

} // namespace lunveris
