/*
 * Draws a ring progress indicator in two modes. With a value, it draws a track circle and a
 * clockwise arc for the fraction. With no value, it draws an arc that turns and grows and shrinks,
 * repainted by a timer every 16 ms. updateAnimation alone starts and stops the timer, and runs on
 * value changes, show, hide and reduced-motion changes. paintEvent derives each frame from the
 * elapsed clock, so no state passes between frames.
 */
#include "ui/circular_progress_indicator.h"

#include "ui/reduced_motion.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lunveris {

namespace {

constexpr int defaultExtent = 36;
constexpr int frameInterval = 16;
// One turn of the arc, and one cycle of its growing and shrinking, in milliseconds.
constexpr double turnDuration = 1568.0;
constexpr double breathDuration = 1333.0;
// Span of the arc in sixteenths of a degree (QPainter's unit): between a sliver and three quarters.
constexpr double shortestSpan = 0.05 * 360.0 * 16.0;
constexpr double longestSpan = 0.75 * 360.0 * 16.0;
// The span of the arc that stands still when it may not move.
constexpr double stillSpan = 0.25 * 360.0 * 16.0;

} // namespace

CircularProgressIndicator::CircularProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _timer.setInterval(frameInterval);
    connect(&_timer, &QTimer::timeout, this, &CircularProgressIndicator::advance);
    connect(ReducedMotion::notifier(), &ReducedMotion::changed, this,
            &CircularProgressIndicator::updateAnimation);
}

void CircularProgressIndicator::setValue(std::optional<double> value)
{
    if (value) {
        // A missing value means indeterminate; NaN becomes 0, and anything else is clamped, so 1.4
        // becomes 1.0.
        value = std::isnan(*value) ? 0.0 : std::clamp(*value, 0.0, 1.0);
    }
    // The comparison comes after clamping, so moving from 1.2 to 1.5 repaints nothing.
    if (value == _value) {
        return;
    }
    _value = value;
    updateAnimation();
    update();
}

void CircularProgressIndicator::setStrokeWidth(qreal width)
{
    // Non-finite widths are ignored and the width never drops below 0.5.
    _strokeWidth = std::isfinite(width) ? std::max<qreal>(0.5, width) : _strokeWidth;
    update();
}

QSize CircularProgressIndicator::sizeHint() const
{
    return {defaultExtent, defaultExtent};
}

QSize CircularProgressIndicator::minimumSizeHint() const
{
    // Two stroke widths is the least size at which the ring inside has any room.
    const int extent = static_cast<int>(std::ceil(_strokeWidth * 2.0));
    return {extent, extent};
}

void CircularProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void CircularProgressIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void CircularProgressIndicator::updateAnimation()
{
    // The timer runs only while the indicator is indeterminate, visible and allowed to move.
    const bool shouldMove = !_value && isVisible() && !ReducedMotion::enabled();
    if (shouldMove && !_timer.isActive()) {
        // The clock starts once and is never restarted, so after a pause the phase follows the
        // total time since the first start.
        if (!_clock.isValid()) {
            _clock.start();
        }
        _timer.start();
    } else if (!shouldMove && _timer.isActive()) {
        _timer.stop();
        // A repaint after stopping replaces the last moving frame with the still arc.
        update();
    }
}

void CircularProgressIndicator::advance()
{
    // The system setting can change at any time; it is honoured from the next frame on.
    if (ReducedMotion::enabled()) {
        updateAnimation();
        return;
    }
    update();
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal extent = std::min(width(), height());
    const qreal inset = _strokeWidth / 2.0;
    // The ring is inset by half a stroke so the stroke stays inside the widget; 36 by 36 with a
    // stroke of 2 gives (1, 1, 34, 34).
    const QRectF ring((width() - extent) / 2.0 + inset, (height() - extent) / 2.0 + inset,
                      extent - _strokeWidth, extent - _strokeWidth);
    // A widget too small for the stroke draws nothing.
    if (ring.width() <= 0.0) {
        return;
    }
    QPen pen(palette().color(QPalette::Highlight), _strokeWidth, Qt::SolidLine, Qt::FlatCap);
    // QPainter angles start at three o'clock and run counter-clockwise in sixteenths of a degree,
    // so 1440 is the top and a negative span runs clockwise.
    constexpr int top = 90 * 16;

    if (_value) {
        painter.setPen(QPen(palette().color(QPalette::Base), _strokeWidth));
        painter.drawEllipse(ring);
        // Clockwise from the top, as progress reads.
        painter.setPen(pen);
        // A value of 0.25 gives a span of −1440, a quarter turn clockwise.
        painter.drawArc(ring, top, -static_cast<int>(std::lround(*_value * 360.0 * 16.0)));
        return;
    }

    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    if (!_timer.isActive()) {
        painter.drawArc(ring, top, -static_cast<int>(stillSpan));
        return;
    }
    const double elapsed = static_cast<double>(_clock.elapsed());
    // Subtracting the rotation moves the start clockwise; at 784 ms it is 2880, half a turn.
    const double rotation = std::fmod(elapsed / turnDuration, 1.0) * 360.0 * 16.0;
    // A raised cosine from 0 to 1 and back; the span runs from 288 at the cycle's start to 4320
    // half-way through.
    const double breath =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * std::fmod(elapsed / breathDuration, 1.0));
    const double span = shortestSpan + (longestSpan - shortestSpan) * breath;
    painter.drawArc(ring, top - static_cast<int>(rotation), -static_cast<int>(span));
}

} // namespace lunveris
