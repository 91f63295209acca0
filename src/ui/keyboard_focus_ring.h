#pragma once

#include <QPointer>
#include <QWidget>

namespace lunveris {

/// A ring of 2 in the palette's Highlight colour, with corners rounded by 8, drawn over a widget that
/// shows no focus of its own (a scrolling reading view) while the keyboard has moved the focus to it
/// with Tab or Backtab. Focus given to it in any other way (when its page is shown, by a click) draws
/// none, so the ring appears only where a keyboard user needs to see where Tab has gone.
///
/// The ring is a child of the widget above its other children and lets every pointer event through.
class KeyboardFocusRing : public QWidget {
    Q_OBJECT

public:
    explicit KeyboardFocusRing(QWidget *target);

    /// Whether the ring is drawn now.
    bool isShown() const { return isVisible(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> _target;
};

} // namespace lunveris
