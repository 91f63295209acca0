/*
 * Runs a policy store and controller over a fake clock, fake timers, an in-memory secret store and
 * a scripted update client, with policies signed by a signer the driver holds. A test steers it by
 * setting what the next release checks answer (answer or goOffline), moving the clock and calling
 * refresh, which runs initialize on the first call and refresh after that, then waits for
 * background clock observations through settle. reach chains these steps to land on a requested
 * access state and asserts it got there.
 */
#include "support/policy_state_driver.h"

#include "platform/errors.h"
#include "support/run_task.h"
#include "updates/cancellation_token.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"
#include "updates/reader_policy_secure_storage.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_runtime_policy_store.h"
#include "updates/reader_update_client.h"

#include <gtest/gtest.h>

#include <optional>

namespace lunveris::test {

/// Answers each check with the release the test set, or fails as if there were no network.
class ScriptedReleases final : public ReaderUpdateClient {
public:
    // An empty optional makes every later check throw IoError; a text is parsed again on each
    // check.
    void answer(std::optional<QString> manifestText) { _manifestText = std::move(manifestText); }
    int checks() const { return _checks; }

    QCoro::Task<ReaderReleaseManifest> check() override
    {
        // Counted before the network decision, so checks() includes the checks that failed
        // offline.
        ++_checks;
        if (!_manifestText) {
            throw IoError(QStringLiteral("No network."));
        }
        // Parsed against the signer's vendor host, the same host answer() writes into the release
        // options, so the two agree.
        co_return ReaderReleaseManifest::parse(*_manifestText,
                                               QString(ReaderPolicyEnvelopeSigner::vendorHost));
    }

    QCoro::Task<QString> downloadAndLaunch(ReaderReleaseManifest, CancellationToken,
                                           ReaderUpdateCallbacks) override
    {
        throw StateError(QStringLiteral("No installations here."));
    }

    ReaderBinaryUpdateDelivery binaryUpdateDelivery() const override
    {
        return ReaderBinaryUpdateDelivery::directInstaller;
    }

private:
    std::optional<QString> _manifestText;
    int _checks = 0;
};

// The order matters and follows the member order: the timers take the clock, the store's verifier
// takes the signer's registry, and the controller takes the store, releases, clock and timers, so
// each is built after what it uses.
PolicyStateDriver::PolicyStateDriver()
    : _clock(std::make_shared<FakeClock>())
    , _timers(std::make_shared<FakeTimerFactory>(_clock.get()))
    , _secrets(std::make_shared<MemorySecretStore>())
    , _signer(QStringLiteral("lunveris-reader-policy-2025-01"))
    , _releases(std::make_shared<ScriptedReleases>())
    , _store(std::make_shared<ReaderRuntimePolicyStore>(
          makeTestPolicyVerifier(std::make_shared<const QString>(_signer.registryText())),
          ReaderPolicySecureStorage(_secrets)))
    , _controller(std::make_unique<ReaderRuntimePolicyController>(_store, _releases, _clock, _timers))
{
}

PolicyStateDriver::~PolicyStateDriver()
{
    // Runs in the destructor body, before any member is destroyed, so the store, clock and timers
    // the controller uses still exist while it is disposed.
    _controller->dispose();
}

std::shared_ptr<ReaderUpdateClient> PolicyStateDriver::updateClient() const
{
    return _releases;
}

ReaderAccessState PolicyStateDriver::state() const
{
    return _controller->decision().state();
}

int PolicyStateDriver::checks() const
{
    return _releases->checks();
}

void PolicyStateDriver::answer(const std::function<void(demo::DemoReleaseOptions &)> &change)
{
    demo::DemoReleaseOptions options;
    options.vendorHost = QString(ReaderPolicyEnvelopeSigner::vendorHost);
    // Issued at the fake clock's current time, so validity counts from there: issued at T, the
    // policy runs until T + 24 hours.
    options.issuedAt = _clock->now();
    options.validity = validity;
    if (change) {
        change(options);
    }
    _releases->answer(QString::fromUtf8(demo::DemoRelease::build(_signer, options).text()));
}

void PolicyStateDriver::goOffline()
{
    _releases->answer(std::nullopt);
}

void PolicyStateDriver::refresh()
{
    // The first call runs initialize and every later one runs refresh, so this driver initializes
    // the controller exactly once.
    if (!_initialized) {
        _initialized = true;
        runTask(_controller->initialize());
    } else {
        runTask(_controller->refresh());
    }
    settle();
}

void PolicyStateDriver::reach(ReaderAccessState state)
{
    using State = ReaderAccessState;
    // Each non-current release state starts from this newer latest version, then adds a minimum
    // supported version or a revocation.
    const auto newer = [](demo::DemoReleaseOptions &options) {
        options.latestVersion = QStringLiteral("1.1.25.3");
    };
    switch (state) {
    case State::checking:
        // A fresh controller is already checking, so nothing runs and the final refresh and
        // assertion are skipped.
        return;
    case State::current:
        answer();
        break;
    case State::optionalUpdate:
        answer(newer);
        break;
    case State::mandatoryUpdate:
        answer([&](demo::DemoReleaseOptions &options) {
            newer(options);
            options.minimumSupportedVersion = QStringLiteral("1.1.25.0");
        });
        break;
    case State::revoked:
        answer([&](demo::DemoReleaseOptions &options) {
            newer(options);
            options.revokedVersions = {QStringLiteral("1.1.24.27")};
        });
        break;
    case State::verificationRequired:
        // Every check fails, so no signed policy has been accepted before the state is read.
        goOffline();
        break;
    case State::offlineGrace:
    case State::policyExpired:
    case State::clockRollback:
        // These three first accept a policy, then make every later check fail, so only the clock's
        // position changes the outcome.
        answer();
        refresh();
        goOffline();
        if (state == State::offlineGrace) {
            // Validity plus an hour: 25 hours after issue, one hour past the 24-hour policy's end.
            _clock->advance(validity + std::chrono::hours(1));
        } else if (state == State::policyExpired) {
            // 24 hours plus 8 days after issue, well past the policy's end.
            _clock->advance(validity + std::chrono::days(8));
        } else {
            // Observed an hour after the issue, then set back by more than the tolerance.
            _clock->advance(std::chrono::hours(1));
            // At issue + 1 hour this refresh makes the controller observe the time; stepping back
            // 11 minutes then leaves the clock at 49 minutes after issue, earlier than what was
            // seen.
            refresh();
            _clock->advance(-std::chrono::minutes(11));
        }
        break;
    }
    // Each branch but checking ends here with one more refresh; ASSERT_EQ in a void function only
    // returns from reach when it fails.
    refresh();
    ASSERT_EQ(this->state(), state);
}

void PolicyStateDriver::settle()
{
    // The controller observes the time in the background through the store's queue; a read queued
    // behind it finishes after it, so no observation is left suspended when the test ends.
    runTask(_store->loadState(_clock->now()));
}

} // namespace lunveris::test
