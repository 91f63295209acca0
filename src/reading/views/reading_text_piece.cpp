/*
 * A read-only text widget that lays out its text paragraph by paragraph with QTextLayout, and
 * supports mouse selection, Select All, copying and one mark (a highlight or a reveal point) over
 * a range. The text is split once at line feeds. ensureLayout computes each paragraph's top and
 * height for a width and discards the laid-out lines, while paragraphLayout lays a paragraph out
 * again on demand and keeps at most keptParagraphLayouts of them, dropping the oldest first.
 * Painting, hit testing and cursor rectangles find paragraphs by binary search on start or top,
 * which relies on the paragraphs being stored in text order. heightForWidth answers with a cheap
 * estimate while the widget is hidden and not laid out at the asked width.
 */
#include "reading/views/reading_text_piece.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lunveris {

namespace {

// The alpha of the gold highlight painted behind the marked range.
constexpr double highlightOpacity = 0.35;
/// Paragraphs whose lines are kept: more than a screen of short paragraphs, few enough that a long
/// chapter holds only a fraction of its glyphs.
constexpr std::size_t keptParagraphLayouts = 96;

} // namespace

ReadingTextPiece::ReadingTextPiece(QString text, LunverisReadingTextStyle style, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    setFont(_style.font);
    qint64 start = 0;
    // A line feed (after an optional carriage return) ends a paragraph.
    while (true) {
        const qsizetype feed = _text.indexOf(u'\n', start);
        Paragraph paragraph;
        paragraph.start = start;
        const qint64 end = feed < 0 ? _text.size() : feed;
        // A carriage return before the feed is left out of the paragraph. For "ab\r\ncd" the feed
        // is at 3, so the first paragraph is start 0, length 2, and the next starts at 4.
        const qint64 visibleEnd = end > start && _text.at(end - 1) == u'\r' ? end - 1 : end;
        paragraph.length = visibleEnd - start;
        _paragraphs.push_back(std::move(paragraph));
        // Even an empty text yields one paragraph of length 0, so _paragraphs is never empty,
        // which front() in paragraphAt and offsetAt relies on.
        if (feed < 0) {
            break;
        }
        start = feed + 1;
    }
}

ReadingTextPiece::~ReadingTextPiece() = default;

void ReadingTextPiece::ensureLayout(int width) const
{
    // Widths below 1 count as 1, and asking again at the same width does nothing.
    width = std::max(width, 1);
    if (width == _layoutWidth) {
        return;
    }
    // _layoutCount goes up by one for each full layout of the text.
    ++_layoutCount;
    _layoutWidth = width;
    // Kept layouts were built at the old width, so they are dropped here, and paragraphLayout
    // rebuilds them at the new width.
    for (const std::size_t index : _keptLayouts) {
        _paragraphs[index].layout.reset();
    }
    _keptLayouts.clear();
    double top = 0;
    for (Paragraph &paragraph : _paragraphs) {
        // Only the heights stay; without its glyph cache the layout frees its shaping once laid out.
        QTextLayout layout(_text.mid(paragraph.start, paragraph.length), _style.font);
        paragraph.top = top;
        paragraph.height = layOutLines(layout, width);
        // Tops accumulate: heights of 20 and 40 give tops 0 and 20 and a total height of 60.
        top += paragraph.height;
    }
    _height = top;
}

double ReadingTextPiece::layOutLines(QTextLayout &layout, int width) const
{
    const double spacing = std::max(1.0, _style.lineSpacing());
    QTextOption option;
    // A word too long for the width is broken anywhere when no word boundary fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const bool rightToLeft = layout.text().isRightToLeft();
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute makes right mean the right edge whatever the direction, so right-to-left
    // paragraphs sit against the right edge.
    option.setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const double box = std::max(spacing, line.height());
        // The glyphs stand in the middle of their line's box.
        line.setPosition(QPointF(0, y + (box - line.height()) / 2));
        y += box;
    }
    layout.endLayout();
    // A paragraph with no lines still takes one spacing of height.
    return std::max(y, spacing);
}

const QTextLayout &ReadingTextPiece::paragraphLayout(const Paragraph &paragraph) const
{
    // The mutable paragraph is found by its index in the vector, so the argument must be an
    // element of _paragraphs.
    Paragraph &kept = _paragraphs[static_cast<std::size_t>(&paragraph - _paragraphs.data())];
    if (kept.layout) {
        return *kept.layout;
    }
    // Eviction is first in, first out: the layout built earliest goes, even if it was used a
    // moment ago.
    if (_keptLayouts.size() >= keptParagraphLayouts) {
        _paragraphs[_keptLayouts.front()].layout.reset();
        _keptLayouts.pop_front();
    }
    kept.layout = std::make_unique<QTextLayout>(_text.mid(kept.start, kept.length), _style.font);
    // A kept paragraph is painted again as the view scrolls: its glyphs are worth keeping with it.
    kept.layout->setCacheEnabled(true);
    // The lines are laid out at the width ensureLayout last set, exactly as ensureLayout placed
    // them, so they agree with the stored top and height.
    layOutLines(*kept.layout, std::max(_layoutWidth, 1));
    // The index is recorded so that eviction and ensureLayout can reset this layout later.
    _keptLayouts.push_back(static_cast<std::size_t>(&kept - _paragraphs.data()));
    return *kept.layout;
}

double ReadingTextPiece::estimatedHeight(int width) const
{
    const QFontMetricsF metrics(_style.font);
    const double box = std::max(std::max(1.0, _style.lineSpacing()), metrics.height());
    // Characters per line come from the average character width, and each paragraph takes at least
    // one line. At width 600 with an average of 10, that is 60 per line, so a paragraph of 130
    // characters counts as 3 lines.
    const double perLine = std::max(1.0, std::floor(width / std::max(1.0, metrics.averageCharWidth())));
    double lines = 0;
    for (const Paragraph &paragraph : _paragraphs) {
        lines += std::max(1.0, std::ceil(static_cast<double>(paragraph.length) / perLine));
    }
    return lines * box;
}

int ReadingTextPiece::heightForWidth(int width) const
{
    // Layouts ask for heights at provisional widths while the page is being put together; the text is
    // laid out once, at the width it is shown at, and an estimate stands in until then.
    if (std::max(width, 1) != _layoutWidth && !isVisible()) {
        return static_cast<int>(std::ceil(estimatedHeight(std::max(width, 1))));
    }
    ensureLayout(width);
    return static_cast<int>(std::ceil(_height));
}

QSize ReadingTextPiece::sizeHint() const
{
    // Before the first layout, the hint uses a default width.
    const int width = _layoutWidth > 0 ? _layoutWidth : LunverisMetrics::unsizedLayoutWidth;
    return {width, heightForWidth(width)};
}

QSize ReadingTextPiece::minimumSizeHint() const
{
    // A zero minimum lets layouts shrink the piece to any width, since the text wraps anywhere.
    return {0, 0};
}

const ReadingTextPiece::Paragraph *ReadingTextPiece::paragraphAt(qint64 offset) const
{
    // upper_bound finds the first paragraph starting after offset, and the one before it holds the
    // offset. For "ab\r\ncd", offsets 2 and 3 fall in the first paragraph, and cursorRect clamps
    // them to its length 2.
    const auto found = std::upper_bound(_paragraphs.begin(), _paragraphs.end(), offset,
                                        [](qint64 value, const Paragraph &p) { return value < p.start; });
    return found == _paragraphs.begin() ? &_paragraphs.front() : &*std::prev(found);
}

QRectF ReadingTextPiece::cursorRect(qint64 offset) const
{
    ensureLayout(width());
    offset = std::clamp<qint64>(offset, 0, _text.size());
    const Paragraph *paragraph = paragraphAt(offset);
    const QTextLayout &layout = paragraphLayout(*paragraph);
    const int position =
        static_cast<int>(std::clamp<qint64>(offset - paragraph->start, 0, paragraph->length));
    QTextLine line = layout.lineForTextPosition(position);
    // A position with no line falls back to the first line; a paragraph with no lines at all gives
    // a zero-width rectangle one spacing high at its top.
    if (!line.isValid()) {
        line = layout.lineAt(0);
    }
    if (!line.isValid()) {
        return {0, paragraph->top, 0, _style.lineSpacing()};
    }
    const double x = line.cursorToX(position);
    return {x, paragraph->top + line.y(), 0, line.height()};
}

qint64 ReadingTextPiece::offsetAt(const QPointF &point) const
{
    ensureLayout(width());
    // The chosen paragraph is the last one whose top is at or above the point, and points above
    // the first paragraph go to the first.
    const auto found = std::upper_bound(_paragraphs.begin(), _paragraphs.end(), point.y(),
                                        [](double value, const Paragraph &p) { return value < p.top; });
    const Paragraph &paragraph = found == _paragraphs.begin() ? _paragraphs.front() : *std::prev(found);
    const QTextLayout &layout = paragraphLayout(paragraph);
    const double y = point.y() - paragraph.top;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        // The first line whose bottom lies below y wins, and points below the last line use the
        // last line. xToCursor gives an offset within the paragraph, so the paragraph's start is
        // added to it.
        if (y < line.y() + line.height() || index == layout.lineCount() - 1) {
            return paragraph.start + line.xToCursor(point.x());
        }
    }
    // Reached only when the layout has no lines.
    return paragraph.start;
}

void ReadingTextPiece::setMark(ReadingPieceMark mark, qint64 start, qint64 end, QString key)
{
    _mark = mark;
    _markStart = std::clamp<qint64>(start, 0, _text.size());
    // The end is clamped to at least the start, so a reversed range becomes empty.
    _markEnd = std::clamp<qint64>(end, _markStart, _text.size());
    delete _markWidget;
    // A widget is made only for a mark other than none that comes with a key, and it carries the
    // key as its object name.
    if (mark != ReadingPieceMark::none && !key.isEmpty()) {
        auto *widget = new QWidget(this);
        widget->setObjectName(key);
        // The widget passes mouse events through, so clicks on it still select text in the piece.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->setAttribute(Qt::WA_NoSystemBackground);
        _markWidget = widget;
        placeMarkWidget();
        widget->show();
    }
    update();
}

void ReadingTextPiece::placeMarkWidget()
{
    // Placement waits until the piece has a width; resizeEvent calls this again once it does.
    if (_markWidget == nullptr || width() <= 0) {
        return;
    }
    const QRectF first = cursorRect(_markStart);
    if (_mark == ReadingPieceMark::reveal) {
        // A zero-width mark at the top of the line where the range starts.
        _markWidget->setGeometry(QRect(QPoint(qRound(first.x()), qRound(first.y())), QSize(0, 0)));
        return;
    }
    const QRectF last = cursorRect(_markEnd);
    // A range on one line spans between its two x positions. A range over several lines spans from
    // its start to the right edge, one line high: starting at x 40 on one line and ending on a
    // later line gives 40 to width().
    const double right = qFuzzyCompare(first.y(), last.y()) ? std::max(first.x(), last.x()) : width();
    const double left = qFuzzyCompare(first.y(), last.y()) ? std::min(first.x(), last.x()) : first.x();
    // The mark is kept at least one pixel wide, so an empty range still has a visible box.
    _markWidget->setGeometry(QRectF(left, first.y(), std::max(1.0, right - left), first.height()).toRect());
}

void ReadingTextPiece::setSelection(qint64 anchor, qint64 position)
{
    // The anchor may lie after the position; selectedText and paintEvent order them with min and
    // max.
    _selectionAnchor = std::clamp<qint64>(anchor, 0, _text.size());
    _selectionPosition = std::clamp<qint64>(position, 0, _text.size());
    update();
}

QString ReadingTextPiece::selectedText() const
{
    const qint64 start = std::min(_selectionAnchor, _selectionPosition);
    const qint64 end = std::max(_selectionAnchor, _selectionPosition);
    return _text.mid(start, end - start);
}

void ReadingTextPiece::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int before = _layoutWidth;
    ensureLayout(width());
    placeMarkWidget();
    // Geometry is updated only after a fresh layout whose height differs from the current height,
    // which makes the parent layout ask heightForWidth again.
    if (_layoutWidth != before && static_cast<int>(std::ceil(_height)) != height()) {
        // The estimate the piece was placed at gives way to the laid-out height.
        updateGeometry();
    }
}

void ReadingTextPiece::paintEvent(QPaintEvent *event)
{
    ensureLayout(width());
    QPainter painter(this);
    painter.setPen(_style.colour);
    const QRectF exposed = event->rect();
    const qint64 selectionStart = std::min(_selectionAnchor, _selectionPosition);
    const qint64 selectionEnd = std::max(_selectionAnchor, _selectionPosition);
    QColor highlight = lunverisColors(this).gold;
    highlight.setAlphaF(highlightOpacity);
    // Paragraphs are in order from the top; only those inside the exposed area are painted, and
    // QTextLayout::draw leaves out their lines outside the clip.
    const auto first = std::upper_bound(_paragraphs.begin(), _paragraphs.end(), exposed.top(),
                                        [](double value, const Paragraph &p) { return value < p.top; });
    for (auto it = first == _paragraphs.begin() ? first : std::prev(first); it != _paragraphs.end(); ++it) {
        const Paragraph &paragraph = *it;
        if (paragraph.top > exposed.bottom()) {
            break;
        }
        const qint64 length = paragraph.length;
        QList<QTextLayout::FormatRange> formats;
        const auto addRange = [&](qint64 start, qint64 end, const QTextCharFormat &format) {
            // Ranges are clamped into the paragraph: a selection from 5 to 20 over a paragraph
            // starting at 10 with length 6 becomes 0 to 6.
            const qint64 from = std::clamp<qint64>(start - paragraph.start, 0, length);
            const qint64 to = std::clamp<qint64>(end - paragraph.start, 0, length);
            if (from < to) {
                formats.append({static_cast<int>(from), static_cast<int>(to - from), format});
            }
        };
        if (_mark == ReadingPieceMark::highlight) {
            QTextCharFormat format;
            format.setBackground(highlight);
            addRange(_markStart, _markEnd, format);
        }
        // The selection's range is listed after the mark's.
        if (selectionStart < selectionEnd) {
            QTextCharFormat format;
            format.setBackground(palette().color(QPalette::Highlight));
            format.setForeground(palette().color(QPalette::HighlightedText));
            addRange(selectionStart, selectionEnd, format);
        }
        // Each paragraph is drawn at its top, with the clip rectangle moved into the paragraph's
        // own coordinates.
        paragraphLayout(paragraph).draw(&painter, QPointF(0, paragraph.top), formats,
                                        exposed.translated(0, -paragraph.top));
    }
}

void ReadingTextPiece::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const qint64 offset = offsetAt(event->position());
    // Shift extends the selection from the existing anchor; a plain click collapses the selection
    // to the clicked offset.
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        setSelection(_selectionAnchor, offset);
    } else {
        setSelection(offset, offset);
    }
    event->accept();
}

void ReadingTextPiece::mouseMoveEvent(QMouseEvent *event)
{
    // Only a drag with the left button held extends the selection.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    setSelection(_selectionAnchor, offsetAt(event->position()));
    event->accept();
}

void ReadingTextPiece::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qint64 offset = offsetAt(event->position());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, _text);
    finder.setPosition(static_cast<qsizetype>(offset));
    // An offset already at the start of a word stays put; otherwise the search goes back to the
    // previous boundary. A result of -1 is raised to 0 below, and a missing next boundary becomes
    // the text's end.
    const qsizetype start =
        finder.isAtBoundary() && finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)
            ? offset
            : finder.toPreviousBoundary();
    finder.setPosition(static_cast<qsizetype>(offset));
    const qsizetype end = finder.toNextBoundary();
    setSelection(std::max<qsizetype>(start, 0), end < 0 ? _text.size() : end);
    event->accept();
}

void ReadingTextPiece::keyPressEvent(QKeyEvent *event)
{
    // Copy acts only on a non-empty selection; otherwise the key goes on to the Select All check
    // and is then ignored.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        setSelection(0, _text.size());
        event->accept();
        return;
    }
    // Everything else belongs to the reading view's keys.
    event->ignore();
}

} // namespace lunveris
