#include "platform/qt_timer_factory.h"

#include "platform/detach.h"
#include "platform/errors.h"

#include <QObject>
#include <QTimer>

#include <limits>

namespace lunveris {

namespace {

class QtSingleShotTimer final : public SingleShotTimer {
public:
    explicit QtSingleShotTimer(std::function<void()> callback) : _callback(std::move(callback))
    {
        _timer.setSingleShot(true);
        // Coarse timers may wake up to 5 % early or late, an hour off for a day-long wait.
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { fire(); });
    }

    void start(std::chrono::milliseconds interval) override
    {
        if (interval.count() < 0 || interval.count() > std::numeric_limits<int>::max()) {
            throw StateError(QStringLiteral("A timer interval must lie between 0 and 2147483647 ms."));
        }
        _timer.start(interval);
    }

    void stop() override { _timer.stop(); }

    bool isActive() const override { return _timer.isActive(); }

private:
    void fire()
    {
        // A copy, because the callback may destroy this timer; Qt allows deleting a timer from
        // its own timeout.
        const auto callback = _callback;
        try {
            callback();
        } catch (...) {
            reportUnhandledException(u"timer callback");
        }
    }

    std::function<void()> _callback;
    QTimer _timer;
};

} // namespace

std::unique_ptr<SingleShotTimer> QtTimerFactory::createTimer(std::function<void()> callback)
{
    return std::make_unique<QtSingleShotTimer>(std::move(callback));
}

} // namespace lunveris
