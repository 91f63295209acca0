/*
 * Tests detach, which starts a QCoro task without awaiting it. When an exception escapes the task,
 * detach emits one warning naming the exception's type and the given context, but never its
 * message. ManualGate keeps a task suspended until open(), so a test can check that nothing is
 * reported before the failure, and WarningCapture collects the warnings. reportUnhandledException
 * gives the same report for the exception currently being handled.
 */
#include "platform/detach.h"

#include "platform/errors.h"
#include "support/manual_gate.h"
#include "support/warning_capture.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace lunveris {
namespace {

using test::ManualGate;
using test::WarningCapture;

// Thrown as the message of the failures; the tests check that no part of it reaches a warning.
constexpr auto secret = "token=k3y-b1sc0tt0";

QCoro::Task<void> failAfter(ManualGate &gate, std::function<void()> fail)
{
    co_await gate;
    fail();
}

struct DetachFailureCase {
    std::string name;
    std::function<void()> fail;
    QString expectedWarning;

    friend void PrintTo(const DetachFailureCase &row, std::ostream *out) { *out << row.name; }
};

class DetachFailureTest : public ::testing::TestWithParam<DetachFailureCase> {};

TEST_P(DetachFailureTest, ReportsTheContextAndTypeButNeverTheMessage)
{
    WarningCapture capture;
    ManualGate gate;

    detach(failAfter(gate, GetParam().fail), QStringLiteral("saving reading ribbons"));
    EXPECT_TRUE(capture.warnings().isEmpty());
    // The expectation below needs the task to have resumed and failed by the time open returns.
    gate.open();

    ASSERT_EQ(capture.warnings(), QStringList({GetParam().expectedWarning}));
    EXPECT_FALSE(capture.warnings().constFirst().contains(QLatin1String("k3y")));
}

// Types are named with their namespace, e.g. lunveris::IoError, and a thrown int is named int.
INSTANTIATE_TEST_SUITE_P(
    Failures, DetachFailureTest,
    ::testing::Values(
        DetachFailureCase{
            "ProjectError", [] { throw IoError(QString::fromLatin1(secret)); },
            QStringLiteral("Unhandled exception (lunveris::IoError) in \"saving reading ribbons\"")},
        DetachFailureCase{
            "StandardError", [] { throw std::runtime_error(secret); },
            QStringLiteral("Unhandled exception (std::runtime_error) in \"saving reading ribbons\"")},
        DetachFailureCase{"NonStandardException", [] { throw 42; },
                          QStringLiteral("Unhandled exception (int) in \"saving reading ribbons\"")}),
    [](const ::testing::TestParamInfo<DetachFailureCase> &info) { return info.param.name; });

// Throws before any suspension point, so the task has already failed when detach receives it.
QCoro::Task<void> failAtOnce()
{
    throw StateError(QString::fromLatin1(secret));
    // Its only job is to make this a coroutine; without it the throw would leave failAtOnce itself
    // before detach is called.
    co_return;
}

TEST(DetachTest, CatchesAFailureOfATaskThatHasAlreadyFinished)
{
    WarningCapture capture;

    detach(failAtOnce(), QStringLiteral("observing the time"));

    EXPECT_EQ(capture.warnings(),
              QStringList(
                  {QStringLiteral("Unhandled exception (lunveris::StateError) in \"observing the time\"")}));
}

QCoro::Task<void> succeedAfter(ManualGate &gate, bool *done)
{
    co_await gate;
    *done = true;
}

TEST(DetachTest, WorkThatSucceedsRunsToItsEndSilently)
{
    WarningCapture capture;
    ManualGate gate;
    bool done = false;

    detach(succeedAfter(gate, &done), QStringLiteral("warming the cache"));
    gate.open();

    EXPECT_TRUE(done);
    EXPECT_TRUE(capture.warnings().isEmpty());
}

TEST(DetachTest, ReportUnhandledExceptionNamesTheExceptionBeingHandled)
{
    WarningCapture capture;

    try {
        throw FormatError(QString::fromLatin1(secret));
    } catch (...) {
        // Must be called inside a catch block, where the current exception is still available.
        reportUnhandledException(u"timer callback");
    }

    EXPECT_EQ(
        capture.warnings(),
        QStringList({QStringLiteral("Unhandled exception (lunveris::FormatError) in \"timer callback\"")}));
}

} // namespace
} // namespace lunveris
