/*
 * Tests the update service's manifest check against a local demo vendor server that the whole
 * suite shares. SetUpTestSuite prepares vendor data, builds a release signed with that data's
 * policy signer, registers the release on the server and starts it. Each test clears the server's
 * overrides and recorded requests, queues substitute responses for chosen paths (redirects, bad
 * bodies, stalls, oversized bodies), runs check() and inspects the result, the failure message, or
 * the requests seen by the server or the client. Two parameterized suites reuse the fixture for
 * redirect origins and Location headers.
 */
#include "updates/reader_update_service.h"

#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/http_error.h"
#include "updates/reader_release_manifest.h"

#include "demo_release.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"
#include "support/failure_of.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using demo::DemoRelease;
using demo::DemoReleaseOptions;
using demo::DemoResponse;
using demo::DemoVendorData;
using demo::DemoVendorServer;

const QByteArray manifestPath = demo::demoReleaseManifestPath;

class ReaderUpdateServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both members are static, so one server and one release serve every test; the release is
        // built after the server because it is signed with the server data's policy signer.
        _server =
            std::make_unique<DemoVendorServer>(DemoVendorData::prepare(DemoVendorData::defaultFolder()));
        _release = std::make_unique<DemoRelease>(
            DemoRelease::build(_server->data().policySigner(), DemoReleaseOptions{}));
        // The release is registered before the server starts listening.
        demo::serveRelease(*_server, *_release);
        _server->start();
    }

    static void TearDownTestSuite()
    {
        _server.reset();
        _release.reset();
    }

    void SetUp() override
    {
        // The server outlives each test, so an override a test did not consume or its recorded
        // requests would otherwise leak into the next test's counts.
        _server->clearOverrides();
        _server->clearRequests();
    }

    static ReaderVendorEndpoint endpoint() { return {QStringLiteral("localhost"), _server->port()}; }

    static ReaderUpdateService
    service(HttpTimeouts timeouts = ReaderUpdateService::timeoutsOf(ReaderUpdateService::defaultTimeout))
    {
        // Each call builds a fresh service with the default client factory, aimed at localhost on
        // the server's port; without an argument the service's own default timeout is used.
        return ReaderUpdateService(defaultHttpClientFactory(), endpoint(), timeouts);
    }

    /// A service whose clients record the path of every request they attempt: Qt may resend a
    /// request on a new connection, which the server would count twice.
    ReaderUpdateService observedService()
    {
        // The factory captures this, so every client it makes appends to this fixture's
        // _attempted; gtest builds a new fixture per test, so the list starts empty each time.
        const auto factory = [this] {
            auto client = std::make_unique<HttpClient>();
            client->setRequestObserver([this](const QUrl &url) { _attempted.append(url.path()); });
            return client;
        };
        return ReaderUpdateService(factory, endpoint());
    }

    QStringList _attempted;

    /// The same server under another name, port or scheme.
    static QByteArray elsewhere(const char *schemeAndHost, int port, const char *path)
    {
        return QByteArray(schemeAndHost) + ':' + QByteArray::number(port) + path;
    }

    static void redirect(const QByteArray &from, const QByteArray &to, int status = 302)
    {
        // Without a status argument the redirect is a 302.
        _server->overrideNext(from, DemoResponse::redirect(status, to));
    }

    static inline std::unique_ptr<DemoVendorServer> _server;
    static inline std::unique_ptr<DemoRelease> _release;
};

TEST_F(ReaderUpdateServiceTest, CheckFetchesAndParsesTheManifest)
{
    ReaderUpdateService client = service();

    const ReaderReleaseManifest release = test::runTask(client.check());

    EXPECT_EQ(release,
              ReaderReleaseManifest::parse(QString::fromUtf8(_release->text()), QStringLiteral("localhost")));
    EXPECT_EQ(release.runtimePolicyEnvelope(), _release->envelopeText());
    EXPECT_EQ(release.manifestSha256(), _release->manifestSha256());
    EXPECT_EQ(client.binaryUpdateDelivery(), ReaderBinaryUpdateDelivery::directInstaller);
    const auto requests = _server->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, manifestPath);
    EXPECT_EQ(requests[0].header("Accept-Encoding"), QByteArray("identity"));
}

TEST_F(ReaderUpdateServiceTest, ThreeRedirectsAreFollowed)
{
    // The chain mixes forms: a 301 to an absolute path, a 307 to the relative "2" that resolves
    // against /hop/1 to /hop/2, and a 308 to a full URL with the vendor's scheme, host and port.
    // That makes three redirects before the 200 at /hop/3.
    redirect(manifestPath, "/hop/1", 301);
    redirect("/hop/1", "2", 307);
    redirect("/hop/2", elsewhere("https://localhost", _server->port(), "/hop/3"), 308);
    _server->overrideNext("/hop/3", DemoResponse::withBody(200, _release->text()));

    // The client's own record of attempted paths is compared, since the server could count a
    // resent request twice.
    EXPECT_EQ(test::runTask(observedService().check()).manifestSha256(), _release->manifestSha256());
    EXPECT_EQ(_attempted,
              (QStringList{QString::fromLatin1(manifestPath), u"/hop/1"_s, u"/hop/2"_s, u"/hop/3"_s}));
}

TEST_F(ReaderUpdateServiceTest, AFourthRedirectIsTooMany)
{
    // Four redirects are queued, but the attempted list ends at /hop/3, so the fourth is refused
    // before /hop/4 is ever requested.
    redirect(manifestPath, "/hop/1");
    redirect("/hop/1", "/hop/2", 303);
    redirect("/hop/2", "/hop/3");
    redirect("/hop/3", "/hop/4");

    EXPECT_EQ(test::failureOf<StateError>(observedService().check()),
              QStringLiteral("Too many update redirects."));
    EXPECT_EQ(_attempted,
              (QStringList{QString::fromLatin1(manifestPath), u"/hop/1"_s, u"/hop/2"_s, u"/hop/3"_s}));
}

// One redirect target that differs from the vendor endpoint in exactly one part: host, scheme or
// port.
struct OriginCase {
    const char *name;
    const char *schemeAndHost;
    int portOffset; // added to the server's port
};

// Lets gtest print a case by its name in failure output instead of as raw bytes.
void PrintTo(const OriginCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderUpdateOriginTest : public ReaderUpdateServiceTest,
                               public ::testing::WithParamInterface<OriginCase> {};

// Each target is the same server, so a request that went out would be counted.
TEST_P(ReaderUpdateOriginTest, ARedirectOffTheVendorOriginFailsBeforeItIsFollowed)
{
    redirect(manifestPath,
             elsewhere(GetParam().schemeAndHost, _server->port() + GetParam().portOffset, "/elsewhere"));

    EXPECT_EQ(test::failureOf<StateError>(service().check()), QStringLiteral("Unapproved update origin."));
    // A count of one means only the manifest request reached the server, so the target was
    // rejected without being followed.
    EXPECT_EQ(_server->requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Origins, ReaderUpdateOriginTest,
                         ::testing::Values(OriginCase{"AnotherHost", "https://127.0.0.1", 0},
                                           OriginCase{"PlainHttp", "http://localhost", 0},
                                           OriginCase{"AnotherPort", "https://localhost", 1}),
                         [](const ::testing::TestParamInfo<OriginCase> &info) {
                             // The case name becomes the test name's suffix.
                             return std::string(info.param.name);
                         });

struct RedirectCase {
    const char *name;
    // Headers appended to a plain 302 response; each case leaves it without exactly one usable
    // Location.
    QList<QPair<QByteArray, QByteArray>> headers;
};

void PrintTo(const RedirectCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderUpdateRedirectTest : public ReaderUpdateServiceTest,
                                 public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(ReaderUpdateRedirectTest, ARedirectWithoutOneUsableLocationIsInvalid)
{
    DemoResponse response =
        DemoResponse::withBody(302, QByteArrayLiteral("Moved."), QByteArrayLiteral("text/plain"));
    // The case's headers are appended, so NoLocation adds none and TwoLocations adds the header
    // twice.
    response.headers += GetParam().headers;
    _server->overrideNext(manifestPath, response);

    EXPECT_EQ(test::failureOf<StateError>(service().check()), QStringLiteral("Invalid update redirect."));
    // Only the manifest request arrives, so no Location value was followed.
    EXPECT_EQ(_server->requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ReaderUpdateRedirectTest,
    ::testing::Values(RedirectCase{"NoLocation", {}}, RedirectCase{"EmptyLocation", {{"Location", ""}}},
                      RedirectCase{"LocationWithSpace", {{"Location", "/hop one"}}},
                      RedirectCase{"TwoLocations", {{"Location", "/hop/1"}, {"Location", "/hop/2"}}}),
    [](const ::testing::TestParamInfo<RedirectCase> &info) { return std::string(info.param.name); });

TEST_F(ReaderUpdateServiceTest, AStatusOtherThanOkMeansNoManifest)
{
    // The body is irrelevant; the 404 status alone makes the check fail.
    _server->overrideNext(manifestPath, DemoResponse::withBody(404, QByteArrayLiteral("{}")));

    EXPECT_EQ(test::failureOf<StateError>(service().check()),
              QStringLiteral("Release manifest is unavailable."));
}

TEST_F(ReaderUpdateServiceTest, AMalformedUtf8BodyIsAFormatError)
{
    // Inserts the byte 0xFF, which never appears in valid UTF-8, into otherwise valid manifest
    // text.
    _server->overrideNext(manifestPath,
                          DemoResponse::withBody(200, _release->text().replace("public", "p\xffublic")));

    EXPECT_EQ(test::failureOf<FormatError>(service().check()), QStringLiteral("Invalid UTF-8 text."));
}

TEST_F(ReaderUpdateServiceTest, AManifestWithoutReleaseIdentityIsAFormatError)
{
    // The body is well-formed JSON, so the failure comes from the missing channel data rather than
    // from parsing.
    _server->overrideNext(manifestPath,
                          DemoResponse::withBody(200, QByteArrayLiteral("{\"distribution_channels\":{}}")));

    EXPECT_EQ(test::failureOf<FormatError>(service().check()),
              QStringLiteral("Missing public release channel."));
}

// The phases before the one under test have time-outs no loaded machine runs out of, so that only
// the short one can end the check.
TEST_F(ReaderUpdateServiceTest, AStalledBodyRunsOutOfTheTimeOutBetweenArrivals)
{
    DemoResponse response = DemoResponse::withBody(200, _release->text());
    // The server sends 20 body bytes and then nothing more; connect and head get 60 seconds, so
    // only the 1.5 second idle limit can expire.
    response.stallAfterBytes = 20;
    _server->overrideNext(manifestPath, response);

    EXPECT_EQ(
        test::failureOf<HttpTimeoutError>(service({.connect = 60s, .head = 60s, .idle = 1500ms}).check()),
        QStringLiteral("The HTTP body stalled."));
}

TEST_F(ReaderUpdateServiceTest, AServerThatNeverAnswersRunsOutOfTheTimeOut)
{
    DemoResponse response;
    // No response head is ever sent, so the 1.5 second head limit decides the outcome.
    response.stallBeforeHead = true;
    _server->overrideNext(manifestPath, response);

    EXPECT_EQ(
        test::failureOf<HttpTimeoutError>(service({.connect = 60s, .head = 1500ms, .idle = 60s}).check()),
        QStringLiteral("The HTTP response head timed out."));
}

TEST_F(ReaderUpdateServiceTest, AnOversizedManifestIsRefused)
{
    // The body is one byte over the limit.
    DemoResponse response =
        DemoResponse::withBody(200, QByteArray(ReaderUpdateService::maximumManifestBytes + 1, ' '));
    // With chunked transfer no Content-Length announces the size in advance, so the limit has to
    // be enforced while the body is being read.
    response.chunkedTransfer = true;
    _server->overrideNext(manifestPath, response);

    EXPECT_EQ(test::failureOf<HttpBodyTooLargeError>(service().check()),
              QStringLiteral("The HTTP body exceeds its size limit."));
}

} // namespace
} // namespace lunveris
