/*
 * Checks SharedTask, which runs one wrapped QCoro task once and gives its value or exception to
 * any number of awaiters, including ones that begin after it finished, through copies of the
 * SharedTask, and through toTask. A runs counter shows the work started once, and a log shows that
 * awaiters resume in the order they began waiting. OwnedCoroutine lets a test destroy an awaiter
 * while it is suspended, and recordValueThenDestroy does that from inside another awaiter's
 * resumption; the destroyed one must never be resumed.
 */
#include "platform/shared_task.h"

#include "platform/errors.h"
#include "support/manual_gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace lunveris {
namespace {

using test::ManualGate;

// runs counts each start of the body, which happens when the task is created.
QCoro::Task<int> countedValueAfter(ManualGate &gate, int *runs, int value)
{
    ++*runs;
    co_await gate;
    co_return value;
}

QCoro::Task<int> countedFailureAfter(ManualGate &gate, int *runs)
{
    ++*runs;
    co_await gate;
    // The failure comes only after the gate opens, so awaiters are already waiting when it is
    // thrown.
    throw FormatError(QStringLiteral("Invalid package."));
}

QCoro::Task<void> recordValue(SharedTask<int> shared, QStringList *log, QString name)
{
    const int value = co_await shared;
    log->append(name + QLatin1Char('=') + QString::number(value));
}

QCoro::Task<void> recordFailure(SharedTask<int> shared, QStringList *log, QString name)
{
    try {
        co_await shared;
        log->append(name + QStringLiteral(" succeeded"));
    } catch (const FormatError &error) {
        log->append(name + QStringLiteral(": ") + error.message());
    }
}

// A coroutine that, unlike a QCoro::Task, destroys its frame together with its handle object (as
// generators and lazy tasks do), so a test can destroy an awaiter while it waits.
class OwnedCoroutine {
public:
    // The promise for OwnedCoroutine; its two suspend points fix when the body runs and when the
    // frame goes away.
    struct promise_type {
        OwnedCoroutine get_return_object()
        {
            return OwnedCoroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Runs the body at once, up to its first co_await.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Keeps the frame after the body ends, so isDone can still be read and the destructor is
        // the single place it is freed.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // No exception is expected out of these bodies, so one ends the program.
        void unhandled_exception() noexcept { std::terminate(); }
    };

    // The source is left with an empty handle, so only one object ever destroys the frame.
    OwnedCoroutine(OwnedCoroutine &&other) noexcept : _handle(std::exchange(other._handle, {})) {}
    OwnedCoroutine &operator=(OwnedCoroutine &&) = delete;
    // Destroying a suspended frame also destroys the locals of its body, including the awaiter it
    // waits in.
    ~OwnedCoroutine()
    {
        if (_handle) {
            _handle.destroy();
        }
    }

    // True only once the body has reached its final suspend.
    bool isDone() const { return _handle.done(); }

private:
    // Only get_return_object builds one from a fresh handle.
    explicit OwnedCoroutine(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
    std::coroutine_handle<promise_type> _handle;
};

// Like recordValue, but its frame dies with the returned object.
OwnedCoroutine ownedRecordValue(SharedTask<int> shared, QStringList *log, QString name)
{
    const int value = co_await shared;
    log->append(name + QLatin1Char('=') + QString::number(value));
}

// Destroys another awaiter's frame from inside its own resumption.
QCoro::Task<void> recordValueThenDestroy(SharedTask<int> shared, QStringList *log, QString name,
                                         std::optional<OwnedCoroutine> *victim)
{
    const int value = co_await shared;
    log->append(name + QLatin1Char('=') + QString::number(value));
    // Destroys the victim's frame, which is still waiting behind this awaiter.
    victim->reset();
}

TEST(SharedTaskTest, ManyAwaitersShareOneRunAndResumeInTheOrderTheyBeganWaiting)
{
    ManualGate gate;
    int runs = 0;
    // The body starts here and counts one run before any awaiter exists.
    const SharedTask<int> shared(countedValueAfter(gate, &runs, 42));
    QStringList log;
    auto first = recordValue(shared, &log, QStringLiteral("first"));
    auto second = recordValue(shared, &log, QStringLiteral("second"));
    auto third = recordValue(shared, &log, QStringLiteral("third"));
    // Three awaiters are waiting, but nothing has been delivered yet.
    EXPECT_FALSE(shared.isFinished());
    EXPECT_TRUE(log.isEmpty());

    gate.open();

    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(runs, 1);
    // One value for all three, delivered in the order the awaiters began waiting.
    EXPECT_EQ(log, QStringList({QStringLiteral("first=42"), QStringLiteral("second=42"),
                                QStringLiteral("third=42")}));
}

TEST(SharedTaskTest, EveryAwaiterReceivesTheSameException)
{
    ManualGate gate;
    int runs = 0;
    const SharedTask<int> shared(countedFailureAfter(gate, &runs));
    QStringList log;
    auto first = recordFailure(shared, &log, QStringLiteral("first"));
    auto second = recordFailure(shared, &log, QStringLiteral("second"));

    gate.open();
    // An awaiter that begins after the failure gets the same exception.
    auto late = recordFailure(shared, &log, QStringLiteral("late"));

    // The failing body ran only once for all three awaiters.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(log, QStringList({QStringLiteral("first: Invalid package."),
                                QStringLiteral("second: Invalid package."),
                                QStringLiteral("late: Invalid package.")}));
}

TEST(SharedTaskTest, AwaitingAFinishedTaskReturnsAtOnceWithoutTheEventLoop)
{
    ManualGate gate;
    // The gate is open before the task exists, so the body finishes during construction.
    gate.open();
    int runs = 0;
    const SharedTask<int> shared(countedValueAfter(gate, &runs, 7));
    ASSERT_TRUE(shared.isFinished());
    QStringList log;

    auto awaiter = recordValue(shared, &log, QStringLiteral("late"));

    // The late awaiter finishes inside its own call, with no event loop run.
    EXPECT_TRUE(awaiter.isReady());
    EXPECT_EQ(log, QStringList({QStringLiteral("late=7")}));
    EXPECT_EQ(runs, 1);
}

TEST(SharedTaskTest, CopiesShareTheWorkAndItsResult)
{
    ManualGate gate;
    int runs = 0;
    // The original sits in an optional so the test can destroy it while the work is still pending.
    std::optional<SharedTask<int>> original(SharedTask<int>(countedValueAfter(gate, &runs, 5)));
    const SharedTask<int> copy = *original;
    QStringList log;
    auto awaiter = recordValue(copy, &log, QStringLiteral("copy"));
    // The work and its awaiters go on when the copy it started from is gone.
    original.reset();

    gate.open();

    EXPECT_TRUE(copy.isFinished());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log, QStringList({QStringLiteral("copy=5")}));
}

TEST(SharedTaskTest, ToTaskCompletesWithTheSharedValueOrException)
{
    ManualGate gate;
    int runs = 0;
    const SharedTask<int> value(countedValueAfter(gate, &runs, 3));
    // Both shared tasks wait on the same gate, so one open() finishes both.
    const SharedTask<int> failure(countedFailureAfter(gate, &runs));
    auto valueTask = value.toTask();
    // toTask is taken while the work is still pending.
    auto failureTask = failure.toTask();
    gate.open();

    EXPECT_EQ(test::runTask(std::move(valueTask)), 3);
    // toTask after completion yields the stored value again without rerunning the body.
    EXPECT_EQ(test::runTask(value.toTask()), 3);
    try {
        test::runTask(std::move(failureTask));
        FAIL() << "the shared failure was not rethrown";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid package."));
    }
    // Two runs: one per SharedTask, none added by any toTask call.
    EXPECT_EQ(runs, 2);
}

QCoro::Task<void> countedVoidAfter(ManualGate &gate, int *runs)
{
    ++*runs;
    co_await gate;
}

QCoro::Task<void> recordVoid(SharedTask<void> shared, QStringList *log, QString name)
{
    co_await shared;
    log->append(name);
}

TEST(SharedTaskTest, VoidTasksShareTheirCompletion)
{
    ManualGate gate;
    int runs = 0;
    const SharedTask<void> shared(countedVoidAfter(gate, &runs));
    QStringList log;
    auto first = recordVoid(shared, &log, QStringLiteral("first"));
    auto second = recordVoid(shared, &log, QStringLiteral("second"));
    EXPECT_FALSE(shared.isFinished());

    gate.open();

    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    // toTask on a finished void task completes without throwing.
    test::runTask(shared.toTask());
}

// Guards against resuming a dropped awaiter wrongly: a QCoro coroutine whose Task is dropped keeps
// its frame and must still be resumed (it frees itself at its end), without disturbing the others.
TEST(SharedTaskTest, AnAwaiterWhoseTaskWasDroppedIsStillResumed)
{
    ManualGate gate;
    int runs = 0;
    const SharedTask<int> shared(countedValueAfter(gate, &runs, 9));
    QStringList log;
    auto first = recordValue(shared, &log, QStringLiteral("first"));
    // A QCoro task kept in an optional so it can be dropped while its coroutine waits.
    std::optional<QCoro::Task<void>> dropped(recordValue(shared, &log, QStringLiteral("dropped")));
    auto last = recordValue(shared, &log, QStringLiteral("last"));
    dropped.reset();

    gate.open();

    // The dropped awaiter still runs and logs in its place between the others.
    EXPECT_EQ(
        log, QStringList({QStringLiteral("first=9"), QStringLiteral("dropped=9"), QStringLiteral("last=9")}));
}

// Guards against resuming a destroyed coroutine: a frame destroyed while it waits leaves the list.
TEST(SharedTaskTest, AnAwaiterDestroyedWhileWaitingIsNeverResumed)
{
    ManualGate gate;
    int runs = 0;
    const SharedTask<int> shared(countedValueAfter(gate, &runs, 1));
    QStringList log;
    auto first = recordValue(shared, &log, QStringLiteral("first"));
    std::optional<OwnedCoroutine> destroyed(ownedRecordValue(shared, &log, QStringLiteral("destroyed")));
    OwnedCoroutine kept = ownedRecordValue(shared, &log, QStringLiteral("kept"));
    // Destroys the waiting frame of "destroyed", while "kept" goes on waiting.
    destroyed.reset();

    gate.open();

    // The awaiter that was not destroyed runs to its end.
    EXPECT_TRUE(kept.isDone());
    // Nothing is logged for the destroyed awaiter.
    EXPECT_EQ(log, QStringList({QStringLiteral("first=1"), QStringLiteral("kept=1")}));
}

TEST(SharedTaskTest, AnAwaiterDestroyedByAnEarlierAwaitersResumptionIsSkipped)
{
    ManualGate gate;
    int runs = 0;
    const SharedTask<int> shared(countedValueAfter(gate, &runs, 2));
    QStringList log;
    std::optional<OwnedCoroutine> victim;
    // Begins waiting first, so it is resumed before the victim.
    auto destroyer = recordValueThenDestroy(shared, &log, QStringLiteral("destroyer"), &victim);
    // Begins waiting second and is destroyed while the destroyer's resumption runs.
    victim.emplace(ownedRecordValue(shared, &log, QStringLiteral("victim")));
    auto last = recordValue(shared, &log, QStringLiteral("last"));

    gate.open();

    EXPECT_FALSE(victim.has_value());
    // The victim's frame was destroyed before its turn, so only the destroyer and the last awaiter
    // log.
    EXPECT_EQ(log, QStringList({QStringLiteral("destroyer=2"), QStringLiteral("last=2")}));
}

} // namespace
} // namespace lunveris
