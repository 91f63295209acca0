#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

namespace lunveris {

/// A layout that places its items side by side in reading order and wraps them into further lines
/// when the width runs out; lines start at the right edge in right-to-left layouts.
///
/// Each item gets its size hint (narrowed to the width when it is wider than a whole line). A
/// negative spacing takes the style's layout spacing. With the alignment Qt::AlignHCenter every line is
/// centred in the width.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(QWidget *parent = nullptr);
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    /// The gap between two items of a line.
    int horizontalSpacing() const;
    void setHorizontalSpacing(int spacing);

    /// The gap between two lines.
    int verticalSpacing() const;
    void setVerticalSpacing(int spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    int resolvedSpacing(int spacing, QStyle::PixelMetric metric) const;

    QList<QLayoutItem *> _items;
    int _horizontalSpacing = -1;
    int _verticalSpacing = -1;
};

} // namespace lunveris
