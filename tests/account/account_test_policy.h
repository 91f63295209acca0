#pragma once

#include "platform/memory_secret_store.h"
#include "support/fake_clock.h"
#include "support/fake_timer_factory.h"
#include "support/reader_policy_envelope_signer.h"
#include "updates/reader_access_decision.h"

#include <memory>

namespace lunveris {
class ReaderRuntimePolicyController;
class ReaderRuntimePolicyStore;
} // namespace lunveris

namespace lunveris::test {

class ScriptedPolicyUpdates;

/// A runtime policy controller over a policy signed in the test, driven into the states the account
/// needs: checking at first, current, offline grace, or a changed decision.
class AccountTestPolicy {
public:
    /// The policy's validity from its issue.
    static constexpr std::chrono::hours validity{24};

    AccountTestPolicy();
    ~AccountTestPolicy();

    ReaderRuntimePolicyController &controller() { return *_controller; }
    /// The clock the policy decides by, shared with the account controller.
    const std::shared_ptr<FakeClock> &clock() const { return _clock; }
    ReaderAccessState state() const;

    /// Fetches and accepts a policy naming the installed version as the latest: current.
    void makeCurrent();
    /// From current, a day and an hour later a refresh without network: offlineGrace.
    void makeOfflineGrace();
    /// A refresh that changes the decision and its generation, so that an operation that began before
    /// is refused at its next gate: without network (the diagnostic code changes), or in the offline
    /// grace period with a newer policy (back to current).
    void changeDecision();

private:
    void settle();

    std::shared_ptr<FakeClock> _clock;
    std::shared_ptr<FakeTimerFactory> _timers;
    std::shared_ptr<MemorySecretStore> _secrets;
    ReaderPolicyEnvelopeSigner _signer;
    std::shared_ptr<ScriptedPolicyUpdates> _updates;
    std::shared_ptr<ReaderRuntimePolicyStore> _store;
    std::unique_ptr<ReaderRuntimePolicyController> _controller;
};

} // namespace lunveris::test
