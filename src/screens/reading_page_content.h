#pragma once

#include <QWidget>

namespace lunveris {

class ReadingColumn;

/// The reading column inside the reader's scroll view: the chapter title ("reading-chapter-title"), the
/// body and a clearance at the end ("reading-content-end-clearance"), centred, at most the reading width,
/// with the page padding at the sides and 24 (compact) or 32 above and below. Its height follows its width.
class ReadingPageContent final : public QWidget {
public:
    /// Takes body as a child; preferredWidth is the reading width chosen in the appearance.
    ReadingPageContent(const QString &title, const QFont &titleFont, QWidget *body, double preferredWidth,
                       QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int verticalPadding() const;
    int columnWidth(int width) const;

    ReadingColumn *_column;
    double _preferredWidth;
};

} // namespace lunveris
