/*
 * Shows one chapter figure as a centred canvas, sized from the figure's width in points and its
 * aspect ratio, and loads the image lazily. Show, move and resize events, viewport resizes and
 * vertical scrolling all lead to checkReach, mostly through scheduleCheck, which runs one check
 * after the pending layout. checkReach starts an asynchronous load only when the canvas is near
 * the viewport and needs more pixels than the last request. loadImage stores the result, or
 * switches the canvas to the placeholder when no image was ever obtained.
 */
#include "reading/views/reading_figure_view.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "platform/detach.h"
#include "reading/reading_figure_image_loader.h"
#include "ui/run_after_layout.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lunveris {

namespace {

/// The box the figure's image is drawn into: white while the image is awaited, the image once it is
/// there, the placeholder when there is none to be had.
class FigureCanvas final : public QWidget {
public:
    FigureCanvas(QString figureId, QWidget *parent) : QWidget(parent), _figureId(std::move(figureId))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setImage(const QImage &image)
    {
        _image = image;
        update();
    }
    void setPlaceholder(bool placeholder)
    {
        _placeholder = placeholder;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The white fill serves both the loaded image and the waiting state; the framed
        // broken-image box is drawn only with no image and the placeholder flag set.
        if (!_image.isNull() || !_placeholder) {
            painter.fillRect(rect(), Qt::white);
            if (!_image.isNull()) {
                painter.drawImage(rect(), _image);
            }
            return;
        }
        const LunverisSemanticColors &colors = lunverisColors(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.outline, 1));
        // The half-pixel inset puts the 1 px outline on whole pixels inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QFontMetrics metrics(font());
        const int iconSize = 32;
        const int gap = 8;
        const int total = iconSize + gap + metrics.height();
        // The icon, the gap and one text line are centred as a block: for a height of 120 and a 16
        // px line, total is 56 and top is 32.
        const int top = (height() - total) / 2;
        lunverisIcon(LunverisIconGlyph::brokenImage, colors.textMuted)
            .paint(&painter, QRect((width() - iconSize) / 2, top, iconSize, iconSize));
        painter.setPen(colors.textPrimary);
        // The id is elided to 8 px less than the width to leave a small margin at the sides.
        painter.drawText(QRect(0, top + iconSize + gap, width(), metrics.height()), Qt::AlignHCenter,
                         metrics.elidedText(_figureId, Qt::ElideRight, width() - 8));
    }

private:
    QImage _image;
    QString _figureId;
    bool _placeholder = false;
};

QString accessibleLabel(const PublicationFigurePlacement &figure)
{
    // The caption comes first, then the alternative text, then the title; the figure id is the
    // label when none of them is set.
    for (const std::optional<QString> &candidate : {figure.caption, figure.alternativeText, figure.title}) {
        if (candidate) {
            return *candidate;
        }
    }
    return figure.figureId;
}

QScrollArea *enclosingScrollArea(QWidget *widget)
{
    for (QWidget *above = widget->parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            return area;
        }
    }
    return nullptr;
}

} // namespace

ReadingFigureView::ReadingFigureView(PublicationFigurePlacement figure,
                                     std::shared_ptr<ReadingFigureImageLoader> images, QWidget *parent)
    : QWidget(parent)
    , _figure(std::move(figure))
    , _images(std::move(images))
    , _canvas(new FigureCanvas(_figure.figureId, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setObjectName(QStringLiteral("reading-publication-figure-") + _figure.stableId);
    _canvas->setObjectName(QStringLiteral("reading-publication-figure-canvas-") + _figure.stableId);
    setAccessibleName(accessibleLabel(_figure));
    setAccessibleDescription(QString());
}

ReadingFigureView::~ReadingFigureView() = default;

QSize ReadingFigureView::canvasSize(int width) const
{
    // Converts points to pixels at 4/3: a figure 300 pt wide prefers 400 px, which is then clamped
    // to the available width and never goes below zero.
    const double preferred = _figure.widthPoints * 4.0 / 3.0;
    const double shown = std::clamp(preferred, 0.0, static_cast<double>(std::max(width, 0)));
    const double ratio = _figure.heightPoints > 0 ? _figure.widthPoints / _figure.heightPoints : 1.0;
    // The height keeps the point ratio: a 300 x 150 pt figure in a 200 px width has ratio 2 and a
    // height of 100 px; zero height points make it square.
    const double height = ratio > 0 ? shown / ratio : shown;
    return {static_cast<int>(std::lround(shown)), static_cast<int>(std::lround(height))};
}

int ReadingFigureView::heightForWidth(int width) const
{
    return canvasSize(width).height();
}

QSize ReadingFigureView::sizeHint() const
{
    const QSize size = canvasSize(width() > 0 ? width() : LunverisMetrics::unsizedLayoutWidth);
    return size;
}

void ReadingFigureView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The viewport is looked up once, on the first show, and later shows reuse it.
    if (!_viewport) {
        if (QScrollArea *scrollArea = enclosingScrollArea(this)) {
            _viewport = scrollArea->viewport();
            _viewport->installEventFilter(this);
            // Scrolling changes what is within reach without moving this widget within its parent,
            // so the scroll bar triggers a check directly.
            connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    &ReadingFigureView::checkReach);
        }
    }
    scheduleCheck();
}

void ReadingFigureView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    scheduleCheck();
}

void ReadingFigureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize size = canvasSize(width());
    // The canvas is centred horizontally at the top; the view's own height comes from
    // heightForWidth, so the canvas fills it vertically.
    _canvas->setGeometry((width() - size.width()) / 2, 0, size.width(), size.height());
    scheduleCheck();
}

bool ReadingFigureView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _viewport && event->type() == QEvent::Resize) {
        scheduleCheck();
    }
    return QWidget::eventFilter(watched, event);
}

void ReadingFigureView::scheduleCheck()
{
    // Positions settle only when the layout is done; one check then stands for every move before it.
    if (_checkPending || !isVisible()) {
        return;
    }
    _checkPending = true;
    // The QPointer lets the deferred call do nothing if the view is destroyed before it runs.
    QPointer<ReadingFigureView> self(this);
    runAfterLayout(this, [self] {
        if (self) {
            self->_checkPending = false;
            self->checkReach();
        }
    });
}

bool ReadingFigureView::withinReach() const
{
    if (!isVisible() || _canvas->size().isEmpty()) {
        return false;
    }
    if (!_viewport) {
        // Outside a scroll area, any visible canvas with a non-empty size counts as within reach.
        return true;
    }
    QWidget *viewport = _viewport;
    // A view that is no longer under the viewport is not loaded for it.
    if (!viewport->isAncestorOf(this)) {
        return false;
    }
    // One screen above and below the viewport, as the library home builds its cards ahead.
    const int top = _canvas->mapTo(viewport, QPoint(0, 0)).y();
    const int screen = viewport->height();
    // With a 600 px viewport, the canvas is within reach when its bottom lies below -600 and its
    // top above 1200 in viewport coordinates.
    return top + _canvas->height() > -screen && top < 2 * screen;
}

void ReadingFigureView::checkReach()
{
    // _unavailable stops further attempts once no image could be had, and _loading keeps requests
    // to one at a time.
    if (_loading || _unavailable || !withinReach()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Device pixels are rounded up: a 200 x 100 canvas at ratio 1.5 asks for 300 x 150.
    const QSize pixels(static_cast<int>(std::ceil(_canvas->width() * ratio)),
                       static_cast<int>(std::ceil(_canvas->height() * ratio)));
    // An image asked for at a size at least as large serves this one too.
    if (!_requested.isEmpty() && pixels.width() <= _requested.width() &&
        pixels.height() <= _requested.height()) {
        return;
    }
    _requested = pixels;
    _loading = true;
    // detach runs the coroutine without awaiting it; loadImage clears _loading when it resumes.
    detach(loadImage(pixels), QStringLiteral("ReadingFigureView::loadImage"));
}

QCoro::Task<void> ReadingFigureView::loadImage(QSize pixels)
{
    QPointer<ReadingFigureView> self(this);
    // The view is passed to the loader as context, and self tells whether the view still exists
    // after the await.
    QCoro::Task<QImage> loading = _images->load(_figure.assetPath, pixels, self.data());
    const QImage image = co_await std::move(loading);
    if (!self) {
        co_return;
    }
    _loading = false;
    auto *canvas = static_cast<FigureCanvas *>(_canvas);
    // A failed load keeps any earlier, smaller image; the placeholder shows only when no image was
    // ever loaded.
    if (!image.isNull()) {
        _image = image;
        canvas->setImage(_image);
    } else if (_image.isNull()) {
        _unavailable = true;
        canvas->setPlaceholder(true);
    }
    // The canvas may have grown while the image was decoded.
    scheduleCheck();
}

} // namespace lunveris
