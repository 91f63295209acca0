#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>

#include <chrono>

#include <QVariantAnimation>
class QWidget;

namespace lunveris {

/// Lets a window follow changes of the application's theme (its palette) smoothly: every colour moves
/// from the old theme to the new one over the duration, at once when the platform asks for reduced
/// motion. Afterwards the window takes the application's palette again as it stands, so pages that
/// apply a theme of their own keep it throughout.
class ThemeTransition final : public QObject {
    Q_OBJECT

public:
    /// How long a change of theme takes.
    static constexpr std::chrono::milliseconds defaultDuration{200};

    /// Owned by window.
    explicit ThemeTransition(QWidget *window, std::chrono::milliseconds duration = defaultDuration);

    /// Whether a change is under way.
    bool isRunning() const;
    /// The running animation, for tests that step through it; nullptr when none runs.
    QVariantAnimation *animation() const { return _animation; }

    /// Every colour of from moved towards to by t (0 gives from, 1 to).
    static QPalette interpolate(const QPalette &from, const QPalette &to, double t);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void themeChanged();
    void finish();

    QWidget *_window;
    std::chrono::milliseconds _duration;
    QPalette _shown;
    QPointer<QVariantAnimation> _animation;
    bool _applying = false;
};

} // namespace lunveris
