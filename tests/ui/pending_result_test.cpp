/*
 * Tests PendingResultSource and the PendingResult handles it hands out. A source is completed with
 * a value or dismissed, and each handle reports isDone and value and can be co_awaited for a
 * std::optional. The tests pin down that only the first completion or dismissal counts, and that
 * waiting coroutines resume in the order they began waiting, on a later turn of the event loop
 * rather than inside complete. They also check that a frame destroyed while it waits is never
 * resumed. test::runTask and test::flushEvents drive the event loop so those deferred resumptions
 * happen inside each test.
 */
#include "ui/pending_result.h"

#include "support/run_task.h"
#include "ui/await_result.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <optional>
#include <utility>

namespace lunveris {
namespace {

using test::awaitResult;

// Awaits result and appends name=value to log, or name=nothing when the result was dismissed, so
// the log records both the values and the order in which awaiters were resumed.
QCoro::Task<void> recordResult(PendingResult<QString> result, QStringList *log, QString name)
{
    const std::optional<QString> value = co_await result;
    log->append(name + QLatin1Char('=') + value.value_or(QStringLiteral("nothing")));
}

// A coroutine that, unlike a QCoro::Task, destroys its frame together with its handle object, so a
// test can destroy an awaiter while it waits.
class OwnedCoroutine {
public:
    // initial_suspend is suspend_never, so the body runs up to its co_await before the caller gets
    // the object. final_suspend is suspend_always, so a finished frame stays alive until
    // ~OwnedCoroutine destroys it. Exceptions from the body are swallowed.
    struct promise_type {
        OwnedCoroutine get_return_object()
        {
            return OwnedCoroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };

    explicit OwnedCoroutine(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
    // clang 14 moves the return object out of the promise.
    OwnedCoroutine(OwnedCoroutine &&other) noexcept : _handle(std::exchange(other._handle, {})) {}
    OwnedCoroutine(const OwnedCoroutine &) = delete;
    OwnedCoroutine &operator=(const OwnedCoroutine &) = delete;
    // Destroys the frame wherever it is suspended, including in the middle of a co_await, which is
    // the case the destruction test needs. A moved-from object holds a null handle and does
    // nothing.
    ~OwnedCoroutine()
    {
        if (_handle) {
            _handle.destroy();
        }
    }

private:
    std::coroutine_handle<promise_type> _handle;
};

// Sets *resumed only if the co_await is resumed, so the flag shows whether anything resumed the
// frame after it was destroyed.
OwnedCoroutine awaitInOwnedFrame(PendingResult<bool> result, bool *resumed)
{
    co_await result;
    *resumed = true;
}

TEST(PendingResultTest, ResumesTheAwaiterWithTheValueOnALaterTurnOfTheEventLoop)
{
    PendingResultSource<bool> source;
    bool resumed = false;
    // The lambda coroutine starts at once and suspends on the unfinished result; runTask later
    // drives it to the end and returns the value it awaited.
    auto waiting = [](PendingResult<bool> result, bool *resumed) -> QCoro::Task<std::optional<bool>> {
        const std::optional<bool> value = co_await result;
        *resumed = true;
        co_return value;
    }(source.result(), &resumed);

    source.complete(true);
    // Whoever completes it may still be halfway through its own bookkeeping.
    EXPECT_FALSE(resumed);
    // The result already counts as done even though its awaiter has not yet been resumed.
    EXPECT_TRUE(source.isDone());
    EXPECT_EQ(test::runTask(std::move(waiting)), std::optional<bool>(true));
    EXPECT_TRUE(resumed);
}

TEST(PendingResultTest, ADismissalGivesNothing)
{
    PendingResultSource<bool> source;
    auto waiting = awaitResult(source.result());
    // A dismissal completes the result with no value, so both the awaiter and a later value() see
    // std::nullopt.
    source.dismiss();
    EXPECT_EQ(test::runTask(std::move(waiting)), std::nullopt);
    EXPECT_EQ(source.result().value(), std::nullopt);
}

TEST(PendingResultTest, TheFirstCompletionWins)
{
    PendingResultSource<QString> source;
    source.complete(QStringLiteral("first"));
    // The second complete and the dismiss after it are ignored rather than replacing the stored
    // value.
    source.complete(QStringLiteral("second"));
    source.dismiss();
    EXPECT_EQ(test::runTask(awaitResult(source.result())), std::optional<QString>(QStringLiteral("first")));
}

TEST(PendingResultTest, ADismissalBeforeAValueKeepsNothing)
{
    PendingResultSource<bool> source;
    // The dismissal is the first completion, so the later complete(true) is ignored and no value
    // is kept.
    source.dismiss();
    source.complete(true);
    EXPECT_EQ(test::runTask(awaitResult(source.result())), std::nullopt);
}

TEST(PendingResultTest, EveryAwaiterGetsTheValueInTheOrderItBeganWaiting)
{
    PendingResultSource<QString> source;
    QStringList log;
    // Both coroutines suspend in creation order. flushEvents then lets the deferred resumptions
    // run, and the log must list first before second.
    auto first = recordResult(source.result(), &log, QStringLiteral("first"));
    auto second = recordResult(source.result(), &log, QStringLiteral("second"));
    source.complete(QStringLiteral("de"));
    test::flushEvents();
    EXPECT_EQ(log, (QStringList{QStringLiteral("first=de"), QStringLiteral("second=de")}));
}

TEST(PendingResultTest, AwaitingACompletedResultContinuesAtOnce)
{
    PendingResultSource<bool> source;
    source.complete(false);
    auto waiting = awaitResult(source.result());
    // The result is already done, so the awaiter does not suspend and the task has finished before
    // runTask is called.
    EXPECT_TRUE(waiting.isReady());
    EXPECT_EQ(test::runTask(std::move(waiting)), std::optional<bool>(false));
}

TEST(PendingResultTest, AValueIsVisibleWithoutAwaiting)
{
    PendingResultSource<int> source;
    // The handle is taken before completion and still sees the later complete, so it reads the
    // source's shared state rather than a copy of it.
    const PendingResult<int> result = source.result();
    EXPECT_FALSE(result.isDone());
    EXPECT_EQ(result.value(), std::nullopt);
    source.complete(7);
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(result.value(), std::optional<int>(7));
}

// Guards against resuming a coroutine whose frame was destroyed while it waited.
TEST(PendingResultTest, AnAwaiterDestroyedWhileWaitingIsNeverResumed)
{
    PendingResultSource<bool> source;
    bool resumed = false;
    {
        // The frame is destroyed at the end of this block while it is still suspended in co_await,
        // so complete must not resume it afterwards.
        OwnedCoroutine owned = awaitInOwnedFrame(source.result(), &resumed);
    }
    source.complete(true);
    test::flushEvents();
    EXPECT_FALSE(resumed);
}

TEST(PendingResultTest, TheTypeErasedStateCompletesWithAValueOfItsType)
{
    PendingResultSource<QString> source;
    // completeWith receives an untyped pointer to a value of the type that resultType reports,
    // here QString, and completes the typed result with it.
    const std::shared_ptr<detail::PendingResultCore> core = source.core();
    EXPECT_EQ(core->resultType(), typeid(QString));
    QString value = QStringLiteral("ar");
    core->completeWith(&value);
    EXPECT_EQ(source.result().value(), std::optional<QString>(QStringLiteral("ar")));
}

} // namespace
} // namespace lunveris
