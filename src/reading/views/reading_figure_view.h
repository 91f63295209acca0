#pragma once

#include "publications/publication_figure_placement.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace lunveris {

class ReadingFigureImageLoader;

/// A figure of a chapter: its image centred at widthPoints x 4/3 (at most the width there is) with its
/// aspect ratio, on white, or a framed placeholder with the figure id when the image cannot be read.
///
/// The image is decoded by the chapter's loader on the worker, at the size the canvas is shown at, once
/// the figure comes within one screen of the viewport of the scroll area it stands in (outside one, once
/// it is shown); a canvas that grows later asks for a larger image. Until then the box stays white. A
/// file that is missing, not a regular file inside its package, undecodable, too large or beyond the
/// chapter's budget gives the placeholder, never a failure.
class ReadingFigureView : public QWidget {
    Q_OBJECT
public:
    /// images is shared by the figures of one chapter.
    ReadingFigureView(PublicationFigurePlacement figure, std::shared_ptr<ReadingFigureImageLoader> images,
                      QWidget *parent = nullptr);
    ~ReadingFigureView() override;

    const PublicationFigurePlacement &figure() const { return _figure; }
    bool hasImage() const { return !_image.isNull(); }
    /// The decoded image, null without one.
    const QImage &image() const { return _image; }
    /// Whether the image is being read or decoded.
    bool isLoading() const { return _loading; }
    /// Whether the placeholder stands in for an image that could not be had.
    bool showsPlaceholder() const { return _unavailable; }
    /// The centred box the image stands in (its object name is the canvas key).
    QWidget *canvas() const { return _canvas; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize canvasSize(int width) const;
    /// Checks the reach once the pending layout is done.
    void scheduleCheck();
    /// Asks for the image when the figure is within reach and has none of the size shown.
    void checkReach();
    bool withinReach() const;
    QCoro::Task<void> loadImage(QSize pixels);

    PublicationFigurePlacement _figure;
    std::shared_ptr<ReadingFigureImageLoader> _images;
    QImage _image;
    QWidget *_canvas;
    // The viewport, not its scroll area: events reach the viewport while the scroll area is being
    // destroyed, when a pointer to it no longer points to a scroll area.
    QPointer<QWidget> _viewport;
    /// The device pixels last asked for.
    QSize _requested;
    bool _loading = false;
    bool _unavailable = false;
    bool _checkPending = false;
};

} // namespace lunveris
