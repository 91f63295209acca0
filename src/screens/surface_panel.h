#pragma once

#include <QWidget>

namespace lunveris {

/// A panel of the palette's surface colour.
class SurfacePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lunveris
