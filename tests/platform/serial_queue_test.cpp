/*
 * Checks SerialQueue, which takes factories that return QCoro tasks, runs their jobs one at a time
 * in the order they were enqueued, and gives each caller a task carrying its own job's value or
 * exception. Jobs wait on ManualGates so a test decides when the running job finishes, and JobLog
 * records start and end order and how many jobs ran at once. The tests check results straight
 * after open(), with no event loop, so the handover to the next job happens within that call.
 * Further cases cover callers that drop their task, a queue object that is destroyed or copied,
 * factories that throw, and a caller that enqueues again.
 */
#include "platform/serial_queue.h"

#include "platform/errors.h"
#include "support/manual_gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lunveris {
namespace {

using test::ManualGate;

// What the jobs of one test share: the order they started in and how many ran at once.
struct JobLog {
    // "start n" and "end n" entries in the order they happened.
    QStringList events;
    int running = 0;
    // Peak of running; it must stay 1 for a serial queue.
    int mostAtOnce = 0;
};

// Marks its start, counts itself as running, waits on its gate, then marks its end and either
// throws or yields number × 10.
QCoro::Task<int> gatedJob(ManualGate &gate, JobLog *log, int number, bool fails)
{
    log->events.append(QStringLiteral("start %1").arg(number));
    ++log->running;
    log->mostAtOnce = std::max(log->mostAtOnce, log->running);
    co_await gate;
    --log->running;
    log->events.append(QStringLiteral("end %1").arg(number));
    if (fails) {
        throw IoError(QStringLiteral("Job %1 failed.").arg(number));
    }
    // Job 3, for example, yields 30.
    co_return number * 10;
}

// Records what its caller got: the value or the failure's message.
QCoro::Task<void> recordOutcome(QCoro::Task<int> task, QStringList *outcomes)
{
    try {
        // Only IoError is caught here; any other exception escapes to the caller of recordOutcome.
        outcomes->append(QString::number(co_await std::move(task)));
    } catch (const IoError &error) {
        outcomes->append(error.message());
    }
}

struct FailureCase {
    std::string name;
    std::vector<bool> fails;

    friend void PrintTo(const FailureCase &row, std::ostream *out) { *out << row.name; }
};

class SerialQueueOrderTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SerialQueueOrderTest, RunsJobsOneAtATimeInOrderAndAFailureFailsOnlyItsCaller)
{
    const std::vector<bool> &fails = GetParam().fails;
    const int count = static_cast<int>(fails.size());
    SerialQueue queue;
    JobLog log;
    QStringList outcomes;
    // Gates are captured by address below, so this container is never resized after it is built.
    std::deque<ManualGate> gates(fails.size());
    std::vector<QCoro::Task<void>> callers;
    for (int i = 0; i < count; ++i) {
        // The lambda captures the gate and log by pointer and the index and flag by value, so it
        // does not refer to loop variables.
        callers.push_back(recordOutcome(queue.enqueue([gate = &gates[i], log = &log, i, fail = fails[i]] {
            return gatedJob(*gate, log, i, fail);
        }),
                                        &outcomes));
    }
    // Only job 0 has started, though every caller is already awaiting its task.
    EXPECT_EQ(log.events, QStringList({QStringLiteral("start 0")}));

    // Opened in reverse: only the running job's gate lets the queue move on.
    for (int i = count - 1; i >= 0; --i) {
        // A gate opened before its job starts lets that job pass its wait at once when its turn
        // comes.
        gates[i].open();
    }

    QStringList expectedEvents;
    QStringList expectedOutcomes;
    for (int i = 0; i < count; ++i) {
        expectedEvents << QStringLiteral("start %1").arg(i) << QStringLiteral("end %1").arg(i);
        // For FirstFails, for example, the outcomes are "Job 0 failed.", "10", "20", "30".
        expectedOutcomes << (fails[i] ? QStringLiteral("Job %1 failed.").arg(i) : QString::number(i * 10));
    }
    EXPECT_EQ(log.events, expectedEvents);
    EXPECT_EQ(outcomes, expectedOutcomes);
    EXPECT_EQ(log.mostAtOnce, 1);
    // Once the last job ends the queue reports idle.
    EXPECT_TRUE(queue.isIdle());
}

INSTANTIATE_TEST_SUITE_P(FailurePatterns, SerialQueueOrderTest,
                         ::testing::Values(FailureCase{"NoFailures", {false, false, false, false}},
                                           FailureCase{"FirstFails", {true, false, false, false}},
                                           FailureCase{"MiddleFails", {false, true, false, false}},
                                           FailureCase{"LastFails", {false, false, false, true}},
                                           FailureCase{"AlternateFail", {true, false, true, false}},
                                           FailureCase{"AllFail", {true, true, true, true}}),
                         [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST(SerialQueueTest, AJobWhoseCallerDroppedItsTaskStillRunsInTurn)
{
    SerialQueue queue;
    JobLog log;
    ManualGate first;
    ManualGate dropped;
    ManualGate last;
    QStringList outcomes;
    auto firstCaller =
        recordOutcome(queue.enqueue([&] { return gatedJob(first, &log, 1, false); }), &outcomes);
    // Held in an optional so the caller's task can be destroyed before its job has begun.
    std::optional<QCoro::Task<int>> droppedCaller(
        queue.enqueue([&] { return gatedJob(dropped, &log, 2, false); }));
    auto lastCaller = recordOutcome(queue.enqueue([&] { return gatedJob(last, &log, 3, false); }), &outcomes);
    droppedCaller.reset();

    first.open();
    // Job 2 starts in its turn even though nobody awaits its task.
    EXPECT_EQ(log.events.last(), QStringLiteral("start 2"));
    dropped.open();
    last.open();

    EXPECT_EQ(log.events,
              QStringList({QStringLiteral("start 1"), QStringLiteral("end 1"), QStringLiteral("start 2"),
                           QStringLiteral("end 2"), QStringLiteral("start 3"), QStringLiteral("end 3")}));
    // The dropped caller records nothing, so only jobs 1 and 3 have outcomes.
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("10"), QStringLiteral("30")}));
}

TEST(SerialQueueTest, QueuedJobsRunToTheirEndAfterTheQueueObjectIsGone)
{
    JobLog log;
    ManualGate first;
    ManualGate second;
    QStringList outcomes;
    std::optional<SerialQueue> queue(std::in_place);
    auto firstCaller =
        recordOutcome(queue->enqueue([&] { return gatedJob(first, &log, 1, false); }), &outcomes);
    auto secondCaller =
        recordOutcome(queue->enqueue([&] { return gatedJob(second, &log, 2, false); }), &outcomes);
    // The queue object is destroyed while job 1 runs and job 2 waits.
    queue.reset();

    second.open();
    // Opening the second gate early does not let job 2 start ahead of job 1.
    EXPECT_EQ(log.events, QStringList({QStringLiteral("start 1")}));
    first.open();

    // Both callers still get their values.
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("10"), QStringLiteral("20")}));
}

TEST(SerialQueueTest, CopiesShareOneQueue)
{
    SerialQueue queue;
    // A copy is a second handle on the same queue, not an empty new one.
    const SerialQueue copy = queue;
    JobLog log;
    ManualGate first;
    ManualGate second;
    QStringList outcomes;
    auto firstCaller =
        recordOutcome(queue.enqueue([&] { return gatedJob(first, &log, 1, false); }), &outcomes);
    auto secondCaller =
        recordOutcome(SerialQueue(copy).enqueue([&] { return gatedJob(second, &log, 2, false); }), &outcomes);
    // The copy sees the job started through the original.
    EXPECT_FALSE(copy.isIdle());

    second.open();
    first.open();

    EXPECT_EQ(log.mostAtOnce, 1);
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("10"), QStringLiteral("20")}));
}

// Completes without ever suspending.
QCoro::Task<int> immediateValue(int value)
{
    co_return value;
}

TEST(SerialQueueTest, AnIdleQueueStartsAJobAtOnce)
{
    SerialQueue queue;
    EXPECT_TRUE(queue.isIdle());

    auto task = queue.enqueue([] { return immediateValue(4); });

    // On an idle queue the job runs inside enqueue, so its task is already ready.
    EXPECT_TRUE(task.isReady());
    // The job has already finished, so the queue is idle again.
    EXPECT_TRUE(queue.isIdle());
    EXPECT_EQ(test::runTask(std::move(task)), 4);
}

TEST(SerialQueueTest, AJobThatThrowsBeforeReturningItsTaskFailsOnlyItsCaller)
{
    SerialQueue queue;
    QStringList outcomes;
    // This lambda has no co_await or co_return, so it is an ordinary function and the throw
    // escapes from the factory call before any task exists.
    auto failing = recordOutcome(
        queue.enqueue([]() -> QCoro::Task<int> { throw IoError(QStringLiteral("Cannot start.")); }),
        &outcomes);
    auto next = recordOutcome(queue.enqueue([] { return immediateValue(8); }), &outcomes);

    // The failure reaches only its own caller, and the next job still runs.
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("Cannot start."), QStringLiteral("8")}));
}

QCoro::Task<void> appendNow(QStringList *log, QString entry)
{
    log->append(entry);
    co_return;
}

// A caller that enqueues again when its own job is done comes after the jobs already waiting.
QCoro::Task<void> enqueueFollowUp(SerialQueue queue, QCoro::Task<void> task, QStringList *log)
{
    co_await std::move(task);
    // Runs only once the caller's own job has finished, by which point the second job is already
    // queued.
    co_await queue.enqueue([log] { return appendNow(log, QStringLiteral("follow-up")); });
}

TEST(SerialQueueTest, AJobEnqueuedByACallerWaitsBehindThoseAlreadyQueued)
{
    SerialQueue queue;
    ManualGate gate;
    QStringList log;
    JobLog jobs;
    auto first = enqueueFollowUp(
        queue, queue.enqueue([&]() -> QCoro::Task<void> { co_await gatedJob(gate, &jobs, 1, false); }), &log);
    auto second = queue.enqueue([&log] { return appendNow(&log, QStringLiteral("second")); });

    gate.open();

    // "second" comes first because the follow-up was enqueued only after job 1 ended.
    EXPECT_EQ(log, QStringList({QStringLiteral("second"), QStringLiteral("follow-up")}));
}

// Guards against handing over from job to job by nested resumption: a long run of jobs that finish at
// once, queued behind one that waits, would then nest one stack frame per job.
TEST(SerialQueueTest, ALongRunOfImmediateJobsDoesNotNest)
{
    SerialQueue queue;
    ManualGate gate;
    JobLog log;
    // The head job waits, so everything queued behind it is still pending when the gate opens.
    auto head = queue.enqueue([&] { return gatedJob(gate, &log, 0, false); });
    constexpr int count = 200'000;
    int completed = 0;
    for (int i = 0; i < count; ++i) {
        // completed rises as each factory is called, that is, when its job starts.
        queue.enqueue([&completed]() -> QCoro::Task<int> { return immediateValue(++completed); });
    }

    gate.open();

    // All 200'000 jobs ran within open().
    EXPECT_EQ(completed, count);
    EXPECT_TRUE(queue.isIdle());
}

} // namespace
} // namespace lunveris
