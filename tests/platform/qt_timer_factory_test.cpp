/*
 * Checks that timers made by QtTimerFactory fire their callback once from the Qt event loop, stay
 * silent once stopped or destroyed, may be destroyed by their own callback, and report an
 * exception thrown by the callback as a Qt warning instead of letting it escape. Intervals that a
 * QTimer's int milliseconds cannot hold are refused with a StateError. Every test that needs a
 * timer to fire starts it at 0 ms and then drives the loop through runPendingZeroTimers.
 */
#include "platform/qt_timer_factory.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace lunveris {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until a zero-length timer started now has fired, so that every zero-length
// timer started before it has had its turn.
void runPendingZeroTimers()
{
    // A timer object, not QTimer::singleShot, which turns a zero interval into a posted event that may
    // overtake timers.
    QEventLoop loop;
    // Started after the timers under test, so by the time this one fires they have had their turn.
    QTimer last;
    last.setSingleShot(true);
    last.setTimerType(Qt::PreciseTimer);
    // Connecting timeout to quit is what lets exec() below return; without it the loop would never
    // end.
    QObject::connect(&last, &QTimer::timeout, &loop, &QEventLoop::quit);
    last.start(0ms);
    loop.exec();
}

TEST(QtTimerFactoryTest, ATimerFiresOnceFromTheEventLoop)
{
    QtTimerFactory factory;
    int fired = 0;
    const auto timer = factory.createTimer([&fired] { ++fired; });
    EXPECT_FALSE(timer->isActive());

    timer->start(0ms);
    // A timer counts as active from start() until it fires, even before the loop has run.
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(fired, 0);
    runPendingZeroTimers();
    // The second run shows the timer is single-shot: with more turns of the loop it still fires
    // only once.
    runPendingZeroTimers();

    EXPECT_EQ(fired, 1);
    // Firing ends the active state.
    EXPECT_FALSE(timer->isActive());
}

TEST(QtTimerFactoryTest, AStoppedOrDestroyedTimerDoesNotFire)
{
    QtTimerFactory factory;
    int fired = 0;
    const auto stopped = factory.createTimer([&fired] { ++fired; });
    auto destroyed = factory.createTimer([&fired] { ++fired; });

    stopped->start(0ms);
    destroyed->start(0ms);
    // Both timers were started before being silenced, so each was already pending when the loop
    // runs.
    stopped->stop();
    destroyed.reset();
    runPendingZeroTimers();

    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(stopped->isActive());
}

TEST(QtTimerFactoryTest, TheCallbackMayDestroyItsTimer)
{
    QtTimerFactory factory;
    int fired = 0;
    std::unique_ptr<SingleShotTimer> timer;
    // The callback resets the unique_ptr that owns its own timer, so the timer is destroyed while
    // its callback is still running.
    timer = factory.createTimer([&] {
        ++fired;
        timer.reset();
    });

    timer->start(0ms);
    runPendingZeroTimers();

    EXPECT_EQ(fired, 1);
    // The callback ran exactly once and left the pointer empty.
    EXPECT_EQ(timer, nullptr);
}

// A global, because a QtMessageHandler is a plain function pointer and cannot carry state of its
// own.
QStringList capturedWarnings;

void captureWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only warnings are kept, so messages of other kinds do not upset the expected list.
    if (type == QtWarningMsg) {
        capturedWarnings.append(message);
    }
}

TEST(QtTimerFactoryTest, AnExceptionFromTheCallbackIsReportedAndStopsThere)
{
    QtTimerFactory factory;
    // The exception's message is a file path; the expected warning names only the exception type
    // and a context, so the message text never reaches the log.
    const auto timer =
        factory.createTimer([] { throw IoError(QStringLiteral("C:\\Users\\reader\\secret.json")); });
    capturedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&captureWarning);

    timer->start(0ms);
    runPendingZeroTimers();
    // The previous handler is restored before the expectations, so later tests do not log into
    // capturedWarnings.
    qInstallMessageHandler(previous);

    EXPECT_EQ(capturedWarnings,
              QStringList({QStringLiteral("Unhandled exception (lunveris::IoError) in \"timer callback\"")}));
}

struct RangeCase {
    std::string name;
    std::chrono::milliseconds interval;

    // Lets gtest print a parameter by its name instead of its bytes.
    friend void PrintTo(const RangeCase &row, std::ostream *out) { *out << row.name; }
};

class QtTimerFactoryRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(QtTimerFactoryRangeTest, RefusesAnIntervalAQtTimerCannotHold)
{
    QtTimerFactory factory;
    const auto timer = factory.createTimer([] {});
    try {
        timer->start(GetParam().interval);
        FAIL() << "the interval was accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A timer interval must lie between 0 and 2147483647 ms."));
    }
    // A refused start leaves the timer inactive.
    EXPECT_FALSE(timer->isActive());
}

// 2'147'483'648 ms is one past the largest int, and 38 days is 38 × 86'400'000 = 3'283'200'000 ms,
// also past it.
INSTANTIATE_TEST_SUITE_P(Intervals, QtTimerFactoryRangeTest,
                         ::testing::Values(RangeCase{"Negative", -1ms},
                                           RangeCase{"BeyondInt", 2'147'483'648ms},
                                           RangeCase{"ThirtyEightDays", std::chrono::days(38)}),
                         [](const ::testing::TestParamInfo<RangeCase> &info) { return info.param.name; });

TEST(QtTimerFactoryTest, TheLargestIntIntervalIsAccepted)
{
    QtTimerFactory factory;
    const auto timer = factory.createTimer([] {});

    // 2'147'483'647 ms, about 24.8 days; the loop is never run, so the timer does not fire during
    // the test.
    timer->start(2'147'483'647ms);

    EXPECT_TRUE(timer->isActive());
}

} // namespace
} // namespace lunveris
