/*
 * Tests the reader account controller against a demo vendor server reached over HTTP, with
 * in-memory fakes for the token store and the offline-authorization snapshot store. SetUp builds a
 * controller on the fixture's policy and shares the fake stores and the policy clock with it. Each
 * changed notification records the status, issue and library state into _seen. Tests hold or
 * override the vendor's answers, change the policy decision while a request waits, or make store
 * operations fail. They then check the controller's final state, what is stored and which requests
 * reached the server, covering sign-in, restore, offline restore, library refresh, downloads,
 * sign-out, late answers for an older session, and disposal.
 */
#include "account/reader_account_controller.h"

#include "account/account_test_policy.h"
#include "account/account_test_vendor.h"
#include "account/http_reader_account_api.h"
#include "account/reader_api_exception.h"
#include "account/reader_offline_authorization_store.h"
#include "account/reader_package_download_cancelled.h"
#include "account/reader_session_store.h"
#include "account/timeout_switching_account_api.h"
#include "platform/base64.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/secret_store.h"
#include "updates/reader_access_blocked.h"
#include "updates/reader_runtime_policy_controller.h"

#include "support/failure_of.h"
#include "support/fake_value_store.h"
#include "support/manual_gate.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using demo::DemoAccountApi;
using demo::DemoResponse;
using test::AccountTestVendor;
using Status = ReaderAccountStatus;
using Issue = ReaderAccountIssue;
using Library = ReaderWorkLibraryStatus;

// --- fake stores -----------------------------------------------------------------------------------

/// The access token in memory.
class FakeSessionStore final : public ReaderSessionStore, public test::FakeValueStore<QString> {
public:
    // Each operation goes to FakeValueStore, whose value, counters, failure slots and gates the
    // tests read and set directly.
    QCoro::Task<std::optional<QString>> readAccessToken() override { return readValue(); }
    QCoro::Task<void> writeAccessToken(QString accessToken) override
    {
        return writeValue(std::move(accessToken));
    }
    QCoro::Task<void> deleteAccessToken() override { return removeValue(); }
};

/// The offline snapshot in memory.
class FakeOfflineAuthorizationStore final : public ReaderOfflineAuthorizationStore,
                                            public test::FakeValueStore<ReaderOfflineAuthorizationSnapshot> {
public:
    // Same mapping for the snapshot store, so _snapshots->value is the snapshot the controller
    // last wrote or left.
    QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> read() override { return readValue(); }
    QCoro::Task<void> write(ReaderOfflineAuthorizationSnapshot snapshot) override
    {
        return writeValue(std::move(snapshot));
    }
    QCoro::Task<void> remove() override { return removeValue(); }
};

// --- the fixture -----------------------------------------------------------------------------------

/// What a listener saw at one notification.
struct Seen {
    // The three fields together are what a test compares, so one notification that differs in any
    // of them fails the comparison.
    Status status;
    Issue issue;
    Library library;

    bool operator==(const Seen &) const = default;
};

// Lets gtest print a Seen in failure messages, with each enum shown as its integer value.
void PrintTo(const Seen &seen, std::ostream *stream)
{
    *stream << "{status " << static_cast<int>(seen.status) << ", issue " << static_cast<int>(seen.issue)
            << ", library " << static_cast<int>(seen.library) << "}";
}

// Assigned to a fake store's failure slot to make that store operation throw SecretStoreError.
std::exception_ptr secretStoreFailure()
{
    return std::make_exception_ptr(SecretStoreError());
}

/// A token shaped like the demo vendor's, with the given payload and no server behind it.
QString offlineToken(const QByteArray &payload)
{
    // The payload is encoded URL-safe and unpadded as the middle of three dot-separated parts,
    // between a fixed header part and a fixed signature part. No server has issued such a token,
    // so only paths that never call the server can accept it.
    return u"eyJhbGciOiJIUzI1NiJ9."_s + encodeBase64(payload, Base64Variant::urlSafeUnpadded) + u".c2ln"_s;
}

QString tokenExpiringAt(UtcInstant expiry)
{
    // The exp claim is in whole seconds; for example, 1'700'000'000'900'000 microseconds becomes
    // 1'700'000'000, dropping the fraction.
    return offlineToken(writeJson(JsonObject{{u"exp"_s, expiry.microseconds() / 1'000'000}}));
}

class ReaderAccountControllerTest : public test::TemporaryDirectoryTest {
public:
    // Overrides the vendor's next count answers on path; later requests get the normal demo
    // behaviour again.
    static void answer(const QByteArray &path, DemoResponse response, int count = 1)
    {
        server().overrideNext(path, std::move(response), count);
    }

    // An error answer whose JSON body carries only a detail field, e.g. 401 with
    // invalid_credentials.
    static DemoResponse problem(int status, const char *detail)
    {
        return DemoResponse::withBody(status,
                                      writeJson(JsonObject{{u"detail"_s, QString::fromUtf8(detail)}}));
    }

protected:
    // The vendor is a shared instance, so it is reset before the controller is built to keep one
    // test's overrides and holds out of the next.
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        vendor().reset();
        _policy.makeCurrent();
        _controller = makeController(_policy.controller());
    }

    // Resets the vendor again and disposes the controller, so nothing outlives the test's
    // temporary directory.
    void TearDown() override
    {
        vendor().reset();
        _controller->dispose();
    }

    static AccountTestVendor &vendor() { return AccountTestVendor::instance(); }
    static demo::DemoVendorServer &server() { return vendor().server(); }

    // The default controller talks to the demo vendor over HTTP at the vendor's base URI.
    std::unique_ptr<ReaderAccountController> makeController(ReaderRuntimePolicyController &policy)
    {
        return makeController(policy, std::make_unique<HttpReaderAccountApi>(vendor().baseUri()));
    }

    std::unique_ptr<ReaderAccountController> makeController(ReaderRuntimePolicyController &policy,
                                                            std::unique_ptr<ReaderAccountApi> api)
    {
        // The controller gets the fixture's fake stores and the policy clock, which lets tests
        // preset and inspect what it reads and writes.
        auto controller = std::make_unique<ReaderAccountController>(std::move(api), _sessions, policy,
                                                                    _snapshots, _policy.clock());
        // The controller is also the context object, so the recording connection ends when that
        // controller is destroyed.
        QObject::connect(controller.get(), &ReaderAccountController::changed, controller.get(),
                         [this, raw = controller.get()] { _seen.push_back(seen(*raw)); });
        return controller;
    }

    static Seen seen(const ReaderAccountController &controller)
    {
        // Takes a snapshot of the controller's state at the moment the notification fires.
        return {controller.status(), controller.issue(), controller.workLibraryStatus()};
    }

    Seen now() const { return seen(*_controller); }

    // Fails the test at once unless the sign-in ends fully signed in with the library available.
    void signIn(const demo::DemoAccount &account)
    {
        test::runTask(_controller->signIn(account.email, account.password));
        ASSERT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    }

    /// A token the demo vendor issued for account, valid for the rest of the day.
    QString issuedToken(const demo::DemoAccount &account)
    {
        // The expiry is based on the real current time, not on the policy clock, so it suits
        // server-side checks rather than the offline tests.
        return vendor().api().issueToken(account.email, UtcInstant::now() + 12h);
    }

    static ReaderAccountProfile profileOf(const demo::DemoAccount &account)
    {
        return ReaderAccountProfile{account.email, account.firstName, account.role, account.emailVerified};
    }

    // The file path is inside the temporary directory, and the hash, language, version and ids
    // come from the demo package, so a normal download checks out.
    ReaderPackageDownloadRequest packageRequest(const QString &publicationId)
    {
        const demo::DemoPackage &package = vendor().api().package(publicationId);
        ReaderPackageDownloadRequest request;
        request.file = path(u"package.lunverisbook"_s);
        request.sha256 = package.sha256;
        request.languageCode = package.languageCode;
        request.version = package.version;
        request.publicationId = package.publicationId;
        request.workId = package.workId;
        return request;
    }

    // Waits until the vendor holds exactly count requests, so a test knows a held request has
    // reached the server before it acts.
    static bool held(int count = 1)
    {
        return test::eventually([count] { return vendor().api().heldCount() == count; });
    }

    // The policy whose controller and clock every controller in the test shares.
    test::AccountTestPolicy _policy;
    std::shared_ptr<FakeSessionStore> _sessions = std::make_shared<FakeSessionStore>();
    std::shared_ptr<FakeOfflineAuthorizationStore> _snapshots =
        std::make_shared<FakeOfflineAuthorizationStore>();
    // One entry for each changed notification, in order.
    std::vector<Seen> _seen;
    std::unique_ptr<ReaderAccountController> _controller;
};

// --- signing in ------------------------------------------------------------------------------------

TEST_F(ReaderAccountControllerTest, SigningInStoresTheTokenAndLoadsTheWorkLibrary)
{
    const demo::DemoAccount &reader = vendor().reader();

    // The address has surrounding spaces and mixed case, yet it still signs in as the reader.
    test::runTask(_controller->signIn(u"  Reader@Lunveris.EXAMPLE "_s, reader.password));

    // Sign-in ends with exactly four notifications: signing in, signed in, library loading,
    // library available.
    EXPECT_EQ(_seen, (std::vector<Seen>{{Status::signingIn, Issue::none, Library::idle},
                                        {Status::signedIn, Issue::none, Library::idle},
                                        {Status::signedIn, Issue::none, Library::loading},
                                        {Status::signedIn, Issue::none, Library::available}}));
    EXPECT_EQ(_controller->profile(), profileOf(reader));
    EXPECT_EQ(_controller->entitledWorkIds(), reader.entitledWorkIds);
    EXPECT_TRUE(_controller->hasAccessToken());
    ASSERT_TRUE(_sessions->value);
    EXPECT_TRUE(vendor().api().isTokenActive(*_sessions->value));
    // The snapshot holds the stored token, the profile and the entitled ids, which is what an
    // offline restore later checks against.
    EXPECT_EQ(_snapshots->value, ReaderOfflineAuthorizationSnapshot::of(*_sessions->value, profileOf(reader),
                                                                        reader.entitledWorkIds));
    // The first request the server saw is the login, and its body has only email and password.
    const demo::DemoRequest login = server().requests().at(0);
    EXPECT_EQ(login.body,
              writeJson(JsonObject{{u"email"_s, reader.email}, {u"password"_s, reader.password}}));
}

TEST_F(ReaderAccountControllerTest, TheAddressIsTrimmedAndLowerCasedAndThePasswordSentAsTyped)
{
    // The login is refused, so the test looks only at the body that was sent.
    answer(DemoAccountApi::loginPath, problem(401, "invalid_credentials"));

    test::runTask(_controller->signIn(u" Ada@Example.ORG\t"_s, u" pass word "_s));

    // The address is trimmed and lower-cased, but the password keeps its spaces exactly as given.
    EXPECT_EQ(server().requests().at(0).body,
              QByteArray(R"({"email":"ada@example.org","password":" pass word "})"));
}

class SignInOutcomeTest;

/// An arrangement before a sign-in of the reader and the state it ends in.
struct SignInCase {
    // Used as the parameterized test's name suffix and as its printed form.
    const char *name;
    // Sets up the vendor or the stores before the sign-in runs.
    std::function<void(SignInOutcomeTest &)> arrange;
    /// The reader's address with this password; the right one when empty.
    const char *password;
    // The status and issue the sign-in must end in; the library is always expected idle.
    Status status;
    Issue issue;
};

void PrintTo(const SignInCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class SignInOutcomeTest : public ReaderAccountControllerTest,
                          public ::testing::WithParamInterface<SignInCase> {
public:
    static void answerLogin(DemoResponse response) { answer(DemoAccountApi::loginPath, std::move(response)); }
    static void answerProfile(DemoResponse response)
    {
        answer(DemoAccountApi::currentAccountPath, std::move(response));
    }
    // Makes the fake token store throw on every write, so the login succeeds but the token cannot
    // be kept.
    void failTokenWrites() { _sessions->writeFailure = secretStoreFailure(); }
};

TEST_P(SignInOutcomeTest, AFailedSignInStoresNothing)
{
    GetParam().arrange(*this);
    // An empty C string selects the reader's real password; any other value is sent as the
    // password.
    const QString password =
        *GetParam().password == '\0' ? vendor().reader().password : QString::fromUtf8(GetParam().password);

    test::runTask(_controller->signIn(vendor().reader().email, password));

    // The failure leaves the library idle whatever went wrong.
    EXPECT_EQ(now(), (Seen{GetParam().status, GetParam().issue, Library::idle}));
    EXPECT_FALSE(_controller->hasAccessToken());
    EXPECT_EQ(_controller->profile(), std::nullopt);
    EXPECT_TRUE(_controller->entitledWorkIds().isEmpty());
    // Neither the token nor a snapshot is stored, and nothing that was stored before is removed.
    EXPECT_EQ(_sessions->value, std::nullopt);
    EXPECT_EQ(_snapshots->writes, 0);
    EXPECT_EQ(_sessions->removals + _snapshots->removals, 0) << "a failed sign-in deletes nothing";
}

// The cases show that only a 401 maps to invalid credentials and only a 423 with account_closed
// maps to a closed account. A 423 with another detail, a 500, or a token that cannot be stored all
// end as accountUnavailable with networkUnavailable.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SignInOutcomeTest,
    ::testing::Values(
        SignInCase{"WrongPassword", [](auto &) {}, "wrong", Status::authenticationFailed,
                   Issue::invalidCredentials},
        SignInCase{"AccountClosed",
                   [](auto &) {
                       // The login is answered 423 with account_closed, the one answer shown as a
                       // closed account.
                       SignInOutcomeTest::answerLogin(
                           ReaderAccountControllerTest::problem(423, "account_closed"));
                   },
                   "", Status::accountUnavailable, Issue::accountClosed},
        SignInCase{"LockedForAnotherReason",
                   [](auto &) {
                       SignInOutcomeTest::answerLogin(
                           ReaderAccountControllerTest::problem(423, "account_locked"));
                   },
                   "", Status::accountUnavailable, Issue::networkUnavailable},
        SignInCase{
            "ServerError",
            [](auto &) { SignInOutcomeTest::answerLogin(ReaderAccountControllerTest::problem(500, "down")); },
            "", Status::accountUnavailable, Issue::networkUnavailable},
        SignInCase{"ProfileFailsAfterTheLogin",
                   [](auto &) {
                       // The login succeeds, but the profile request that follows fails, so the
                       // token obtained is not kept.
                       SignInOutcomeTest::answerProfile(ReaderAccountControllerTest::problem(500, "down"));
                   },
                   "", Status::accountUnavailable, Issue::networkUnavailable},
        SignInCase{"ProfileRefusesTheNewToken",
                   [](auto &) {
                       // The profile request refuses the token just issued, which counts as bad
                       // credentials, not a network problem.
                       SignInOutcomeTest::answerProfile(
                           ReaderAccountControllerTest::problem(401, "invalid_token"));
                   },
                   "", Status::authenticationFailed, Issue::invalidCredentials},
        SignInCase{"TokenCannotBeStored", [](SignInOutcomeTest &test) { test.failTokenWrites(); }, "",
                   Status::accountUnavailable, Issue::networkUnavailable}),
    [](const ::testing::TestParamInfo<SignInCase> &info) { return std::string(info.param.name); });

// The demo vendor's own closed account gives the same result as the overridden 423 answer.
TEST_F(ReaderAccountControllerTest, TheDemoVendorsClosedAccountIsShownClosed)
{
    test::runTask(_controller->signIn(vendor().closed().email, vendor().closed().password));
    EXPECT_EQ(now(), (Seen{Status::accountUnavailable, Issue::accountClosed, Library::idle}));
}

TEST_F(ReaderAccountControllerTest, ASignInRefusedAtOnceChangesNothing)
{
    // A second policy that is not made current; a controller built on it refuses at once.
    test::AccountTestPolicy checking;
    const auto controller = makeController(checking.controller());

    // The refusal comes before any notification or request, so the controller stays signed out and
    // the server sees nothing.
    EXPECT_THROW(test::runTask(controller->signIn(vendor().reader().email, vendor().reader().password)),
                 ReaderAccessBlocked);

    EXPECT_EQ(seen(*controller), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_TRUE(_seen.empty());
    EXPECT_TRUE(server().requests().isEmpty());
}

TEST_F(ReaderAccountControllerTest, APolicyChangeBeforeTheTokenIsStoredResetsAndStoresNothing)
{
    // Holds the profile request, so the sign-in is paused after the login but before the token is
    // written.
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    QCoro::Task<void> signingIn = _controller->signIn(vendor().reader().email, vendor().reader().password);
    ASSERT_TRUE(held());

    // The decision changes while the request waits; on release the controller checks again and
    // throws ReaderAccessBlocked.
    _policy.changeDecision();
    vendor().api().releaseHeld();

    EXPECT_THROW(test::runTask(std::move(signingIn)), ReaderAccessBlocked);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    // No token write happened, so the refusal came before anything was committed.
    EXPECT_EQ(_sessions->writes, 0);
    EXPECT_FALSE(_controller->hasAccessToken());
}

TEST_F(ReaderAccountControllerTest, APolicyChangeDuringTheFirstWorkLibraryResetsToSignedOut)
{
    // This time the pause is at the first library request, after the token has been stored.
    vendor().api().holdNext(DemoAccountApi::workLibraryPath);
    QCoro::Task<void> signingIn = _controller->signIn(vendor().reader().email, vendor().reader().password);
    ASSERT_TRUE(held());

    _policy.changeDecision();
    vendor().api().releaseHeld();

    EXPECT_THROW(test::runTask(std::move(signingIn)), ReaderAccessBlocked);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    // The controller drops the token and ids and ends signed out, not just with the library
    // unavailable.
    EXPECT_FALSE(_controller->hasAccessToken());
    EXPECT_TRUE(_controller->entitledWorkIds().isEmpty());
}

// --- restoring the session -------------------------------------------------------------------------

/// A stored token (made by the test), an arrangement, and the state a restore ends in.
struct RestoreCase {
    const char *name;
    // Returns the token to place in the fake store, or std::nullopt for none.
    std::function<std::optional<QString>(ReaderAccountControllerTest &)> storedToken;
    // Sets up the vendor's answers before the restore runs.
    std::function<void()> arrange;
    Seen expected;
    // Whether the controller still holds a token after the restore.
    bool tokenHeld;
    // Whether both stored entries are removed; if not, the stored token must be unchanged and
    // nothing removed.
    bool entriesDeleted;
};

void PrintTo(const RestoreCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class RestoreOutcomeTest : public ReaderAccountControllerTest,
                           public ::testing::WithParamInterface<RestoreCase> {
public:
    // A real token for the reader from the vendor, so the server accepts it.
    QString readersToken() { return issuedToken(vendor().reader()); }
    void failTokenReads() { _sessions->readFailure = secretStoreFailure(); }
};

TEST_P(RestoreOutcomeTest, TheStoredTokenDecides)
{
    // The stored token comes from the case; the snapshot is always present with another token, so
    // the check on removal covers both stores.
    _sessions->value = GetParam().storedToken(*this);
    const auto stored = _sessions->value;
    _snapshots->value = ReaderOfflineAuthorizationSnapshot::of(u"t"_s, profileOf(vendor().reader()), {});
    GetParam().arrange();

    test::runTask(_controller->restoreSession());

    // Every restore first notifies restoring, whatever the outcome.
    EXPECT_EQ(_seen.front(), (Seen{Status::restoring, Issue::none, Library::idle}));
    EXPECT_EQ(now(), GetParam().expected);
    EXPECT_EQ(_controller->hasAccessToken(), GetParam().tokenHeld);
    if (GetParam().entriesDeleted) {
        EXPECT_EQ(_sessions->value, std::nullopt);
        EXPECT_EQ(_snapshots->value, std::nullopt);
        EXPECT_TRUE(_controller->entitledWorkIds().isEmpty());
    } else {
        // When the entries are kept, the token is exactly what was stored and no removal was
        // attempted on either store.
        EXPECT_EQ(_sessions->value, stored);
        EXPECT_EQ(_sessions->removals + _snapshots->removals, 0);
    }
}

std::optional<QString> none(ReaderAccountControllerTest &)
{
    return std::nullopt;
}

std::optional<QString> readers(ReaderAccountControllerTest &test)
{
    // Valid because the suite instantiates only RestoreOutcomeTest, so the fixture passed in is
    // always of that type.
    return static_cast<RestoreOutcomeTest &>(test).readersToken();
}

/// An arrangement: the next request for path is answered with status and detail.
std::function<void()> answering(const char *path, int status, const char *detail)
{
    // Captures the C strings by pointer; the cases pass string literals, which live for the whole
    // program.
    return [path, status, detail] {
        ReaderAccountControllerTest::answer(path, ReaderAccountControllerTest::problem(status, detail));
    };
}

// A missing or blank token ends signed out with nothing removed, and a token with surrounding
// spaces still restores. A 401 from the profile or the library removes both entries. A 500, or a
// 423 during a restore, keeps the token for a retry. A failing library leaves the reader signed in
// with the library unavailable.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RestoreOutcomeTest,
    ::testing::Values(
        RestoreCase{
            "NoStoredToken", none, [] {}, {Status::signedOut, Issue::none, Library::idle}, false, false},
        RestoreCase{"BlankStoredToken",
                    [](auto &) { return std::optional<QString>(u" \t "_s); },
                    [] {},
                    {Status::signedOut, Issue::none, Library::idle},
                    false,
                    false},
        RestoreCase{
            "ValidToken", readers, [] {}, {Status::signedIn, Issue::none, Library::available}, true, false},
        RestoreCase{"ValidTokenWithSpaces",
                    [](auto &test) { return std::optional<QString>(u" "_s + *readers(test) + u"\n"_s); },
                    [] {},
                    {Status::signedIn, Issue::none, Library::available},
                    true,
                    false},
        RestoreCase{"RefusedToken",
                    [](auto &) { return std::optional<QString>(u"unknown-token"_s); },
                    [] {},
                    {Status::sessionInvalid, Issue::sessionInvalid, Library::idle},
                    false,
                    true},
        RestoreCase{"ServerError",
                    readers,
                    answering(DemoAccountApi::currentAccountPath, 500, "down"),
                    {Status::accountUnavailable, Issue::networkUnavailable, Library::idle},
                    true,
                    false},
        // Only a sign-in tells a closed account apart; a restore keeps the token for a retry.
        RestoreCase{"AccountClosed",
                    readers,
                    answering(DemoAccountApi::currentAccountPath, 423, "account_closed"),
                    {Status::accountUnavailable, Issue::networkUnavailable, Library::idle},
                    true,
                    false},
        RestoreCase{"WorkLibraryFails",
                    readers,
                    answering(DemoAccountApi::workLibraryPath, 500, "down"),
                    {Status::signedIn, Issue::none, Library::unavailable},
                    true,
                    false},
        RestoreCase{"WorkLibraryRefusesTheToken",
                    readers,
                    answering(DemoAccountApi::workLibraryPath, 401, "invalid_token"),
                    {Status::sessionInvalid, Issue::sessionInvalid, Library::idle},
                    false,
                    true}),
    [](const ::testing::TestParamInfo<RestoreCase> &info) { return std::string(info.param.name); });

// A failed read of the token store gives accountUnavailable, with no token held.
TEST_F(ReaderAccountControllerTest, AnUnreadableStoreMakesTheAccountUnavailable)
{
    _sessions->readFailure = secretStoreFailure();

    test::runTask(_controller->restoreSession());

    EXPECT_EQ(now(), (Seen{Status::accountUnavailable, Issue::networkUnavailable, Library::idle}));
    EXPECT_FALSE(_controller->hasAccessToken());
}

TEST_F(ReaderAccountControllerTest, ATimedOutRestoreKeepsTheTokenAndARetryValidatesItWithoutTheStore)
{
    // The restore's request is held past its time-out; the retry's requests have time to spare.
    auto api = std::make_unique<test::TimeoutSwitchingAccountApi>(vendor().baseUri(), 1500ms);
    // The reference stays valid after the move because the unique_ptr hands over the same object.
    test::TimeoutSwitchingAccountApi &timeouts = *api;
    const auto controller = makeController(_policy.controller(), std::move(api));
    _sessions->value = issuedToken(vendor().reader());
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    // The restore runs with the short time-out while the profile request is held, so it times out.
    timeouts.useShortTimeout(true);

    test::runTask(controller->restoreSession());
    EXPECT_EQ(seen(*controller),
              (Seen{Status::accountUnavailable, Issue::networkUnavailable, Library::idle}));
    // The time-out keeps the token in memory for a retry.
    EXPECT_TRUE(controller->hasAccessToken());

    vendor().api().releaseHeld();
    timeouts.useShortTimeout(false);
    // The held request is released and the long time-out used, so the retry's own requests can be
    // answered.
    test::runTask(controller->retrySession());

    EXPECT_EQ(seen(*controller), (Seen{Status::signedIn, Issue::none, Library::available}));
    // Still one read: the retry used the token held in memory instead of reading the store again.
    EXPECT_EQ(_sessions->reads, 1);
    controller->dispose();
}

TEST_F(ReaderAccountControllerTest, ARetryWithoutATokenRestoresFromTheStore)
{
    // With no token in memory, the retry reads the stored token; the sampler's account shows which
    // session it became.
    _sessions->value = issuedToken(vendor().sampler());

    test::runTask(_controller->retrySession());

    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    EXPECT_EQ(_controller->profile(), profileOf(vendor().sampler()));
    EXPECT_EQ(_sessions->reads, 1);
}

// Both restore and retry throw before any notification or store read.
TEST_F(ReaderAccountControllerTest, ARestoreOrRetryRefusedAtOnceChangesNothing)
{
    test::AccountTestPolicy checking;
    const auto controller = makeController(checking.controller());
    _sessions->value = issuedToken(vendor().reader());

    EXPECT_THROW(test::runTask(controller->restoreSession()), ReaderAccessBlocked);
    EXPECT_THROW(test::runTask(controller->retrySession()), ReaderAccessBlocked);

    EXPECT_TRUE(_seen.empty());
    EXPECT_EQ(_sessions->reads, 0);
}

TEST_F(ReaderAccountControllerTest, APolicyChangeDuringARestoreResetsToSignedOut)
{
    // The restore is held at its profile request, so the decision changes mid-restore.
    _sessions->value = issuedToken(vendor().reader());
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    QCoro::Task<void> restoring = _controller->restoreSession();
    ASSERT_TRUE(held());

    _policy.changeDecision();
    vendor().api().releaseHeld();

    EXPECT_THROW(test::runTask(std::move(restoring)), ReaderAccessBlocked);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_FALSE(_controller->hasAccessToken());
}

// --- the offline-authorized restore ----------------------------------------------------------------

class OfflineRestoreTest : public ReaderAccountControllerTest {
protected:
    void SetUp() override
    {
        ReaderAccountControllerTest::SetUp();
        // Each offline test runs with the policy in its offline grace.
        _policy.makeOfflineGrace();
    }

    /// A token the snapshot is made for, expiring a day after the policy clock's now.
    QString validToken() const { return tokenExpiringAt(_policy.clock()->now() + 24h); }

    // Stores the token together with a snapshot made for that token, the reader's profile and two
    // ids.
    void storeSession(const QString &token)
    {
        _sessions->value = token;
        _snapshots->value = ReaderOfflineAuthorizationSnapshot::of(token, profileOf(vendor().reader()),
                                                                   {u"salt-road"_s, u"lantern-keeper"_s});
    }
};

TEST_F(ReaderAccountControllerTest, OutsideTheOfflineGraceNothingIsRead)
{
    // Without the offline grace the call returns false before reading either store.
    EXPECT_FALSE(test::runTask(_controller->restoreOfflineAuthorizedSession()));
    EXPECT_EQ(_sessions->reads + _snapshots->reads, 0);
    EXPECT_TRUE(_seen.empty());
}

TEST_F(OfflineRestoreTest, TheSnapshotOfTheStoredTokenSignsInWithoutTheServer)
{
    storeSession(validToken());
    // Clears the notifications left from SetUp so only those of the restore are compared.
    _seen.clear();

    EXPECT_TRUE(test::runTask(_controller->restoreOfflineAuthorizedSession()));

    // One notification, straight to signed in with the library available, and the server is never
    // asked.
    EXPECT_EQ(_seen, (std::vector<Seen>{{Status::signedIn, Issue::none, Library::available}}));
    EXPECT_EQ(_controller->profile(), profileOf(vendor().reader()));
    // The ids come back as lantern-keeper, salt-road, while they were stored as salt-road,
    // lantern-keeper.
    EXPECT_EQ(_controller->entitledWorkIds(), (QStringList{u"lantern-keeper"_s, u"salt-road"_s}));
    EXPECT_TRUE(_controller->hasAccessToken());
    EXPECT_TRUE(server().requests().isEmpty());
}

class OfflineRefusalTest;

/// A stored token and snapshot, and whether the test leaves the snapshot in place.
struct OfflineCase {
    const char *name;
    // Stores the token and the snapshot, or leaves them out, for the case.
    std::function<void(OfflineRefusalTest &)> arrange;
    // Whether the snapshot is expected to survive the refused restore.
    bool snapshotKept;
};

void PrintTo(const OfflineCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class OfflineRefusalTest : public OfflineRestoreTest, public ::testing::WithParamInterface<OfflineCase> {
public:
    void storeValid() { storeSession(validToken()); }
    void storeExpiringAt(UtcInstant expiry) { storeSession(tokenExpiringAt(expiry)); }
    void storeOpaque() { storeSession(u"opaque-token"_s); }
    void blankToken() { _sessions->value = u"  "_s; }
    void dropToken() { _sessions->value.reset(); }
    void dropSnapshot() { _snapshots->value.reset(); }
    // A different token with a later expiry, so it no longer matches the token the snapshot was
    // made for.
    void storeAnotherAccountsToken() { _sessions->value = tokenExpiringAt(_policy.clock()->now() + 48h); }
    // Makes reading the snapshot store throw.
    void failReads() { _snapshots->readFailure = secretStoreFailure(); }
    // The policy clock's time, which the expiry cases are measured against.
    UtcInstant clockNow() const { return _policy.clock()->now(); }
};

TEST_P(OfflineRefusalTest, TheRestoreFailsAndTheStateStays)
{
    GetParam().arrange(*this);
    // Recorded after the arrangement, since some cases never store a snapshot.
    const bool hadSnapshot = _snapshots->value.has_value();
    _seen.clear();

    EXPECT_FALSE(test::runTask(_controller->restoreOfflineAuthorizedSession()));

    EXPECT_TRUE(_seen.empty());
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_FALSE(_controller->hasAccessToken());
    // The snapshot survives unless the case drops it: 1 && true keeps it, while an expired token
    // gives true && false, so it is removed.
    EXPECT_EQ(_snapshots->value.has_value(), hadSnapshot && GetParam().snapshotKept);
    // No refusal touches the stored token.
    EXPECT_EQ(_sessions->removals, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OfflineRefusalTest,
    ::testing::Values(
        OfflineCase{"NoToken",
                    [](OfflineRefusalTest &t) {
                        t.storeValid();
                        t.dropToken();
                    },
                    true},
        OfflineCase{"BlankToken",
                    [](OfflineRefusalTest &t) {
                        t.storeValid();
                        t.blankToken();
                    },
                    true},
        OfflineCase{"NoSnapshot",
                    [](OfflineRefusalTest &t) {
                        t.storeValid();
                        t.dropSnapshot();
                    },
                    true},
        OfflineCase{"AnotherAccountSignedInSince",
                    [](OfflineRefusalTest &t) {
                        t.storeValid();
                        t.storeAnotherAccountsToken();
                    },
                    true},
        OfflineCase{"SnapshotUnreadable",
                    [](OfflineRefusalTest &t) {
                        t.storeValid();
                        t.failReads();
                    },
                    true},
        OfflineCase{"TokenExpired", [](OfflineRefusalTest &t) { t.storeExpiringAt(t.clockNow() - 1h); },
                    false},
        OfflineCase{"TokenExpiresNow", [](OfflineRefusalTest &t) { t.storeExpiringAt(t.clockNow()); }, false},
        OfflineCase{"TokenWithoutExpiry", [](OfflineRefusalTest &t) { t.storeOpaque(); }, false}),
    [](const ::testing::TestParamInfo<OfflineCase> &info) { return std::string(info.param.name); });

TEST_F(OfflineRestoreTest, ADecisionChangeDuringTheReadsIsRefusedBeforeAnythingIsCommitted)
{
    storeSession(validToken());
    test::ManualGate gate;
    // The gate holds the token read, so the decision can change while the restore waits on the
    // store.
    _sessions->readGate = &gate;
    QCoro::Task<bool> restoring = _controller->restoreOfflineAuthorizedSession();

    _policy.changeDecision();
    gate.open();

    // The check after the reads throws before any state is set, so the controller stays signed out
    // with no token.
    EXPECT_THROW(test::runTask(std::move(restoring)), ReaderAccessBlocked);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_FALSE(_controller->hasAccessToken());
}

TEST_F(ReaderAccountControllerTest, AnOfflineRestoreRefusedAtOnceReadsNothing)
{
    test::AccountTestPolicy checking;
    const auto controller = makeController(checking.controller());
    // The refusal comes before even the token store is read.
    EXPECT_THROW(test::runTask(controller->restoreOfflineAuthorizedSession()), ReaderAccessBlocked);
    EXPECT_EQ(_sessions->reads, 0);
}

// --- the work library ------------------------------------------------------------------------------

TEST_F(ReaderAccountControllerTest, ARefreshDoesNothingUnlessSignedIn)
{
    // While signed out, a refresh sends no request and fires no notification.
    test::runTask(_controller->refreshWorkLibrary());
    EXPECT_TRUE(_seen.empty());
    EXPECT_TRUE(server().requests().isEmpty());
}

TEST_F(ReaderAccountControllerTest, ARefusedTokenInvalidatesTheSession)
{
    signIn(vendor().reader());
    _seen.clear();
    // The refresh gets 401 with invalid_token, which ends the whole session.
    answer(DemoAccountApi::workLibraryPath, problem(401, "invalid_token"));

    test::runTask(_controller->refreshWorkLibrary());

    // Loading first, then straight to sessionInvalid, with the library back to idle.
    EXPECT_EQ(_seen, (std::vector<Seen>{{Status::signedIn, Issue::none, Library::loading},
                                        {Status::sessionInvalid, Issue::sessionInvalid, Library::idle}}));
    EXPECT_TRUE(_controller->entitledWorkIds().isEmpty());
    EXPECT_FALSE(_controller->hasAccessToken());
    EXPECT_EQ(_controller->profile(), std::nullopt);
    EXPECT_EQ(_sessions->value, std::nullopt);
    // The token, profile, ids and snapshot are all cleared.
    EXPECT_EQ(_snapshots->value, std::nullopt);
}

TEST_F(ReaderAccountControllerTest, AFailedRefreshKeepsTheSessionAndThePreviousIds)
{
    signIn(vendor().reader());
    // A failed refresh writes no new snapshot.
    const int snapshotWrites = _snapshots->writes;
    answer(DemoAccountApi::workLibraryPath, problem(503, "busy"));

    test::runTask(_controller->refreshWorkLibrary());

    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::unavailable}));
    // The ids from the last successful load are kept while the library shows unavailable.
    EXPECT_EQ(_controller->entitledWorkIds(), vendor().reader().entitledWorkIds);
    EXPECT_EQ(_snapshots->writes, snapshotWrites);
}

TEST_F(ReaderAccountControllerTest, ATokenWithoutAReadableExpiryGetsNoSnapshot)
{
    // Not a JWT at all, and a JWT whose payload has no "exp".
    for (const QString &token : {u"opaque-token"_s, offlineToken(R"({"sub":"reader"})")}) {
        SCOPED_TRACE(token.toStdString());
        // The vendor accepts the token for the reader, and the login is made to return it, so the
        // sign-in fully succeeds.
        vendor().api().acceptToken(token, vendor().reader().email);
        answer(DemoAccountApi::loginPath,
               DemoResponse::withBody(200, writeJson(JsonObject{{u"access_token"_s, token}})));

        signIn(vendor().reader());

        EXPECT_EQ(_sessions->value, token);
        // The token is stored, but no snapshot is written when no expiry can be read.
        EXPECT_EQ(_snapshots->writes, 0);
    }
}

TEST_F(ReaderAccountControllerTest, AFailedSnapshotWriteIsIgnored)
{
    // The snapshot store throws on write, yet the sign-in helper still asserts a full sign-in.
    _snapshots->writeFailure = secretStoreFailure();
    signIn(vendor().reader());
    // The failed attempt is counted, which shows the controller tried once and went on.
    EXPECT_EQ(_snapshots->writes, 1);
}

TEST_F(ReaderAccountControllerTest, AFailedDeletionDuringInvalidationStillInvalidatesAndIsPassedOn)
{
    signIn(vendor().reader());
    // The token store throws on delete while the session is being invalidated.
    _sessions->removeFailure = secretStoreFailure();
    answer(DemoAccountApi::workLibraryPath, problem(401, "invalid_token"));

    // The refresh passes the store error on to its caller.
    EXPECT_EQ(test::failureOf<SecretStoreError>(_controller->refreshWorkLibrary()),
              SecretStoreError().message());

    EXPECT_EQ(now(), (Seen{Status::sessionInvalid, Issue::sessionInvalid, Library::idle}));
    // The state is invalid anyway, and the token is left as an empty string, which a later restore
    // treats as no token.
    EXPECT_EQ(_sessions->value, QString()) << "blanked, so that the next start restores nothing";
    EXPECT_EQ(_snapshots->value, std::nullopt);
}

TEST_F(ReaderAccountControllerTest, AWorkLibraryAskedForWhileTheSessionIsBeingInvalidatedChangesNothing)
{
    signIn(vendor().reader());
    test::ManualGate gate;
    // The gate holds the token deletion, so the invalidation pauses in the middle.
    _sessions->removeGate = &gate;
    answer(DemoAccountApi::workLibraryPath, problem(401, "invalid_token"));
    QCoro::Task<void> invalidating = _controller->refreshWorkLibrary();
    // Waits until the deletion has started and is waiting on the gate.
    ASSERT_TRUE(test::eventually([this] { return _sessions->removals == 1; }));

    // Still signed in while the token is deleted, so a second refresh is sent; it is answered late.
    vendor().api().holdNext(DemoAccountApi::workLibraryPath);
    QCoro::Task<void> late = _controller->refreshWorkLibrary();
    ASSERT_TRUE(held());
    gate.open();
    test::runTask(std::move(invalidating));
    vendor().api().releaseHeld();
    test::runTask(std::move(late));

    // The late library answer does not bring back signedIn or the ids.
    EXPECT_EQ(now(), (Seen{Status::sessionInvalid, Issue::sessionInvalid, Library::idle}));
    EXPECT_TRUE(_controller->entitledWorkIds().isEmpty());
}

TEST_F(ReaderAccountControllerTest, ARefusedTokenWhoseDeletionFailsStillEndsTheRestoreInvalid)
{
    // A token the vendor does not know, so the restore's profile request is refused.
    _sessions->value = u"unknown-token"_s;
    _sessions->removeFailure = secretStoreFailure();

    test::runTask(_controller->restoreSession());

    EXPECT_EQ(now(), (Seen{Status::sessionInvalid, Issue::sessionInvalid, Library::idle}));
    // Even though the delete failed, the token is blanked and the restore ends invalid.
    EXPECT_EQ(_sessions->value, QString());
}

TEST_F(ReaderAccountControllerTest, APolicyChangeDuringARetryResetsToSignedOut)
{
    _sessions->value = issuedToken(vendor().reader());
    answer(DemoAccountApi::currentAccountPath, problem(500, "down"));
    test::runTask(_controller->restoreSession());
    // A failed first restore leaves accountUnavailable with the token kept, which is the state a
    // retry starts from.
    ASSERT_EQ(now(), (Seen{Status::accountUnavailable, Issue::networkUnavailable, Library::idle}));
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    QCoro::Task<void> retrying = _controller->retrySession();
    ASSERT_TRUE(held());

    _policy.changeDecision();
    vendor().api().releaseHeld();

    EXPECT_THROW(test::runTask(std::move(retrying)), ReaderAccessBlocked);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_FALSE(_controller->hasAccessToken());
}

TEST_F(ReaderAccountControllerTest, ARefreshRefusedByTheGateLeavesTheLibraryUnavailable)
{
    signIn(vendor().reader());
    vendor().api().holdNext(DemoAccountApi::workLibraryPath);
    QCoro::Task<void> refreshing = _controller->refreshWorkLibrary();
    ASSERT_TRUE(held());

    _policy.changeDecision();
    vendor().api().releaseHeld();

    EXPECT_THROW(test::runTask(std::move(refreshing)), ReaderAccessBlocked);
    // A gate refusal of a refresh keeps the session but marks the library unavailable.
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::unavailable}));
}

// Guards the order "check the gate after the wait, then commit": a refused refresh keeps the ids of the
// refresh before it.
TEST_F(ReaderAccountControllerTest, ARefreshRefusedByTheGateKeepsTheEarlierIds)
{
    // The first library load returns one work, earlier, so a lost refresh can be told apart from a
    // kept one.
    answer(DemoAccountApi::workLibraryPath,
           DemoResponse::withBody(200, QByteArrayLiteral(R"({"works":[{"work_id":"earlier"}]})")));
    signIn(vendor().reader());
    ASSERT_EQ(_controller->entitledWorkIds(), QStringList{u"earlier"_s});
    vendor().api().holdNext(DemoAccountApi::workLibraryPath);
    QCoro::Task<void> refreshing = _controller->refreshWorkLibrary();
    ASSERT_TRUE(held());

    _policy.changeDecision();
    vendor().api().releaseHeld();

    EXPECT_THROW(test::runTask(std::move(refreshing)), ReaderAccessBlocked);
    // The refused refresh did not replace the ids loaded before it.
    EXPECT_EQ(_controller->entitledWorkIds(), QStringList{u"earlier"_s});
}

// --- package downloads -----------------------------------------------------------------------------

TEST_F(ReaderAccountControllerTest, ADownloadWhileRestoringNeedsASessionAndChangesNothing)
{
    // A restore is held at its profile request, so no session exists when the download is asked
    // for.
    _sessions->value = issuedToken(vendor().reader());
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    QCoro::Task<void> restoring = _controller->restoreSession();
    ASSERT_TRUE(held());

    // Fails with 401 reader_session_required and leaves the restoring state as it is.
    EXPECT_EQ(test::failureOf<ReaderApiException>(
                  _controller->downloadPublicationPackage(packageRequest(u"lantern-keeper.en"_s))),
              ReaderApiException::textOf(401, u"reader_session_required"_s));
    EXPECT_EQ(now(), (Seen{Status::restoring, Issue::none, Library::idle}));

    vendor().api().releaseHeld();
    test::runTask(std::move(restoring));
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    // The restore then completes, and nothing was removed because of the download.
    EXPECT_EQ(_sessions->removals, 0);
}

TEST_F(ReaderAccountControllerTest, ASignedInDownloadStreamsThePackageWithTheSessionsToken)
{
    signIn(vendor().reader());
    const demo::DemoPackage &package = vendor().api().package(u"salt-road.es"_s);

    // The package is written to the request's file, and its hash is reported.
    const ReaderPackageDownloadResult result =
        test::runTask(_controller->downloadPublicationPackage(packageRequest(package.publicationId)));

    EXPECT_EQ(result.actualSha256, package.sha256);
    EXPECT_EQ(readFile(u"package.lunverisbook"_s), package.archive);
    // The package request carries the stored token as a Bearer token.
    EXPECT_EQ(server().requests().constLast().header("Authorization"),
              "Bearer " + _sessions->value->toUtf8());
}

TEST_F(ReaderAccountControllerTest, ARefusedTokenDuringADownloadInvalidatesTheSessionAndIsPassedOn)
{
    signIn(vendor().reader());
    const auto request = packageRequest(u"lantern-keeper.fr"_s);
    // The package path answers 401 token_expired.
    answer(DemoAccountApi::packagePath(u"lantern-keeper"_s, u"lantern-keeper.fr"_s),
           problem(401, "token_expired"));

    EXPECT_EQ(test::failureOf<ReaderApiException>(_controller->downloadPublicationPackage(request)),
              ReaderApiException::textOf(401, u"token_expired"_s));
    // The download's 401 invalidates the session and clears the stored token.
    EXPECT_EQ(now(), (Seen{Status::sessionInvalid, Issue::sessionInvalid, Library::idle}));
    EXPECT_EQ(_sessions->value, std::nullopt);
}

TEST_F(OfflineRestoreTest, ADownloadInTheOfflineGraceIsRefusedBeforeAnyRequest)
{
    storeSession(validToken());
    // Enters the offline-authorized session without the server.
    ASSERT_TRUE(test::runTask(_controller->restoreOfflineAuthorizedSession()));

    // In the offline grace, downloads throw ReaderAccessBlocked before any request is sent.
    EXPECT_THROW(test::runTask(_controller->downloadPublicationPackage(packageRequest(u"salt-road.es"_s))),
                 ReaderAccessBlocked);
    EXPECT_TRUE(server().requests().isEmpty());
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
}

TEST_F(ReaderAccountControllerTest, APolicyChangeWhileThePackageStreamsRefusesTheResultAndKeepsTheSession)
{
    signIn(vendor().reader());
    // Holds the package request so the decision can change while it waits.
    vendor().api().holdNext(DemoAccountApi::packagePath(u"salt-road"_s, u"salt-road.es"_s));
    QCoro::Task<ReaderPackageDownloadResult> downloading =
        _controller->downloadPublicationPackage(packageRequest(u"salt-road.es"_s));
    ASSERT_TRUE(held());

    _policy.changeDecision();
    vendor().api().releaseHeld();

    // The result is refused, but the session stays signed in with its token, and nothing is
    // removed.
    EXPECT_THROW(test::runTask(std::move(downloading)), ReaderAccessBlocked);
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    EXPECT_TRUE(_controller->hasAccessToken());
    EXPECT_EQ(_sessions->removals, 0);
}

TEST_F(ReaderAccountControllerTest, ARefusedTokenWhoseDeletionFailsIsStillWhatTheDownloadReports)
{
    signIn(vendor().reader());
    const auto request = packageRequest(u"lantern-keeper.fr"_s);
    answer(DemoAccountApi::packagePath(u"lantern-keeper"_s, u"lantern-keeper.fr"_s),
           problem(401, "token_expired"));
    // The token store throws on delete, as well as the server answering 401.
    _sessions->removeFailure = secretStoreFailure();

    // The caller still gets the server's 401, not the store error.
    EXPECT_EQ(test::failureOf<ReaderApiException>(_controller->downloadPublicationPackage(request)),
              ReaderApiException::textOf(401, u"token_expired"_s));
    EXPECT_EQ(now(), (Seen{Status::sessionInvalid, Issue::sessionInvalid, Library::idle}));
}

TEST_F(ReaderAccountControllerTest, ADownloadOfAWorkNotEntitledLeavesTheSession)
{
    // The sampler is not entitled to winter-orchard.
    signIn(vendor().sampler());

    EXPECT_EQ(test::failureOf<ReaderApiException>(
                  _controller->downloadPublicationPackage(packageRequest(u"winter-orchard.ar"_s))),
              ReaderApiException::textOf(403, u"work_not_entitled"_s));
    // A 403 is passed on but leaves the session signed in.
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
}

// --- signing out -----------------------------------------------------------------------------------

TEST_F(ReaderAccountControllerTest, SigningOutEndsTheSessionEverywhere)
{
    signIn(vendor().reader());
    const QString token = *_sessions->value;
    _seen.clear();

    test::runTask(_controller->signOut());

    // The library stays available while signing out, and goes idle only at the end.
    EXPECT_EQ(_seen, (std::vector<Seen>{{Status::signingOut, Issue::none, Library::available},
                                        {Status::signedOut, Issue::none, Library::idle}}));
    // The server was asked to end the token, and the vendor no longer accepts it.
    EXPECT_FALSE(vendor().api().isTokenActive(token));
    EXPECT_EQ(_sessions->value, std::nullopt);
    EXPECT_EQ(_snapshots->value, std::nullopt);
    EXPECT_FALSE(_controller->hasAccessToken());
    EXPECT_TRUE(_controller->entitledWorkIds().isEmpty());
}

// The logout request fails with a 500.
TEST_F(ReaderAccountControllerTest, SigningOutFinishesWhateverTheServerSays)
{
    signIn(vendor().reader());
    answer(DemoAccountApi::logoutPath, problem(500, "down"));

    // Sign-out still finishes locally and clears both stores.
    test::runTask(_controller->signOut());

    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_EQ(_sessions->value, std::nullopt);
    EXPECT_EQ(_snapshots->value, std::nullopt);
}

TEST_F(ReaderAccountControllerTest, SigningOutWithoutATokenStillRemovesTheEntries)
{
    // A token is in the store, but the controller never loaded it.
    _sessions->value = u"left-over"_s;

    test::runTask(_controller->signOut());

    // With no token in memory, no logout request is sent, yet the stored entry is removed.
    EXPECT_EQ(server().requestCount(DemoAccountApi::logoutPath), 0);
    EXPECT_EQ(_sessions->value, std::nullopt);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
}

TEST_F(ReaderAccountControllerTest, SigningOutWhileSigningOutDoesNothing)
{
    signIn(vendor().reader());
    vendor().api().holdNext(DemoAccountApi::logoutPath);
    // The first sign-out is held at its logout request.
    QCoro::Task<void> first = _controller->signOut();
    ASSERT_TRUE(held());
    _seen.clear();

    // The second sign-out returns at once with no notification.
    test::runTask(_controller->signOut());
    EXPECT_TRUE(_seen.empty());

    vendor().api().releaseHeld();
    test::runTask(std::move(first));
    // Only one logout reached the server.
    EXPECT_EQ(server().requestCount(DemoAccountApi::logoutPath), 1);
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
}

TEST_F(ReaderAccountControllerTest, ATokenThatCannotBeDeletedIsBlankedSoTheNextStartRestoresNothing)
{
    signIn(vendor().reader());
    // The token store throws on delete during sign-out.
    _sessions->removeFailure = secretStoreFailure();

    test::runTask(_controller->signOut());

    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    // The token is blanked instead, and the snapshot removal is still attempted and succeeds.
    EXPECT_EQ(_sessions->value, QString());
    EXPECT_EQ(_snapshots->value, std::nullopt) << "tried on its own";

    // The blank token makes the next restore end signed out.
    test::runTask(_controller->restoreSession());
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
}

TEST_F(ReaderAccountControllerTest, ASnapshotThatCannotBeDeletedStillSignsOut)
{
    signIn(vendor().reader());
    // A failed snapshot delete does not stop the token removal or the sign-out.
    _snapshots->removeFailure = secretStoreFailure();

    test::runTask(_controller->signOut());

    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_EQ(_sessions->value, std::nullopt);
}

// --- answers for an older session ------------------------------------------------------------------

TEST_F(ReaderAccountControllerTest, AnOldSessionsWorkLibraryAnswerChangesNothing)
{
    signIn(vendor().reader());
    // Holds a refresh for the reader's session, then signs out and signs in as the sampler before
    // it is answered.
    vendor().api().holdNext(DemoAccountApi::workLibraryPath);
    QCoro::Task<void> refreshing = _controller->refreshWorkLibrary();
    ASSERT_TRUE(held());
    // The reader signs out, which ends the old token on the server, and the sampler signs in.
    test::runTask(_controller->signOut());
    signIn(vendor().sampler());
    const QString samplersToken = *_sessions->value;
    const auto samplersSnapshot = _snapshots->value;

    // The old refresh now gets 401 for the ended token.
    vendor().api().releaseHeld();
    // The old refresh now gets 401 but does not invalidate the sampler's session.
    test::runTask(std::move(refreshing));

    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    EXPECT_EQ(_controller->profile(), profileOf(vendor().sampler()));
    EXPECT_EQ(_controller->entitledWorkIds(), vendor().sampler().entitledWorkIds);
    EXPECT_EQ(_sessions->value, samplersToken);
    // The sampler's token, snapshot, profile and ids are all untouched.
    EXPECT_EQ(_snapshots->value, samplersSnapshot);
}

TEST_F(ReaderAccountControllerTest, AnOldSessionsProfileAnswerChangesNothing)
{
    _sessions->value = issuedToken(vendor().reader());
    // A restore with the reader's token is held, and the sampler signs in meanwhile.
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    QCoro::Task<void> restoring = _controller->restoreSession();
    ASSERT_TRUE(held());
    signIn(vendor().sampler());

    vendor().api().releaseHeld();
    test::runTask(std::move(restoring));

    // The restore's late answer does not replace the sampler's session.
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    EXPECT_EQ(_controller->profile(), profileOf(vendor().sampler()));
    EXPECT_EQ(_controller->entitledWorkIds(), vendor().sampler().entitledWorkIds);
}

TEST_F(ReaderAccountControllerTest, AnOldSessionsDownloadIsCancelledAndInvalidatesNothing)
{
    signIn(vendor().reader());
    const auto request = packageRequest(u"lantern-keeper.de"_s);
    // The download is held while the reader signs out and signs in again with a new session.
    vendor().api().holdNext(DemoAccountApi::packagePath(u"lantern-keeper"_s, u"lantern-keeper.de"_s));
    QCoro::Task<ReaderPackageDownloadResult> downloading = _controller->downloadPublicationPackage(request);
    ASSERT_TRUE(held());
    test::runTask(_controller->signOut());
    signIn(vendor().reader());

    vendor().api().releaseHeld();

    // The old download fails with ReaderPackageDownloadCancelled instead of writing its result.
    EXPECT_EQ(test::failureOf<ReaderPackageDownloadCancelled>(std::move(downloading)),
              ReaderPackageDownloadCancelled().message());
    EXPECT_EQ(now(), (Seen{Status::signedIn, Issue::none, Library::available}));
    // The new session's token is still stored.
    EXPECT_TRUE(_sessions->value);
}

TEST_F(ReaderAccountControllerTest, ARestoreDuringASignOutEndsSignedOut)
{
    signIn(vendor().reader());
    vendor().api().holdNext(DemoAccountApi::logoutPath);
    // Sign-out is held while the server is asked to end the token.
    QCoro::Task<void> signingOut = _controller->signOut();
    ASSERT_TRUE(held());
    // The token is still stored while the server is asked to end it.
    QCoro::Task<void> restoring = _controller->restoreSession();

    vendor().api().releaseHeld();
    test::runTask(std::move(signingOut));
    test::runTask(std::move(restoring));

    // Once both finish, the controller is signed out and both stores are empty.
    EXPECT_EQ(now(), (Seen{Status::signedOut, Issue::none, Library::idle}));
    EXPECT_EQ(_sessions->value, std::nullopt);
    EXPECT_EQ(_snapshots->value, std::nullopt);
}

// --- disposal --------------------------------------------------------------------------------------

TEST_F(ReaderAccountControllerTest, ADisposedControllerDoesNothingAndTellsNobody)
{
    // After dispose, sign-in and restore return without notifying anyone or sending a request.
    _controller->dispose();

    test::runTask(_controller->signIn(vendor().reader().email, vendor().reader().password));
    test::runTask(_controller->restoreSession());

    EXPECT_TRUE(_seen.empty());
    EXPECT_TRUE(server().requests().isEmpty());
}

TEST_F(ReaderAccountControllerTest, DisposingEndsARunningSignIn)
{
    // The sign-in is held at its login request.
    vendor().api().holdNext(DemoAccountApi::loginPath);
    QCoro::Task<void> signingIn = _controller->signIn(vendor().reader().email, vendor().reader().password);
    ASSERT_TRUE(held());
    _seen.clear();

    // Disposing while the login waits means the sign-in ends with no notification and no token
    // write.
    _controller->dispose();
    test::runTask(std::move(signingIn));

    EXPECT_TRUE(_seen.empty());
    EXPECT_EQ(_sessions->writes, 0);
}

} // namespace
} // namespace lunveris
