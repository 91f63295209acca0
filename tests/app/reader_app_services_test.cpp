/*
 * Tests ReaderAppServices, which composes the runtime policy controller, the account controller
 * and the library services of one reader start. The fixture builds services over
 * AppTestEnvironment in a temporary directory. start() simulates a new start over the same secret
 * store and counts accountRestoreFinished. startUntil starts the policy and waits first for a
 * given decision state, then for the account restore to end. The tests check that nothing runs
 * before startRuntimePolicy, and that a restore starts only on a decision change from a restorable
 * account state. They also check that a restore refused by the gate is retried quietly, and that
 * resume, dispose and shared library services behave as expected.
 */
#include "app/reader_app_services.h"

#include "account/account_test_vendor.h"
#include "account/platform_secure_session_store.h"
#include "account/reader_account_controller.h"
#include "app/app_test_environment.h"
#include "platform/file_system.h"
#include "publications/publication_library.h"
#include "reading/publication_toc_visibility_store.h"
#include "screens/publication_library_loader.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include "demo_account_api.h"
#include "demo_vendor_server.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using State = ReaderAccessState;
using Status = ReaderAccountStatus;
using demo::DemoAccountApi;

class ReaderAppServicesTest : public test::TemporaryDirectoryTest {
protected:
    void TearDown() override
    {
        // Services are destroyed before the base tears down the temporary directory that holds
        // their files.
        _services.reset();
        // Background time observations of the policy store finish on the next turns.
        test::processEventsFor(20ms);
        test::TemporaryDirectoryTest::TearDown();
    }

    test::AccountTestVendor &vendor() const { return _environment.vendor(); }
    const demo::DemoAccount &reader() const { return vendor().reader(); }

    /// A start of the reader over the environment's secrets.
    ReaderAppServices &start()
    {
        // The old services are destroyed before the new ones are built, so two starts never
        // overlap on the same secrets and directory.
        _services.reset();
        _services = std::make_unique<ReaderAppServices>(_environment.make(root()));
        // A fresh spy per start makes restoresFinished count only this start's restores.
        _restoresFinished =
            std::make_unique<QSignalSpy>(_services.get(), &ReaderAppServices::accountRestoreFinished);
        return *_services;
    }

    ReaderRuntimePolicyController &policy() const { return _services->runtimePolicyController(); }
    ReaderAccountController &account() const { return _services->accountController(); }
    int restoresFinished() const { return static_cast<int>(_restoresFinished->count()); }

    /// Starts the policy and waits for the decision and the restore it starts.
    void startUntil(State state)
    {
        _services->startRuntimePolicy();
        ASSERT_TRUE(test::eventually([&] { return policy().decision().state() == state; }));
        ASSERT_TRUE(test::eventually([&] { return !_services->isRestoringAccount(); }));
    }

    void storeToken(const QString &token)
    {
        // Writes a token the way an earlier run would have left it, so the next start has a
        // session to restore.
        PlatformSecureSessionStore sessions(_environment.secrets());
        test::runTask(sessions.writeAccessToken(token));
    }

    /// A counted change of state: a newer release makes the decision optionalUpdate.
    void offerOptionalUpdate()
    {
        // The served release names a newer latest version. refresh fetches it, and the assertion
        // confirms the state changed to optionalUpdate.
        _environment.serveRelease(
            [](demo::DemoReleaseOptions &options) { options.latestVersion = QStringLiteral("1.1.25.3"); });
        test::runTask(policy().refresh());
        ASSERT_EQ(policy().decision().state(), State::optionalUpdate);
    }

    test::AppTestEnvironment _environment;
    std::unique_ptr<ReaderAppServices> _services;
    std::unique_ptr<QSignalSpy> _restoresFinished;
};

TEST_F(ReaderAppServicesTest, TheStartDecidesFirstAndRestoresTheSessionWithTheFirstUsableDecision)
{
    storeToken(vendor().api().issueToken(reader().email, std::nullopt));
    _environment.serveRelease();
    ReaderAppServices &services = start();

    // Nothing runs before the start-up task starts the policy.
    EXPECT_EQ(policy().decision().state(), State::checking);
    // Generation 0 means the controller has published no decision yet.
    EXPECT_EQ(policy().generation(), 0);
    test::processEventsFor(20ms);
    EXPECT_EQ(_environment.releaseRequests(), 0);

    struct Seen {
        State state;
        bool restoring;
    };
    std::vector<Seen> seen;
    // Using services as the connection context disconnects the lambda when those services are
    // destroyed.
    QObject::connect(&policy(), &ReaderRuntimePolicyController::changed, &services, [&] {
        seen.push_back({policy().decision().state(), services.isRestoringAccount()});
    });
    startUntil(State::current);

    // First the stored policy (none: verification required, no restore), then the fetched one, whose
    // decision starts the restore at once.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].state, State::verificationRequired);
    EXPECT_FALSE(seen[0].restoring);
    EXPECT_EQ(seen[1].state, State::current);
    // restoring is already true inside the changed handler, so the restore starts before listeners
    // see the fetched decision.
    EXPECT_TRUE(seen[1].restoring);
    EXPECT_EQ(restoresFinished(), 1);
    EXPECT_EQ(account().status(), Status::signedIn);
    ASSERT_TRUE(account().profile().has_value());
    // Exactly one current-account lookup, made by that single restore.
    EXPECT_EQ(vendor().server().requestCount(DemoAccountApi::currentAccountPath), 1);

    // Starting again changes nothing.
    services.startRuntimePolicy();
    test::processEventsFor(20ms);
    // The release count stays at 1, so a second startRuntimePolicy fetches nothing.
    EXPECT_EQ(_environment.releaseRequests(), 1);
}

TEST_F(ReaderAppServicesTest, SignInSignOutAndTheRestoreAtTheNextStart)
{
    _environment.serveRelease();
    start();
    startUntil(State::current);
    EXPECT_EQ(account().status(), Status::signedOut);
    test::runTask(account().signIn(reader().email, reader().password));
    ASSERT_EQ(account().status(), Status::signedIn);

    // The next start restores the stored session from the vendor.
    _environment.serveRelease();
    start();
    startUntil(State::current);
    EXPECT_EQ(restoresFinished(), 1);
    EXPECT_EQ(account().status(), Status::signedIn);
    // The restored session brings back the reader's entitled works, not just the signed-in status.
    EXPECT_EQ(account().entitledWorkIds(), reader().entitledWorkIds);

    // After signing out the next start finds nothing to restore.
    test::runTask(account().signOut());
    ASSERT_EQ(account().status(), Status::signedOut);
    _environment.serveRelease();
    start();
    // Requests are cleared after start() and before the policy starts, so the count below covers
    // only this start.
    vendor().server().clearRequests();
    startUntil(State::current);
    EXPECT_EQ(restoresFinished(), 1);
    EXPECT_EQ(account().status(), Status::signedOut);
    // Signing out removed the stored token, so the restore makes no current-account lookup.
    EXPECT_EQ(vendor().server().requestCount(DemoAccountApi::currentAccountPath), 0);
}

TEST_F(ReaderAppServicesTest, InTheOfflineGracePeriodTheNextStartRestoresFromTheSnapshot)
{
    _environment.serveRelease();
    start();
    startUntil(State::current);
    test::runTask(account().signIn(reader().email, reader().password));
    ASSERT_EQ(account().status(), Status::signedIn);

    // A day and an hour later, without the vendor: the stored policy has expired into the grace period.
    _environment.clock()->advance(25h);
    // The release was issued at the old clock time and was valid for 24 hours. After advancing 25
    // hours it expired an hour ago, and no fresh release can replace it.
    _environment.stopAnsweringReleases();
    start();
    vendor().server().clearRequests();
    startUntil(State::offlineGrace);
    EXPECT_EQ(restoresFinished(), 1);
    EXPECT_EQ(account().status(), Status::signedIn);
    // The account is signed in with no current-account request, so this restore used locally
    // stored data.
    EXPECT_EQ(vendor().server().requestCount(DemoAccountApi::currentAccountPath), 0);
}

// How the account is left before the counted decision arrives.
enum class Arrangement {
    signedOut,
    signedIn,
    signingIn,
    authenticationFailed,
    sessionInvalid,
    accountUnavailable
};

struct RestoreCase {
    const char *name;
    Arrangement arrangement;
    Status status;
    // Whether the optionalUpdate decision starts a second restore.
    bool restores;
};

class CountedDecisionTest : public ReaderAppServicesTest,
                            public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(CountedDecisionTest, RestoresOnlyFromAStateThatMayBeRestored)
{
    const RestoreCase &row = GetParam();
    _environment.serveRelease();
    start();
    startUntil(State::current);
    ASSERT_EQ(restoresFinished(), 1);

    // The sign-in task is kept alive in an optional while its login answer is held, then awaited
    // at the end.
    std::optional<QCoro::Task<void>> signingIn;
    switch (row.arrangement) {
    case Arrangement::signedOut:
        break;
    case Arrangement::signedIn:
        test::runTask(account().signIn(reader().email, reader().password));
        break;
    case Arrangement::signingIn:
        vendor().api().holdNext(DemoAccountApi::loginPath);
        signingIn.emplace(account().signIn(reader().email, reader().password));
        ASSERT_TRUE(test::eventually([&] { return vendor().api().heldCount() == 1; }));
        break;
    case Arrangement::authenticationFailed:
        test::runTask(account().signIn(reader().email, QStringLiteral("not the password")));
        break;
    case Arrangement::sessionInvalid:
        test::runTask(account().signIn(reader().email, reader().password));
        vendor().server().overrideNext(DemoAccountApi::workLibraryPath,
                                       demo::DemoResponse::withBody(401, R"({"detail":"token_expired"})"));
        test::runTask(account().refreshWorkLibrary());
        break;
    case Arrangement::accountUnavailable:
        vendor().server().overrideNext(DemoAccountApi::loginPath, demo::DemoResponse::withBody(503, "{}"));
        test::runTask(account().signIn(reader().email, reader().password));
        break;
    }
    ASSERT_EQ(account().status(), row.status);

    offerOptionalUpdate();
    // Read right after refresh returns, so a restore must already be running when the decision
    // changes.
    EXPECT_EQ(_services->isRestoringAccount(), row.restores);
    ASSERT_TRUE(test::eventually([&] { return !_services->isRestoringAccount(); }));
    // For example, the SignedOut row gives the start's restore plus this one, 2. The SignedIn row
    // stays at 1.
    EXPECT_EQ(restoresFinished(), row.restores ? 2 : 1);
    if (row.arrangement == Arrangement::signingIn) {
        // The sign-in itself began under the older decision, so its next gate refuses it.
        vendor().api().releaseHeld();
        // runTask rethrows the ReaderAccessBlocked that the gate raised inside the sign-in task.
        EXPECT_THROW(test::runTask(std::move(*signingIn)), ReaderAccessBlocked);
        EXPECT_EQ(account().status(), Status::signedOut);
        // The refused sign-in triggers no restore of its own.
        EXPECT_EQ(restoresFinished(), 1);
    }
}

// Only signedOut, sessionInvalid and accountUnavailable are restorable. Signed-in, signing-in and
// authentication-failed accounts are left alone.
INSTANTIATE_TEST_SUITE_P(
    AccountStates, CountedDecisionTest,
    ::testing::Values(
        RestoreCase{"SignedOut", Arrangement::signedOut, Status::signedOut, true},
        RestoreCase{"SessionInvalid", Arrangement::sessionInvalid, Status::sessionInvalid, true},
        RestoreCase{"AccountUnavailable", Arrangement::accountUnavailable, Status::accountUnavailable, true},
        RestoreCase{"SignedIn", Arrangement::signedIn, Status::signedIn, false},
        RestoreCase{"SigningIn", Arrangement::signingIn, Status::signingIn, false},
        RestoreCase{"AuthenticationFailed", Arrangement::authenticationFailed, Status::authenticationFailed,
                    false}),
    [](const ::testing::TestParamInfo<RestoreCase> &info) { return std::string(info.param.name); });

// Guards the start with a stored policy: the restore begins under the stored decision, and the fresh
// policy that replaces it (a new sequence, the same state) must not leave the user signed out.
TEST_F(ReaderAppServicesTest, ARestoreRefusedForAnotherUsableDecisionRunsAgain)
{
    storeToken(vendor().api().issueToken(reader().email, std::nullopt));
    _environment.serveRelease();
    // Holding the current-account answer pauses the restore after its lookup has been sent.
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    start();
    _services->startRuntimePolicy();
    ASSERT_TRUE(test::eventually([&] { return vendor().api().heldCount() == 1; }));

    // A second release has a higher sequence, so refresh gives a new decision in the same current
    // state.
    _environment.serveRelease();
    test::runTask(policy().refresh());
    ASSERT_EQ(policy().decision().state(), State::current);
    vendor().api().releaseHeld();
    ASSERT_TRUE(test::eventually([&] { return !_services->isRestoringAccount(); }));
    EXPECT_EQ(restoresFinished(), 1);
    EXPECT_EQ(account().status(), Status::signedIn);
    // Two lookups were made, the held one and a rerun under the fresh decision, yet only one
    // restore is reported finished.
    EXPECT_EQ(vendor().server().requestCount(DemoAccountApi::currentAccountPath), 2);
}

TEST_F(ReaderAppServicesTest, AChangeWithinOneStateStartsNoRestore)
{
    _environment.serveRelease();
    start();
    startUntil(State::current);
    const qint64 generation = policy().generation();

    // Without the vendor the decision keeps its state and gains a diagnostic code.
    _environment.stopAnsweringReleases();
    test::runTask(policy().refresh());
    ASSERT_EQ(policy().decision().state(), State::current);
    // The generation rises even though the state stays the same. A rise alone does not count as a
    // change that restarts the restore.
    ASSERT_GT(policy().generation(), generation);
    EXPECT_FALSE(_services->isRestoringAccount());
    EXPECT_EQ(restoresFinished(), 1);
}

TEST_F(ReaderAppServicesTest, ARestoreRefusedByTheGateIsSwallowedAndTheNextCountedDecisionTriesAgain)
{
    storeToken(vendor().api().issueToken(reader().email, std::nullopt));
    _environment.serveRelease();
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    start();
    _services->startRuntimePolicy();
    ASSERT_TRUE(test::eventually([&] { return vendor().api().heldCount() == 1; }));
    ASSERT_TRUE(_services->isRestoringAccount());

    // The decision changes to a blocking one while the vendor holds the answer: the restore is refused
    // at its next gate and waits for the next counted decision.
    QStringList warnings;
    // A message handler must be a plain function pointer, and only a lambda without captures
    // converts to one. So the list is reached through a static pointer.
    static QStringList *captured = nullptr;
    captured = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { captured->append(message); });
    _environment.serveRelease([](demo::DemoReleaseOptions &options) {
        options.latestVersion = QStringLiteral("1.1.25.3");
        options.minimumSupportedVersion = QStringLiteral("1.1.25.0");
    });
    test::runTask(policy().refresh());
    // With these version options, the decision is now mandatoryUpdate.
    ASSERT_EQ(policy().decision().state(), State::mandatoryUpdate);
    vendor().api().releaseHeld();
    ASSERT_TRUE(test::eventually([&] { return !_services->isRestoringAccount(); }));
    qInstallMessageHandler(previous);
    // An empty capture shows the refused restore was swallowed without any logged message.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(restoresFinished(), 1);
    EXPECT_EQ(account().status(), Status::signedOut);

    // The next counted decision retries the restore, so there are two finishes and the reader is
    // signed in.
    offerOptionalUpdate();
    ASSERT_TRUE(test::eventually([&] { return !_services->isRestoringAccount(); }));
    EXPECT_EQ(restoresFinished(), 2);
    EXPECT_EQ(account().status(), Status::signedIn);
}

TEST_F(ReaderAppServicesTest, AResumeFetchesAFreshPolicy)
{
    _environment.serveRelease();
    start();
    // A resume before startRuntimePolicy fetches nothing.
    _services->resumed();
    test::processEventsFor(20ms);
    // Not before the start-up has started the policy.
    EXPECT_EQ(_environment.releaseRequests(), 0);
    startUntil(State::current);
    ASSERT_EQ(_environment.releaseRequests(), 1);

    _services->resumed();
    // The second resume fetches a new manifest. The wait also covers the end of the refresh, so
    // teardown does not cut it short.
    ASSERT_TRUE(
        test::eventually([&] { return _environment.releaseRequests() == 2 && !policy().isRefreshing(); }));
}

TEST_F(ReaderAppServicesTest, DisposingEndsTheAccountThenThePolicy)
{
    _environment.serveRelease();
    start();
    startUntil(State::current);
    // The policy's expiry is armed.
    ASSERT_GT(_environment.timers()->pendingCount(), 0u);

    // Dispose cancels the armed timers. A later sign-in sends no login and leaves the account
    // signed out.
    _services->dispose();
    EXPECT_EQ(_environment.timers()->pendingCount(), 0u);
    vendor().server().clearRequests();
    test::runTask(account().signIn(reader().email, reader().password));
    EXPECT_EQ(account().status(), Status::signedOut);
    EXPECT_EQ(vendor().server().requestCount(DemoAccountApi::loginPath), 0);
    // A second dispose must finish without error.
    _services->dispose();
}

TEST_F(ReaderAppServicesTest, TheHomeRouteIsHandedTheRunsOneInstanceOfEachLibraryService)
{
    // The policy is never started here, and the library services are built on first request.
    ReaderAppServices &services = start();
    // Nothing of the library exists before the first composition asks for it.
    EXPECT_EQ(entryType(root() + QStringLiteral("/Library")), FileEntryType::missing);

    // Two compositions must return the same instances, so addresses and pointers are compared, not
    // contents.
    const PublicationLibraryLoaderServices first = services.libraryLoaderServices();
    const PublicationLibraryLoaderServices second = services.libraryLoaderServices();
    EXPECT_EQ(&first.library, &services.library());
    EXPECT_EQ(&second.library, &first.library);
    EXPECT_EQ(&second.catalogStore, &first.catalogStore);
    EXPECT_EQ(&second.packageDownloader, &first.packageDownloader);
    EXPECT_EQ(&second.migrationCoordinator, &first.migrationCoordinator);
    EXPECT_EQ(&first.migrationCoordinator, &services.migrationCoordinator());
    EXPECT_EQ(second.ribbonStore, first.ribbonStore);
    EXPECT_EQ(second.recentStore, first.recentStore);
    ASSERT_NE(first.readerStores.markers, nullptr);
    EXPECT_EQ(second.readerStores.markers, first.readerStores.markers);
    EXPECT_EQ(second.readerStores.appearance, first.readerStores.appearance);
    EXPECT_EQ(second.readerStores.tocVisibility, first.readerStores.tocVisibility);
    EXPECT_EQ(&second.accountController, &services.accountController());
    EXPECT_EQ(&second.runtimePolicyController, &services.runtimePolicyController());
    // The catalog address points to the local vendor server.
    EXPECT_EQ(first.catalogAddress,
              vendor().server().url(QStringLiteral("/data/publication-catalog.v1.json")));
    // The library lives in the application directory.
    EXPECT_EQ(test::runTask(services.library().resolveLibraryDirectory()),
              root() + QStringLiteral("/Library"));
    // So do the reader pages' stores.
    test::runTask(first.readerStores.tocVisibility->save(QStringLiteral("book"), true));
    // The save is awaited through waitForPendingWrites, so the file exists before its presence is
    // checked.
    test::runTask(first.readerStores.tocVisibility->waitForPendingWrites());
    EXPECT_EQ(entryType(root() + u'/' + PublicationTocVisibilityStore::fileName.toString()),
              FileEntryType::file);
}

} // namespace
} // namespace lunveris
