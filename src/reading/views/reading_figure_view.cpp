#include "reading/views/reading_figure_view.h"

#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"

#include <QAccessible>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lunveris {

namespace {

/// The box the figure's image is drawn into.
class FigureCanvas final : public QWidget {
public:
    FigureCanvas(const QImage &image, QString figureId, QWidget *parent)
        : QWidget(parent), _image(image), _figureId(std::move(figureId))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!_image.isNull()) {
            painter.fillRect(rect(), Qt::white);
            painter.drawImage(rect(), _image);
            return;
        }
        const LunverisSemanticColors &colors = lunverisColors(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.outline, 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QFontMetrics metrics(font());
        const int iconSize = 32;
        const int gap = 8;
        const int total = iconSize + gap + metrics.height();
        const int top = (height() - total) / 2;
        lunverisIcon(LunverisIconGlyph::brokenImage, colors.textMuted)
            .paint(&painter, QRect((width() - iconSize) / 2, top, iconSize, iconSize));
        painter.setPen(colors.textPrimary);
        painter.drawText(QRect(0, top + iconSize + gap, width(), metrics.height()), Qt::AlignHCenter,
                         metrics.elidedText(_figureId, Qt::ElideRight, width() - 8));
    }

private:
    QImage _image;
    QString _figureId;
};

QString accessibleLabel(const PublicationFigurePlacement &figure)
{
    for (const std::optional<QString> &candidate : {figure.caption, figure.alternativeText, figure.title}) {
        if (candidate) {
            return *candidate;
        }
    }
    return figure.figureId;
}

} // namespace

QImage ReadingFigureView::readImage(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Qt's own limit, in megabytes of decoded image, guards formats whose size is not known up front.
    reader.setAllocationLimit(static_cast<int>(maximumPixels * 4 / (1024 * 1024)));
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maximumPixels) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

ReadingFigureView::ReadingFigureView(PublicationFigurePlacement figure, QWidget *parent)
    : QWidget(parent)
    , _figure(std::move(figure))
    , _image(readImage(_figure.assetPath))
    , _canvas(new FigureCanvas(_image, _figure.figureId, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setObjectName(QStringLiteral("reading-publication-figure-") + _figure.stableId);
    _canvas->setObjectName(QStringLiteral("reading-publication-figure-canvas-") + _figure.stableId);
    setAccessibleName(accessibleLabel(_figure));
    setAccessibleDescription(QString());
}

QSize ReadingFigureView::canvasSize(int width) const
{
    const double preferred = _figure.widthPoints * 4.0 / 3.0;
    const double shown = std::clamp(preferred, 0.0, static_cast<double>(std::max(width, 0)));
    const double ratio = _figure.heightPoints > 0 ? _figure.widthPoints / _figure.heightPoints : 1.0;
    const double height = ratio > 0 ? shown / ratio : shown;
    return {static_cast<int>(std::lround(shown)), static_cast<int>(std::lround(height))};
}

int ReadingFigureView::heightForWidth(int width) const
{
    return canvasSize(width).height();
}

QSize ReadingFigureView::sizeHint() const
{
    const QSize size = canvasSize(width() > 0 ? width() : 600);
    return size;
}

void ReadingFigureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize size = canvasSize(width());
    _canvas->setGeometry((width() - size.width()) / 2, 0, size.width(), size.height());
}

} // namespace lunveris
