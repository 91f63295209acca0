/*
 * Draws a highlight ring over a target widget as one of its children, shown only when the target
 * gets focus through Tab or Backtab. An event filter on the target drives the ring. A matching
 * focus-in shows and raises it, focus-out hides it, resizes keep it covering the target, and newly
 * added children push it back on top.
 */
#include "ui/keyboard_focus_ring.h"

#include "design/lunveris_metrics.h"
#include "platform/errors.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace lunveris {

namespace {

constexpr qreal ringWidth = 2.0;
constexpr qreal ringRadius = LunverisMetrics::controlRadius;

} // namespace

KeyboardFocusRing::KeyboardFocusRing(QWidget *target) : QWidget(target), _target(target)
{
    if (target == nullptr) {
        // The ring is the target's child and filters its events, so a null target is refused here.
        throw StateError(QStringLiteral("A focus ring needs a widget to surround."));
    }
    // Pointer events pass through to the target, and the ring never takes focus itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
}

bool KeyboardFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _target) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            setGeometry(_target->rect());
            raise();
            show();
        }
        break;
    }
    case QEvent::FocusOut:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(_target->rect());
        break;
    case QEvent::ChildAdded:
        // A child added later would cover the ring.
        if (isVisible()) {
            raise();
        }
        break;
    default:
        break;
    }
    // The base result is returned whatever the case, so the ring never swallows an event meant for
    // the target.
    return QWidget::eventFilter(watched, event);
}

void KeyboardFocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), ringWidth));
    painter.setBrush(Qt::NoBrush);
    // With the 2-wide pen centred on the path, an inset of 1 on each side keeps the whole stroke
    // inside the ring's rectangle.
    const qreal inset = ringWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ringRadius, ringRadius);
}

} // namespace lunveris
