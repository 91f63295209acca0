/*
 * Lays out items in lines that wrap when the width runs out. arrange() does the work for both
 * heightForWidth(), which only measures, and setGeometry(), which also places the items.
 * sizeHint() puts everything on one line, and minimumSize() takes the widest single item. Every
 * change to the items or the spacing calls invalidate(), so the parent asks for sizes again.
 */
#include "ui/flow_layout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace lunveris {

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent)
{
}

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent), _horizontalSpacing(horizontalSpacing), _verticalSpacing(verticalSpacing)
{
}

FlowLayout::~FlowLayout()
{
    // Items still in the list are deleted with the layout; an item returned by takeAt() belongs to
    // the caller.
    qDeleteAll(_items);
}

int FlowLayout::horizontalSpacing() const
{
    // The stored value is -1 unless one was given, and any negative value falls back as
    // resolvedSpacing() decides.
    return resolvedSpacing(_horizontalSpacing, QStyle::PM_LayoutHorizontalSpacing);
}

void FlowLayout::setHorizontalSpacing(int spacing)
{
    _horizontalSpacing = spacing;
    invalidate();
}

int FlowLayout::verticalSpacing() const
{
    return resolvedSpacing(_verticalSpacing, QStyle::PM_LayoutVerticalSpacing);
}

void FlowLayout::setVerticalSpacing(int spacing)
{
    _verticalSpacing = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return static_cast<int>(_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Gives nullptr for any index outside 0..count()-1, which is how callers walking the items
    // find the end.
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    QLayoutItem *item = _items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // Measuring only, with apply false, so nothing moves. arrange() reads only the rectangle's
    // position and width, so the height 0 does not matter.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on a line.
    QSize size;
    for (const QLayoutItem *item : _items) {
        if (!item->isEmpty()) {
            // Widths and heights are maxed separately, so the result can be wider than one item
            // and taller than another.
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    bool first = true;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // The gap goes only between items: widths 50 and 30 with spacing 6 give 50 + 6 + 30 = 86
        // before margins.
        width += hint.width() + (first ? 0 : horizontalSpacing());
        height = std::max(height, hint.height());
        first = false;
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // The base call records the rectangle; the items are then placed by arrange() with apply true.
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction =
        parentWidget() != nullptr ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
    // Only the horizontal-centre flag of the layout's own alignment is read; any other alignment
    // places lines from the leading edge.
    const bool centred = (alignment() & Qt::AlignHCenter) != 0;
    const int gapX = horizontalSpacing();
    const int gapY = verticalSpacing();

    // One line at a time: its items and sizes are known before they are placed, so that a centred
    // line can be moved by half of what it leaves free.
    struct Placed {
        QLayoutItem *item;
        QRect geometry;
    };
    QList<Placed> line;
    auto placeLine = [&] {
        if (apply && !line.isEmpty()) {
            // used is the span from the area's left to the last item's right edge. For example,
            // with area x 10 and width 200, a last right() of 129 gives used 120 and offset (200 -
            // 120) / 2 = 40.
            const int used = line.last().geometry.right() + 1 - area.x();
            const int offset = centred ? std::max(0, (area.width() - used) / 2) : 0;
            for (const Placed &placed : line) {
                // Items are laid out from the left and mirrored for right-to-left.
                placed.item->setGeometry(
                    QStyle::visualRect(direction, area, placed.geometry.translated(offset, 0)));
            }
        }
        line.clear();
    };

    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize size = item->sizeHint();
        // An item wider than the area is narrowed to it. max(0, …) keeps margins larger than the
        // rectangle from producing a negative width.
        size.setWidth(std::min(size.width(), std::max(0, area.width())));
        // Wraps only when the line already holds an item, so a too-wide item still starts a line
        // and no line is left empty. With width 100 and spacing 6, items 60 and 40 give x 66, and
        // 66 + 40 > 100 wraps.
        if (x > area.x() && x + size.width() > area.x() + area.width()) {
            placeLine();
            x = area.x();
            y += lineHeight + gapY;
            lineHeight = 0;
        }
        line.append(Placed{item, QRect(QPoint(x, y), size)});
        // x carries the trailing gap, so the next wrap test counts the gap before an item but none
        // after it.
        x += size.width() + gapX;
        lineHeight = std::max(lineHeight, size.height());
    }
    // No wrap flushes the last line, so it is placed here.
    placeLine();
    // Height from the rectangle's top, including the top margin, every line and gap, and the
    // bottom margin. With no visible items, lineHeight stays 0 and only the margins remain.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

int FlowLayout::resolvedSpacing(int spacing, QStyle::PixelMetric metric) const
{
    // Order: an explicit non-negative value, then a parent layout's spacing when nested, then the
    // parent widget's style metric, else 0.
    if (spacing >= 0) {
        return spacing;
    }
    if (auto *parentLayout = qobject_cast<QLayout *>(parent())) {
        return parentLayout->spacing();
    }
    if (auto *widget = qobject_cast<QWidget *>(parent())) {
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return 0;
}

} // namespace lunveris
