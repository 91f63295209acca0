/*
 * Stacks a wrapped title label, the given body and a fixed-height end clearance in a ReadingColumn
 * child, then centres that column in this widget at the reading width, narrowed to fit between the
 * page padding. heightForWidth and resizeEvent both get the column width from columnWidth and add
 * the vertical padding above and below, so the reported height and the placed column always agree.
 * An event filter on the column turns its layout requests into updateGeometry here, so a change
 * inside the column reaches the enclosing layout.
 */
#include "screens/reading_page_content.h"

#include "design/lunveris_metrics.h"
#include "design/views/reader_adaptive_layout.h"
#include "reading/views/reading_column.h"
#include "ui/plain_text_label.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int readingTitleGap = LunverisMetrics::spaceExtraLarge;
constexpr int readingEndClearance = 64;

} // namespace

ReadingPageContent::ReadingPageContent(const QString &title, const QFont &titleFont, QWidget *body,
                                       double preferredWidth, QWidget *parent)
    : QWidget(parent), _column(new ReadingColumn), _preferredWidth(preferredWidth)
{
    auto *titleLabel = new PlainTextLabel(title);
    titleLabel->setObjectName(u"reading-chapter-title"_s);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(titleFont);
    _column->addView(titleLabel, 0, readingTitleGap);
    _column->addView(body);
    auto *clearance = new QWidget;
    clearance->setObjectName(u"reading-content-end-clearance"_s);
    clearance->setFixedHeight(readingEndClearance);
    _column->addView(clearance);
    _column->setParent(this);
    // The enclosing layout or scroll area calls heightForWidth only when the size policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without this filter, a column that grows or shrinks would leave this widget at its old
    // height.
    _column->installEventFilter(this);
}

int ReadingPageContent::heightForWidth(int width) const
{
    // Example: if the column needs 1000 at the derived column width and the vertical padding is
    // 32, the height is 64 + 1000 = 1064.
    return 2 * verticalPadding() + _column->heightForWidth(columnWidth(width));
}

void ReadingPageContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int column = columnWidth(width());
    // The left offset centres the column, and integer division leaves any odd pixel on the right.
    // The column's height comes from its own heightForWidth, not from this widget's height.
    _column->setGeometry((width() - column) / 2, verticalPadding(), column, _column->heightForWidth(column));
}

bool ReadingPageContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _column && event->type() == QEvent::LayoutRequest) {
        // Makes the parent layout ask heightForWidth again.
        updateGeometry();
    }
    // The event is passed on, not consumed, so the column still lays itself out.
    return QWidget::eventFilter(watched, event);
}

int ReadingPageContent::verticalPadding() const
{
    return ReaderAdaptiveLayout::isCompact(this) ? LunverisMetrics::spaceExtraLarge
                                                 : LunverisMetrics::spaceHuge;
}

int ReadingPageContent::columnWidth(int width) const
{
    const double padding = ReaderAdaptiveLayout::pagePadding(this);
    double reading = ReaderAdaptiveLayout::readingWidth(this, _preferredWidth);
    // The reading width can come back as NaN, and then the chosen width is used as it stands.
    if (std::isnan(reading)) {
        reading = _preferredWidth;
    }
    // Example: width 500 with page padding 40 leaves 420, so a reading width of 680 gives a column
    // of 420. A width below twice the padding gives 0.
    const double available = std::max(0.0, width - 2 * padding);
    return static_cast<int>(std::floor(std::max(0.0, std::min(reading, available))));
}

} // namespace lunveris
