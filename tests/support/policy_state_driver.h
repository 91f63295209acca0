#pragma once

#include "package-tools/reader_policy_envelope_signer.h"
#include "platform/memory_secret_store.h"
#include "support/fake_clock.h"
#include "support/fake_timer_factory.h"
#include "updates/reader_access_decision.h"

#include "demo_release.h"

#include <functional>
#include <memory>

namespace lunveris {
class ReaderRuntimePolicyController;
class ReaderRuntimePolicyStore;
class ReaderUpdateClient;
} // namespace lunveris

namespace lunveris::test {

class ScriptedReleases;

/// A runtime policy controller over policies signed in the test, driven into any access state by
/// what its update client answers and where its clock stands.
class PolicyStateDriver {
public:
    /// The policies' validity from their issue.
    static constexpr std::chrono::hours validity{24};

    PolicyStateDriver();
    ~PolicyStateDriver();

    ReaderRuntimePolicyController &controller() { return *_controller; }
    /// The clock the policies are decided by, to be shared with what the test drives.
    const std::shared_ptr<FakeClock> &clock() const { return _clock; }
    std::shared_ptr<ReaderUpdateClient> updateClient() const;
    ReaderAccessState state() const;
    /// How many release checks the controller made.
    int checks() const;

    /// Drives a fresh controller (still checking) into state, every state but checking through a
    /// first initialisation.
    void reach(ReaderAccessState state);
    /// The release the next checks answer: the installed version as the latest, sequence 1, unless
    /// changed; issued now.
    void answer(const std::function<void(demo::DemoReleaseOptions &)> &change = {});
    /// The next checks fail as without network.
    void goOffline();
    /// Runs a refresh to its end.
    void refresh();

protected:
    void settle();

private:
    std::shared_ptr<FakeClock> _clock;
    std::shared_ptr<FakeTimerFactory> _timers;
    std::shared_ptr<MemorySecretStore> _secrets;
    ReaderPolicyEnvelopeSigner _signer;
    std::shared_ptr<ScriptedReleases> _releases;
    std::shared_ptr<ReaderRuntimePolicyStore> _store;
    std::unique_ptr<ReaderRuntimePolicyController> _controller;
    bool _initialized = false;
};

} // namespace lunveris::test
