/*
 * Drives the test policy controller between the states account tests need and asserts each
 * transition. makeOfflineGrace requires current and moves the clock one hour past the policy's
 * validity before an offline refresh. changeDecision chooses its refresh from the present state
 * and checks that the controller's generation grew.
 */
#include "account/account_test_policy.h"

#include "updates/reader_runtime_policy_controller.h"

#include "demo_release.h"

#include <gtest/gtest.h>

namespace lunveris::test {

void AccountTestPolicy::makeCurrent()
{
    reach(ReaderAccessState::current);
}

void AccountTestPolicy::makeOfflineGrace()
{
    ASSERT_EQ(state(), ReaderAccessState::current);
    clock()->advance(validity + std::chrono::hours(1));
    goOffline();
    refresh();
    ASSERT_EQ(state(), ReaderAccessState::offlineGrace);
}

void AccountTestPolicy::changeDecision()
{
    const qint64 before = controller().generation();
    if (state() == ReaderAccessState::offlineGrace) {
        // Back online with a newer policy.
        answer([](demo::DemoReleaseOptions &options) { options.policySequence = 2; });
    } else {
        goOffline();
    }
    refresh();
    ASSERT_GT(controller().generation(), before);
}

} // namespace lunveris::test
