#pragma once

#include "publications/publication_figure_placement.h"

#include <QImage>
#include <QWidget>

namespace lunveris {

/// A figure of a chapter: its image centred at widthPoints x 4/3 (at most the width there is) with its
/// aspect ratio, on white, or a framed placeholder with the figure id when the image cannot be read.
///
/// The image is read with an allocation limit; a file that is missing, undecodable, or whose
/// dimensions are too large gives the placeholder, never a failure.
class ReadingFigureView : public QWidget {
    Q_OBJECT
public:
    /// The largest image read, in pixels.
    static constexpr qint64 maximumPixels = 40'000'000;

    explicit ReadingFigureView(PublicationFigurePlacement figure, QWidget *parent = nullptr);

    const PublicationFigurePlacement &figure() const { return _figure; }
    bool hasImage() const { return !_image.isNull(); }
    /// The centred box the image stands in (its object name is the canvas key).
    QWidget *canvas() const { return _canvas; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    /// The image at path, or a null image when it cannot be read within the limit.
    static QImage readImage(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize canvasSize(int width) const;

    PublicationFigurePlacement _figure;
    QImage _image;
    QWidget *_canvas;
};

} // namespace lunveris
