#include "account/account_test_policy.h"

#include "platform/errors.h"
#include "support/run_task.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"
#include "updates/reader_policy_secure_storage.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_runtime_policy_store.h"
#include "updates/reader_update_client.h"

#include "demo_release.h"

#include <gtest/gtest.h>

#include <optional>

namespace lunveris::test {

/// Answers each check with the release the test set, or fails as if there were no network.
class ScriptedPolicyUpdates final : public ReaderUpdateClient {
public:
    void answer(std::optional<QString> manifestText) { _manifestText = std::move(manifestText); }

    QCoro::Task<ReaderReleaseManifest> check() override
    {
        if (!_manifestText) {
            throw IoError(QStringLiteral("No network."));
        }
        co_return ReaderReleaseManifest::parse(*_manifestText,
                                               QString(ReaderPolicyEnvelopeSigner::vendorHost));
    }

    ReaderBinaryUpdateDelivery binaryUpdateDelivery() const override
    {
        return ReaderBinaryUpdateDelivery::directInstaller;
    }

private:
    std::optional<QString> _manifestText;
};

AccountTestPolicy::AccountTestPolicy()
    : _clock(std::make_shared<FakeClock>())
    , _timers(std::make_shared<FakeTimerFactory>(_clock.get()))
    , _secrets(std::make_shared<MemorySecretStore>())
    , _signer(QStringLiteral("lunveris-reader-policy-2025-01"))
    , _updates(std::make_shared<ScriptedPolicyUpdates>())
    , _store(std::make_shared<ReaderRuntimePolicyStore>(
          makeTestPolicyVerifier(std::make_shared<const QString>(_signer.registryText())),
          ReaderPolicySecureStorage(_secrets)))
    , _controller(std::make_unique<ReaderRuntimePolicyController>(_store, _updates, _clock, _timers))
{
}

AccountTestPolicy::~AccountTestPolicy()
{
    _controller->dispose();
}

ReaderAccessState AccountTestPolicy::state() const
{
    return _controller->decision().state();
}

void AccountTestPolicy::makeCurrent()
{
    demo::DemoReleaseOptions options;
    options.vendorHost = QString(ReaderPolicyEnvelopeSigner::vendorHost);
    options.issuedAt = _clock->now();
    options.validity = validity;
    _updates->answer(QString::fromUtf8(demo::DemoRelease::build(_signer, options).text()));
    runTask(_controller->initialize());
    settle();
    ASSERT_EQ(state(), ReaderAccessState::current);
}

void AccountTestPolicy::makeOfflineGrace()
{
    ASSERT_EQ(state(), ReaderAccessState::current);
    _clock->advance(validity + std::chrono::hours(1));
    _updates->answer(std::nullopt);
    runTask(_controller->refresh());
    settle();
    ASSERT_EQ(state(), ReaderAccessState::offlineGrace);
}

void AccountTestPolicy::changeDecision()
{
    const qint64 before = _controller->generation();
    if (state() == ReaderAccessState::offlineGrace) {
        // Back online with a newer policy.
        demo::DemoReleaseOptions options;
        options.vendorHost = QString(ReaderPolicyEnvelopeSigner::vendorHost);
        options.issuedAt = _clock->now();
        options.validity = validity;
        options.policySequence = 2;
        _updates->answer(QString::fromUtf8(demo::DemoRelease::build(_signer, options).text()));
    } else {
        _updates->answer(std::nullopt);
    }
    runTask(_controller->refresh());
    settle();
    ASSERT_GT(_controller->generation(), before);
}

void AccountTestPolicy::settle()
{
    // The controller observes the time in the background through the store's queue; a read queued
    // behind it finishes after it, so no observation is left suspended when the test ends.
    runTask(_store->loadState(_clock->now()));
}

} // namespace lunveris::test
