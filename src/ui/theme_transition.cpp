/*
 * Animates a window's palette when the application palette changes: the event filter catches the
 * change, themeChanged runs a 0-to-1 QVariantAnimation whose steps set an interpolated palette on
 * the window, and finish clears the window's own palette so it follows the application again.
 * _applying is raised around every setPalette the transition makes itself, so the filter ignores
 * palette events raised during those calls.
 */
#include "ui/theme_transition.h"

#include "ui/reduced_motion.h"

#include <QApplication>
#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace lunveris {

namespace {

int mix(int from, int to, double t)
{
    // Linear blend rounded to nearest: mix(0, 255, 0.5) gives lround(127.5), 128.
    return static_cast<int>(std::lround(from + (to - from) * t));
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor(mix(from.red(), to.red(), t), mix(from.green(), to.green(), t),
                  mix(from.blue(), to.blue(), t), mix(from.alpha(), to.alpha(), t));
}

} // namespace

ThemeTransition::ThemeTransition(QWidget *window, std::chrono::milliseconds duration)
    : QObject(window), _window(window), _duration(duration), _shown(QApplication::palette(window))
{
    window->installEventFilter(this);
}

bool ThemeTransition::isRunning() const
{
    return _animation != nullptr;
}

QPalette ThemeTransition::interpolate(const QPalette &from, const QPalette &to, double t)
{
    QPalette result = to;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto colorGroup = static_cast<QPalette::ColorGroup>(group);
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            // NoRole lies inside the role range but is no colour role, so it stays as copied from
            // to.
            if (colorRole == QPalette::NoRole) {
                continue;
            }
            result.setColor(colorGroup, colorRole,
                            mix(from.color(colorGroup, colorRole), to.color(colorGroup, colorRole), t));
        }
    }
    return result;
}

bool ThemeTransition::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::ApplicationPaletteChange && !_applying) {
        themeChanged();
    }
    return QObject::eventFilter(watched, event);
}

void ThemeTransition::themeChanged()
{
    // The colours on screen now, mid-way through an earlier change included, are where this one starts.
    const QPalette from = _animation ? _window->palette() : _shown;
    const QPalette to = QApplication::palette(_window);
    _shown = to;
    if (_animation) {
        _animation->stop();
        _animation->deleteLater();
        _animation = nullptr;
    }
    // When no animation was running the window has no palette of its own here, so returning leaves
    // it on the application's new palette at once.
    if (ReducedMotion::enabled() || _duration.count() <= 0) {
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(static_cast<int>(_duration.count()));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &value) {
        _applying = true;
        _window->setPalette(interpolate(from, to, value.toDouble()));
        _applying = false;
    });
    // finished fires only when the animation reaches its end, not on a stop before it, so only a
    // completed transition hands the window back to the application palette.
    connect(animation, &QVariantAnimation::finished, this, &ThemeTransition::finish);
    _animation = animation;
    _applying = true;
    // The start palette is set before start() so the first frame shows the old colours rather than
    // the application's new ones.
    _window->setPalette(from);
    _applying = false;
    animation->start();
}

void ThemeTransition::finish()
{
    if (_animation) {
        _animation->deleteLater();
        _animation = nullptr;
    }
    // An empty palette resolves nothing, so the window follows the application's palette again.
    _applying = true;
    // Setting an empty palette, not the application's, drops every colour the transition set.
    _window->setPalette(QPalette());
    _applying = false;
}

} // namespace lunveris
