/*
 * Shows search results as a column of button rows, each painting a chapter title over an excerpt
 * whose match is marked. PublicationSearchExcerpt turns the match offsets into three format runs,
 * shapes them once into a QTextLayout and lays the lines out again only when the width changes,
 * keeping a few recent heights. PublicationSearchResultRow measures and paints its title and
 * excerpt itself, caching its height for one width. PublicationSearchResultList builds rows lazily
 * and in order from the scroll position: fillView builds down to the viewport's bottom, then
 * queues a second pass one screen further, and place stacks the built rows at the list's width.
 * Resizes, showing, layout requests, scrolling and focus changes all lead back to place and
 * fillView.
 */
#include "publications/views/publication_search_result_list.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lunveris {

namespace {

constexpr int resultRowHorizontalPadding = 16;
constexpr int resultRowVerticalPadding = LunverisMetrics::spaceSmall;
constexpr int resultRowCorner = LunverisMetrics::controlRadius;
// The vertical gap between the title's bottom and the excerpt's top, counted in the row's height
// and in its minimum height.
constexpr int resultRowLineGap = 2;
/// The weight of the match's run.
constexpr int matchWeight = 700;

} // namespace

PublicationSearchExcerpt::PublicationSearchExcerpt(QString excerpt, qint64 matchStart, qint64 matchLength)
    : _text(std::move(excerpt))
{
    // The offsets are clamped into the text: with length 10, matchStart 8 and matchLength 5, start
    // is 8 and end is clamp(13, 8, 10) = 10; a negative length or a start past the end leaves the
    // match run empty.
    const qint64 length = _text.size();
    const qint64 start = std::clamp<qint64>(matchStart, 0, length);
    const qint64 end = std::clamp<qint64>(matchStart + std::max<qint64>(matchLength, 0), start, length);
    QTextCharFormat match;
    match.setFontWeight(matchWeight);
    // The match stands out as a marker pen would mark it, whatever the page's palette.
    match.setBackground(QColor(Qt::yellow));
    match.setForeground(QColor(Qt::black));
    // The three runs cover the text in order and their lengths always add up to its length, so the
    // two outer runs keep the default format.
    _runs = {{0, static_cast<int>(start), QTextCharFormat()},
             {static_cast<int>(start), static_cast<int>(end - start), match},
             {static_cast<int>(end), static_cast<int>(length - end), QTextCharFormat()}};
}

int PublicationSearchExcerpt::layOut(int width, const QFont &font, Qt::LayoutDirection direction) const
{
    // At least one pixel, since a row narrower than its padding passes a negative inner width.
    width = std::max(1, width);
    // Text, font, options and formats are set only once until invalidate; a new width only needs
    // the line pass below.
    if (!_prepared) {
        // An excerpt may span paragraphs; shown on its lines, each break is a space, which keeps the
        // runs' offsets.
        QString shown = _text;
        for (QChar &unit : shown) {
            if (unit == u'\n' || unit == u'\r' || unit == QChar::LineSeparator ||
                unit == QChar::ParagraphSeparator) {
                unit = u' ';
            }
        }
        _layout.setText(shown);
        _layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The excerpt runs in its own text's direction and stands at the page's start side, so a Latin
        // excerpt on a right-to-left page keeps its full stop at its end.
        option.setTextDirection(_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignAbsolute |
                            (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        _layout.setTextOption(option);
        _layout.setFormats(QList<QTextLayout::FormatRange>(_runs.begin(), _runs.end()));
        // Without the cache, ending a layout drops the glyphs and every paint would shape the text again.
        _layout.setCacheEnabled(true);
        _prepared = true;
        // Forces the line pass below, since the freshly set text has no lines yet.
        _laidOutWidth = -1;
    }
    if (width != _laidOutWidth) {
        qreal height = 0;
        _layout.beginLayout();
        // Each line takes the full width and sits under the one before it; the total is rounded
        // up, so three lines of 17.4 give 53.
        for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        _layout.endLayout();
        _laidOutWidth = width;
        _laidOutHeight = static_cast<int>(std::ceil(height));
    }
    return _laidOutHeight;
}

int PublicationSearchExcerpt::heightForWidth(int width, const QFont &font,
                                             Qt::LayoutDirection direction) const
{
    width = std::max(1, width);
    // At most four entries, so a linear search is enough; a hit returns without touching the
    // layout.
    for (const auto &[known, height] : std::as_const(_heights)) {
        if (known == width) {
            return height;
        }
    }
    const int height = layOut(width, font, direction);
    // The oldest width is dropped first, whether or not it was asked for again since.
    if (_heights.size() >= 4) {
        _heights.removeFirst();
    }
    _heights.append({width, height});
    return height;
}

void PublicationSearchExcerpt::draw(QPainter &painter, QPointF position, int width, const QFont &font,
                                    Qt::LayoutDirection direction) const
{
    // A height from the cache does not mean the layout stands at that width, so drawing lays it
    // out again when the width differs from the last pass.
    layOut(width, font, direction);
    _layout.draw(&painter, position);
}

void PublicationSearchExcerpt::invalidate() const
{
    // All three are cleared so the next call shapes the text again with the current font and
    // direction.
    _prepared = false;
    _laidOutWidth = -1;
    _heights.clear();
}

PublicationSearchResultRow::PublicationSearchResultRow(const PublicationSearchResult &result,
                                                       const QFont &titleFont, QWidget *parent)
    : QAbstractButton(parent)
    , _titleFont(titleFont)
    , _excerpt(result.excerpt(), result.matchStart(), result.matchLength())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the list and layouts ask heightForWidth, as the title and excerpt wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const QString title = result.chapterContent().title();
    // The title is the button's text, which paintEvent draws; the excerpt serves as the accessible
    // description.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(_excerpt.text());
}

QFont PublicationSearchResultRow::titleFont() const
{
    // Properties set on the list's title font win; any it leaves unset come from the row's current
    // font.
    return _titleFont.resolve(font());
}

int PublicationSearchResultRow::titleAlignment() const
{
    return (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
           Qt::AlignVCenter | Qt::TextWordWrap;
}

int PublicationSearchResultRow::titleHeight(int width) const
{
    // Measured as a word-wrapped plain-text label measures itself, so that the title stands where a
    // label would put it.
    const int flags = titleAlignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    return QFontMetrics(titleFont()).boundingRect(0, 0, width, 2000, flags, text()).height();
}

int PublicationSearchResultRow::heightForWidth(int width) const
{
    // One width is cached; event sets it back to -1 on a font, direction or style change.
    if (width != _cachedWidth) {
        const int inner = width - 2 * resultRowHorizontalPadding;
        _cachedTitleHeight = titleHeight(inner);
        // Padding, title, gap, excerpt and padding again, all at the inner width left by the
        // horizontal padding.
        _cachedHeight = resultRowVerticalPadding + _cachedTitleHeight + resultRowLineGap +
                        _excerpt.heightForWidth(inner, font(), layoutDirection()) + resultRowVerticalPadding;
        _cachedWidth = width;
    }
    return _cachedHeight;
}

QSize PublicationSearchResultRow::sizeHint() const
{
    // About a line of the excerpt, without laying the row out at a width it will not have.
    const int width = this->width() > 0 ? this->width() : fontMetrics().averageCharWidth() * 60;
    return {width, heightForWidth(width)};
}

QSize PublicationSearchResultRow::minimumSizeHint() const
{
    // One title line and one excerpt line with the paddings and gap; only the padding sets the
    // minimum width.
    return {2 * resultRowHorizontalPadding, 2 * resultRowVerticalPadding + resultRowLineGap +
                                                QFontMetrics(titleFont()).height() + fontMetrics().height()};
}

void PublicationSearchResultRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor accent = palette().color(QPalette::Highlight);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Press and hover fill the box with a tint of the accent, stronger when pressed; focus adds a
    // two-pixel outline, so both can show at once.
    if (isDown() || underMouse() || hasFocus()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            QColor tint = accent;
            tint.setAlphaF(isDown() ? LunverisMetrics::pressedOpacity : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(box, resultRowCorner, resultRowCorner);
        }
        if (hasFocus()) {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, resultRowCorner, resultRowCorner);
        }
        painter.restore();
    }

    const int inner = width() - 2 * resultRowHorizontalPadding;
    // Called for its side effect: it brings _cachedTitleHeight up to date for the current width
    // before the title's rectangle uses it.
    heightForWidth(width());
    // The title as a plain-text label paints itself: its own direction, the style's text colour.
    const QRect titleRect(resultRowHorizontalPadding, resultRowVerticalPadding, inner, _cachedTitleHeight);
    const QString title = text();
    if (!title.isEmpty()) {
        painter.save();
        // Keeps a title that needs more room than measured from painting over the excerpt.
        painter.setClipRect(titleRect, Qt::IntersectClip);
        painter.setFont(titleFont());
        QStyleOption option;
        option.initFrom(this);
        // The alignment follows the row's direction, while the forced direction follows the
        // title's own text.
        const int flags =
            titleAlignment() | (title.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
        style()->drawItemText(&painter, titleRect, flags, option.palette, isEnabled(), title,
                              foregroundRole());
        painter.restore();
    }
    // QRect::bottom is the last row of pixels inside the rectangle, so adding one gives the first
    // row below the title.
    const int excerptTop = titleRect.bottom() + 1 + resultRowLineGap;
    const QRect excerptRect(resultRowHorizontalPadding, excerptTop, inner,
                            height() - resultRowVerticalPadding - excerptTop);
    // This clip is not restored, as nothing is drawn after the excerpt.
    painter.setClipRect(excerptRect, Qt::IntersectClip);
    painter.setPen(palette().color(QPalette::WindowText));
    _excerpt.draw(painter, excerptRect.topLeft(), inner, font(), layoutDirection());
}

bool PublicationSearchResultRow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        // Hover events arrive because of Qt::WA_Hover and only need a repaint for the tint.
        update();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange ||
               event->type() == QEvent::StyleChange) {
        // Each of these changes the measured text, so both the row's height cache and the
        // excerpt's shaping are dropped and the layout is told.
        _cachedWidth = -1;
        _excerpt.invalidate();
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

PublicationSearchResultList::PublicationSearchResultList(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Watches every focus change in the application so that Tab reaching the last built row builds
    // the next.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
}

PublicationSearchResultList::~PublicationSearchResultList()
{
    // The rows go after this destructor; the focus moves they cause must not reach this list.
    disconnect(qApp, nullptr, this, nullptr);
    if (_viewport) {
        _viewport->removeEventFilter(this);
    }
}

void PublicationSearchResultList::setScrollArea(QScrollArea *area)
{
    // The previous viewport's filter and scroll-bar connection are removed before the new area is
    // taken.
    if (_viewport) {
        _viewport->removeEventFilter(this);
    }
    if (_scrollArea) {
        disconnect(_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    }
    _scrollArea = area;
    _viewport = area != nullptr ? area->viewport() : nullptr;
    if (area != nullptr) {
        area->viewport()->installEventFilter(this);
        // Scrolling moves the viewport's bottom, so more rows may fall within reach.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillView(); });
    }
    fillView();
}

void PublicationSearchResultList::setResults(QList<PublicationSearchResult> results)
{
    // Old rows are hidden at once and deleted on a later turn of the event loop; a row already
    // destroyed shows as null.
    for (const QPointer<PublicationSearchResultRow> &row : std::as_const(_rows)) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    _rows.clear();
    _results = std::move(results);
    updateGeometry();
    fillView();
}

PublicationSearchResultRow *PublicationSearchResultList::row(qsizetype index) const
{
    // An index out of range, or a row already destroyed, gives nullptr.
    return index >= 0 && index < _rows.size() ? _rows.at(index).data() : nullptr;
}

void PublicationSearchResultList::buildNext()
{
    // Rows are built strictly in result order, so the next index is the number already built.
    const qsizetype index = _rows.size();
    if (!_titleFont) {
        // Working out the design's text style is not cheap; a common word makes thousands of rows.
        _titleFont =
            LunverisReaderDesign::theme(LunverisVisualMode::light).font(LunverisTextRole::largeBody, font());
    }
    auto *row = new PublicationSearchResultRow(_results.at(index), *_titleFont, this);
    row->setObjectName(QStringLiteral("publication-search-result-") + QString::number(index));
    // The index is captured by value; the connection ends with the row, so replaced rows emit
    // nothing.
    connect(row, &QAbstractButton::clicked, this, [this, index] { emit activated(index); });
    if (!_rows.isEmpty() && _rows.last()) {
        QWidget::setTabOrder(_rows.last(), row);
    }
    // Placed before it is shown: a child shown without a size and outside a layout would be sized to
    // its hint, which lays its text out at a width it will not keep.
    const int top =
        _rows.isEmpty() || !_rows.last() ? 0 : _rows.last()->y() + _rows.last()->heightForWidth(width());
    row->setGeometry(0, top, width(), row->heightForWidth(width()));
    _rows.append(row);
    // A hidden list leaves its rows hidden; showEvent shows them.
    if (isVisible()) {
        row->show();
    }
}

void PublicationSearchResultList::fillView(bool ahead)
{
    // _filling stops re-entry from events that building rows raises, such as layout requests,
    // which also call fillView.
    if (_filling || _rows.size() >= _results.size()) {
        return;
    }
    if (!_scrollArea) {
        while (_rows.size() < _results.size()) {
            buildNext();
        }
        place();
        updateGeometry();
        return;
    }
    QWidget *viewport = _scrollArea->viewport();
    // While hidden or outside the viewport there is nothing to measure against, so nothing is
    // built.
    if (!isVisible() || !viewport->isAncestorOf(this)) {
        return;
    }
    _filling = true;
    // The list's top in viewport coordinates, negative once scrolled: with a 600-pixel viewport
    // and top at -1200, reach is 1800 in list coordinates, or 2400 with ahead.
    const int top = mapTo(viewport, QPoint(0, 0)).y();
    // One more screen below the view is built ahead, so that scrolling meets built rows.
    const int reach = (ahead ? 2 : 1) * viewport->height() - top;
    const int width = this->width();
    int bottom = 0;
    // The sum of built heights is where the last built row ends in list coordinates.
    for (const QPointer<PublicationSearchResultRow> &row : std::as_const(_rows)) {
        bottom += row->heightForWidth(width);
    }
    const qsizetype before = _rows.size();
    while (_rows.size() < _results.size() && bottom < reach) {
        buildNext();
        bottom += _rows.last()->heightForWidth(width);
    }
    _filling = false;
    if (_rows.size() != before) {
        place();
        updateGeometry();
    }
    // The pass ahead is queued once; _aheadPending keeps repeated calls from queueing more.
    if (!ahead && !_aheadPending && _rows.size() < _results.size()) {
        _aheadPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _aheadPending = false;
                fillView(true);
            },
            Qt::QueuedConnection);
    }
}

void PublicationSearchResultList::followFocus(QWidget *now)
{
    // Only focus landing on the last built row, with results still unbuilt, builds one more.
    if (now == nullptr || _rows.isEmpty() || _rows.size() >= _results.size() || _rows.last() != now) {
        return;
    }
    buildNext();
    place();
    updateGeometry();
}

void PublicationSearchResultList::place()
{
    // A hidden list is placed by showEvent once it appears.
    if (!isVisible()) {
        return;
    }
    const int width = this->width();
    int y = 0;
    for (const QPointer<PublicationSearchResultRow> &row : std::as_const(_rows)) {
        const int height = row->heightForWidth(width);
        row->setGeometry(0, y, width, height);
        y += height;
    }
}

int PublicationSearchResultList::heightForWidth(int width) const
{
    if (_results.isEmpty()) {
        return 0;
    }
    int built = 0;
    for (const QPointer<PublicationSearchResultRow> &row : _rows) {
        built += row->heightForWidth(width);
    }
    // Before any row is built, a title line and an excerpt line.
    const int estimate = _rows.isEmpty() ? 2 * (fontMetrics().height() + resultRowVerticalPadding)
                                         : built / static_cast<int>(_rows.size());
    return built + static_cast<int>(_results.size() - _rows.size()) * estimate;
}

QSize PublicationSearchResultList::sizeHint() const
{
    // A list not yet sized is measured at 320 pixels at least.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

QSize PublicationSearchResultList::minimumSizeHint() const
{
    return {0, 0};
}

bool PublicationSearchResultList::event(QEvent *event)
{
    // A layout request follows a change in the rows' geometry, so rows are stacked again, the new
    // height announced and the view filled.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
        fillView();
    }
    return QWidget::event(event);
}

void PublicationSearchResultList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (const QPointer<PublicationSearchResultRow> &row : std::as_const(_rows)) {
        row->show();
    }
    place();
    fillView();
}

void PublicationSearchResultList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    fillView();
}

bool PublicationSearchResultList::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport resize changes the reach even when the list's own size stays the same.
    if (watched == _viewport && event->type() == QEvent::Resize) {
        fillView();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lunveris
