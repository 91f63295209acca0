#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace lunveris {

/// A painted circular progress indicator: a spinning arc while the amount is unknown, a partial ring
/// over a track once a value is set.
///
/// The arc is drawn in QPalette::Highlight and the track in QPalette::Base. The indeterminate arc
/// only moves while the indicator is shown and reduced motion is off; otherwise it stands still.
class CircularProgressIndicator : public QWidget {
    Q_OBJECT

public:
    explicit CircularProgressIndicator(QWidget *parent = nullptr);

    /// The fraction done, or nothing for the indeterminate mode.
    std::optional<double> value() const { return _value; }

    /// Sets the fraction done, clamped to 0..1 (a value that is not a number counts as 0); nothing
    /// switches to the indeterminate mode.
    void setValue(std::optional<double> value);

    qreal strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(qreal width);

    /// Whether the arc is moving at the moment.
    bool isAnimating() const { return _timer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();
    void advance();

    std::optional<double> _value;
    qreal _strokeWidth = 4.0;
    QTimer _timer;
    QElapsedTimer _clock;
};

} // namespace lunveris
