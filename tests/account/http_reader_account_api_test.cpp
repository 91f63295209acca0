/*
 * Tests drive HttpReaderAccountApi against the demo vendor's local HTTP server, checking what each
 * call sends and how each possible answer becomes a result or a ReaderApiException message. Every
 * test starts and ends with the shared vendor reset, and answers are scripted per path with
 * answer(), which overrides the next responses to that path. Parametrised suites pair a response
 * factory with the expected text, so results and failures compare as plain strings, and the shared
 * errorAnswers rows are appended to each call's own rows. Package downloads are checked for
 * request encoding, header checks, file handling, time-outs and cancellation at each stage.
 */
#include "account/http_reader_account_api.h"

#include "account/account_test_vendor.h"
#include "account/reader_api_exception.h"
#include "account/reader_package_download_cancelled.h"
#include "demo_works.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/http_response.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include "support/failure_of.h"
#include "support/fake_timer_factory.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using demo::DemoAccountApi;
using demo::DemoPackage;
using demo::DemoResponse;
using test::AccountTestVendor;

// Default publication id for packageRequest and packagePath; each looks the package up through
// vendor().api().package.
constexpr const char *packageId = "lantern-keeper.en";

// Expected failure texts are built with ReaderApiException::textOf, so tests compare whole
// messages; std::nullopt is passed for failures that carry no HTTP status, such as
// invalid_response or network_unavailable.
QString apiFailure(const std::optional<int> &status, const QString &detail)
{
    return ReaderApiException::textOf(status, detail);
}

// The body bytes are passed exactly as written, so rows can send malformed JSON, a non-object or
// bytes that are not UTF-8.
DemoResponse jsonAnswer(int status, const char *body)
{
    return DemoResponse::withBody(status, QByteArray(body));
}

/// Collects the lines written to the debug output while it lives.
class DebugOutput {
public:
    // Clearing the static list first keeps lines from an earlier capture out of this one; the
    // previous handler is kept so the destructor can put it back.
    DebugOutput()
    {
        _lines.clear();
        _previous = qInstallMessageHandler(&DebugOutput::collect);
    }
    // Lines stay in the static list after the capture ends, until the next DebugOutput clears
    // them.
    ~DebugOutput() { qInstallMessageHandler(_previous); }
    // Copies are refused because each copy's destructor would reinstall the saved handler again.
    DebugOutput(const DebugOutput &) = delete;
    DebugOutput &operator=(const DebugOutput &) = delete;

    static QStringList lines() { return _lines; }

private:
    // Only QtDebugMsg messages are kept, from any source, so an expected list names every debug
    // line printed during the capture.
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtDebugMsg) {
            _lines.append(message);
        }
    }

    // Static because qInstallMessageHandler takes a plain function pointer with no context, so
    // only one DebugOutput should live at a time.
    static inline QStringList _lines;
    QtMessageHandler _previous = nullptr;
};

// Each test runs in a temporary folder with the vendor reset before and after it, so scripted
// answers, held requests and recorded requests never carry over from one test to the next.
class HttpReaderAccountApiTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        vendor().reset();
    }
    void TearDown() override { vendor().reset(); }

    static AccountTestVendor &vendor() { return AccountTestVendor::instance(); }
    static demo::DemoVendorServer &server() { return vendor().server(); }

    // Overrides the next count requests to path with response; the default count of one covers a
    // single call.
    static void answer(const char *path, DemoResponse response, int count = 1)
    {
        server().overrideNext(QByteArray(path), std::move(response), count);
    }

    // Signs the demo reader in through the API itself; this leaves a login request in the server's
    // record, which tests that count requests clear afterwards.
    QString signedInToken()
    {
        return test::runTask(_api.login(vendor().reader().email, vendor().reader().password)).accessToken;
    }

    /// A request for the demo package, written to "package.lunverisbook" under the test's folder.
    ReaderPackageDownloadRequest packageRequest(const QString &publicationId = QString::fromLatin1(packageId))
    {
        // The digest, language, version and ids are copied from the package the vendor serves, so
        // the request matches it unless a test edits a field.
        const DemoPackage &package = vendor().api().package(publicationId);
        ReaderPackageDownloadRequest request;
        request.file = path(u"package.lunverisbook"_s);
        request.sha256 = package.sha256;
        request.languageCode = package.languageCode;
        // Every progress report is stored as (received, total) in _progress, which tests inspect
        // for the first and last report or check stays empty.
        request.onProgress = [this](qint64 received, qint64 total) {
            _progress.emplace_back(received, total);
        };
        request.version = package.version;
        request.publicationId = package.publicationId;
        request.workId = package.workId;
        return request;
    }

    // The path the vendor serves the package under, used both to script answers and to compare
    // recorded requests.
    static QByteArray packagePath(const QString &publicationId = QString::fromLatin1(packageId))
    {
        const DemoPackage &package = vendor().api().package(publicationId);
        return DemoAccountApi::packagePath(package.workId, package.publicationId);
    }

    // Points at the local demo server; tests that need a time-out, a client or a timer factory
    // build their own api instead.
    HttpReaderAccountApi _api{vendor().baseUri()};
    // Filled only by packageRequest's callback; tests that replace onProgress leave it empty.
    std::vector<std::pair<qint64, qint64>> _progress;
};

// --- the base address ----------------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, ABaseWithoutItsFinalSlashStillResolvesBelowIt)
{
    // The base lacks its final slash, yet baseUri() equals the vendor's base with it, so the call
    // below resolves inside /api/commerce/ rather than beside it.
    HttpReaderAccountApi api(server().url(u"/api/commerce"_s));
    EXPECT_EQ(api.baseUri(), vendor().baseUri());

    // The call fails because the token is unknown; only the path of the one request it makes
    // matters here.
    test::failureOf<ReaderApiException>(api.currentAccount(u"unknown-token"_s));

    ASSERT_EQ(server().requests().size(), 1);
    EXPECT_EQ(server().requests().at(0).path, QByteArray(DemoAccountApi::currentAccountPath));
}

TEST_F(HttpReaderAccountApiTest, ABaseWithoutSchemeOrHostIsRefused)
{
    // A relative path, an https URL with an empty host and a URL with a scheme but no host are
    // each refused at construction with the same ArgumentError.
    for (const QUrl &base :
         {QUrl(u"api/commerce/"_s), QUrl(u"https:///api/commerce/"_s), QUrl(u"mailto:a@b"_s)}) {
        // Stays empty when nothing is thrown, so a constructor that accepts the base fails the
        // comparison below.
        QString refused;
        try {
            HttpReaderAccountApi api(base);
        } catch (const ArgumentError &error) {
            refused = error.argumentName() + u": "_s + error.message();
        }
        EXPECT_EQ(refused, u"baseUri: An absolute API URI is required."_s) << base.toString().toStdString();
    }
}

TEST_F(HttpReaderAccountApiTest, TheDefaultBaseIsTheVendorsCommerceApiOverHttps)
{
    // Only the scheme, a non-empty host and the path are pinned; the host itself is not.
    const QUrl base = HttpReaderAccountApi::defaultBaseUri();
    EXPECT_EQ(base.scheme(), u"https"_s);
    EXPECT_FALSE(base.host().isEmpty());
    EXPECT_EQ(base.path(), u"/api/commerce/"_s);
}

// --- sign-in ---------------------------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, SigningInPostsTheCredentialsAsJsonAndGivesTheToken)
{
    const demo::DemoAccount &account = vendor().reader();
    const ReaderLoginResult login = test::runTask(_api.login(account.email, account.password));

    // The returned token is one the vendor holds as active, so it came from the vendor's answer to
    // this login.
    EXPECT_TRUE(vendor().api().isTokenActive(login.accessToken));
    ASSERT_EQ(server().requests().size(), 1);
    const demo::DemoRequest request = server().requests().at(0);
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray(DemoAccountApi::loginPath));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // Sign-in carries the credentials only in the body, never in an Authorization header.
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    // The body must equal the JSON writer's output byte for byte, member order included.
    EXPECT_EQ(request.body,
              writeJson(JsonObject{{u"email"_s, account.email}, {u"password"_s, account.password}}));
}

/// One answer to a request and what the API makes of it: the result's text, or the failure's.
struct AnswerCase {
    const char *name;
    // A factory rather than a value: each run builds its own DemoResponse, and the redirect rows
    // read the server's origin only when the test runs.
    std::function<DemoResponse()> response;
    // The result's text or the failure's message; for the work library an empty list joins to an
    // empty QString.
    QString expected;
};

// Lets gtest print a row by its name rather than its bytes.
void PrintTo(const AnswerCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Row names become the test names' suffixes, so each must be unique and made of letters, digits
// and underscores.
std::string nameOf(const ::testing::TestParamInfo<AnswerCase> &info)
{
    return info.param.name;
}

/// A redirect to the same server under another name: another origin, so nothing may follow it there.
DemoResponse redirectToAnotherOrigin(int status, const char *path)
{
    QUrl target = AccountTestVendor::instance().server().origin();
    target.setHost(u"127.0.0.1"_s);
    target.setPath(QString::fromLatin1(path));
    return DemoResponse::redirect(status, target.toEncoded());
}

/// A redirect on the server's own origin.
DemoResponse redirectOnTheSameOrigin(int status, const char *path)
{
    // Keeps the server's own origin and swaps only the path.
    QUrl target = AccountTestVendor::instance().server().origin();
    target.setPath(QString::fromLatin1(path));
    return DemoResponse::redirect(status, target.toEncoded());
}

// The redirect target; tests assert the server recorded no request on it, which shows the redirect
// was not followed.
const char *const elsewhere = "/elsewhere/api";

/// An answer whose body never ends, chunked or ended only by closing the connection.
DemoResponse endlessAnswer(int status, bool chunked)
{
    // 16 KiB of spaces per round with endlessBody set, so only a limit on how much the client
    // reads can end the exchange.
    DemoResponse response = DemoResponse::withBody(status, QByteArray(16 * 1024, ' '));
    response.endlessBody = true;
    response.chunkedTransfer = chunked;
    return response;
}

// Failure answers shared by every call: each expects the status with the detail kept exactly as
// sent, or with an empty detail when the body is not JSON, the detail is not text or missing, the
// body is over the cap or never ends, or the answer is a redirect to another origin.
std::vector<AnswerCase> errorAnswers()
{
    return {
        {"WrongCredentials", [] { return jsonAnswer(401, R"({"detail":"invalid_credentials"})"); },
         apiFailure(401, u"invalid_credentials"_s)},
        {"ClosedAccount", [] { return jsonAnswer(423, R"({"detail":"account_closed"})"); },
         apiFailure(423, u"account_closed"_s)},
        {"DetailKeptAsSent", [] { return jsonAnswer(409, R"({"detail":" Not A Code "})"); },
         apiFailure(409, u" Not A Code "_s)},
        {"ErrorBodyNotJson",
         [] {
             return DemoResponse::withBody(500, QByteArrayLiteral("Internal error"),
                                           QByteArrayLiteral("text/plain"));
         },
         apiFailure(500, QString())},
        {"DetailNotText", [] { return jsonAnswer(503, R"({"detail":5})"); }, apiFailure(503, QString())},
        {"ErrorBodyWithoutDetail", [] { return jsonAnswer(403, R"({"message":"no"})"); },
         apiFailure(403, QString())},
        {"ErrorBodyTooLong",
         [] {
             // A 70,000-character detail pushes the error body past the cap, so the detail is
             // dropped while the status 502 is kept.
             return DemoResponse::withBody(502, writeJson(JsonObject{{u"detail"_s, QString(70'000, u'x')}}));
         },
         apiFailure(502, QString())},
        {"RedirectToAnotherOrigin", [] { return redirectToAnotherOrigin(307, elsewhere); },
         apiFailure(307, QString())},
        // The status is known before the cap: an error body over it is dropped, as a long one is.
        {"EndlessUnauthorizedBody", [] { return endlessAnswer(401, true); }, apiFailure(401, QString())},
        {"EndlessServerErrorBody", [] { return endlessAnswer(500, false); }, apiFailure(500, QString())},
    };
}

// Runs every loginAnswers row against sign-in.
class LoginAnswerTest : public HttpReaderAccountApiTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LoginAnswerTest, TheAnswerDecides)
{
    // Only the next login request gets the scripted answer.
    answer(DemoAccountApi::loginPath, GetParam().response());
    QString outcome;
    try {
        // Any credentials do, since the scripted answer replaces the vendor's own check.
        outcome = test::runTask(_api.login(u"a@b.example"_s, u"secret"_s)).accessToken;
    } catch (const ReaderApiException &error) {
        outcome = error.message();
    }
    EXPECT_EQ(outcome, GetParam().expected);
    // No request may reach elsewhere, so a redirect never carried the credentials to another
    // origin.
    EXPECT_EQ(server().requestCount(elsewhere), 0) << "the password went to another origin";
}

// Sign-in's own rows: the token is trimmed, a trailing no-break space included, and other members
// are ignored; a token that is blank, not text, missing or holds a line break, and a body that is
// not an object, not JSON, not UTF-8, empty, over the cap or endless, all fail as invalid_response
// with no status.
std::vector<AnswerCase> loginAnswers()
{
    std::vector<AnswerCase> rows{
        {"TokenTrimmed", [] { return jsonAnswer(200, R"({"access_token":"  a.b.c \u00a0"})"); }, u"a.b.c"_s},
        {"OtherMembersIgnored",
         [] { return jsonAnswer(200, R"({"token_type":"bearer","access_token":"t"})"); }, u"t"_s},
        {"BlankToken", [] { return jsonAnswer(200, R"({"access_token":"  "})"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"TokenNotText", [] { return jsonAnswer(200, R"({"access_token":5})"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"NoToken", [] { return jsonAnswer(200, R"({})"); }, apiFailure(std::nullopt, u"invalid_response"_s)},
        {"TokenWithLineBreak", [] { return jsonAnswer(200, R"({"access_token":"a\r\nX-Other: 1"})"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"NotAnObject", [] { return jsonAnswer(200, R"(["t"])"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"NotJson", [] { return jsonAnswer(200, "token"); }, apiFailure(std::nullopt, u"invalid_response"_s)},
        {"NotUtf8", [] { return jsonAnswer(200, "{\"access_token\":\"\xff\"}"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"SuccessBodyTooLong",
         [] {
             // A token of maximumResponseBytes characters plus the JSON around it makes the body
             // longer than the cap, so even a 200 is refused.
             return DemoResponse::withBody(
                 200, writeJson(JsonObject{
                          {u"access_token"_s, QString(HttpReaderAccountApi::maximumResponseBytes, u't')}}));
         },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"NoContent", [] { return DemoResponse::withBody(204, QByteArray()); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"EndlessSuccessBody", [] { return endlessAnswer(200, true); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
    };
    // The shared error rows are appended after sign-in's own, moved out of the temporary vector.
    for (AnswerCase &row : errorAnswers()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

// With nameOf, each row shows as Answers/LoginAnswerTest.TheAnswerDecides/<row name>.
INSTANTIATE_TEST_SUITE_P(Answers, LoginAnswerTest, ::testing::ValuesIn(loginAnswers()), nameOf);

TEST_F(HttpReaderAccountApiTest, TheDemoVendorRefusesWrongAndClosedAccounts)
{
    // With no scripted answer the demo vendor checks the credentials itself: a wrong password
    // gives 401 invalid_credentials, the closed account 423 account_closed.
    EXPECT_EQ(test::failureOf<ReaderApiException>(_api.login(vendor().reader().email, u"wrong"_s)),
              apiFailure(401, u"invalid_credentials"_s));
    const QString closed =
        test::failureOf<ReaderApiException>(_api.login(vendor().closed().email, vendor().closed().password));
    EXPECT_EQ(closed, apiFailure(423, u"account_closed"_s));
}

TEST_F(HttpReaderAccountApiTest, AnUnreachableServerIsNetworkUnavailable)
{
    // Listening on a free local port, reading it and closing leaves a base whose port has nothing
    // listening, so the connection is refused.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QUrl base = vendor().baseUri();
    base.setPort(listener.serverPort());
    listener.close();
    HttpReaderAccountApi api(base);

    EXPECT_EQ(test::failureOf<ReaderApiException>(api.login(u"a@b.example"_s, u"secret"_s)),
              apiFailure(std::nullopt, u"network_unavailable"_s));
}

TEST_F(HttpReaderAccountApiTest, AnExchangeThatOutlastsTheTimeOutIsNetworkUnavailable)
{
    // A 300 ms time-out against a head delayed by 3 s, so the time-out ends the wait long before
    // the answer would come.
    HttpReaderAccountApi api(vendor().baseUri(), nullptr, 300ms);
    DemoResponse slow = jsonAnswer(200, R"({"access_token":"t"})");
    slow.headDelay = 3s;
    answer(DemoAccountApi::loginPath, slow);

    EXPECT_EQ(test::failureOf<ReaderApiException>(api.login(u"a@b.example"_s, u"secret"_s)),
              apiFailure(std::nullopt, u"network_unavailable"_s));
}

TEST_F(HttpReaderAccountApiTest, DisposingEndsRunningRequestsAndRefusesLaterOnes)
{
    // The vendor holds the next current-account request so it stays in flight; eventually waits
    // until the vendor reports it held.
    vendor().api().holdNext(DemoAccountApi::currentAccountPath);
    QCoro::Task<ReaderAccountProfile> reading = _api.currentAccount(u"token"_s);
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));

    // Disposing while the request runs makes the pending task fail as network_unavailable and any
    // later call fail with StateError.
    _api.dispose();

    EXPECT_EQ(test::failureOf<ReaderApiException>(std::move(reading)),
              apiFailure(std::nullopt, u"network_unavailable"_s));
    // Any StateError message passes; the exact text is not pinned.
    EXPECT_NE(test::failureOf<StateError>(_api.currentAccount(u"token"_s)), u"(no failure)"_s);
}

// --- the signed-in account -------------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, TheCurrentAccountIsReadWithTheBearerToken)
{
    // Dropping the sign-in request lets the count below see only the account read.
    const QString token = signedInToken();
    server().clearRequests();

    const ReaderAccountProfile profile = test::runTask(_api.currentAccount(token));

    EXPECT_EQ(profile, (ReaderAccountProfile{u"reader@lunveris.example"_s, u"Mara"_s, u"reader"_s, true}));
    ASSERT_EQ(server().requests().size(), 1);
    EXPECT_EQ(server().requests().at(0).method, QByteArray("GET"));
    // The header is "Bearer " followed by the token's UTF-8 bytes.
    EXPECT_EQ(server().requests().at(0).header("Authorization"), "Bearer " + token.toUtf8());
}

class CurrentAccountAnswerTest : public HttpReaderAccountApiTest,
                                 public ::testing::WithParamInterface<AnswerCase> {};

// Flattens a profile into one comparable line; a missing first name prints as (none) and the flag
// as verified or unverified.
QString textOf(const ReaderAccountProfile &profile)
{
    return profile.email + u'|' + profile.firstName.value_or(u"(none)"_s) + u'|' + profile.role + u'|' +
           (profile.emailVerified ? u"verified"_s : u"unverified"_s);
}

TEST_P(CurrentAccountAnswerTest, TheAnswerDecides)
{
    answer(DemoAccountApi::currentAccountPath, GetParam().response());
    QString outcome;
    try {
        outcome = textOf(test::runTask(_api.currentAccount(u"token"_s)));
    } catch (const ReaderApiException &error) {
        outcome = error.message();
    }
    EXPECT_EQ(outcome, GetParam().expected);
}

// Rows for the account read: every field is trimmed but its case is kept; a first name that is a
// number, empty, blank or null becomes no first name; only a JSON true counts as verified, not the
// text "true" or a missing member; a missing or blank email or a role that is not text fails the
// whole read as invalid_response.
std::vector<AnswerCase> currentAccountAnswers()
{
    std::vector<AnswerCase> rows{
        {"EveryFieldTrimmed",
         [] {
             return jsonAnswer(200,
                               R"({"user_email":" Ada@Example.org ","first_name":" Ada ","role":" reader ",)"
                               R"("email_verified":true})");
         },
         u"Ada@Example.org|Ada|reader|verified"_s},
        {"FirstNameNumber",
         [] {
             return jsonAnswer(200,
                               R"({"user_email":"a@b","first_name":7,"role":"r","email_verified":true})");
         },
         u"a@b|(none)|r|verified"_s},
        {"FirstNameEmpty",
         [] {
             return jsonAnswer(200,
                               R"({"user_email":"a@b","first_name":"","role":"r","email_verified":true})");
         },
         u"a@b|(none)|r|verified"_s},
        {"FirstNameSpaces",
         [] {
             return jsonAnswer(200,
                               R"({"user_email":"a@b","first_name":"   ","role":"r","email_verified":true})");
         },
         u"a@b|(none)|r|verified"_s},
        {"FirstNameNull",
         [] {
             return jsonAnswer(200,
                               R"({"user_email":"a@b","first_name":null,"role":"r","email_verified":true})");
         },
         u"a@b|(none)|r|verified"_s},
        {"EmailVerifiedAsText",
         [] { return jsonAnswer(200, R"({"user_email":"a@b","role":"r","email_verified":"true"})"); },
         u"a@b|(none)|r|unverified"_s},
        {"EmailVerifiedMissing", [] { return jsonAnswer(200, R"({"user_email":"a@b","role":"r"})"); },
         u"a@b|(none)|r|unverified"_s},
        {"EmailMissing", [] { return jsonAnswer(200, R"({"role":"r","email_verified":true})"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"EmailBlank", [] { return jsonAnswer(200, R"({"user_email":" ","role":"r"})"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"RoleNotText", [] { return jsonAnswer(200, R"({"user_email":"a@b","role":1})"); },
         apiFailure(std::nullopt, u"invalid_response"_s)},
        {"TokenRefused", [] { return jsonAnswer(401, R"({"detail":"invalid_token"})"); },
         apiFailure(401, u"invalid_token"_s)},
    };
    for (AnswerCase &row : errorAnswers()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each row shows as Answers/CurrentAccountAnswerTest.TheAnswerDecides/<row name>.
INSTANTIATE_TEST_SUITE_P(Answers, CurrentAccountAnswerTest, ::testing::ValuesIn(currentAccountAnswers()),
                         nameOf);

// --- sign-out --------------------------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, SigningOutEndsTheTokenOnTheServer)
{
    const QString token = signedInToken();

    test::runTask(_api.logout(token));

    // After sign-out the vendor no longer holds the token as active.
    EXPECT_FALSE(vendor().api().isTokenActive(token));
    // The last request, since the sign-in request comes before it.
    const demo::DemoRequest request = server().requests().constLast();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray(DemoAccountApi::logoutPath));
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
}

// A 200 with a body that is not JSON and a 204 with none both succeed; only a failing status
// becomes a failure, its detail read as for other calls.
TEST_F(HttpReaderAccountApiTest, TheBodyOfASuccessfulSignOutIsIgnored)
{
    answer(DemoAccountApi::logoutPath, DemoResponse::withBody(200, QByteArrayLiteral("not json")));
    test::runTask(_api.logout(u"token"_s));
    answer(DemoAccountApi::logoutPath, DemoResponse::withBody(204, QByteArray()));
    test::runTask(_api.logout(u"token"_s));
    answer(DemoAccountApi::logoutPath, jsonAnswer(500, R"({"detail":"busy"})"));
    EXPECT_EQ(test::failureOf<ReaderApiException>(_api.logout(u"token"_s)), apiFailure(500, u"busy"_s));
}

// --- the work library ------------------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, TheWorkLibraryListsTheEntitledWorksInOrder)
{
    const QString token = signedInToken();
    // Compared as an ordered list, so the vendor's order of entitlements must be kept.
    EXPECT_EQ(test::runTask(_api.workLibrary(token)), vendor().reader().entitledWorkIds);
    // The reader is entitled to every demo work.
    EXPECT_EQ(vendor().reader().entitledWorkIds.size(), demo::demoWorks().size());
}

TEST_F(HttpReaderAccountApiTest, ARedirectOnTheSameOriginIsFollowedWithTheToken)
{
    const QString token = signedInToken();
    // Only the first library request gets the 307 to the same path on the same origin; the second
    // goes to the vendor's normal handler.
    answer(DemoAccountApi::workLibraryPath, redirectOnTheSameOrigin(307, DemoAccountApi::workLibraryPath));
    // Counted at the client: Qt may resend a request on a new connection, which the server sees twice.
    QList<QUrl> attempted;
    // An observer on a client handed to the API records each URL the client attempts.
    auto client = std::make_unique<HttpClient>();
    client->setRequestObserver([&attempted](const QUrl &url) { attempted.append(url); });
    HttpReaderAccountApi api(vendor().baseUri(), std::move(client));

    EXPECT_EQ(test::runTask(api.workLibrary(token)), vendor().reader().entitledWorkIds);
    const QUrl library = server().url(QString::fromLatin1(DemoAccountApi::workLibraryPath));
    // Exactly two attempts, both on the library URL: the first request and the followed redirect.
    EXPECT_EQ(attempted, (QList<QUrl>{library, library}));
    // The request after the redirect still carries the bearer token, so a same-origin redirect
    // keeps it.
    EXPECT_EQ(server().requests().constLast().header("Authorization"), "Bearer " + token.toUtf8());
}

class WorkLibraryAnswerTest : public HttpReaderAccountApiTest,
                              public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WorkLibraryAnswerTest, TheAnswerDecides)
{
    answer(DemoAccountApi::workLibraryPath, GetParam().response());
    QString outcome;
    try {
        // Ids joined by commas, so an empty library is an empty string.
        outcome = test::runTask(_api.workLibrary(u"token"_s)).join(u',');
    } catch (const ReaderApiException &error) {
        outcome = error.message();
    }
    EXPECT_EQ(outcome, GetParam().expected);
}

// Library rows: ids are trimmed and each kept once, in first-seen order; works must be an array
// whose every entry is an object, checked before any id is read, or the answer is
// invalid_work_library; a missing, blank or non-text id in such a list, or a top-level non-object,
// is invalid_response.
std::vector<AnswerCase> workLibraryAnswers()
{
    const QString invalidResponse = apiFailure(std::nullopt, u"invalid_response"_s);
    const QString invalidLibrary = apiFailure(std::nullopt, u"invalid_work_library"_s);
    std::vector<AnswerCase> rows{
        {"TrimmedAndEachOnce",
         [] { return jsonAnswer(200, R"({"works":[{"work_id":" a "},{"work_id":"b"},{"work_id":"a"}]})"); },
         u"a,b"_s},
        {"OtherMembersIgnored",
         [] { return jsonAnswer(200, R"({"works":[{"work_id":"a","title":"A"}],"n":1})"); }, u"a"_s},
        {"Empty", [] { return jsonAnswer(200, R"({"works":[]})"); }, QString()},
        {"WorksAnObject", [] { return jsonAnswer(200, R"({"works":{}})"); }, invalidLibrary},
        {"WorksMissing", [] { return jsonAnswer(200, R"({})"); }, invalidLibrary},
        {"WorkNotAnObject", [] { return jsonAnswer(200, R"({"works":["a"]})"); }, invalidLibrary},
        {"EveryWorkIsAnObjectBeforeAnyIdCounts",
         [] { return jsonAnswer(200, R"({"works":[{"work_id":7},"a"]})"); }, invalidLibrary},
        {"WorkIdNumber", [] { return jsonAnswer(200, R"({"works":[{"work_id":7}]})"); }, invalidResponse},
        {"WorkIdBlank", [] { return jsonAnswer(200, R"({"works":[{"work_id":"a"},{"work_id":" "}]})"); },
         invalidResponse},
        {"WorkIdMissing", [] { return jsonAnswer(200, R"({"works":[{}]})"); }, invalidResponse},
        {"NotAnObject", [] { return jsonAnswer(200, R"([])"); }, invalidResponse},
    };
    for (AnswerCase &row : errorAnswers()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each row shows as Answers/WorkLibraryAnswerTest.TheAnswerDecides/<row name>.
INSTANTIATE_TEST_SUITE_P(Answers, WorkLibraryAnswerTest, ::testing::ValuesIn(workLibraryAnswers()), nameOf);

// --- the package request ---------------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, APackageStreamsIntoTheFileWithItsDigest)
{
    const QString token = signedInToken();
    // Dropping the sign-in request leaves only the download in the record.
    server().clearRequests();
    const DemoPackage &package = vendor().api().package(QString::fromLatin1(packageId));
    ReaderPackageDownloadResult result;
    QStringList debugLines;
    {
        // Captures debug output during the download only; the lines are copied out before the
        // capture ends.
        const DebugOutput output;
        result = test::runTask(_api.downloadPublicationPackage(token, packageRequest()));
        debugLines = DebugOutput::lines();
    }

    // The result repeats the request's identity and schema 2; the digest and the size each appear
    // twice and agree for the unchanged demo package.
    EXPECT_EQ(result, (ReaderPackageDownloadResult{
                          package.workId, package.publicationId, package.languageCode, package.version, 2,
                          package.sha256, package.archive.size(), package.sha256, package.archive.size()}));
    EXPECT_EQ(readFile(u"package.lunverisbook"_s), package.archive);
    // At least two reports: the first with nothing received and the full total, the last with
    // every byte received.
    ASSERT_GE(_progress.size(), 2U);
    EXPECT_EQ(_progress.front(), std::make_pair(qint64(0), package.archive.size()));
    EXPECT_EQ(_progress.back(), std::make_pair(package.archive.size(), package.archive.size()));

    // Query order is language, schema, version, then digest.
    const QString query =
        u"language_code=en&package_schema=2&package_version=1.10&package_sha256="_s + package.sha256;
    // Exactly one debug line, naming the method, path and query.
    EXPECT_EQ(debugLines, QStringList{u"Reader package request: GET "_s + QString::fromLatin1(packagePath()) +
                                      u'?' + query});
    ASSERT_EQ(server().requests().size(), 1);
    const demo::DemoRequest request = server().requests().at(0);
    EXPECT_EQ(request.path, packagePath());
    EXPECT_EQ(request.query, query.toLatin1());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());
    // Accept-Encoding identity asks for no content coding, so the bytes written are the archive as
    // served.
    EXPECT_EQ(request.header("Accept-Encoding"), QByteArray("identity"));
}

TEST_F(HttpReaderAccountApiTest, TheRequestEncodesIdsAsPathComponentsAndQueryValuesAsFormValues)
{
    ReaderPackageDownloadRequest request = packageRequest();
    // The ids and language code hold characters that each need a different encoding rule.
    request.workId = u"work (1)!~*'é"_s;
    request.publicationId = u"a b%c?d#e"_s;
    request.languageCode = u"en GB+x/é&y=z"_s;
    request.version = u" 1.10 "_s;
    request.sha256 = request.sha256.toUpper();
    QStringList debugLines;
    {
        const DebugOutput output;
        // The vendor refuses this request; only what was sent and logged is checked.
        test::failureOf<ReaderApiException>(_api.downloadPublicationPackage(u"secret-token"_s, request));
        debugLines = DebugOutput::lines();
    }

    ASSERT_EQ(server().requests().size(), 1);
    const demo::DemoRequest sent = server().requests().at(0);
    // Ids are percent-encoded as path components: space as %20, % ? # escaped, é as its UTF-8
    // bytes, while ( ) ! ~ * ' stay as they are.
    EXPECT_EQ(
        sent.path,
        QByteArray("/api/commerce/reader/works/work%20(1)!~*'%C3%A9/publications/a%20b%25c%3Fd%23e/package"));
    const QByteArray sha = vendor().api().package(QString::fromLatin1(packageId)).sha256.toLatin1();
    // Query values are form-encoded: space becomes + while + / & = and é are escaped; the version
    // goes out trimmed and the digest lowered, matching the vendor's.
    EXPECT_EQ(
        sent.query,
        "language_code=en+GB%2Bx%2F%C3%A9%26y%3Dz&package_schema=2&package_version=1.10&package_sha256=" +
            sha);
    ASSERT_EQ(debugLines.size(), 1);
    EXPECT_EQ(debugLines.at(0), u"Reader package request: GET "_s + QString::fromLatin1(sent.path) + u'?' +
                                    QString::fromLatin1(sent.query));
    // The bearer token never appears in the logged line.
    EXPECT_FALSE(debugLines.at(0).contains(u"secret-token"_s));
}

/// A request argument and whether it is refused before anything is sent.
struct IdentityCase {
    const char *name;
    // Changes one argument of an otherwise valid request.
    std::function<void(ReaderPackageDownloadRequest &)> edit;
    // True when the API must fail with invalid_package_identity and send nothing.
    bool refused;
};

void PrintTo(const IdentityCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PackageIdentityTest : public HttpReaderAccountApiTest,
                            public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(PackageIdentityTest, MalformedIdentitiesAreRefusedBeforeAnyRequest)
{
    ReaderPackageDownloadRequest request = packageRequest();
    GetParam().edit(request);
    const QString failure =
        test::failureOf<ReaderApiException>(_api.downloadPublicationPackage(u"token"_s, std::move(request)));
    if (GetParam().refused) {
        EXPECT_EQ(failure, apiFailure(std::nullopt, u"invalid_package_identity"_s));
        EXPECT_TRUE(server().requests().isEmpty());
    } else {
        // Sent, and answered by the demo vendor, which does not know the token.
        EXPECT_NE(failure, apiFailure(std::nullopt, u"invalid_package_identity"_s));
        // One request only: the edited argument went out as given, after trimming or lowering.
        EXPECT_EQ(server().requests().size(), 1);
    }
}

// Versions are trimmed but may hold no inner space or upper case and may not start with a dot or
// be blank; the digest is trimmed and lowered but must keep its length and be hex; ids may not be
// empty, . or .., or hold a slash or backslash; three dots and a padded upper-case language code
// still go out.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PackageIdentityTest,
    ::testing::Values(
        IdentityCase{"VersionTrimmed", [](auto &r) { r.version = u"\t1.10 "_s; }, false},
        IdentityCase{"ShaUpperCaseLowered", [](auto &r) { r.sha256 = u" "_s + r.sha256.toUpper(); }, false},
        IdentityCase{"LanguageCodeUnchecked", [](auto &r) { r.languageCode = u" EN "_s; }, false},
        IdentityCase{"VersionWithSpace", [](auto &r) { r.version = u"1.10 beta"_s; }, true},
        IdentityCase{"VersionUpperCase", [](auto &r) { r.version = u"V1"_s; }, true},
        IdentityCase{"VersionStartsWithDot", [](auto &r) { r.version = u".1"_s; }, true},
        IdentityCase{"VersionEmpty", [](auto &r) { r.version = u" "_s; }, true},
        IdentityCase{"ShaTooShort", [](auto &r) { r.sha256.chop(1); }, true},
        IdentityCase{"ShaNotHex", [](auto &r) { r.sha256[0] = u'g'; }, true},
        IdentityCase{"WorkIdDot", [](auto &r) { r.workId = u"."_s; }, true},
        IdentityCase{"WorkIdDotDot", [](auto &r) { r.workId = u".."_s; }, true},
        IdentityCase{"WorkIdWithSlash", [](auto &r) { r.workId = u"a/b"_s; }, true},
        IdentityCase{"WorkIdWithBackslash", [](auto &r) { r.workId = u"a\\b"_s; }, true},
        IdentityCase{"WorkIdEmpty", [](auto &r) { r.workId = QString(); }, true},
        IdentityCase{"PublicationIdDotDot", [](auto &r) { r.publicationId = u".."_s; }, true},
        IdentityCase{"PublicationIdWithSlash", [](auto &r) { r.publicationId = u"../x"_s; }, true},
        IdentityCase{"ThreeDotsArePlain", [](auto &r) { r.publicationId = u"..."_s; }, false}),
    [](const ::testing::TestParamInfo<IdentityCase> &info) { return std::string(info.param.name); });

TEST_F(HttpReaderAccountApiTest, ACancelledTokenSendsNothing)
{
    ReaderPackageDownloadRequest request = packageRequest();
    // Cancelled before the call, so the check happens before anything is sent.
    request.token.cancel();
    // Compared with the message of a default-constructed exception.
    EXPECT_EQ(
        test::failureOf<ReaderPackageDownloadCancelled>(_api.downloadPublicationPackage(u"token"_s, request)),
        ReaderPackageDownloadCancelled().message());
    EXPECT_TRUE(server().requests().isEmpty());
}

/// A change to the right package answer and what it makes of the download.
struct HeaderCase {
    const char *name;
    // Edits the vendor's correct package answer for the packageRequest defaults.
    std::function<void(DemoResponse &)> edit;
    QString expected;
};

void PrintTo(const HeaderCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Replaces the first header with exactly this name, or appends one; names match by exact bytes, so
// a name differing only in case is appended as a new header.
void setHeader(DemoResponse &response, const char *name, QByteArray value)
{
    for (auto &[key, existing] : response.headers) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    response.headers.append({QByteArray(name), std::move(value)});
}

void removeHeader(DemoResponse &response, const char *name)
{
    // Drops every header with exactly this name.
    response.headers.removeIf([name](const auto &header) { return header.first == name; });
}

class PackageHeaderTest : public HttpReaderAccountApiTest,
                          public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(PackageHeaderTest, AFailedCheckLeavesTheFileUntouched)
{
    // The correct answer for the default package, edited by the row before it is scripted.
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    GetParam().edit(response);
    answer(packagePath(), response);
    // Earlier content shows whether the file was opened or truncated before the head was checked.
    writeFile(u"package.lunverisbook"_s, QByteArrayLiteral("the previous content"));

    EXPECT_EQ(
        test::failureOf<ReaderApiException>(_api.downloadPublicationPackage(u"token"_s, packageRequest())),
        GetParam().expected);
    EXPECT_EQ(readFile(u"package.lunverisbook"_s), QByteArray("the previous content"));
    // No progress report at all: a failed check ends the download before the first one.
    EXPECT_TRUE(_progress.empty());
    // No request may reach elsewhere, so a redirect never carried the token to another origin.
    EXPECT_EQ(server().requestCount(elsewhere), 0) << "the token went to another origin";
}

// Missing or malformed identity headers give invalid_package_response with no status; well-formed
// headers that disagree with the request give 409 package_response_identity_conflict.
std::vector<HeaderCase> headerCases()
{
    const QString malformed = apiFailure(std::nullopt, u"invalid_package_response"_s);
    const QString conflict = apiFailure(409, u"package_response_identity_conflict"_s);
    // 64 repeated hex characters: a digest of valid form.
    const QByteArray otherSha(64, 'a');
    // Turn a header name, or a name and value, into an edit; the value is captured by copy, so
    // each row keeps its own.
    const auto without = [](const char *name) { return [name](DemoResponse &r) { removeHeader(r, name); }; };
    const auto with = [](const char *name, QByteArray value) {
        return [name, value](DemoResponse &r) { setHeader(r, name, value); };
    };
    // Replaces the whole answer with a JSON error, package headers and all.
    const auto status = [](int code, const char *body) {
        return [code, body](DemoResponse &r) { r = jsonAnswer(code, body); };
    };
    // Malformed wins over a conflict when both occur; schema 1 is well-formed but not the schema 2
    // the request asked for; redirects, even on the same origin, and any status but exactly 200
    // fail with that status and the detail sent, if any.
    return {
        {"WorkIdMissing", without("x-lunveris-work-id"), malformed},
        {"PublicationIdBlank", with("x-lunveris-publication-id", "  "), malformed},
        {"LanguageCodeMissing", without("x-lunveris-language-code"), malformed},
        {"VersionMissing", without("x-lunveris-publication-version"), malformed},
        {"ShaMissing", without("x-lunveris-package-sha256"), malformed},
        {"ShaNotHex", with("x-lunveris-package-sha256", "not-a-digest"), malformed},
        {"SizeMissing", without("x-lunveris-package-size"), malformed},
        {"SizeZero", with("x-lunveris-package-size", "0"), malformed},
        {"SizeNegative", with("x-lunveris-package-size", "-3808"), malformed},
        {"SizeNotANumber", with("x-lunveris-package-size", "12kb"), malformed},
        {"SchemaMissing", without("x-lunveris-package-schema"), malformed},
        {"SchemaZero", with("x-lunveris-package-schema", "0"), malformed},
        {"ContentLengthDiffersFromTheSize",
         [](DemoResponse &r) {
             // Adds one to the announced package size only, so it no longer matches the body's
             // Content-Length.
             for (auto &[key, value] : r.headers) {
                 if (key == "x-lunveris-package-size") {
                     value = QByteArray::number(value.toLongLong() + 1);
                 }
             }
         },
         malformed},
        {"MalformedBeforeConflict",
         [](DemoResponse &r) {
             // A conflicting version plus a missing schema still gives malformed, so every header
             // is checked for form before any is compared with the request.
             setHeader(r, "x-lunveris-publication-version", "9.9");
             removeHeader(r, "x-lunveris-package-schema");
         },
         malformed},
        {"OtherWork", with("x-lunveris-work-id", "salt-road"), conflict},
        {"OtherPublication", with("x-lunveris-publication-id", "lantern-keeper.de"), conflict},
        {"OtherLanguage", with("x-lunveris-language-code", "de"), conflict},
        {"OtherVersion", with("x-lunveris-publication-version", "1.9"), conflict},
        {"OtherSha", with("x-lunveris-package-sha256", otherSha), conflict},
        {"SchemaOne", with("x-lunveris-package-schema", "1"), conflict},
        {"Redirect", [](DemoResponse &r) { r = redirectToAnotherOrigin(302, elsewhere); },
         apiFailure(302, QString())},
        // Even on the same origin: a followed redirect would end in that path's 404.
        {"RedirectOnTheSameOrigin", [](DemoResponse &r) { r = redirectOnTheSameOrigin(302, elsewhere); },
         apiFailure(302, QString())},
        {"NotFound", status(404, R"({"detail":"package_not_found"})"),
         apiFailure(404, u"package_not_found"_s)},
        {"Unauthorized", status(401, R"({"detail":"invalid_token"})"), apiFailure(401, u"invalid_token"_s)},
        {"NotEntitled", status(403, R"({"detail":"work_not_entitled"})"),
         apiFailure(403, u"work_not_entitled"_s)},
        {"Conflict", status(409, R"({"detail":"package_version_unavailable"})"),
         apiFailure(409, u"package_version_unavailable"_s)},
        {"AccountClosed", status(423, R"({"detail":"account_closed"})"),
         apiFailure(423, u"account_closed"_s)},
        {"ServerError", [](DemoResponse &r) { r = DemoResponse::withBody(500, "<html>", "text/html"); },
         apiFailure(500, QString())},
        {"OnlyExactly200", status(203, R"({"detail":"partial"})"), apiFailure(203, u"partial"_s)},
        {"ErrorBodyTooLong",
         [](DemoResponse &r) {
             // The same 70,000-character detail as the shared row is over the cap, so the 500
             // keeps no detail.
             r = DemoResponse::withBody(500, writeJson(JsonObject{{u"detail"_s, QString(70'000, u'x')}}));
         },
         apiFailure(500, QString())},
        {"EndlessUnauthorizedBody", [](DemoResponse &r) { r = endlessAnswer(401, true); },
         apiFailure(401, QString())},
        {"EndlessForbiddenBody", [](DemoResponse &r) { r = endlessAnswer(403, false); },
         apiFailure(403, QString())},
        {"EndlessServerErrorBody", [](DemoResponse &r) { r = endlessAnswer(500, true); },
         apiFailure(500, QString())},
    };
}

// Each row shows as Headers/PackageHeaderTest.AFailedCheckLeavesTheFileUntouched/<row name>.
INSTANTIATE_TEST_SUITE_P(Headers, PackageHeaderTest, ::testing::ValuesIn(headerCases()),
                         [](const ::testing::TestParamInfo<HeaderCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HttpReaderAccountApiTest, AFileThatCannotBeOpenedFailsAsTheFileSystemSaid)
{
    const QString token = signedInToken();
    ReaderPackageDownloadRequest request = packageRequest();
    // The folder does not exist, so the file cannot be opened for writing.
    request.file = path(u"missing-folder/package.lunverisbook"_s);

    // The failure is the FileSystemError itself, not a ReaderApiException.
    EXPECT_EQ(test::failureOf<FileSystemError>(_api.downloadPublicationPackage(token, request)),
              u"The file cannot be written: the entry does not exist."_s);
}

TEST_F(HttpReaderAccountApiTest, ACancelAfterTheDownloadEndedRunsNothing)
{
    const QString token = signedInToken();
    ReaderPackageDownloadRequest request = packageRequest();
    // A full download, then one that fails with 404; both run with the same request and its token.
    test::runTask(_api.downloadPublicationPackage(token, request));
    answer(packagePath(), jsonAnswer(404, R"({"detail":"package_not_found"})"));
    EXPECT_THROW(test::runTask(_api.downloadPublicationPackage(token, request)), ReaderApiException);

    // A callback left on the token would reach into the ended downloads (caught by AddressSanitizer).
    request.token.cancel();
    // The cancel touched neither run: the file still holds the archive from the first download.
    EXPECT_EQ(readFile(u"package.lunverisbook"_s),
              vendor().api().package(QString::fromLatin1(packageId)).archive);
}

TEST_F(HttpReaderAccountApiTest, AnUpperCaseShaHeaderIsLowered)
{
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    // The digest header is upper-cased and padded with spaces on both sides.
    setHeader(response, "x-lunveris-package-sha256",
              " " + vendor().api().package(QString::fromLatin1(packageId)).sha256.toUpper().toLatin1() + " ");
    answer(packagePath(), response);

    const ReaderPackageDownloadResult result =
        test::runTask(_api.downloadPublicationPackage(u"token"_s, packageRequest()));
    // The digest is reported trimmed and lowered, equal to the package's.
    EXPECT_EQ(result.responseSha256, vendor().api().package(QString::fromLatin1(packageId)).sha256);
}

TEST_F(HttpReaderAccountApiTest, ATruncatedBodyIsNetworkUnavailableAndLeavesThePartForTheCaller)
{
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    // Content-Length announces the full size while only the first half is sent, so the body ends
    // early.
    response.announcedLength = response.body.size();
    response.body = response.body.left(response.body.size() / 2);
    answer(packagePath(), response);

    EXPECT_EQ(
        test::failureOf<ReaderApiException>(_api.downloadPublicationPackage(u"token"_s, packageRequest())),
        apiFailure(std::nullopt, u"network_unavailable"_s));
    // The partial file stays; removing it is left to the caller.
    EXPECT_TRUE(exists(u"package.lunverisbook"_s));
}

TEST_F(HttpReaderAccountApiTest, TheStreamStopsOnceMoreArrivesThanAnnounced)
{
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    const qint64 announced = response.body.size();
    // 512 KiB beyond the announced size, sent chunked so no Content-Length ends the body.
    response.body += QByteArray(512 * 1024, 'x');
    response.chunkedTransfer = true;
    answer(packagePath(), response);

    const ReaderPackageDownloadResult result =
        test::runTask(_api.downloadPublicationPackage(u"token"_s, packageRequest()));

    EXPECT_EQ(result.expectedSize, announced);
    EXPECT_GT(result.actualSize, announced);
    // The download stops within one chunk past the announced size and reports what it actually
    // received.
    EXPECT_LE(result.actualSize, announced + HttpResponse::maximumChunkBytes);
    // The file holds exactly the bytes reported as received.
    EXPECT_EQ(readFile(u"package.lunverisbook"_s).size(), result.actualSize);
}

TEST_F(HttpReaderAccountApiTest, ABodyThatPausesLongerThanTheTimeOutIsNetworkUnavailable)
{
    HttpReaderAccountApi api(vendor().baseUri(), nullptr, 300ms);
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    // 1 KiB chunks with 3 s between them against a 300 ms time-out, so the first pause ends the
    // download.
    response.chunkBytes = 1024;
    response.chunkDelay = 3s;
    answer(packagePath(), response);

    EXPECT_EQ(
        test::failureOf<ReaderApiException>(api.downloadPublicationPackage(u"token"_s, packageRequest())),
        apiFailure(std::nullopt, u"network_unavailable"_s));
}

// An idle time-out alone let a server that sends a few bytes now and then keep a download alive for ever.
TEST_F(HttpReaderAccountApiTest, ABodyThatAveragesUnderTheRateFloorOverAWindowIsNetworkUnavailable)
{
    // Fake timers close the rate window only when the test fires one; the 60 s time-out keeps the
    // idle check out of the way.
    const auto timers = std::make_shared<test::FakeTimerFactory>();
    HttpReaderAccountApi api(vendor().baseUri(), nullptr, 60s, timers);
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    response.chunkBytes = 512;
    // 512 bytes arrive, then the body stalls.
    response.stallAfterBytes = 512;
    answer(packagePath(), response);
    QCoro::Task<ReaderPackageDownloadResult> downloading =
        api.downloadPublicationPackage(u"token"_s, packageRequest());
    // Wait until the first 512 bytes have been reported.
    ASSERT_TRUE(test::eventually([this] { return !_progress.empty() && _progress.back().first == 512; }));

    // Firing one pending timer ends the window with only 512 bytes received, under the floor.
    ASSERT_TRUE(timers->fireNext());

    EXPECT_EQ(test::failureOf<ReaderApiException>(std::move(downloading)),
              apiFailure(std::nullopt, u"network_unavailable"_s));
    // No timer is left pending once the download has failed.
    EXPECT_EQ(timers->pendingCount(), 0U);
}

TEST_F(HttpReaderAccountApiTest, AHeadThatTakesLongerThanTheTimeOutIsNetworkUnavailable)
{
    HttpReaderAccountApi api(vendor().baseUri(), nullptr, 300ms);
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    // The head is delayed past the time-out, so nothing about the file may change.
    response.headDelay = 3s;
    answer(packagePath(), response);
    writeFile(u"package.lunverisbook"_s, QByteArrayLiteral("the previous content"));

    EXPECT_EQ(
        test::failureOf<ReaderApiException>(api.downloadPublicationPackage(u"token"_s, packageRequest())),
        apiFailure(std::nullopt, u"network_unavailable"_s));
    // The file is untouched since the head never arrived.
    EXPECT_EQ(readFile(u"package.lunverisbook"_s), QByteArray("the previous content"));
}

// --- cancellation at each stage --------------------------------------------------------------------

TEST_F(HttpReaderAccountApiTest, CancellingWhileWaitingForTheHeadEndsOnceItArrives)
{
    const QString token = signedInToken();
    ReaderPackageDownloadRequest request = packageRequest();
    writeFile(u"package.lunverisbook"_s, QByteArrayLiteral("the previous content"));
    // The vendor holds the package request, so the head cannot arrive until it is released.
    vendor().api().holdNext(packagePath());
    QCoro::Task<ReaderPackageDownloadResult> downloading = _api.downloadPublicationPackage(token, request);
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));

    // Cancel while the request is held, then release it, so the head arrives after the cancel.
    request.token.cancel();
    vendor().api().releaseHeld();

    EXPECT_EQ(test::failureOf<ReaderPackageDownloadCancelled>(std::move(downloading)),
              ReaderPackageDownloadCancelled().message());
    // The cancel is seen once the head arrives, before the file is opened, so its old content
    // stays.
    EXPECT_EQ(readFile(u"package.lunverisbook"_s), QByteArray("the previous content"));
}

TEST_F(HttpReaderAccountApiTest, CancellingBeforeTheFirstByteLeavesAnEmptyFile)
{
    ReaderPackageDownloadRequest request = packageRequest();
    // The first report comes with nothing received yet, so cancelling there ends the download
    // after the file is opened but before any byte is written.
    request.onProgress = [token = request.token](qint64, qint64) mutable { token.cancel(); };
    answer(packagePath(), vendor().api().packageResponse(QString::fromLatin1(packageId)));

    EXPECT_EQ(
        test::failureOf<ReaderPackageDownloadCancelled>(_api.downloadPublicationPackage(u"token"_s, request)),
        ReaderPackageDownloadCancelled().message());
    // The file is there but empty.
    EXPECT_EQ(readFile(u"package.lunverisbook"_s), QByteArray());
}

TEST_F(HttpReaderAccountApiTest, CancellingWhileTheBodyStreamsEndsTheDownloadAtOnce)
{
    // The body stalls after its first part; only ending the body stops the wait, since the API's
    // time-out is longer than the run's limit.
    HttpReaderAccountApi api(vendor().baseUri(), nullptr, 10min);
    DemoResponse response = vendor().api().packageResponse(QString::fromLatin1(packageId));
    // 512-byte chunks with a stall after the first, so the body stops and waits.
    response.chunkBytes = 512;
    response.stallAfterBytes = 512;
    answer(packagePath(), response);
    ReaderPackageDownloadRequest request = packageRequest();
    int chunks = 0;
    // Counts reports that carry bytes; on the first, a single-shot timer cancels 20 ms later, from
    // the event loop rather than from inside the callback.
    request.onProgress = [token = request.token, &chunks](qint64 received, qint64) mutable {
        if (received > 0 && ++chunks == 1) {
            QTimer::singleShot(20ms, [token]() mutable { token.cancel(); });
        }
    };

    EXPECT_EQ(
        test::failureOf<ReaderPackageDownloadCancelled>(api.downloadPublicationPackage(u"token"_s, request)),
        ReaderPackageDownloadCancelled().message());
    // Only one report with bytes came before the cancel.
    EXPECT_EQ(chunks, 1);
    // The file keeps the 512 bytes received before the cancel.
    EXPECT_EQ(readFile(u"package.lunverisbook"_s).size(), 512);
    // A second cancel finds the token cancelled and runs nothing.
    request.token.cancel();
    EXPECT_TRUE(request.token.isCancelled());
}

} // namespace
} // namespace lunveris
