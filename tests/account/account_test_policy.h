#pragma once

#include "support/policy_state_driver.h"

namespace lunveris::test {

/// A runtime policy controller over a policy signed in the test, driven into the states the account
/// needs: checking at first, current, offline grace, or a changed decision.
class AccountTestPolicy : public PolicyStateDriver {
public:
    /// Fetches and accepts a policy naming the installed version as the latest: current.
    void makeCurrent();
    /// From current, a day and an hour later a refresh without network: offlineGrace.
    void makeOfflineGrace();
    /// A refresh that changes the decision and its generation, so that an operation that began before
    /// is refused at its next gate: without network (the diagnostic code changes), or in the offline
    /// grace period with a newer policy (back to current).
    void changeDecision();
};

} // namespace lunveris::test
