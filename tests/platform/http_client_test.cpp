/*
 * Exercises HttpClient end to end against local servers. One is a shared demo vendor TLS server
 * whose answers each test overrides per path. Others are small in-process servers that write raw
 * bytes, keep connections alive, answer over TLS or act as a tunnelling proxy. A request is built
 * as an HttpRequest and sent with HttpClient::send, which yields the response once its head has
 * arrived; the body is then drawn with readChunk or readAll under a byte cap. Coroutine helpers
 * chain these calls, and each test drives them with test::runTask, or turns the expected thrown
 * error into its message with failureOf. The suites pin status handling, size caps, timeouts,
 * redirects, cancellation, HTTP/1.1 framing, connection reuse, TLS closing and proxy use.
 */
#include "platform/http_client.h"

#include "platform/errors.h"
#include "platform/http_error.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

#include "demo_vendor_data.h"
#include "demo_vendor_server.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using demo::DemoResponse;
using demo::DemoVendorData;
using demo::DemoVendorServer;

// Status and whole body of one exchange, as gathered by fetch.
struct Fetched {
    int status = 0;
    QByteArray body;
};

// Sends the request and reads the entire body under maxBytes, 1 MiB (1048576 bytes) by default. A
// body over the cap makes readAll throw HttpBodyTooLargeError, which leaves the task as its
// failure.
QCoro::Task<Fetched> fetch(HttpClient &client, HttpRequest request, qint64 maxBytes = 1024 * 1024)
{
    HttpResponse response = co_await client.send(std::move(request));
    Fetched fetched;
    fetched.status = response.status();
    // Not inside the initialiser: GCC 12 mishandles a co_await within an aggregate's braces.
    fetched.body = co_await response.readAll(maxBytes);
    co_return fetched;
}

/// Reads a body chunk by chunk, checking that no chunk exceeds the response's bound.
QCoro::Task<QByteArray> readInChunks(HttpClient &client, HttpRequest request, qsizetype *largestChunk)
{
    HttpResponse response = co_await client.send(std::move(request));
    QByteArray body;
    while (true) {
        // readChunk yields nullopt once the body has ended, which is the only way out of the loop.
        const std::optional<QByteArray> chunk = co_await response.readChunk();
        if (!chunk) {
            break;
        }
        *largestChunk = std::max(*largestChunk, chunk->size());
        body += *chunk;
    }
    co_return body;
}

// Appends each chunk to received as it arrives, so the caller still holds what came before
// readChunk throws a timeout or transport error. The task ends normally only if the body ends.
QCoro::Task<void> readUntilFailure(HttpClient &client, HttpRequest request, QByteArray *received)
{
    HttpResponse response = co_await client.send(std::move(request));
    while (true) {
        const std::optional<QByteArray> chunk = co_await response.readChunk();
        if (!chunk) {
            break;
        }
        *received += *chunk;
    }
}

// Mixes the two reading styles on one response. readAll must carry on from where the first
// readChunk stopped, so the sum equals the body only if no byte is lost or repeated. An empty
// body's nullopt counts as empty.
QCoro::Task<QByteArray> readFirstChunkThenAll(HttpClient &client, HttpRequest request)
{
    HttpResponse response = co_await client.send(std::move(request));
    const std::optional<QByteArray> first = co_await response.readChunk();
    const QByteArray rest = co_await response.readAll(1024 * 1024);
    co_return first.value_or(QByteArray()) + rest;
}

// One demo vendor server is shared by every test in the suite and started once. gtest builds the
// fixture anew for each test, so each test gets its own HttpClient, and SetUp wipes the server's
// overrides and recorded requests.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Prepares the demo vendor data in its default folder; the test build trusts this server's
        // certificate.
        _server =
            std::make_unique<DemoVendorServer>(DemoVendorData::prepare(DemoVendorData::defaultFolder()));
        _server->start();
    }

    static void TearDownTestSuite() { _server.reset(); }

    void SetUp() override
    {
        // Without this clearing, overrides and request counts from an earlier test would leak into
        // checks such as requestCount and requests().size().
        _server->clearOverrides();
        _server->clearRequests();
    }

    // Builds a GET to a path on the shared server. The manual default means redirects come back as
    // responses unless a test asks for sameOrigin.
    static HttpRequest get(const char *path, HttpRedirectPolicy policy = HttpRedirectPolicy::manual)
    {
        return HttpRequest::get(_server->url(QString::fromLatin1(path)), policy);
    }

    // Passes count to overrideNext unchanged; the tests keep -1 except where they need one
    // override per loop pass.
    static void serve(const char *path, DemoResponse response, int count = -1)
    {
        _server->overrideNext(QByteArray(path), std::move(response), count);
    }

    // Declared static inline so the suite-level setup and teardown can own the single server
    // without an out-of-class definition.
    static inline std::unique_ptr<DemoVendorServer> _server;
    HttpClient _client;
};

TEST_F(HttpClientTest, AnOkResponseGivesStatusHeadersAndBody)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArrayLiteral("{\"a\":1}"));
    response.headers.append({QByteArrayLiteral("X-Lunveris-Test"), QByteArrayLiteral("kept")});
    serve("/data/a.json", response);

    HttpResponse head = test::runTask(_client.send(get("/data/a.json")));

    EXPECT_EQ(head.status(), 200);
    // Header lookup ignores case: the server sent X-Lunveris-Test and the lowercase name finds it.
    EXPECT_EQ(head.header("x-lunveris-test"), QByteArray("kept"));
    EXPECT_EQ(head.header("x-absent"), std::nullopt);
    // The announced Content-Length, 7 for the seven bytes of the JSON body.
    EXPECT_EQ(head.contentLength(), 7);
    // A cap equal to the body length is allowed: readAll(7) on a 7-byte body succeeds.
    EXPECT_EQ(test::runTask(head.readAll(7)), QByteArray("{\"a\":1}"));
    // The end stays the end.
    EXPECT_EQ(test::runTask(head.readChunk()), std::nullopt);
}

TEST_F(HttpClientTest, EveryRequestAsksForTheBytesAsSentAndCarriesItsHeadersAndBody)
{
    serve("/api/echo", DemoResponse::withBody(201, QByteArrayLiteral("ok")));
    HttpRequest request(QByteArrayLiteral("POST"), _server->url(QStringLiteral("/api/echo?x=1")),
                        HttpRedirectPolicy::manual);
    request.addHeader(QByteArrayLiteral("Content-Type"),
                      QByteArrayLiteral("application/json; charset=utf-8"));
    request.setBody(QByteArrayLiteral("{\"email\":\"a@b\"}"));

    EXPECT_EQ(test::runTask(fetch(_client, request)).status, 201);

    const auto requests = _server->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].query, QByteArray("x=1"));
    // The client asks for identity on its own, so the body read is exactly the bytes the server
    // sent.
    EXPECT_EQ(requests[0].header("Accept-Encoding"), QByteArray("identity"));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    // The request carries no Cookie header.
    EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[0].body, QByteArray("{\"email\":\"a@b\"}"));
}

TEST(HttpRequestTest, AcceptEncodingCannotBeChanged)
{
    HttpRequest request =
        HttpRequest::get(QUrl(QStringLiteral("https://localhost/")), HttpRedirectPolicy::manual);
    // addHeader refuses the header even spelt in lowercase, so the identity value checked above
    // cannot be replaced.
    EXPECT_EQ(test::failureOf<StateError>([&] {
                  request.addHeader(QByteArrayLiteral("accept-encoding"), QByteArrayLiteral("gzip"));
              }),
              QStringLiteral("Accept-Encoding is always identity."));
}

struct StatusCase {
    const char *name;
    int status;
};

// gtest prints parameters through PrintTo in failure messages; printing only the name keeps them
// short.
void PrintTo(const StatusCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// HTTP libraries tend to report these statuses as errors; the status must win, with the body still readable.
class HttpStatusTest : public HttpClientTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HttpStatusTest, AnErrorStatusIsAResponseWithItsBody)
{
    // fetch would throw if the client turned an error status into a failure; reaching the checks
    // shows status and body come through as sent.
    serve("/api/failing", DemoResponse::withBody(GetParam().status, QByteArrayLiteral("{\"detail\":\"x\"}")));

    const Fetched fetched = test::runTask(fetch(_client, get("/api/failing")));

    EXPECT_EQ(fetched.status, GetParam().status);
    EXPECT_EQ(fetched.body, QByteArray("{\"detail\":\"x\"}"));
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpStatusTest,
                         ::testing::Values(StatusCase{"BadRequest", 400}, StatusCase{"Unauthorized", 401},
                                           StatusCase{"Forbidden", 403}, StatusCase{"NotFound", 404},
                                           StatusCase{"Conflict", 409}, StatusCase{"Locked", 423},
                                           StatusCase{"InternalServerError", 500},
                                           StatusCase{"ServiceUnavailable", 503}),
                         [](const ::testing::TestParamInfo<StatusCase> &info) {
                             // Uses the row name as the test name's suffix, so a run reads as
                             // Statuses/HttpStatusTest.AnErrorStatusIsAResponseWithItsBody/NotFound.
                             return std::string(info.param.name);
                         });

// With chunked false the body carries no length, so only a close by the server could end it, and
// an endless body never does.
struct EndlessCase {
    const char *name;
    int status;
    bool chunked;
};

void PrintTo(const EndlessCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// A body that never ends must meet the same caps whatever the status: a layer that answers or holds
// back authentication challenges would buffer a 401's or a 407's body until its end.
class HttpEndlessBodyTest : public HttpClientTest, public ::testing::WithParamInterface<EndlessCase> {
protected:
    HttpRequest endless()
    {
        // Starts from 16 KiB of 'e' marked endless. The 20 s timeouts keep any timeout from ending
        // the exchange before the caps do.
        DemoResponse response = DemoResponse::withBody(GetParam().status, QByteArray(16 * 1024, 'e'));
        response.endlessBody = true;
        response.chunkedTransfer = GetParam().chunked;
        serve("/endless", response);
        HttpRequest request = get("/endless");
        request.setTimeouts({.connect = 20s, .head = 20s, .idle = 20s});
        return request;
    }
};

TEST_P(HttpEndlessBodyTest, TheHeadArrivesAndABodyReadWholeStopsAtTheCap)
{
    const HttpRequest request = endless();
    HttpResponse response = test::runTask(_client.send(request));

    EXPECT_EQ(response.status(), GetParam().status);
    // 64 KiB (65536 bytes) is the cap readAll must hit, throwing HttpBodyTooLargeError rather than
    // reading forever.
    EXPECT_EQ(test::failureOf<HttpBodyTooLargeError>(response.readAll(64 * 1024)),
              QStringLiteral("The HTTP body exceeds its size limit."));
}

TEST_P(HttpEndlessBodyTest, TheBodyStreamsInBoundedChunks)
{
    const HttpRequest request = endless();
    HttpResponse response = test::runTask(_client.send(request));
    qint64 received = 0;
    qsizetype largest = 0;

    // Reads 2 MiB (2097152 bytes), far past the other test's 64 KiB, to show readChunk keeps
    // yielding with no total limit of its own.
    while (received < 2 * 1024 * 1024) {
        const std::optional<QByteArray> chunk = test::runTask(response.readChunk());
        ASSERT_TRUE(chunk.has_value());
        largest = std::max(largest, chunk->size());
        received += chunk->size();
    }
    // Stops the exchange, which would otherwise never end.
    response.abort();

    // Each chunk stays within maximumChunkBytes however fast the endless body arrives.
    EXPECT_LE(largest, HttpResponse::maximumChunkBytes);
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpEndlessBodyTest,
                         ::testing::Values(EndlessCase{"UnauthorizedChunked", 401, true},
                                           EndlessCase{"UnauthorizedUntilClosed", 401, false},
                                           EndlessCase{"ForbiddenChunked", 403, true},
                                           EndlessCase{"ForbiddenUntilClosed", 403, false},
                                           EndlessCase{"InternalServerErrorChunked", 500, true},
                                           EndlessCase{"InternalServerErrorUntilClosed", 500, false},
                                           EndlessCase{"ProxyAuthenticationRequiredChunked", 407, true},
                                           EndlessCase{"OkChunked", 200, true}),
                         [](const ::testing::TestParamInfo<EndlessCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(HttpClientTest, AnOversizedErrorBodyIsRefusedAtTheCapAsAnOkOneIs)
{
    serve("/big", DemoResponse::withBody(401, QByteArray(2048, 'b')));

    // 2048 bytes against a cap of 2047: one byte over fails the 401 body just as it fails a 200
    // body in AnAnnouncedBodyAboveTheCapIsRefusedBeforeItIsRead.
    EXPECT_EQ(test::failureOf<HttpBodyTooLargeError>(fetch(_client, get("/big"), 2047)),
              QStringLiteral("The HTTP body exceeds its size limit."));
}

TEST_F(HttpClientTest, AHeadAboveItsCapIsATransportFailure)
{
    // A single header value of maximumHeadBytes bytes alone pushes the head over its cap. For
    // either status, send then throws HttpTransportError instead of returning a response.
    for (const int status : {200, 401}) {
        DemoResponse response = DemoResponse::withBody(status, QByteArrayLiteral("x"));
        response.headers.append(
            {QByteArrayLiteral("X-Huge"), QByteArray(HttpResponse::maximumHeadBytes, 'h')});
        // Count 1 gives each loop pass its own override for the one request it makes.
        serve("/huge-head", response, 1);

        EXPECT_EQ(test::failureOf<HttpTransportError>(_client.send(get("/huge-head"))),
                  QStringLiteral("The HTTP exchange failed."))
            << status;
    }
}

TEST_F(HttpClientTest, AHeadJustWithinItsCapArrives)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArrayLiteral("x"));
    response.headers.append(
        {QByteArrayLiteral("X-Large"), QByteArray(HttpResponse::maximumHeadBytes - 1024, 'h')});
    serve("/large-head", response);

    const Fetched fetched = test::runTask(fetch(_client, get("/large-head")));

    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, QByteArray("x"));
}

TEST_F(HttpClientTest, AManualRedirectIsTheResponse)
{
    serve("/first", DemoResponse::redirect(302, QByteArrayLiteral("/second")));
    serve("/second", DemoResponse::withBody(200, QByteArrayLiteral("second")));

    // Under the manual policy the 302 itself is the response, Location included, and /second is
    // never requested.
    HttpResponse response = test::runTask(_client.send(get("/first")));

    EXPECT_EQ(response.status(), 302);
    EXPECT_EQ(response.header("Location"), QByteArray("/second"));
    EXPECT_EQ(_server->requestCount("/second"), 0);
}

TEST_F(HttpClientTest, ASameOriginRedirectIsFollowed)
{
    serve("/first", DemoResponse::redirect(307, QByteArrayLiteral("/second")));
    serve("/second", DemoResponse::withBody(200, QByteArrayLiteral("second")));

    HttpResponse response = test::runTask(_client.send(get("/first", HttpRedirectPolicy::sameOrigin)));

    EXPECT_EQ(response.status(), 200);
    // url() reports where the final response came from: the redirect target, not /first.
    EXPECT_EQ(response.url(), _server->url(QStringLiteral("/second")));
    EXPECT_EQ(test::runTask(response.readAll(100)), QByteArray("second"));
}

TEST_F(HttpClientTest, ARedirectToAnotherOriginIsNotFollowedEvenUnderTheSameOriginPolicy)
{
    // 127.0.0.1 is the same server under another name, so any request reaching it would be counted.
    const QByteArray elsewhere = "https://127.0.0.1:" + QByteArray::number(_server->port()) + "/second";
    // An absolute Location with the same port but another host is a different origin, so
    // sameOrigin returns the 302 unfollowed.
    serve("/first", DemoResponse::redirect(302, elsewhere));

    HttpResponse response = test::runTask(_client.send(get("/first", HttpRedirectPolicy::sameOrigin)));

    EXPECT_EQ(response.status(), 302);
    EXPECT_EQ(_server->requestCount("/second"), 0);
}

TEST_F(HttpClientTest, TheSameOriginPolicyStopsAtItsRedirectLimit)
{
    serve("/hop/1", DemoResponse::redirect(302, QByteArrayLiteral("/hop/2")));
    serve("/hop/2", DemoResponse::redirect(302, QByteArrayLiteral("/hop/3")));
    serve("/hop/3", DemoResponse::redirect(302, QByteArrayLiteral("/hop/4")));
    serve("/hop/4", DemoResponse::withBody(200, QByteArrayLiteral("too far")));
    HttpRequest request = get("/hop/1", HttpRedirectPolicy::sameOrigin);
    // With two redirects allowed, /hop/1 to /hop/2 and /hop/2 to /hop/3 are followed. The third
    // redirect, from /hop/3, is returned as the response.
    request.setMaximumRedirects(2);

    HttpResponse response = test::runTask(_client.send(request));

    EXPECT_EQ(response.status(), 302);
    EXPECT_EQ(response.url(), _server->url(QStringLiteral("/hop/3")));
    EXPECT_EQ(_server->requestCount("/hop/4"), 0);
}

TEST_F(HttpClientTest, ARefusedConnectionIsATransportFailure)
{
    QTcpServer closed;
    // Listening and then closing leaves a loopback port with nothing behind it, so connecting
    // there is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    EXPECT_EQ(test::failureOf<HttpTransportError>(_client.send(HttpRequest::get(
                  QUrl(QStringLiteral("https://localhost:%1/").arg(port)), HttpRedirectPolicy::manual))),
              QStringLiteral("The HTTP exchange failed."));
}

// Uses a temporary directory instead of the shared fixture, so a second demo vendor server can be
// prepared from its own folder.
class HttpTrustTest : public test::TemporaryDirectoryTest {};

// The build's demo CA is trusted by the tests; a certificate from any other CA must be refused.
TEST_F(HttpTrustTest, AServerWithAnUntrustedCertificateIsRefused)
{
    DemoVendorServer stranger(DemoVendorData::prepare(path(QStringLiteral("stranger"))));
    stranger.start();
    stranger.overrideNext(QByteArrayLiteral("/"), DemoResponse::withBody(200, QByteArrayLiteral("x")), -1);
    HttpClient client;

    EXPECT_EQ(test::failureOf<HttpTransportError>(client.send(
                  HttpRequest::get(stranger.url(QStringLiteral("/")), HttpRedirectPolicy::manual))),
              QStringLiteral("The HTTP exchange failed."));
    // The certificate check fails during the handshake, before any HTTP request reaches the
    // server.
    EXPECT_EQ(stranger.requestCount("/"), 0);
}

TEST_F(HttpClientTest, ATlsHandshakeThatNeverEndsRunsOutOfTheConnectTimeOut)
{
    // Accepts the connection and never answers the TLS hello.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    HttpRequest request = HttpRequest::get(
        QUrl(QStringLiteral("https://localhost:%1/").arg(silent.serverPort())), HttpRedirectPolicy::manual);
    // Only the connect timeout is short, and the stalled TLS handshake counts against it, so the
    // message names the connection, not the head.
    request.setTimeouts({.connect = 300ms, .head = 20s});

    EXPECT_EQ(test::failureOf<HttpTimeoutError>(_client.send(request)),
              QStringLiteral("The HTTP connection timed out."));
}

TEST_F(HttpClientTest, AServerThatNeverAnswersRunsOutOfTheHeadTimeOut)
{
    DemoResponse stall;
    // The request is accepted but no status line ever follows, so the 300 ms head timeout runs
    // out.
    stall.stallBeforeHead = true;
    serve("/stall", stall);
    HttpRequest request = get("/stall");
    request.setTimeouts({.connect = 20s, .head = 300ms});

    EXPECT_EQ(test::failureOf<HttpTimeoutError>(_client.send(request)),
              QStringLiteral("The HTTP response head timed out."));
}

TEST_F(HttpClientTest, ABodyThatStopsRunsOutOfTheIdleTimeOut)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(1000, 'a'));
    response.stallAfterBytes = 10;
    serve("/stalling", response);
    HttpRequest request = get("/stalling");
    // The first 10 bytes arrive and then nothing. After 300 ms of silence the idle timeout fails
    // the read, and received holds exactly those 10 bytes.
    request.setTimeouts({.head = 20s, .idle = 300ms});

    QByteArray received;
    const QString message = test::failureOf<HttpTimeoutError>(readUntilFailure(_client, request, &received));

    EXPECT_EQ(message, QStringLiteral("The HTTP body stalled."));
    EXPECT_EQ(received, QByteArray(10, 'a'));
}

TEST_F(HttpClientTest, SlowChunksWithinTheIdleTimeOutArriveWhole)
{
    const QByteArray body = QByteArray(40, 'x') + QByteArray(40, 'y');
    DemoResponse response = DemoResponse::withBody(200, body);
    // 80 bytes in 20-byte chunks are four chunks 50 ms apart, about 200 ms in all, with each pause
    // far under the 5 s idle timeout.
    response.chunkBytes = 20;
    response.chunkDelay = 50ms;
    serve("/slow", response);
    HttpRequest request = get("/slow");
    request.setTimeouts({.idle = 5s});

    EXPECT_EQ(test::runTask(fetch(_client, request)).body, body);
}

TEST_F(HttpClientTest, SlowChunksRunOutOfTheWholeTimeOutThoughNoPauseIsLong)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(100, 'x'));
    response.chunkBytes = 1;
    response.chunkDelay = 50ms;
    serve("/slow", response);
    HttpRequest request = get("/slow");
    // 100 one-byte chunks 50 ms apart need about 5 s, so the 500 ms whole timeout ends the
    // exchange though no pause nears the 10 s idle limit.
    request.setTimeouts({.idle = 10s, .whole = 500ms});

    EXPECT_EQ(test::failureOf<HttpTimeoutError>(fetch(_client, request)),
              QStringLiteral("The HTTP exchange timed out."));
}

TEST_F(HttpClientTest, AnAnnouncedBodyAboveTheCapIsRefusedBeforeItIsRead)
{
    serve("/big", DemoResponse::withBody(200, QByteArray(2048, 'b')));

    // A 2048-byte Content-Length against a 2047-byte cap throws HttpBodyTooLargeError.
    EXPECT_EQ(test::failureOf<HttpBodyTooLargeError>(fetch(_client, get("/big"), 2047)),
              QStringLiteral("The HTTP body exceeds its size limit."));
    // A cap equal to the announced length succeeds, so the limit is inclusive.
    EXPECT_EQ(test::runTask(fetch(_client, get("/big"), 2048)).body.size(), 2048);
}

TEST_F(HttpClientTest, AnUnannouncedBodyIsCutOffAtTheCap)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(300 * 1024, 'c'));
    // Chunked transfer announces no length. 300 KiB sent in 16 KiB chunks passes the 100 KiB cap
    // partway through, and readAll throws there.
    response.chunkedTransfer = true;
    response.chunkBytes = 16 * 1024;
    serve("/chunked", response);

    EXPECT_EQ(test::failureOf<HttpBodyTooLargeError>(fetch(_client, get("/chunked"), 100 * 1024)),
              QStringLiteral("The HTTP body exceeds its size limit."));
}

TEST_F(HttpClientTest, AChunkedBodyEndsWithItsLastChunkThoughTheConnectionStaysOpen)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(40 * 1024, 'k'));
    response.chunkedTransfer = true;
    // 40 KiB in 16 KiB chunks makes chunks of 16, 16 and 8 KiB and then the zero-size last chunk.
    // The body must end there, within the 5 s whole timeout, though the server keeps the
    // connection open.
    response.chunkBytes = 16 * 1024;
    serve("/kept", response);
    HttpRequest request = get("/kept");
    request.setTimeouts({.whole = 5s});

    // The second pass runs on the same client after the first, whose connection stayed open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(test::runTask(fetch(_client, request)).body, QByteArray(40 * 1024, 'k')) << attempt;
    }
}

TEST_F(HttpClientTest, ALargeBodyArrivesInBoundedChunks)
{
    // 3 MiB plus 17 bytes, so the body does not divide evenly into chunks.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A varying byte pattern, so a chunk that was misplaced or repeated would change the
        // result.
        body[i] = static_cast<char>(i * 7 % 251);
    }
    DemoResponse response = DemoResponse::withBody(200, body, QByteArrayLiteral("application/octet-stream"));
    // The server writes 1 MiB at a time; whatever that size, the chunks handed out must stay
    // within maximumChunkBytes.
    response.chunkBytes = 1024 * 1024;
    serve("/large", response);
    qsizetype largest = 0;

    EXPECT_EQ(test::runTask(readInChunks(_client, get("/large"), &largest)), body);
    EXPECT_LE(largest, HttpResponse::maximumChunkBytes);
}

TEST_F(HttpClientTest, ABodyShorterThanAnnouncedBreaksOffAsATransportFailure)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(50, 't'));
    // Content-Length announces 100 bytes but only 50 are sent. This framing break surfaces as the
    // generic transport failure.
    response.announcedLength = 100;
    serve("/truncated", response);

    EXPECT_EQ(test::failureOf<HttpTransportError>(fetch(_client, get("/truncated"))),
              QStringLiteral("The HTTP exchange failed."));
}

TEST_F(HttpClientTest, WhatArrivedBeforeABodyBrokeOffIsReadBeforeTheFailure)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(50, 't'));
    response.announcedLength = 100;
    serve("/truncated", response);
    QByteArray received;

    EXPECT_EQ(test::failureOf<HttpTransportError>(readUntilFailure(_client, get("/truncated"), &received)),
              QStringLiteral("The HTTP exchange failed."));
    // The 50 bytes that did arrive are handed out by readChunk before the failure is thrown.
    EXPECT_EQ(received, QByteArray(50, 't'));
}

TEST_F(HttpClientTest, ClosingTheClientCancelsAWaitForTheHeadRatherThanTimingItOut)
{
    DemoResponse stall;
    stall.stallBeforeHead = true;
    serve("/stall", stall);
    HttpRequest request = get("/stall");
    request.setTimeouts({.head = 20s});
    // The task is created and left pending. processEventsFor lets it reach the wait for the head
    // before close runs.
    QCoro::Task<HttpResponse> sending = _client.send(request);
    test::processEventsFor(100ms);

    _client.close();

    // close ends the pending wait with HttpCancelledError, long before the 20 s head timeout.
    EXPECT_EQ(test::failureOf<HttpCancelledError>(std::move(sending)),
              QStringLiteral("The HTTP exchange was cancelled."));
    EXPECT_TRUE(_client.isClosed());
    // Once closed, the client refuses further sends with StateError.
    EXPECT_EQ(test::failureOf<StateError>(_client.send(get("/stall"))),
              QStringLiteral("The HTTP client is closed."));
}

TEST_F(HttpClientTest, ClosingOneClientOfAFactoryLeavesTheOthersExchangesRunning)
{
    DemoResponse stall;
    stall.stallBeforeHead = true;
    serve("/stall", stall);
    serve("/late", DemoResponse::withBody(200, QByteArrayLiteral("late")));
    // Clients of one factory share connections (see ClientsOfOneFactoryShareTheirConnections), yet
    // closing one must cancel only that client's exchanges.
    const HttpClientFactory factory = defaultHttpClientFactory();
    const std::unique_ptr<HttpClient> closed = factory();
    const std::unique_ptr<HttpClient> open = factory();
    HttpRequest stalled = get("/stall");
    stalled.setTimeouts({.head = 20s});
    QCoro::Task<HttpResponse> cancelled = closed->send(stalled);
    DemoResponse slow = DemoResponse::withBody(200, QByteArrayLiteral("slow"));
    // A 200 ms head delay keeps the open client's exchange in flight past the 100 ms wait, so it
    // is still running when the other client closes.
    slow.headDelay = 200ms;
    serve("/slow", slow);
    QCoro::Task<Fetched> going = fetch(*open, get("/slow"));
    test::processEventsFor(100ms);

    closed->close();

    EXPECT_EQ(test::failureOf<HttpCancelledError>(std::move(cancelled)),
              QStringLiteral("The HTTP exchange was cancelled."));
    EXPECT_EQ(test::runTask(std::move(going)).body, QByteArrayLiteral("slow"));
    // The open client can still start new exchanges after the other one closed.
    EXPECT_EQ(test::runTask(fetch(*open, get("/late"))).body, QByteArrayLiteral("late"));
}

TEST_F(HttpClientTest, AbortingAResponseCancelsItsBody)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(100, 'a'));
    response.stallAfterBytes = 10;
    serve("/stalling", response);
    HttpRequest request = get("/stalling");
    request.setTimeouts({.idle = 20s});
    HttpResponse head = test::runTask(_client.send(request));
    // readAll(1000) waits after the first 10 bytes; the 20 s idle timeout keeps it waiting until
    // abort cancels it.
    QCoro::Task<QByteArray> reading = head.readAll(1000);
    test::processEventsFor(100ms);

    head.abort();

    EXPECT_EQ(test::failureOf<HttpCancelledError>(std::move(reading)),
              QStringLiteral("The HTTP exchange was cancelled."));
}

TEST_F(HttpClientTest, AResponseOutlivesItsClientAsCancelled)
{
    DemoResponse response = DemoResponse::withBody(200, QByteArray(100, 'a'));
    response.stallAfterBytes = 10;
    serve("/stalling", response);
    auto client = std::make_unique<HttpClient>();
    HttpResponse head = test::runTask(client->send(get("/stalling")));

    // Destroying the client while its response is still pending leaves the response able only to
    // report cancellation.
    client.reset();

    EXPECT_EQ(test::failureOf<HttpCancelledError>(head.readAll(1000)),
              QStringLiteral("The HTTP exchange was cancelled."));
}

TEST_F(HttpClientTest, ReadingPartOfTheBodyThenTheRestGivesEveryByteOnce)
{
    // The 10 trailing 'q' bytes show that the tail is delivered exactly once after the first
    // chunk.
    const QByteArray body = QByteArray(70 * 1024, 'p') + QByteArray(10, 'q');
    serve("/parts", DemoResponse::withBody(200, body));

    EXPECT_EQ(test::runTask(readFirstChunkThenAll(_client, get("/parts"))), body);
}

/// A plain-HTTP server on loopback that answers every request with the same raw bytes and then closes
/// the connection, for heads and framings the demo vendor's library never writes.
class RawAnswerServer {
public:
    // Listens on a free loopback port. Request bytes from every connection accumulate in the one
    // _request. The answer goes out as soon as those bytes contain a blank line, so a request body
    // is never waited for.
    explicit RawAnswerServer(QByteArray answer) : _answer(std::move(answer))
    {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _request += socket->readAll();
                    if (_request.contains("\r\n\r\n")) {
                        socket->write(_answer);
                        // Closing after the answer is what completes bodies framed by the
                        // connection's end, as in the EndedByClosing row.
                        socket->disconnectFromHost();
                    }
                });
                // deleteLater frees each socket once its peer has gone.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/raw").arg(_server.serverPort())); }
    const QByteArray &request() const { return _request; }

private:
    QTcpServer _server;
    QByteArray _answer;
    QByteArray _request;
};

/// "<status> <body>", or the failure's message.
QCoro::Task<QString> outcomeOf(HttpClient &client, QUrl url)
{
    try {
        // Only HttpError failures become text; any other exception still fails the test.
        QCoro::Task<Fetched> fetching =
            fetch(client, HttpRequest::get(std::move(url), HttpRedirectPolicy::manual));
        const Fetched fetched = co_await std::move(fetching);
        // fromLatin1 maps each body byte to one character, so the text matches the bytes one to
        // one.
        co_return QString::number(fetched.status) + u' ' + QString::fromLatin1(fetched.body);
    } catch (const HttpError &error) {
        co_return error.message();
    }
}

struct RawCase {
    const char *name;
    QByteArray answer;
    QString expected;
};

void PrintTo(const RawCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class HttpRawAnswerTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(HttpRawAnswerTest, TheHeadAndFramingDecide)
{
    // A fresh server and client per row, so no connection or recorded request carries over between
    // rows.
    RawAnswerServer server(GetParam().answer);
    HttpClient client;

    EXPECT_EQ(test::runTask(outcomeOf(client, server.url())), GetParam().expected);
}

// The message every malformed-framing row must produce.
const QString transportFailure = QStringLiteral("The HTTP exchange failed.");

// Accepted rows cover these cases: bytes past Content-Length are ignored, an interim 100 answer is
// skipped, chunk extensions and trailers are dropped, bare line feeds and a missing reason phrase
// are allowed, a body may end at the close, and 204 or a zero length gives no body. Every other
// row is malformed or unsupported framing. Each must fail as a transport error instead of
// producing a response.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpRawAnswerTest,
    ::testing::Values(
        RawCase{"LengthDelimited", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA",
                QStringLiteral("200 ok")},
        RawCase{"InterimAnswerFirst",
                "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 401 No\r\nContent-Length: 2\r\n\r\nno",
                QStringLiteral("401 no")},
        RawCase{"ChunkedWithExtensionAndTrailer",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\nok\r\nA\r\n0123456789\r\n0\r\n"
                "X-Trailer: t\r\n\r\n",
                QStringLiteral("200 ok0123456789")},
        RawCase{"BareLineFeedsAndNoReason", "HTTP/1.0 200\nContent-Length: 2\n\nok",
                QStringLiteral("200 ok")},
        RawCase{"EndedByClosing", "HTTP/1.1 500 Broken\r\n\r\nuntil closed",
                QStringLiteral("500 until closed")},
        RawCase{"NoContentHasNoBody", "HTTP/1.1 204 No Content\r\n\r\n", QStringLiteral("204 ")},
        RawCase{"EmptyLength", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", QStringLiteral("200 ")},
        RawCase{"DisagreeingLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nokk",
                transportFailure},
        RawCase{"LengthNotANumber", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nok", transportFailure},
        RawCase{"NotHttp", "SSH-2.0-OpenSSH_9.2\r\n\r\n", transportFailure},
        RawCase{"StatusNotANumber", "HTTP/1.1 2x0 OK\r\n\r\n", transportFailure},
        RawCase{"SwitchingProtocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", transportFailure},
        RawCase{"HeaderWithoutColon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", transportFailure},
        RawCase{"ClosedWithinTheHead", "HTTP/1.1 200 OK\r\nContent-", transportFailure},
        RawCase{"ChunkSizeNotHex",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n",
                transportFailure},
        RawCase{"ChunkDataOverrunsItsSize",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokk\r\n0\r\n\r\n",
                transportFailure},
        RawCase{"ChunkedBrokenOff", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
                transportFailure},
        RawCase{"LengthBrokenOff", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", transportFailure},
        RawCase{"NulInHeaderName",
                QByteArrayLiteral("HTTP/1.1 200 OK\r\nX-A\0B: 1\r\nContent-Length: 2\r\n\r\nok"),
                transportFailure},
        RawCase{"NulInHeaderValue",
                QByteArrayLiteral("HTTP/1.1 200 OK\r\nX-A: 1\0002\r\nContent-Length: 2\r\n\r\nok"),
                transportFailure},
        RawCase{"BareCarriageReturnInHeaderName",
                "HTTP/1.1 200 OK\r\nX-A\rB: 1\r\nContent-Length: 2\r\n\r\nok", transportFailure},
        RawCase{"BareCarriageReturnInHeaderValue",
                "HTTP/1.1 200 OK\r\nX-A: 1\r2\r\nContent-Length: 2\r\n\r\nok", transportFailure},
        RawCase{"FoldedHeaderLine", "HTTP/1.1 200 OK\r\nX-Folded: one\r\n two\r\nContent-Length: 2\r\n\r\nok",
                transportFailure},
        RawCase{"LastCodingNotChunked",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                transportFailure},
        RawCase{"OnlyCodingNotChunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nnot gzip",
                transportFailure},
        // De-chunked, such a body would still be in the coding before chunked, which no one asked for.
        RawCase{"CodingBeforeChunked",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                transportFailure},
        RawCase{"CodingHeaderBeforeChunkedHeader",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n"
                "0\r\n\r\n",
                transportFailure},
        RawCase{"ChunkedTwice",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                transportFailure},
        RawCase{"ChunkSizeLineBeyondItsCap",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=" + QByteArray(5000, 'x') +
                    "\r\nok\r\n0\r\n\r\n",
                transportFailure},
        RawCase{"TrailerLineBeyondItsCap",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-T: " +
                    QByteArray(5000, 't') + "\r\n\r\n",
                transportFailure}),
    [](const ::testing::TestParamInfo<RawCase> &info) { return std::string(info.param.name); });

TEST(HttpRawHeadTest, RepeatedHeadersAreJoinedAndTheLastLocationKept)
{
    // X-A arrives under two spellings, and both Set-Cookie and Location arrive twice.
    RawAnswerServer server("HTTP/1.1 302 Found\r\nX-A: 1\r\nLocation: /a\r\nx-a: 2\r\nSet-Cookie: a=1\r\n"
                           "Set-Cookie: b=2\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n");
    HttpClient client;

    HttpResponse response =
        test::runTask(client.send(HttpRequest::get(server.url(), HttpRedirectPolicy::manual)));

    EXPECT_EQ(response.status(), 302);
    // Repeated headers of one name, case ignored, are joined with a comma and a space.
    EXPECT_EQ(response.header("X-A"), QByteArray("1, 2"));
    // For Location only the last value is kept.
    EXPECT_EQ(response.header("Location"), QByteArray("/b"));
    // Set-Cookie values are joined with a newline rather than a comma.
    EXPECT_EQ(response.header("Set-Cookie"), QByteArray("a=1\nb=2"));
    // The joined X-A sits first in headers(), under the spelling it first arrived with.
    EXPECT_EQ(response.headers().first().first, QByteArray("X-A"));
    // The request line uses the path alone and HTTP/1.1, and identity encoding is asked for here
    // too.
    EXPECT_TRUE(server.request().startsWith("GET /raw HTTP/1.1\r\n"));
    EXPECT_TRUE(server.request().contains("\r\nAccept-Encoding: identity\r\n"));
}

/// A redirect answer and the place it leads to: none when it names two, since it must not be followed to
/// either.
struct LocationCase {
    const char *name;
    const char *answer;
    bool several;
    std::optional<QString> location;
};

void PrintTo(const LocationCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class HttpRedirectLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(HttpRedirectLocationTest, OnlyASingleLocationLeadsSomewhere)
{
    const LocationCase &row = GetParam();
    RawAnswerServer server(row.answer);
    HttpClient client;

    HttpResponse response =
        test::runTask(client.send(HttpRequest::get(server.url(), HttpRedirectPolicy::manual)));

    // Names that differ only in case still count as two Location headers, as the TwoInAnyCase row
    // shows.
    EXPECT_EQ(response.hasSeveralLocations(), row.several);
    const std::optional<QUrl> expected =
        row.location ? std::optional(server.url().resolved(QUrl(*row.location))) : std::nullopt;
    EXPECT_EQ(redirectLocation(response, server.url()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, HttpRedirectLocationTest,
    ::testing::Values(LocationCase{"One", "HTTP/1.1 302 Found\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n",
                                   false, QStringLiteral("/a")},
                      LocationCase{
                          "TwoInAnyCase",
                          "HTTP/1.1 302 Found\r\nLocation: /a\r\nlocation: /b\r\nContent-Length: 0\r\n\r\n",
                          true, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct RedirectMethodCase {
    const char *name;
    int status;
    QByteArray method;
    QByteArray body;
};

void PrintTo(const RedirectMethodCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class HttpRedirectMethodTest : public HttpClientTest,
                               public ::testing::WithParamInterface<RedirectMethodCase> {};

TEST_P(HttpRedirectMethodTest, AFollowedRedirectKeepsThePostOnlyFor307And308)
{
    // 302 and 303 turn the POST into a bodiless GET, while 307 and 308 repeat it with its body.
    serve("/first", DemoResponse::redirect(GetParam().status, QByteArrayLiteral("/second")));
    serve("/second", DemoResponse::withBody(200, QByteArrayLiteral("second")));
    HttpRequest request(QByteArrayLiteral("POST"), _server->url(QStringLiteral("/first")),
                        HttpRedirectPolicy::sameOrigin);
    request.addHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.addHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer t"));
    request.setBody(QByteArrayLiteral("{}"));
    QList<QUrl> heard;
    // The observer hears every URL actually requested, in order, the redirect target included.
    _client.setRequestObserver([&heard](const QUrl &url) { heard.append(url); });

    EXPECT_EQ(test::runTask(fetch(_client, request)).body, QByteArray("second"));

    const auto requests = _server->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].method, GetParam().method);
    EXPECT_EQ(requests[1].body, GetParam().body);
    // Authorization goes along on this same-origin hop.
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer t"));
    EXPECT_EQ(heard,
              (QList<QUrl>{_server->url(QStringLiteral("/first")), _server->url(QStringLiteral("/second"))}));
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpRedirectMethodTest,
                         ::testing::Values(RedirectMethodCase{"Found", 302, "GET", ""},
                                           RedirectMethodCase{"SeeOther", 303, "GET", ""},
                                           RedirectMethodCase{"TemporaryRedirect", 307, "POST", "{}"},
                                           RedirectMethodCase{"PermanentRedirect", 308, "POST", "{}"}),
                         [](const ::testing::TestParamInfo<RedirectMethodCase> &info) {
                             return std::string(info.param.name);
                         });

/// A plain-HTTP server on loopback that keeps its connections alive: it answers every request with
/// "<method> <n> <body>", where n counts the requests, but closes the connection instead of answering
/// those in drop, and right after the answers to those in closeAfter.
class KeepAliveServer {
public:
    // Each connection gets its own receive buffer in a shared_ptr captured by its handler, so the
    // buffer lives as long as the handler does.
    explicit KeepAliveServer(std::set<int> drop = {}, std::set<int> closeAfter = {})
        : _drop(std::move(drop)), _closeAfter(std::move(closeAfter))
    {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                // Counted so tests can tell a reused connection from a new one.
                ++_connections;
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, received] { answer(socket, *received); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/kept").arg(_server.serverPort())); }
    int connections() const { return _connections; }

private:
    // Handles every complete request in the buffer in turn, since one read may carry several; a
    // partial request stays buffered for the next read.
    void answer(QTcpSocket *socket, QByteArray &received)
    {
        received += socket->readAll();
        // A connection being closed takes no more requests.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        while (true) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray head = received.first(end);
            const qsizetype length = head.indexOf("\r\nContent-Length: ");
            // The body length comes from a header spelt exactly "Content-Length: " after a line
            // break. 18 is the length of that search string, so the number starts right after it.
            // A request without it has no body.
            const qsizetype bodyBytes =
                length < 0 ? 0 : head.sliced(length + 18).split('\r').first().toLongLong();
            // Waits until the whole body is in: head, 4 bytes of blank line, then bodyBytes.
            if (received.size() < end + 4 + bodyBytes) {
                return;
            }
            const QByteArray body = received.sliced(end + 4, bodyBytes);
            received.remove(0, end + 4 + bodyBytes);
            // Numbered across all connections from 1, so a retry on a new connection shows up as a
            // higher number.
            const int number = ++_requests;
            if (_drop.contains(number)) {
                // Closes unanswered, the way a server drops a kept-alive connection it will not
                // serve.
                socket->abort();
                return;
            }
            // Echoes the method, the request's number and its body: a second request, a POST of
            // {}, gets "POST 2 {}".
            const QByteArray answer =
                head.first(head.indexOf(' ')) + ' ' + QByteArray::number(number) + ' ' + body;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) +
                          "\r\n\r\n" + answer);
            if (_closeAfter.contains(number)) {
                // Closes right after the answer; anything left buffered on this connection goes
                // unanswered.
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer _server;
    std::set<int> _drop;
    std::set<int> _closeAfter;
    int _connections = 0;
    int _requests = 0;
};

/// "<status> <body>" of a POST of body, or the failure's message.
QCoro::Task<QString> postOutcomeOf(HttpClient &client, QUrl url, QByteArray body)
{
    HttpRequest request(QByteArrayLiteral("POST"), std::move(url), HttpRedirectPolicy::manual);
    request.setBody(std::move(body));
    try {
        QCoro::Task<Fetched> fetching = fetch(client, request);
        const Fetched fetched = co_await std::move(fetching);
        co_return QString::number(fetched.status) + u' ' + QString::fromLatin1(fetched.body);
    } catch (const HttpError &error) {
        co_return error.message();
    }
}

TEST(HttpKeepAliveTest, ASecondRequestGoesOutOnTheSameConnection)
{
    KeepAliveServer server;
    HttpClient client;
    int heard = 0;
    client.setRequestObserver([&heard](const QUrl &) { ++heard; });

    EXPECT_EQ(test::runTask(outcomeOf(client, server.url())), QStringLiteral("200 GET 1 "));
    EXPECT_EQ(test::runTask(postOutcomeOf(client, server.url(), "{}")), QStringLiteral("200 POST 2 {}"));

    // Both requests shared one connection, and the observer counted two.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(heard, 2);
}

struct ClosedConnectionCase {
    const char *name;
    std::set<int> drop;
    std::set<int> closeAfter;
    QString secondGet;
    QString secondPost;
};

void PrintTo(const ClosedConnectionCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class HttpClosedConnectionTest : public ::testing::TestWithParam<ClosedConnectionCase> {};

// A server may close a kept-alive connection at any time before it answers on it; the request goes out
// again on a new connection, and the observer hears the one attempt.
TEST_P(HttpClosedConnectionTest, TheNextRequestGoesOutAgainOnANewConnectionAsTheSameAttempt)
{
    for (const bool post : {false, true}) {
        // A fresh server and client for each of GET and POST, so request numbers restart at 1.
        KeepAliveServer server(GetParam().drop, GetParam().closeAfter);
        HttpClient client;
        int heard = 0;
        client.setRequestObserver([&heard](const QUrl &) { ++heard; });

        EXPECT_EQ(test::runTask(outcomeOf(client, server.url())), QStringLiteral("200 GET 1 ")) << post;
        EXPECT_EQ(post ? test::runTask(postOutcomeOf(client, server.url(), "{}"))
                       : test::runTask(outcomeOf(client, server.url())),
                  post ? GetParam().secondPost : GetParam().secondGet);

        // The first connection served request 1 and the retry needed a second; the observer still
        // counts two attempts.
        EXPECT_EQ(server.connections(), 2) << post;
        EXPECT_EQ(heard, 2) << post;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Closes, HttpClosedConnectionTest,
    ::testing::Values(ClosedConnectionCase{"AfterItsFirstAnswer", {}, {1}, "200 GET 2 ", "200 POST 2 {}"},
                      ClosedConnectionCase{
                          "OnReadingTheNextRequest", {2}, {}, "200 GET 3 ", "200 POST 3 {}"}),
    [](const ::testing::TestParamInfo<ClosedConnectionCase> &info) { return std::string(info.param.name); });

TEST(HttpKeepAliveTest, ClientsShareNoConnection)
{
    KeepAliveServer server;
    HttpClient first;
    HttpClient second;

    EXPECT_EQ(test::runTask(outcomeOf(first, server.url())), QStringLiteral("200 GET 1 "));
    EXPECT_EQ(test::runTask(outcomeOf(second, server.url())), QStringLiteral("200 GET 2 "));

    // Request 2 arrived on a second connection, because separate clients share none.
    EXPECT_EQ(server.connections(), 2);
}

// The catalog, every download and every update check each make a client; made by the application's one
// factory, they go out on the connection the last one left open.
TEST(HttpKeepAliveTest, ClientsOfOneFactoryShareTheirConnections)
{
    KeepAliveServer server;
    const HttpClientFactory factory = defaultHttpClientFactory();
    // A copy of the factory shares the same connections.
    const HttpClientFactory copy = factory;

    EXPECT_EQ(test::runTask(outcomeOf(*factory(), server.url())), QStringLiteral("200 GET 1 "));
    EXPECT_EQ(test::runTask(outcomeOf(*copy(), server.url())), QStringLiteral("200 GET 2 "));
    // Even a factory from a second call to defaultHttpClientFactory shares them.
    EXPECT_EQ(test::runTask(outcomeOf(*defaultHttpClientFactory()(), server.url())),
              QStringLiteral("200 GET 3 "));

    EXPECT_EQ(server.connections(), 2);
}

/// A TLS server on loopback with the demo vendor's certificate that answers with raw bytes, then ends
/// the connection with TLS's close_notify or with a bare TCP close.
class RawTlsAnswerServer : public QTcpServer {
public:
    RawTlsAnswerServer(const DemoVendorData &data, QByteArray answer, bool closeNotify)
        : _answer(std::move(answer)), _closeNotify(closeNotify)
    {
        // Loads the demo vendor's server certificate and EC key. If either file cannot be opened
        // the server still listens, only without a certificate.
        QFile certificate(data.serverCertificatePath());
        QFile key(data.serverKeyPath());
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            _certificate = QSslCertificate(certificate.readAll());
            _key = QSslKey(key.readAll(), QSsl::Ec);
        }
        listen(QHostAddress::LocalHost);
    }

    QUrl url() const { return QUrl(QStringLiteral("https://localhost:%1/raw").arg(serverPort())); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Each accepted descriptor becomes a QSslSocket parented to the server, so the sockets are
        // freed with it.
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(_certificate);
        socket->setPrivateKey(_key);
        auto received = std::make_shared<QByteArray>();
        // Per-connection flags, so the answer is written once even if more request bytes arrive.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, received, answered] {
            *received += socket->readAll();
            if (!*answered && received->contains("\r\n\r\n")) {
                *answered = true;
                socket->write(_answer);
            }
        });
        // The handshake writes too: the connection ends once the answer has gone out.
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, [this, socket, answered] {
            // Waits until the answer has been written and nothing plain or encrypted is still
            // queued, so the close comes after the last answer byte.
            if (!*answered || socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0) {
                return;
            }
            if (_closeNotify) {
                // disconnectFromHost on a QSslSocket sends TLS close_notify before closing.
                socket->disconnectFromHost();
            } else {
                // abort closes the TCP connection with no close_notify.
                socket->abort();
            }
        });
        // Begins the handshake; readyRead fires only for decrypted request bytes.
        socket->startServerEncryption();
    }

private:
    QByteArray _answer;
    bool _closeNotify;
    QSslCertificate _certificate;
    QSslKey _key;
};

struct TlsCloseCase {
    const char *name;
    QByteArray answer;
    bool closeNotify;
    QString expected;
};

void PrintTo(const TlsCloseCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class HttpTlsCloseTest : public HttpClientTest, public ::testing::WithParamInterface<TlsCloseCase> {};

// A body that ends where the connection does is complete only when TLS says so: a bare TCP close may
// be an attacker's cut.
TEST_P(HttpTlsCloseTest, ABodyEndedByClosingIsCompleteOnlyWithCloseNotify)
{
    // Uses the shared server's data, so the certificate comes from the demo CA the tests trust.
    RawTlsAnswerServer server(_server->data(), GetParam().answer, GetParam().closeNotify);

    EXPECT_EQ(test::runTask(outcomeOf(_client, server.url())), GetParam().expected);
}

// Only a body delimited by the close needs close_notify. A Content-Length body is complete once
// its announced bytes arrive, however the connection ends.
INSTANTIATE_TEST_SUITE_P(
    Closes, HttpTlsCloseTest,
    ::testing::Values(TlsCloseCase{"UntilClosedWithCloseNotify", "HTTP/1.1 200 OK\r\n\r\nuntil closed", true,
                                   QStringLiteral("200 until closed")},
                      TlsCloseCase{"UntilClosedWithoutCloseNotify", "HTTP/1.1 200 OK\r\n\r\nuntil closed",
                                   false, transportFailure},
                      TlsCloseCase{"LengthDelimitedWithoutCloseNotify",
                                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
                                   QStringLiteral("200 ok")}),
    [](const ::testing::TestParamInfo<TlsCloseCase> &info) { return std::string(info.param.name); });

/// A proxy on loopback: tunnels CONNECT requests to 127.0.0.1 at the port asked, or answers every
/// request with refusal when that is set. Records the first line of every request.
class TunnelProxy {
public:
    explicit TunnelProxy(QByteArray refusal = {}) : _refusal(std::move(refusal))
    {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *client = _server.nextPendingConnection()) {
                serve(client);
            }
        });
    }

    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(_server.serverPort()); }
    const QList<QByteArray> &requestLines() const { return _requestLines; }

private:
    void serve(QTcpSocket *client)
    {
        // Bytes from the client wait here until a tunnel is up, then flow straight through. The
        // target socket is the client's child, so it goes when the client is deleted.
        auto received = std::make_shared<QByteArray>();
        auto *target = new QTcpSocket(client);
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // A closing target closes the client side as well.
        QObject::connect(target, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        QObject::connect(target, &QTcpSocket::readyRead, client,
                         [client, target] { client->write(target->readAll()); });
        // Once the target connects, confirms the tunnel and forwards whatever the client sent
        // after the CONNECT head.
        QObject::connect(target, &QTcpSocket::connected, client, [client, target, received] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            target->write(*received);
            received->clear();
        });
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, target, received] {
            *received += client->readAll();
            // With the tunnel up, bytes pass straight through.
            if (target->state() == QAbstractSocket::ConnectedState) {
                target->write(*received);
                received->clear();
                return;
            }
            const qsizetype end = received->indexOf("\r\n\r\n");
            // A tunnel starts only from a complete head while no target connection is being made;
            // a head arriving mid-connect waits.
            if (end < 0 || target->state() != QAbstractSocket::UnconnectedState) {
                return;
            }
            const QByteArray line = received->first(received->indexOf("\r\n"));
            // The first line is recorded before deciding, so refused requests are counted too.
            _requestLines.append(line);
            received->remove(0, end + 4);
            const QList<QByteArray> words = line.split(' ');
            // With a refusal set, or a request that is not "CONNECT host:port version", the client
            // gets the refusal or a 400, and no tunnel is made.
            if (!_refusal.isEmpty() || words.size() != 3 || words[0] != "CONNECT") {
                client->write(_refusal.isEmpty()
                                  ? QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
                                  : _refusal);
                return;
            }
            // Only the port after the last colon is used; the tunnel always goes to 127.0.0.1.
            target->connectToHost(QHostAddress::LocalHost, words[1].split(':').last().toUShort());
        });
    }

    QTcpServer _server;
    QByteArray _refusal;
    QList<QByteArray> _requestLines;
};

/// Sets the proxy variables libcurl reads for the life of the object, and restores them.
class ProxyEnvironment {
public:
    // Sets the lowercase https_proxy, http_proxy and no_proxy as given. It unsets the uppercase
    // and all_proxy variants, so proxy settings on the machine running the tests cannot sway the
    // result. An empty value unsets.
    ProxyEnvironment(QByteArray httpsProxy, QByteArray httpProxy, QByteArray noProxy)
    {
        set("https_proxy", httpsProxy);
        set("http_proxy", httpProxy);
        set("no_proxy", noProxy);
        set("HTTPS_PROXY", {});
        set("NO_PROXY", {});
        set("ALL_PROXY", {});
        set("all_proxy", {});
    }
    ~ProxyEnvironment()
    {
        // Each name was saved once, on first set, so restoring puts back exactly what was there
        // before.
        for (const auto &[name, value] : _saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

private:
    void set(const char *name, const QByteArray &value)
    {
        // nullopt records that the variable was unset, so the destructor unsets it again rather
        // than leaving it set to empty.
        _saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QList<QPair<const char *, std::optional<QByteArray>>> _saved;
};

TEST_F(HttpClientTest, AnHttpsRequestGoesThroughTheProxyOfTheEnvironment)
{
    serve("/proxied", DemoResponse::withBody(200, QByteArrayLiteral("through")));
    TunnelProxy proxy;
    const ProxyEnvironment environment(proxy.address(), {}, {});

    EXPECT_EQ(test::runTask(outcomeOf(_client, _server->url(QStringLiteral("/proxied")))),
              QStringLiteral("200 through"));

    ASSERT_EQ(proxy.requestLines().size(), 1);
    // The CONNECT names localhost and the server's port, as the request URL gives them.
    EXPECT_EQ(proxy.requestLines()[0],
              "CONNECT localhost:" + QByteArray::number(_server->port()) + " HTTP/1.1");
}

TEST_F(HttpClientTest, AHostTheEnvironmentExemptsGoesDirect)
{
    serve("/direct", DemoResponse::withBody(200, QByteArrayLiteral("direct")));
    TunnelProxy proxy;
    // no_proxy naming localhost makes the request bypass the proxy, so the proxy records no
    // request line.
    const ProxyEnvironment environment(proxy.address(), {}, "localhost");

    EXPECT_EQ(test::runTask(outcomeOf(_client, _server->url(QStringLiteral("/direct")))),
              QStringLiteral("200 direct"));

    EXPECT_TRUE(proxy.requestLines().isEmpty());
}

TEST_F(HttpClientTest, AProxyThatRefusesTheTunnelGivesItsStatusAsTheResponse)
{
    TunnelProxy proxy(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 0\r\n\r\n");
    const ProxyEnvironment environment(proxy.address(), {}, {});

    // The proxy's 407 answer to CONNECT becomes the response, empty body included.
    HttpResponse response = test::runTask(_client.send(get("/refused")));

    EXPECT_EQ(response.status(), 407);
    EXPECT_EQ(test::runTask(response.readAll(100)), QByteArray());
    // The request never got through, so the target server saw no /refused.
    EXPECT_EQ(_server->requestCount("/refused"), 0);
}

TEST(HttpProxyTest, APlainRequestThatTheProxyRefusesIsAResponseWithItsBody)
{
    TunnelProxy proxy(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Content-Length: 2\r\n\r\nno");
    RawAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // Only http_proxy is set, so the plain http URL goes through the proxy, with the absolute URL
    // as the request target.
    const ProxyEnvironment environment({}, proxy.address(), {});
    HttpClient client;

    EXPECT_EQ(test::runTask(outcomeOf(client, server.url())), QStringLiteral("407 no"));
    ASSERT_EQ(proxy.requestLines().size(), 1);
    EXPECT_EQ(proxy.requestLines()[0], "GET " + server.url().toEncoded() + " HTTP/1.1");
    // The proxy answered on its own, so the target server received nothing.
    EXPECT_TRUE(server.request().isEmpty());
}

} // namespace
} // namespace lunveris
