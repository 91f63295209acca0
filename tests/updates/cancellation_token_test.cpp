/*
 * Tests CancellationToken. On the first cancel, each listener registered with onCancel runs once,
 * in registration order, and later cancels do nothing. A listener added after cancellation runs
 * immediately. Copies share one cancellation state, so cancelling one cancels all.
 */
#include "updates/cancellation_token.h"

#include <gtest/gtest.h>

#include <vector>

namespace lunveris {
namespace {

TEST(CancellationTokenTest, RunsItsListenersOnceInTheOrderTheyWereAdded)
{
    CancellationToken token;
    std::vector<int> calls;
    token.onCancel([&] { calls.push_back(1); });
    token.onCancel([&] { calls.push_back(2); });
    EXPECT_FALSE(token.isCancelled());

    token.cancel();
    // The second cancel must not run the listeners again.
    token.cancel();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST(CancellationTokenTest, ALateListenerRunsAtOnce)
{
    CancellationToken token;
    token.cancel();
    int calls = 0;

    token.onCancel([&] { ++calls; });

    EXPECT_EQ(calls, 1);
    token.cancel();
    EXPECT_EQ(calls, 1);
}

TEST(CancellationTokenTest, CopiesShareOneCancellation)
{
    CancellationToken token;
    const CancellationToken copy = token;
    int calls = 0;
    // The listener is registered through a temporary copy that is gone before cancel, so it must
    // live in the shared state.
    CancellationToken(copy).onCancel([&] { ++calls; });

    token.cancel();

    EXPECT_TRUE(copy.isCancelled());
    EXPECT_EQ(calls, 1);
}

// A listener that adds another while the cancellation runs: the new one runs at once, once.
TEST(CancellationTokenTest, AListenerAddedDuringTheCancellationRunsOnce)
{
    CancellationToken token;
    std::vector<int> calls;
    token.onCancel([&] {
        calls.push_back(1);
        // This listener is added while cancel is running; it must run exactly once, after the
        // listener that added it.
        token.onCancel([&] { calls.push_back(2); });
    });

    token.cancel();

    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

} // namespace
} // namespace lunveris
