#include "publications/views/publication_table_of_contents_row.h"

#include "ui/plain_text_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace lunveris {

namespace {

const QString &leaderText()
{
    static const QString dots(64, u'.');
    return dots;
}

} // namespace

PublicationTableOfContentsRow::PublicationTableOfContentsRow(const PublicationTableOfContentsEntry &entry,
                                                             QWidget *parent)
    : QWidget(parent)
    , _title(new PlainTextLabel(entry.title))
    , _pageNumber(new PlainTextLabel(entry.pageNumber))
    , _leader(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
{
    _title->setObjectName(QStringLiteral("publication-toc-entry-title"));
    _title->setWordWrap(true);
    _title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    _title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Right-aligned in left-to-right text; QLabel mirrors the alignment in right-to-left layouts, where
    // the box stands at the left edge.
    _pageNumber->setObjectName(QStringLiteral("publication-toc-entry-page"));
    _pageNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _pageNumber->setFixedWidth(pageNumberWidth);

    // A box layout follows the layout direction, so in right-to-left the page number comes first from the
    // left: page number, leader, title.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_title, 1);
    layout->addSpacerItem(_leader);
    layout->addWidget(_pageNumber);
}

void PublicationTableOfContentsRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLeader();
}

void PublicationTableOfContentsRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateLeader(true);
    }
}

void PublicationTableOfContentsRow::updateLeader(bool measureAgain)
{
    const bool show = width() >= leaderMinimumRowWidth;
    if (show == _leaderShown && !measureAgain) {
        return;
    }
    _leaderShown = show;
    // The leader may shrink to nothing, the title keeps the room it needs first.
    if (show) {
        _leader->changeSize(QFontMetrics(font()).horizontalAdvance(leaderText()), 0, QSizePolicy::Maximum,
                            QSizePolicy::Minimum);
    } else {
        _leader->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    layout()->invalidate();
    update();
}

void PublicationTableOfContentsRow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const QRect area = _leader->geometry();
    if (!_leaderShown || area.width() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // One line of dots from the start edge, cut where the room ends.
    const Qt::Alignment alignment =
        QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(leaderText());
    QRect line = area;
    line.setWidth(std::max(width, area.width()));
    if (alignment & Qt::AlignRight) {
        line.moveRight(area.right());
    }
    painter.drawText(line, int(alignment) | Qt::TextSingleLine, leaderText());
}

} // namespace lunveris
