#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace lunveris {

/// Tells when the application is resumed: its window becomes the active window again after it was
/// inactive (another application had the focus) or hidden (closed to the tray or minimised).
///
/// Focus moving between the window's own widgets and overlays is no change of the lifecycle, and the
/// window's first activation is the start, not a resume.
class ReaderAppLifecycle final : public QObject {
    Q_OBJECT

public:
    /// Where the window stands.
    enum class State {
        starting, ///< not yet active since it was made
        active,
        inactive,
        hidden,
    };

    explicit ReaderAppLifecycle(QWidget *window);

    State state() const { return _state; }

signals:
    /// The window became active after it was inactive or hidden.
    void resumed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QPointer<QWidget> _window;
    State _state = State::starting;
};

} // namespace lunveris
