/*
 * Tests ReaderRuntimePolicyController, which turns a stored policy and a freshly fetched one into
 * an access decision with a diagnostic code and a generation number. The fixture wires a fake
 * clock, fake timers, an in-memory secret store and a scripted update client into a policy store
 * and a controller, and it records every changed signal as a Seen. Most tests first initialize to
 * accept a signed demo release. They then change the clock, the scripted answer or the stored
 * record and either refresh or initialize a fresh controller over the same store, checking
 * notifications, the require gate, armed timers and the state. The last suite runs the real update
 * service against a local vendor server to check redirect limits and failure codes.
 */
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_update_unavailable.h"

#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/json_writer.h"
#include "platform/memory_secret_store.h"
#include "updates/cancellation_token.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_policy_secure_storage.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_runtime_policy_store.h"
#include "updates/reader_update_client.h"
#include "updates/reader_update_service.h"

#include "demo_release.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"
#include "package-tools/reader_policy_envelope_signer.h"
#include "support/eventually.h"
#include "support/fake_clock.h"
#include "support/fake_timer_factory.h"
#include "support/manual_gate.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using demo::DemoRelease;
using demo::DemoReleaseOptions;
using test::ReaderPolicyEnvelopeSigner;
using State = ReaderAccessState;
using Operation = ReaderProtectedOperation;
using std::chrono::milliseconds;

// The signer's vendor host, used both to build and to parse manifests so that installer addresses
// agree with them.
const QString policyHost = QString(ReaderPolicyEnvelopeSigner::vendorHost);
// Diagnostic codes a decision can carry, spelled as the tests expect them.
const QString noTrustedPolicy = QStringLiteral("no_trusted_policy");
const QString storedPolicyInvalid = QStringLiteral("stored_policy_invalid");
const QString verificationFailed = QStringLiteral("policy_verification_failed");
const QString networkUnavailable = QStringLiteral("policy_network_unavailable");
const QString clockRollback = QStringLiteral("clock_rollback");

/// What a listener saw at one notification.
struct Seen {
    State state;
    std::optional<QString> code;
    // Generation at that notification; a dismissal notifies without changing it.
    qint64 generation;

    // The defaulted comparison lets EXPECT_EQ compare whole lists of notifications.
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &seen, std::ostream *stream)
{
    *stream << "{state " << static_cast<int>(seen.state) << ", "
            << (seen.code ? seen.code->toStdString() : std::string("no code")) << ", generation "
            << seen.generation << "}";
}

/// An update client that answers each check as the test says, optionally held at a gate.
class ScriptedUpdateClient final : public ReaderUpdateClient {
public:
    // Serves the demo release's manifest text, parsed again on every check.
    void answer(const DemoRelease &release) { answerText(QString::fromUtf8(release.text())); }
    void answerText(QString text)
    {
        // Parsing is deferred to each check, so unparseable text makes that check fail, not this
        // call.
        _answer = [text] { return ReaderReleaseManifest::parse(text, policyHost); };
    }
    void fail(std::exception_ptr error)
    {
        // Every later check rethrows the same stored exception.
        _answer = [error]() -> ReaderReleaseManifest { std::rethrow_exception(error); };
    }
    /// Holds every later check at gate until it opens; nullptr lets them through.
    void holdAt(test::ManualGate *gate) { _gate = gate; }
    // Number of check() calls, including those that throw or wait at a gate.
    int checks() const { return _checks; }

    QCoro::Task<ReaderReleaseManifest> check() override
    {
        // Counted before the coroutine is created, so a check held at the gate is already counted.
        ++_checks;
        // The gate pointer and a copy of the answer go to a static coroutine, so changing the
        // answer later does not affect a check already under way.
        return respond(_gate, _answer);
    }

    QCoro::Task<QString> downloadAndLaunch(ReaderReleaseManifest, CancellationToken,
                                           ReaderUpdateCallbacks) override
    {
        // Throws instead of returning a task, since these tests never install.
        throw StateError(QStringLiteral("No installations here."));
    }

    ReaderBinaryUpdateDelivery binaryUpdateDelivery() const override
    {
        return ReaderBinaryUpdateDelivery::directInstaller;
    }

private:
    static QCoro::Task<ReaderReleaseManifest> respond(test::ManualGate *gate,
                                                      std::function<ReaderReleaseManifest()> answer)
    {
        if (gate != nullptr) {
            // Suspends the check until the test opens the gate.
            co_await *gate;
        }
        co_return answer();
    }

    // By default every check fails as an I/O error, so a fresh client behaves as offline.
    std::function<ReaderReleaseManifest()> _answer = []() -> ReaderReleaseManifest {
        throw IoError(QStringLiteral("No network."));
    };
    test::ManualGate *_gate = nullptr;
    int _checks = 0;
};

class ReaderRuntimePolicyControllerTest : public ::testing::Test {
public:
    /// A release whose policy is issued now, valid for seven days, naming the installed build as latest.
    DemoReleaseOptions options() const
    {
        DemoReleaseOptions result;
        result.vendorHost = policyHost;
        // Issued at the fake clock's time when called, so a later release follows wherever the
        // clock has been moved.
        result.issuedAt = _clock->now();
        result.validity = std::chrono::days(7);
        return result;
    }

    DemoRelease release(const DemoReleaseOptions &options) const
    {
        // Signed with the fixture's signer, whose registry text the store's verifier was given.
        return DemoRelease::build(_signer, options);
    }

protected:
    // Lets the time observations that evaluations start in the background finish.
    void TearDown() override { test::processEventsFor(50ms); }

    // Every controller built here, restarted ones included, shares the store, clock and timers and
    // appends to the same _seen list.
    std::unique_ptr<ReaderRuntimePolicyController>
    makeController(std::shared_ptr<ScriptedUpdateClient> updates)
    {
        auto controller =
            std::make_unique<ReaderRuntimePolicyController>(_store, std::move(updates), _clock, _timers);
        // The controller is the connection's context, so the lambda is disconnected when that
        // controller is destroyed.
        QObject::connect(controller.get(), &ReaderRuntimePolicyController::changed, controller.get(),
                         [this, raw = controller.get()] { _seen.push_back(seen(*raw)); });
        return controller;
    }

    static Seen seen(const ReaderRuntimePolicyController &controller)
    {
        return {controller.decision().state(), controller.decision().diagnosticCode(),
                controller.generation()};
    }

    /// The state a reader would decide from the stored policy at a later time, offline.
    State stateOfStoredPolicyAt(UtcInstant now)
    {
        _clock->set(now);
        auto offline = std::make_shared<ScriptedUpdateClient>();
        auto controller = makeController(offline);
        test::runTask(controller->initialize());
        return controller->decision().state();
    }

    std::shared_ptr<test::FakeClock> _clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeTimerFactory> _timers = std::make_shared<test::FakeTimerFactory>(_clock.get());
    std::shared_ptr<MemorySecretStore> _secrets = std::make_shared<MemorySecretStore>();
    // The registry below comes from this signer, so only its signatures verify.
    ReaderPolicyEnvelopeSigner _signer{QStringLiteral("lunveris-reader-policy-2025-01")};
    std::shared_ptr<const QString> _registry = std::make_shared<QString>(_signer.registryText());
    // The store keeps its record in the memory secret store, which tests inspect for writes and
    // plant records into.
    std::shared_ptr<ReaderRuntimePolicyStore> _store = std::make_shared<ReaderRuntimePolicyStore>(
        test::makeTestPolicyVerifier(_registry), ReaderPolicySecureStorage(_secrets));
    std::shared_ptr<ScriptedUpdateClient> _updates = std::make_shared<ScriptedUpdateClient>();
    std::vector<Seen> _seen;
    // Declared last because members are initialized in declaration order, and makeController needs
    // the store, clock, timers and _seen to exist.
    std::unique_ptr<ReaderRuntimePolicyController> _controller = makeController(_updates);
};

// --- the states a policy gives -------------------------------------------------------------------

struct ControllerStateCase {
    const char *name;
    // Changes the default options before the release is built.
    std::function<void(DemoReleaseOptions &)> policy;
    /// When the stored policy decides, after its issue.
    std::chrono::seconds after;
    State expected;
};

void PrintTo(const ControllerStateCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderAccessStateTableTest : public ReaderRuntimePolicyControllerTest,
                                   public ::testing::WithParamInterface<ControllerStateCase> {};

// Accepts the policy through initialize, then asks a new offline controller for the state at the
// issue time plus the row's offset.
TEST_P(ReaderAccessStateTableTest, TheStoredPolicyDecides)
{
    DemoReleaseOptions releaseOptions = options();
    GetParam().policy(releaseOptions);
    _updates->answer(release(releaseOptions));
    test::runTask(_controller->initialize());
    // A code here would mean the fetched policy was refused, so the later state would not come
    // from it.
    ASSERT_EQ(_controller->decision().diagnosticCode(), std::nullopt) << "the policy was not accepted";

    EXPECT_EQ(stateOfStoredPolicyAt(releaseOptions.issuedAt + GetParam().after), GetParam().expected);
}

void latest(DemoReleaseOptions &options, const char *version)
{
    options.latestVersion = QString::fromLatin1(version);
}

void mandatoryFromOneHour(DemoReleaseOptions &options)
{
    options.classification = QStringLiteral("mandatory");
    // Enforcement begins one hour after issue, matching the 59 min and 1 h rows.
    options.enforceAfter = options.issuedAt + 1h;
}

constexpr std::chrono::seconds week = std::chrono::days(7);

// With seven days of validity, expiry falls at one week and the offline grace ends at two weeks,
// which the rows probe one second either side.
INSTANTIATE_TEST_SUITE_P(
    States, ReaderAccessStateTableTest,
    ::testing::Values(
        ControllerStateCase{"LatestIsInstalled", [](DemoReleaseOptions &) {}, 0s, State::current},
        ControllerStateCase{"NewerLatest", [](DemoReleaseOptions &o) { latest(o, "1.1.25.1"); }, 0s,
                            State::optionalUpdate},
        ControllerStateCase{"MinimumAboveInstalled",
                            [](DemoReleaseOptions &o) {
                                // A minimum equal to the latest version lies above the installed
                                // 1.1.24.27.
                                latest(o, "1.1.25.1");
                                o.minimumSupportedVersion = QStringLiteral("1.1.25.1");
                            },
                            0s, State::mandatoryUpdate},
        ControllerStateCase{"InstalledRevoked",
                            [](DemoReleaseOptions &o) { o.revokedVersions = {QStringLiteral("1.1.24.27")}; },
                            0s, State::revoked},
        ControllerStateCase{"RevokedBeforeEnforcedMandatory",
                            [](DemoReleaseOptions &o) {
                                // Newer latest and mandatory from issue, yet revocation of the
                                // installed version decides first.
                                latest(o, "1.1.25.1");
                                o.classification = QStringLiteral("mandatory");
                                o.enforceAfter = o.issuedAt;
                                o.revokedVersions = {QStringLiteral("1.1.24.27")};
                            },
                            0s, State::revoked},
        ControllerStateCase{"RevokedClassificationAloneRevokesNothing",
                            [](DemoReleaseOptions &o) { o.classification = QStringLiteral("revoked"); }, 0s,
                            State::current},
        ControllerStateCase{"MandatoryBeforeItsEnforcement",
                            [](DemoReleaseOptions &o) {
                                latest(o, "1.1.25.1");
                                mandatoryFromOneHour(o);
                            },
                            59min, State::optionalUpdate},
        ControllerStateCase{"MandatoryForTheLatestBeforeItsEnforcement",
                            [](DemoReleaseOptions &o) { mandatoryFromOneHour(o); }, 59min, State::current},
        ControllerStateCase{"MandatoryAtItsEnforcement",
                            [](DemoReleaseOptions &o) {
                                latest(o, "1.1.25.1");
                                mandatoryFromOneHour(o);
                            },
                            1h, State::mandatoryUpdate},
        ControllerStateCase{"JustBeforeExpiry", [](DemoReleaseOptions &) {}, week - 1s, State::current},
        ControllerStateCase{"AtExpiry", [](DemoReleaseOptions &) {}, week, State::offlineGrace},
        ControllerStateCase{"JustBeforeTheGraceEnds", [](DemoReleaseOptions &) {}, 2 * week - 1s,
                            State::offlineGrace},
        ControllerStateCase{"WhenTheGraceEnds", [](DemoReleaseOptions &) {}, 2 * week, State::policyExpired},
        ControllerStateCase{"UnsupportedLongAfterExpiry",
                            [](DemoReleaseOptions &o) {
                                // An unsupported installed version still gives mandatoryUpdate
                                // three weeks after issue, past the grace end.
                                latest(o, "1.1.25.1");
                                o.minimumSupportedVersion = QStringLiteral("1.1.25.1");
                            },
                            3 * week, State::mandatoryUpdate}),
    [](const ::testing::TestParamInfo<ControllerStateCase> &info) { return std::string(info.param.name); });

// --- first decisions -----------------------------------------------------------------------------

TEST_F(ReaderRuntimePolicyControllerTest, AFirstStartIsRefusedUntilAPolicyHasBeenFetched)
{
    // Before initialize the state is checking at generation 0, and nothing has been notified.
    EXPECT_EQ(seen(*_controller), (Seen{State::checking, std::nullopt, 0}));
    test::ManualGate gate;
    _updates->holdAt(&gate);
    _updates->answer(release(options()));

    // Not awaited yet: it runs until the fetch is held at the gate.
    QCoro::Task<void> initializing = _controller->initialize();
    // Held at the fetch, which starts once the stored policy has been decided on.
    ASSERT_TRUE(test::eventually([&] { return gate.waitingCount() == 1; }));
    // With nothing stored the controller first decides verificationRequired, carrying neither a
    // policy nor a release.
    EXPECT_EQ(seen(*_controller), (Seen{State::verificationRequired, noTrustedPolicy, 1}));
    EXPECT_FALSE(_controller->decision().policy());
    EXPECT_FALSE(_controller->decision().release());
    gate.open();
    test::runTask(std::move(initializing));

    // Two notifications, each with a new generation: the refusal from the empty store, then
    // current once the fetched policy is accepted.
    EXPECT_EQ(_seen, (std::vector<Seen>{{State::verificationRequired, noTrustedPolicy, 1},
                                        {State::current, std::nullopt, 2}}));
    ASSERT_TRUE(_controller->decision().policy());
    EXPECT_EQ(_controller->decision().policy()->policySequence(), 1);
    // The release now comes from the parsed manifest, so it has a manifest digest.
    EXPECT_TRUE(_controller->decision().release()->manifestSha256());
}

TEST_F(ReaderRuntimePolicyControllerTest, AnUnusableStoredRecordRefusesEverything)
{
    // Plants a record under the store's key that holds only a schema version.
    _secrets->plant(QStringLiteral("reader_runtime_policy_lkg_v1"), QStringLiteral("{\"schema_version\":1}"));

    test::runTask(_controller->initialize());

    // The unusable record is refused first; then the default offline client fails the fetch, so
    // the code changes to the network one while access stays refused.
    EXPECT_EQ(_seen, (std::vector<Seen>{{State::verificationRequired, storedPolicyInvalid, 1},
                                        {State::verificationRequired, networkUnavailable, 2}}));
}

TEST_F(ReaderRuntimePolicyControllerTest, WithoutNetworkTheStoredPolicyKeepsDeciding)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    _seen.clear();

    // A second controller over the same store stands for a restart of the reader.
    auto restarted = makeController(_updates);
    test::runTask(restarted->initialize());

    // The stored policy decides current at once; the failed fetch then notifies again only to add
    // the network code.
    EXPECT_EQ(_seen, (std::vector<Seen>{{State::current, std::nullopt, 1},
                                        {State::current, networkUnavailable, 2}}));
    EXPECT_EQ(restarted->decision().release()->manifestSha256(), std::nullopt) << "offered from the policy";
    // The release offered from the policy names the installed build as latest, as options() does.
    EXPECT_EQ(restarted->decision().release()->latestVersion(), QStringLiteral("1.1.24.27"));
}

// --- refresh failures and their codes ------------------------------------------------------------

struct FailureCase {
    const char *name;
    std::function<void(ScriptedUpdateClient &, const ReaderRuntimePolicyControllerTest &)> setUp;
    QString code;
};

void PrintTo(const FailureCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderRefreshFailureTest : public ReaderRuntimePolicyControllerTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

// Each row breaks the refresh in one way; the accepted sequence 1 stays in force at current, and
// only the code and the generation change.
TEST_P(ReaderRefreshFailureTest, KeepsTheStoredPolicyWithTheFailuresCode)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    ASSERT_EQ(seen(*_controller), (Seen{State::current, std::nullopt, 2}));

    GetParam().setUp(*_updates, *this);
    test::runTask(_controller->refresh());

    // Generation 3: initialize made 1 and 2, and the failed refresh makes 3.
    EXPECT_EQ(seen(*_controller), (Seen{State::current, GetParam().code, 3}));
    EXPECT_EQ(_controller->decision().policy()->policySequence(), 1);
}

template <typename E>
std::function<void(ScriptedUpdateClient &, const ReaderRuntimePolicyControllerTest &)> failing(E error)
{
    // Captures the error by value, so each check rethrows a copy of the same error.
    return [error](ScriptedUpdateClient &client, const ReaderRuntimePolicyControllerTest &) {
        client.fail(std::make_exception_ptr(error));
    };
}

/// A manifest whose policy was signed by the test's key with options changed by change.
std::function<void(ScriptedUpdateClient &, const ReaderRuntimePolicyControllerTest &)> answering(
    std::function<void(DemoReleaseOptions &)> change,
    std::function<void(JsonObject &)> tamper = [](JsonObject &) {})
{
    // The release is built when the row's setUp runs, from the fixture's options at that moment.
    return [change, tamper](ScriptedUpdateClient &client, const ReaderRuntimePolicyControllerTest &fixture) {
        DemoReleaseOptions options = fixture.options();
        change(options);
        JsonObject manifest = fixture.release(options).manifest();
        // tamper runs after the release has been built and its policy signed, so its edits fall
        // outside that signing.
        tamper(manifest);
        client.answerText(QString::fromUtf8(writeJson(manifest)));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReaderRefreshFailureTest,
    ::testing::Values(
        FailureCase{"NoNetwork", failing(IoError(QStringLiteral("No network."))), networkUnavailable},
        FailureCase{"UnavailableManifest",
                    failing(ReaderUpdateUnavailable(QStringLiteral("Release manifest is unavailable."))),
                    networkUnavailable},
        FailureCase{"UnparseableManifest",
                    [](ScriptedUpdateClient &client, const ReaderRuntimePolicyControllerTest &) {
                        // Text that fails to parse is reported as a verification failure, not a
                        // network one.
                        client.answerText(QStringLiteral("{"));
                    },
                    verificationFailed},
        FailureCase{"NoPolicyInTheManifest",
                    answering([](DemoReleaseOptions &) {},
                              [](JsonObject &manifest) {
                                  // A null policy member parses but gives no envelope, which
                                  // refresh also reports as a verification failure.
                                  manifest.insert(QStringLiteral("runtime_policy"), nullptr);
                              }),
                    verificationFailed},
        FailureCase{
            "ManifestChangedAfterSigning",
            answering([](DemoReleaseOptions &) {},
                      [](JsonObject &manifest) { manifest.insert(QStringLiteral("notes"), "added"); }),
            verificationFailed},
        FailureCase{"UntrustedSignature",
                    [](ScriptedUpdateClient &client, const ReaderRuntimePolicyControllerTest &fixture) {
                        // A second signer under the same key name; its signatures do not verify
                        // against the fixture's registry, as the row's code shows.
                        const ReaderPolicyEnvelopeSigner stranger(
                            QStringLiteral("lunveris-reader-policy-2025-01"));
                        client.answer(DemoRelease::build(stranger, fixture.options()));
                    },
                    verificationFailed},
        FailureCase{"PolicyRollback", answering([](DemoReleaseOptions &o) {
                        // Sequence 1 again, with a different installer size so the envelope
                        // differs: an equal sequence with another envelope is a rollback.
                        o.policySequence = 1;
                        o.installerSizeBytes = 1;
                    }),
                    verificationFailed}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// Two identical network failures notify once, and a different failure notifies again with a new
// generation.
TEST_F(ReaderRuntimePolicyControllerTest, AChangedCodeNotifiesOnceAndAnIdenticalFailureNotAtAll)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    _seen.clear();

    // The repeated identical failure neither notifies nor moves the generation.
    test::runTask(_controller->refresh());
    test::runTask(_controller->refresh());
    // An array is valid JSON but not a manifest object, so this failure is a verification one.
    _updates->answerText(QStringLiteral("[]"));
    test::runTask(_controller->refresh());

    EXPECT_EQ(_seen, (std::vector<Seen>{{State::current, networkUnavailable, 3},
                                        {State::current, verificationFailed, 4}}));
}

TEST_F(ReaderRuntimePolicyControllerTest, ASuccessfulRefreshClearsTheCode)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    test::runTask(_controller->refresh());

    _updates->answer(release(options()));
    test::runTask(_controller->refresh());

    // Generation 4: 1 and 2 from initialize, 3 from the failed refresh, and 4 from the successful
    // one, which clears the code.
    EXPECT_EQ(seen(*_controller), (Seen{State::current, std::nullopt, 4}));
}

TEST_F(ReaderRuntimePolicyControllerTest, AnotherReleaseAloneKeepsTheGeneration)
{
    const DemoRelease published = release(options());
    _updates->answer(published);
    test::runTask(_controller->initialize());
    test::ManualGate gate;
    _updates->holdAt(&gate);
    auto restarted = makeController(_updates);
    _seen.clear();

    // The restarted controller decides from storage first, with a release taken from the policy
    // and no manifest digest.
    QCoro::Task<void> initializing = restarted->initialize();
    ASSERT_TRUE(test::eventually([&] { return gate.waitingCount() == 1; }));
    ASSERT_EQ(seen(*restarted), (Seen{State::current, std::nullopt, 1}));
    EXPECT_EQ(restarted->decision().release()->manifestSha256(), std::nullopt);
    gate.open();
    test::runTask(std::move(initializing));

    // The replayed policy comes with its manifest now: a new release, the same decision otherwise.
    EXPECT_EQ(seen(*restarted), (Seen{State::current, std::nullopt, 1}));
    // Only the stored decision notified; taking the fetched release for the same decision did not.
    EXPECT_EQ(_seen.size(), 1u);
    EXPECT_EQ(restarted->decision().release()->manifestSha256(), published.manifestSha256());
}

TEST_F(ReaderRuntimePolicyControllerTest, AnInstallerAddressWithPort443StillBindsToItsManifest)
{
    DemoReleaseOptions withPort = options();
    // The installer address carries an explicit port 443, which still counts as the manifest's own
    // address.
    withPort.vendorHost = policyHost + QStringLiteral(":443");
    _updates->answer(release(withPort));

    test::runTask(_controller->initialize());

    EXPECT_EQ(seen(*_controller), (Seen{State::current, std::nullopt, 2}));
    EXPECT_EQ(_controller->decision().policy()->installerUrl().port(), 443);
}

TEST_F(ReaderRuntimePolicyControllerTest, ASecondRefreshWhileOneRunsDoesNothing)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    test::ManualGate gate;
    _updates->holdAt(&gate);

    QCoro::Task<void> first = _controller->refresh();
    ASSERT_TRUE(test::eventually([&] { return gate.waitingCount() == 1; }));
    EXPECT_TRUE(_controller->isRefreshing());
    // A second refresh while the first is held returns at once without a check, so the count stays
    // at 2: the initialize check and the held one.
    test::runTask(_controller->refresh());
    EXPECT_EQ(_updates->checks(), 2);
    gate.open();
    test::runTask(std::move(first));

    EXPECT_FALSE(_controller->isRefreshing());
    EXPECT_EQ(_updates->checks(), 2);
}

// --- the gate ------------------------------------------------------------------------------------

TEST_F(ReaderRuntimePolicyControllerTest, RequireRefusesAnyChangeSinceTheGenerationItWasGiven)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    const qint64 started = _controller->generation();
    // With a generation, require throws ReaderAccessBlocked unless the state allows the operation
    // and the generation still equals the one given.
    EXPECT_NO_THROW(_controller->require(Operation::download, started));

    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    // The failed refresh moves the generation although the state stays current.
    test::runTask(_controller->refresh());

    // Still current, so allowed afresh, but no longer under the generation the work began with.
    EXPECT_EQ(_controller->decision().state(), State::current);
    EXPECT_THROW(_controller->require(Operation::download, started), ReaderAccessBlocked);
    // Without a generation only the state is checked.
    EXPECT_NO_THROW(_controller->require(Operation::download));
    EXPECT_NO_THROW(_controller->require(Operation::download, _controller->generation()));
}

TEST_F(ReaderRuntimePolicyControllerTest, TheOfflineGraceAllowsOnlyOpening)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    // Moves the shared clock one hour past expiry, inside the grace period, where the offline
    // controller below decides.
    ASSERT_EQ(stateOfStoredPolicyAt(_clock->now() + week + 1h), State::offlineGrace);

    auto offline = makeController(std::make_shared<ScriptedUpdateClient>());
    test::runTask(offline->initialize());

    // In offlineGrace only opening and decrypting publications pass; the loop covers the
    // operations refused.
    EXPECT_NO_THROW(offline->require(Operation::openPublication));
    EXPECT_NO_THROW(offline->require(Operation::decryptPublication));
    for (const Operation refused : {Operation::authenticate, Operation::refreshLibrary, Operation::download,
                                    Operation::importPublication, Operation::restorePublication}) {
        EXPECT_THROW(offline->require(refused), ReaderAccessBlocked) << static_cast<int>(refused);
    }
}

TEST_F(ReaderRuntimePolicyControllerTest, NothingIsAllowedBeforeTheFirstDecision)
{
    // Before initialize the state is checking, which allows nothing, and passing generation 0 does
    // not change that.
    EXPECT_THROW(_controller->require(Operation::openPublication), ReaderAccessBlocked);
    EXPECT_THROW(_controller->require(Operation::openPublication, 0), ReaderAccessBlocked);
}

// --- time boundaries -----------------------------------------------------------------------------

TEST_F(ReaderRuntimePolicyControllerTest, TheTimerWaitsForEachBoundaryInTurn)
{
    // Mandatory from 90 minutes and expiring at 3 hours: the timer waits 90 min to enforcement, 90
    // min more to expiry, then day-long waits to the end of grace at 3 h plus a week.
    DemoReleaseOptions mandatory = options();
    latest(mandatory, "1.1.25.1");
    mandatory.classification = QStringLiteral("mandatory");
    mandatory.enforceAfter = mandatory.issuedAt + 90min;
    mandatory.validity = 3h;
    _updates->answer(release(mandatory));
    test::runTask(_controller->initialize());
    ASSERT_EQ(seen(*_controller), (Seen{State::optionalUpdate, std::nullopt, 2}));
    // Only the next boundary is armed, never all of them at once.
    EXPECT_EQ(_timers->startedIntervals(), (std::vector<milliseconds>{90min}));

    // Firing moves the fake clock to the timer's deadline, as the next check shows.
    ASSERT_TRUE(_timers->fireNext());
    EXPECT_EQ(_clock->now(), mandatory.issuedAt + 90min);
    EXPECT_EQ(seen(*_controller), (Seen{State::mandatoryUpdate, std::nullopt, 3}));
    EXPECT_EQ(_timers->startedIntervals(), (std::vector<milliseconds>{90min, 90min}));

    // At expiry the enforced update still decides; then the end of the grace period, in day-long waits.
    ASSERT_TRUE(_timers->fireNext());
    // At expiry the state stays mandatoryUpdate, so nothing is notified and the generation stays
    // 3.
    EXPECT_EQ(seen(*_controller), (Seen{State::mandatoryUpdate, std::nullopt, 3}));
    EXPECT_EQ(_timers->startedIntervals(), (std::vector<milliseconds>{90min, 90min, 24h}));
    // Seven waits of 24 h cover the week of grace, making nine intervals in all, and nothing is
    // armed once the grace has ended.
    EXPECT_EQ(_timers->fireAll(), 7);
    EXPECT_EQ(_timers->startedIntervals().size(), 9u);
    EXPECT_EQ(_timers->pendingCount(), 0u);
    EXPECT_EQ(_clock->now(), mandatory.issuedAt + 3h + week);
}

TEST_F(ReaderRuntimePolicyControllerTest, ExpiryAndTheEndOfGraceMoveTheStateAndClearTheCode)
{
    DemoReleaseOptions shortLived = options();
    shortLived.validity = 2h;
    _updates->answer(release(shortLived));
    test::runTask(_controller->initialize());
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    test::runTask(_controller->refresh());
    _seen.clear();

    // The first timer fires at the 2 h expiry.
    ASSERT_TRUE(_timers->fireNext());
    EXPECT_EQ(_clock->now(), shortLived.issuedAt + 2h);
    // Seven day-long waits take the clock to the end of grace.
    EXPECT_EQ(_timers->fireAll(), 7);

    // Generations 4 and 5 follow the 3 of the failed refresh, and both decisions drop the network
    // code.
    EXPECT_EQ(_seen, (std::vector<Seen>{{State::offlineGrace, std::nullopt, 4},
                                        {State::policyExpired, std::nullopt, 5}}));
    EXPECT_EQ(_timers->pendingCount(), 0u);
}

// Guards against a timer that runs early re-deciding before the boundary: that would clear the
// diagnostic code and bump the generation although nothing changed.
TEST_F(ReaderRuntimePolicyControllerTest, ATimerThatWakesEarlyChangesNothingAndWaitsAgain)
{
    DemoReleaseOptions shortLived = options();
    shortLived.validity = 2h;
    _updates->answer(release(shortLived));
    test::runTask(_controller->initialize());
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    test::runTask(_controller->refresh());
    const Seen before = seen(*_controller);

    // Fires the armed 2 h timer after only 30 minutes.
    ASSERT_TRUE(_timers->fireNextAfter(30min));

    EXPECT_EQ(seen(*_controller), before);
    // The early firing leaves exactly one timer armed, for the 90 minutes still left before
    // expiry.
    EXPECT_EQ(_timers->pendingCount(), 1u);
    EXPECT_EQ(_timers->startedIntervals().back(), 90min);
    ASSERT_TRUE(_timers->fireNext());
    // At the real boundary the state moves and the code is cleared, with one new generation.
    EXPECT_EQ(seen(*_controller), (Seen{State::offlineGrace, std::nullopt, before.generation + 1}));
}

// --- the clock -----------------------------------------------------------------------------------

TEST_F(ReaderRuntimePolicyControllerTest, AClockSetBackMoreThan600SecondsRefusesEverything)
{
    // Issued an hour before it is accepted, so that it still verifies after the clock is set back.
    _updates->answer(release(options()));
    // Accepted one hour after issue, so the observed time lies an hour past issue.
    _clock->advance(1h);
    test::runTask(_controller->initialize());
    const UtcInstant observed = _clock->now();
    // Lets the background time observation finish before the clock is moved.
    test::processEventsFor(50ms);

    // Exactly 600 seconds back still decides current.
    EXPECT_EQ(stateOfStoredPolicyAt(observed - 600s), State::current);

    // 601 seconds crosses the limit.
    _clock->set(observed - 601s);
    // Captured to show that the rollback decision writes no observed time and arms no timer.
    const int writes = _secrets->writeCount();
    const std::size_t pendingTimers = _timers->pendingCount();
    auto setBack = makeController(std::make_shared<ScriptedUpdateClient>());
    test::runTask(setBack->initialize());
    test::processEventsFor(50ms);

    // The rollback state carries the clock_rollback code, and the release taken from the policy
    // stays available.
    EXPECT_EQ(seen(*setBack), (Seen{State::clockRollback, clockRollback, 1}));
    ASSERT_TRUE(setBack->decision().release());
    EXPECT_EQ(setBack->decision().release()->latestVersion(), QStringLiteral("1.1.24.27"));
    EXPECT_EQ(_secrets->writeCount(), writes) << "no time observed";
    EXPECT_EQ(_timers->pendingCount(), pendingTimers) << "no timer armed";
    EXPECT_THROW(setBack->require(Operation::openPublication), ReaderAccessBlocked);
}

TEST_F(ReaderRuntimePolicyControllerTest, OnlyANewerPolicyLeavesAClockRollback)
{
    // Issued an hour before it is accepted, so that it still verifies after the clock is set back.
    _updates->answer(release(options()));
    _clock->advance(1h);
    test::runTask(_controller->initialize());
    // advance takes microseconds here, so the 601 seconds are converted before being negated.
    _clock->advance(-std::chrono::microseconds(601s));
    auto setBack = makeController(_updates);

    // The same policy is fetched again and taken as a replay, yet the state stays clockRollback.
    test::runTask(setBack->initialize());
    EXPECT_EQ(seen(*setBack), (Seen{State::clockRollback, clockRollback, 1}))
        << "a replay keeps the observed time";

    // Sequence 2 is accepted even with the clock set back, and the decision returns to current at
    // generation 2.
    DemoReleaseOptions newer = options();
    newer.policySequence = 2;
    _updates->answer(release(newer));
    test::runTask(setBack->refresh());
    EXPECT_EQ(seen(*setBack), (Seen{State::current, std::nullopt, 2}));
}

TEST_F(ReaderRuntimePolicyControllerTest, ObservedTimeMovesForwardAndCountsForLaterDecisions)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    _clock->advance(2h);
    // The refresh at 2 h fails to fetch, yet the evaluation records the later time as observed.
    test::runTask(_controller->refresh());
    test::processEventsFor(50ms);

    // Now 2 h after acceptance has been observed: an hour back is a rollback, for this controller too.
    _clock->advance(-std::chrono::microseconds(1h));
    test::runTask(_controller->refresh());

    EXPECT_EQ(_controller->decision().state(), State::clockRollback);
}

// --- the optional-update notice and disposal ---------------------------------------------------

TEST_F(ReaderRuntimePolicyControllerTest, DismissingTheOptionalUpdateHidesItForItsSequenceOnly)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    _seen.clear();
    // Dismissal while current does nothing and notifies nothing.
    _controller->dismissOptionalUpdate();
    EXPECT_EQ(_controller->dismissedOptionalSequence(), std::nullopt) << "nothing to dismiss in current";
    EXPECT_TRUE(_seen.empty());

    DemoReleaseOptions optional = options();
    latest(optional, "1.1.25.1");
    optional.policySequence = 2;
    _updates->answer(release(optional));
    test::runTask(_controller->refresh());
    const qint64 generation = _controller->generation();
    // Dismissal records the optional policy's sequence and notifies without a new generation.
    _controller->dismissOptionalUpdate();
    EXPECT_EQ(_controller->dismissedOptionalSequence(), 2);
    EXPECT_EQ(_controller->generation(), generation);
    EXPECT_EQ(_seen.size(), 2u) << "the new decision and the dismissal";

    DemoReleaseOptions current = options();
    current.policySequence = 3;
    _updates->answer(release(current));
    // A current decision under sequence 3 clears the dismissal.
    test::runTask(_controller->refresh());
    EXPECT_EQ(_controller->decision().state(), State::current);
    EXPECT_EQ(_controller->dismissedOptionalSequence(), std::nullopt);
}

TEST_F(ReaderRuntimePolicyControllerTest, DisposingCancelsTheTimerAndSilencesTheController)
{
    _updates->answer(release(options()));
    test::runTask(_controller->initialize());
    ASSERT_EQ(_timers->pendingCount(), 1u);
    _seen.clear();

    // After dispose the timer is cancelled and refresh neither checks nor notifies, leaving the
    // check count at the one from initialize.
    _controller->dispose();
    _updates->fail(std::make_exception_ptr(IoError(QStringLiteral("No network."))));
    test::runTask(_controller->refresh());

    EXPECT_EQ(_timers->pendingCount(), 0u);
    EXPECT_TRUE(_seen.empty());
    EXPECT_EQ(_updates->checks(), 1);
}

// --- against the local vendor server -------------------------------------------------------------

struct FetchCase {
    const char *name;
    /// Sets up the server's answers for the manifest address.
    std::function<void(demo::DemoVendorServer &, const QByteArray &manifest)> serve;
    State state;
    std::optional<QString> code;
    // Requests the server saw, each redirect hop included.
    int requests;
};

void PrintTo(const FetchCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Wraps the registry text in a task that finishes at once, because the verifier's registry source
// returns a task.
QCoro::Task<QString> deliver(QString text)
{
    co_return text;
}

/// The test server under another scheme, policyHost or port.
QByteArray redirectTo(const char *schemeAndHost, int port, const char *path)
{
    // Joins scheme and host, port and path into an absolute redirect target.
    return QByteArray(schemeAndHost) + ':' + QByteArray::number(port) + path;
}

class ReaderPolicyFetchTest : public ::testing::TestWithParam<FetchCase> {
protected:
    // One server serves the whole suite; each test clears its overrides and request log in SetUp.
    static void SetUpTestSuite()
    {
        _server = std::make_unique<demo::DemoVendorServer>(
            demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder()));
        _server->start();
    }

    static void TearDownTestSuite() { _server.reset(); }

    void TearDown() override { test::processEventsFor(50ms); }

    void SetUp() override
    {
        DemoReleaseOptions published;
        published.issuedAt = _clock->now();
        // Signed with the server data's own policy signer, so the manifest verifies against the
        // registry the server publishes.
        _manifest = DemoRelease::build(_server->data().policySigner(), published).text();
        _server->clearOverrides();
        _server->clearRequests();
    }

    static inline std::unique_ptr<demo::DemoVendorServer> _server;
    std::shared_ptr<test::FakeClock> _clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeTimerFactory> _timers = std::make_shared<test::FakeTimerFactory>(_clock.get());
    QByteArray _manifest;
};

TEST_P(ReaderPolicyFetchTest, TheFetchOutcomeBecomesTheDecision)
{
    const QString registry = QString::fromUtf8(_server->data().policyTrustRegistry());
    // The verifier reads the server's registry and is given localhost, the host the endpoint below
    // uses.
    auto verifier = std::make_shared<Ed25519ReaderRuntimePolicyVerifier>(
        [registry] { return deliver(registry); }, QStringLiteral("localhost"));
    auto store = std::make_shared<ReaderRuntimePolicyStore>(
        verifier, ReaderPolicySecureStorage(std::make_shared<MemorySecretStore>()));
    // The real HTTP client and update service talk to the local server.
    auto updates = std::make_shared<ReaderUpdateService>(
        defaultHttpClientFactory(), ReaderVendorEndpoint{QStringLiteral("localhost"), _server->port()});
    ReaderRuntimePolicyController controller(store, updates, _clock, _timers);
    // Each override answers only the next request for its path.
    GetParam().serve(*_server, _manifest);

    test::runTask(controller.initialize());

    EXPECT_EQ(controller.decision().state(), GetParam().state);
    EXPECT_EQ(controller.decision().diagnosticCode(), GetParam().code);
    EXPECT_EQ(_server->requests().size(), GetParam().requests);
}

const QByteArray controllerManifestPath = demo::demoReleaseManifestPath;

void redirect(demo::DemoVendorServer &server, const QByteArray &from, const QByteArray &to)
{
    // Answers the next request for from with a 302 whose target is to.
    server.overrideNext(from, demo::DemoResponse::redirect(302, to));
}

INSTANTIATE_TEST_SUITE_P(
    Fetches, ReaderPolicyFetchTest,
    ::testing::Values(
        FetchCase{"Direct",
                  [](demo::DemoVendorServer &server, const QByteArray &manifest) {
                      server.overrideNext(controllerManifestPath,
                                          demo::DemoResponse::withBody(200, manifest));
                  },
                  State::current, std::nullopt, 1},
        FetchCase{"ThreeRedirects",
                  [](demo::DemoVendorServer &server, const QByteArray &manifest) {
                      // Three redirects are followed, four requests in all, and the manifest at
                      // the last hop is accepted.
                      redirect(server, controllerManifestPath, "/hop/1");
                      redirect(server, "/hop/1", "/hop/2");
                      redirect(server, "/hop/2", "/hop/3");
                      server.overrideNext("/hop/3", demo::DemoResponse::withBody(200, manifest));
                  },
                  State::current, std::nullopt, 4},
        FetchCase{"FourRedirects",
                  [](demo::DemoVendorServer &server, const QByteArray &manifest) {
                      // A fourth redirect is refused after four requests, without fetching the
                      // last hop, and counts as a network failure.
                      redirect(server, controllerManifestPath, "/hop/1");
                      redirect(server, "/hop/1", "/hop/2");
                      redirect(server, "/hop/2", "/hop/3");
                      redirect(server, "/hop/3", "/hop/4");
                      server.overrideNext("/hop/4", demo::DemoResponse::withBody(200, manifest));
                  },
                  State::verificationRequired, networkUnavailable, 4},
        FetchCase{"RedirectToAnotherHost",
                  [](demo::DemoVendorServer &server, const QByteArray &) {
                      // A redirect to another host, scheme or port fails at the first request,
                      // just as one without a location or a 404 does.
                      redirect(server, controllerManifestPath,
                               redirectTo("https://127.0.0.1", server.port(), "/m"));
                  },
                  State::verificationRequired, networkUnavailable, 1},
        FetchCase{"RedirectToHttp",
                  [](demo::DemoVendorServer &server, const QByteArray &) {
                      redirect(server, controllerManifestPath,
                               redirectTo("http://localhost", server.port(), "/m"));
                  },
                  State::verificationRequired, networkUnavailable, 1},
        FetchCase{"RedirectToAnotherPort",
                  [](demo::DemoVendorServer &server, const QByteArray &) {
                      redirect(server, controllerManifestPath,
                               redirectTo("https://localhost", server.port() + 1, "/m"));
                  },
                  State::verificationRequired, networkUnavailable, 1},
        FetchCase{"RedirectWithoutLocation",
                  [](demo::DemoVendorServer &server, const QByteArray &) {
                      server.overrideNext(controllerManifestPath,
                                          demo::DemoResponse::withBody(302, QByteArrayLiteral("")));
                  },
                  State::verificationRequired, networkUnavailable, 1},
        FetchCase{"NotFound",
                  [](demo::DemoVendorServer &server, const QByteArray &) {
                      server.overrideNext(controllerManifestPath,
                                          demo::DemoResponse::withBody(404, QByteArrayLiteral("{}")));
                  },
                  State::verificationRequired, networkUnavailable, 1},
        FetchCase{"InvalidManifest",
                  [](demo::DemoVendorServer &server, const QByteArray &manifest) {
                      // Replaces every "public" string, release_status and channel status alike,
                      // so the identity check fails and the code is a verification failure.
                      server.overrideNext(controllerManifestPath,
                                          demo::DemoResponse::withBody(
                                              200, QByteArray(manifest).replace("\"public\"", "\"beta\"")));
                  },
                  State::verificationRequired, verificationFailed, 1}),
    [](const ::testing::TestParamInfo<FetchCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
