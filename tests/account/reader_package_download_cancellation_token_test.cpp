/*
 * Checks the callback rules of the package download cancellation token. cancel() runs each
 * registered callback once, in registration order, and later cancels run none. onCancel() returns
 * a remover that may be called repeatedly. Copies share one state, and removers may outlive the
 * token.
 */
#include "account/reader_package_download_cancellation_token.h"

#include <gtest/gtest.h>

#include <vector>

namespace lunveris {
namespace {

TEST(ReaderPackageDownloadCancellationTokenTest, CancelRunsEveryCallbackOnceInRegistrationOrder)
{
    ReaderPackageDownloadCancellationToken token;
    std::vector<int> calls;
    const auto first = token.onCancel([&] { calls.push_back(1); });
    const auto second = token.onCancel([&] { calls.push_back(2); });
    const auto third = token.onCancel([&] { calls.push_back(3); });
    EXPECT_FALSE(token.isCancelled());

    token.cancel();
    // The second cancel must not run any callback again.
    token.cancel();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

TEST(ReaderPackageDownloadCancellationTokenTest, ARemovedCallbackDoesNotRun)
{
    ReaderPackageDownloadCancellationToken token;
    std::vector<int> calls;
    const auto first = token.onCancel([&] { calls.push_back(1); });
    const auto second = token.onCancel([&] { calls.push_back(2); });
    second();
    // Calling a remover a second time is harmless.
    second();

    token.cancel();

    EXPECT_EQ(calls, std::vector<int>{1});
}

TEST(ReaderPackageDownloadCancellationTokenTest, ACallbackForACancelledTokenRunsAtOnce)
{
    ReaderPackageDownloadCancellationToken token;
    token.cancel();
    int calls = 0;

    // Registering on a cancelled token runs the callback at once; removing it and cancelling again
    // add no call, so calls stays 1.
    const auto remove = token.onCancel([&] { ++calls; });
    remove();
    token.cancel();

    EXPECT_EQ(calls, 1);
}

TEST(ReaderPackageDownloadCancellationTokenTest, ACancelRunsTheCallbacksItFoundWhateverTheyDo)
{
    ReaderPackageDownloadCancellationToken token;
    std::vector<int> calls;
    ReaderPackageDownloadCancellationToken::Remover removeThird;
    // The first removes the third and registers a fourth, which runs at once since the token is cancelled.
    const auto first = token.onCancel([&] {
        calls.push_back(1);
        removeThird();
        const auto fourth = token.onCancel([&] { calls.push_back(4); });
    });
    const auto second = token.onCancel([&] { calls.push_back(2); });
    removeThird = token.onCancel([&] { calls.push_back(3); });

    token.cancel();

    // The order 1, 4, 2, 3 shows cancel works through the callbacks present when it began. 3 still
    // runs though removed, and 4 runs inside the first callback.
    EXPECT_EQ(calls, (std::vector<int>{1, 4, 2, 3}));
}

TEST(ReaderPackageDownloadCancellationTokenTest, CopiesAreOneTokenAndEachNewTokenIsAnother)
{
    ReaderPackageDownloadCancellationToken token;
    ReaderPackageDownloadCancellationToken copy = token;
    int calls = 0;
    const auto remove = copy.onCancel([&] { ++calls; });

    token.cancel();

    EXPECT_TRUE(copy.isCancelled());
    EXPECT_EQ(calls, 1);
    // A new token starts uncancelled even after another token was cancelled.
    EXPECT_FALSE(ReaderPackageDownloadCancellationToken().isCancelled());
}

TEST(ReaderPackageDownloadCancellationTokenTest, ARemoverOutlivingItsTokenDoesNothing)
{
    ReaderPackageDownloadCancellationToken::Remover remove;
    {
        ReaderPackageDownloadCancellationToken token;
        remove = token.onCancel([] {});
    }
    // The token was destroyed at the closing brace; calling its remover must still be harmless.
    remove();
}

} // namespace
} // namespace lunveris
