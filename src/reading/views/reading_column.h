#pragma once

#include <QList>
#include <QWidget>

namespace lunveris {

/// A column of views one above the other, each at the column's full width and at the height it wants
/// for that width, with its own space above and below. Unlike a box layout it asks each child for its
/// height once per width, which keeps long chapter text from being laid out again and again.
class ReadingColumn : public QWidget {
    Q_OBJECT
public:
    explicit ReadingColumn(QWidget *parent = nullptr);

    /// Takes child over.
    void addView(QWidget *child, int spaceAbove = 0, int spaceBelow = 0);
    QList<QWidget *> views() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Item {
        QWidget *view = nullptr;
        int spaceAbove = 0;
        int spaceBelow = 0;
    };
    static int heightOf(const QWidget *view, int width);
    void place();

    QList<Item> _items;
};

} // namespace lunveris
