#pragma once

#include <QWidget>

namespace lunveris {

/// The stand-in of a cover image: a box filled with the palette's surface and a book glyph of 48 in
/// gold in its middle. Hidden from assistive technology, like a cover image.
class LunverisBookCoverPlaceholder : public QWidget {
    Q_OBJECT

public:
    static constexpr int glyphSize = 48;

    explicit LunverisBookCoverPlaceholder(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lunveris
