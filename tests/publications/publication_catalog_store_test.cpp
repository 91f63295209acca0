/*
 * Tests PublicationCatalogStore against a demo vendor server that starts once per suite. The store
 * fetches the vendor's catalog, caches its exact text in publication_catalog.v1.json and falls
 * back on a seed loader when needed. Before each test, the fixture gets a fresh temporary folder,
 * clears the server's overrides and recorded requests, and resets the catalog route to the current
 * edition. makeStore counts the HTTP clients the store creates and sends file work through
 * FailingFileOperations, so tests can inject read failures and inspect recorded changes.
 * Parameterised tables cover remote failures that leave the local catalog in use, and the choice
 * between cache and seed.
 */
#include "publications/publication_catalog_store.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/json_reader.h"
#include "platform/resource_asset_reader.h"
#include "publications/publication_catalog_validator.h"
#include "updates/reader_vendor_endpoint.h"

#include "demo_catalog_route.h"
#include "demo_response.h"
#include "demo_vendor_data.h"
#include "demo_vendor_server.h"
#include "demo_works.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/manual_gate.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using demo::DemoCatalogEdition;
using demo::DemoCatalogRoute;
using demo::DemoResponse;
using demo::DemoVendorData;
using demo::DemoVendorServer;

// The cache's file name in the application directory; the .tmp and .previous suffixes name the
// files of a replacement in progress.
const QString cacheName = u"publication_catalog.v1.json"_s;

/// A catalog of one work "w1" whose one publication "w1.en" has version.
QByteArray catalogText(const char *generatedAt, const char *version)
{
    // %1 and %2 receive generatedAt and version; the text is built as a QString and returned as
    // UTF-8 bytes.
    return QStringLiteral(R"({"catalog_schema_version":1,"generated_at_utc":"%1","works":[{"work_id":"w1",)"
                          R"("canonical_title":"One","canonical_language_code":"en","publications":[)"
                          R"({"publication_id":"w1.en","work_id":"w1","language_code":"en","title":"One",)"
                          R"("version":"%2","publication_status":"available","manifest_version":2}]}]})")
        .arg(QString::fromLatin1(generatedAt), QString::fromLatin1(version))
        .toUtf8();
}

PublicationCatalog catalogOf(const QByteArray &text)
{
    // Tests compare parsed catalogs rather than bytes, using the validator's result as the
    // expected catalog for a text.
    return PublicationCatalogValidator().validate(text);
}

const QByteArray currentDocument = demo::demoCatalogDocument(DemoCatalogEdition::current);
const QByteArray olderDocument = demo::demoCatalogDocument(DemoCatalogEdition::older);
// The tests use this text wherever a catalog the validator rejects is needed.
const QByteArray invalidDocument = QByteArrayLiteral(R"({"catalog_schema_version":2})");

PublicationCatalogSeedLoader seedOf(QByteArray text)
{
    // The loader captures text by value and returns the same bytes on every call.
    return [text] { return text; };
}

PublicationCatalogSeedLoader noSeed()
{
    // The IoError models an unreadable seed, which the store absorbs as no seed (see
    // AnUnreadableSeedIsAbsorbed).
    return []() -> QByteArray { throw IoError(u"The seed asset is missing."_s); };
}

// Serves as a directory resolver. It counts each call, waits on gate when one is given, and throws
// IoError while the count is at most failingCalls; otherwise it yields directory. For example,
// with failingCalls 1 the first call throws and the second returns directory.
QCoro::Task<QString> directoryAfter(test::ManualGate *gate, QString directory, std::shared_ptr<int> calls,
                                    int failingCalls)
{
    // The count rises before the wait, so a call held at the gate has already been counted.
    ++*calls;
    if (gate != nullptr) {
        co_await *gate;
    }
    if (*calls <= failingCalls) {
        throw IoError(u"The application directory cannot be created."_s);
    }
    co_return directory;
}

class PublicationCatalogStoreTest : public test::TemporaryDirectoryTest {
public:
    // For the rows of the tables below.
    void behave(DemoCatalogRoute::Behaviour behaviour) { _route->setBehaviour(behaviour); }
    void answer(DemoResponse response) { serve(std::move(response)); }
    QUrl otherOrigin() const
    {
        QUrl url = catalogUrl();
        url.setHost(u"127.0.0.1"_s);
        return url;
    }

protected:
    static void SetUpTestSuite()
    {
        // The server and route are static, so one server with the prepared demo data serves every
        // test of this suite and of both parameterised subclasses.
        _server =
            std::make_unique<DemoVendorServer>(DemoVendorData::prepare(DemoVendorData::defaultFolder()));
        // The route is attached before the server starts, so the catalog path is served from the
        // first request.
        _route.emplace(*_server);
        _server->start();
        // A server stopped before its listening thread has begun to accept never stops, so the suite
        // waits for one answer before any test runs.
        HttpClient client;
        // The manual redirect policy keeps this readiness probe to a single request.
        test::runTask(client.send(HttpRequest::get(_server->url(u"/"_s), HttpRedirectPolicy::manual)));
    }

    static void TearDownTestSuite()
    {
        // The route was emplaced on *_server, so it is reset before the server is destroyed.
        _route.reset();
        _server.reset();
    }

    void SetUp() override
    {
        TemporaryDirectoryTest::SetUp();
        // Overrides, recorded requests and route behaviour persist on the static server between
        // tests; clearing them here makes every request count start at zero.
        _server->clearOverrides();
        _server->clearRequests();
        _route->setBehaviour(DemoCatalogRoute::Behaviour::current);
    }

    std::unique_ptr<PublicationCatalogStore>
    makeStore(PublicationCatalogSeedLoader seed, PublicationCatalogDownloadLimits limits = {},
              std::optional<DirectoryResolver> resolver = std::nullopt)
    {
        // The resolver defaults to the temporary root. The client factory adds one to _clients for
        // each HttpClient the store creates, and all file work goes through _files.
        return std::make_unique<PublicationCatalogStore>(
            resolver.value_or(fixedDirectoryResolver(root())), std::move(seed), catalogUrl(),
            [this] {
                ++_clients;
                return std::make_unique<HttpClient>();
            },
            limits, _files);
    }

    static QUrl catalogUrl() { return _server->url(QString::fromLatin1(DemoCatalogRoute::path)); }
    QString cacheFile() const { return joinPath(root(), cacheName); }
    QByteArray cache() const { return readFile(cacheName); }
    static int catalogRequests() { return _server->requestCount(DemoCatalogRoute::path); }
    void serve(DemoResponse response)
    {
        _server->overrideNext(QByteArray(DemoCatalogRoute::path), std::move(response));
    }

    static inline std::unique_ptr<DemoVendorServer> _server;
    static inline std::optional<DemoCatalogRoute> _route;
    test::FailingFileOperations _files;
    // The number of clients the store has made; tests compare it with the number of fetch
    // attempts.
    int _clients = 0;
};

TEST_F(PublicationCatalogStoreTest, TheFirstLoadTakesTheVendorsCatalogAndCachesItsExactText)
{
    // The seed is the older edition, so getting the current document back shows the vendor's
    // catalog won over the seed.
    const auto store = makeStore(seedOf(olderDocument));

    const PublicationCatalog catalog = test::runTask(store->load());

    EXPECT_EQ(catalog, catalogOf(currentDocument));
    EXPECT_EQ(cache(), currentDocument);
    // One request and one client show that the first load fetched exactly once.
    EXPECT_EQ(catalogRequests(), 1);
    EXPECT_EQ(_clients, 1);
    // Neither replacement file is left behind after a successful write.
    EXPECT_FALSE(exists(cacheName + u".tmp"_s));
    EXPECT_FALSE(exists(cacheName + u".previous"_s));
}

// Regression: the cache was written only into a folder the resolver had made.
TEST_F(PublicationCatalogStoreTest, CreatesAMissingApplicationFolder)
{
    // The resolver names a folder that does not exist yet, so the store must create a/b before it
    // writes the cache.
    const auto store = makeStore(seedOf(olderDocument), {}, test::namingDirectoryResolver(path(u"a/b"_s)));

    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));
    EXPECT_EQ(readFile(u"a/b/"_s + cacheName), currentDocument);
}

TEST_F(PublicationCatalogStoreTest, LoadsOfARunShareOneRequest)
{
    const auto store = makeStore(noSeed());

    // Both tasks are created before either runs, so they share one request.
    QCoro::Task<PublicationCatalog> first = store->load();
    QCoro::Task<PublicationCatalog> second = store->load();
    EXPECT_EQ(test::runTask(std::move(first)), catalogOf(currentDocument));
    EXPECT_EQ(test::runTask(std::move(second)), catalogOf(currentDocument));
    // After the route switches to the older edition, a further load still returns the current
    // catalog and makes no new request.
    _route->setBehaviour(DemoCatalogRoute::Behaviour::older);
    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));

    EXPECT_EQ(catalogRequests(), 1);
}

TEST_F(PublicationCatalogStoreTest, AcceptsAVendorCatalogThatRaisesVersionsNumerically)
{
    // The cache has "1.9" where the vendor now has "1.10", which is older only as text.
    writeFile(cacheName, olderDocument);
    // noSeed rules the seed out, so only the cache and the vendor's text compete.
    const auto store = makeStore(noSeed());

    const PublicationCatalogRefreshResult result = test::runTask(store->refresh());

    EXPECT_TRUE(result.refreshed);
    EXPECT_EQ(result.catalog, catalogOf(currentDocument));
    EXPECT_EQ(cache(), currentDocument);
}

TEST_F(PublicationCatalogStoreTest, RefusesAVendorCatalogThatLowersAVersion)
{
    writeFile(cacheName, currentDocument);
    // With the cache current and the vendor older, refreshed is false, the cache keeps its text,
    // and _files records no change.
    _route->setBehaviour(DemoCatalogRoute::Behaviour::older);
    const auto store = makeStore(noSeed());

    const PublicationCatalogRefreshResult result = test::runTask(store->refresh());

    EXPECT_FALSE(result.refreshed);
    EXPECT_EQ(result.catalog, catalogOf(currentDocument));
    EXPECT_EQ(cache(), currentDocument);
    EXPECT_TRUE(_files.changes().isEmpty());
}

TEST_F(PublicationCatalogStoreTest, RefusesADowngradeAgainstTheSeedToo)
{
    _route->setBehaviour(DemoCatalogRoute::Behaviour::older);
    // The seed is current and the vendor older, so the load keeps the seed's catalog and that text
    // becomes the cache.
    const auto store = makeStore(seedOf(currentDocument));

    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));
    EXPECT_EQ(cache(), currentDocument);
}

TEST_F(PublicationCatalogStoreTest, AcceptsTheCachedTextAgainWithoutWriting)
{
    writeFile(cacheName, currentDocument);
    const auto store = makeStore(noSeed());

    const PublicationCatalogRefreshResult result = test::runTask(store->refresh());

    EXPECT_TRUE(result.refreshed);
    // Bytes equal to the cache count as refreshed but cause no file change.
    EXPECT_TRUE(_files.changes().isEmpty());
}

TEST_F(PublicationCatalogStoreTest, WritesATextThatDiffersOnlyInWhiteSpace)
{
    writeFile(cacheName, currentDocument);
    // A trailing newline changes the bytes but not the parsed catalog, yet the store still
    // rewrites the cache, so the comparison is by text.
    const QByteArray spaced = currentDocument + QByteArrayLiteral("\n");
    serve(DemoResponse::withBody(200, spaced));
    const auto store = makeStore(noSeed());

    EXPECT_TRUE(test::runTask(store->refresh()).refreshed);
    EXPECT_EQ(cache(), spaced);
}

TEST_F(PublicationCatalogStoreTest, FollowsARedirectOnTheSameOrigin)
{
    // /data/moved.json answers with the current document, and the catalog path answers with a
    // relative 302 to it on the same server.
    _server->route("GET", "/data/moved.json",
                   [](const demo::DemoRequest &) { return DemoResponse::withBody(200, currentDocument); });
    serve(DemoResponse::redirect(302, QByteArrayLiteral("/data/moved.json")));
    const auto store = makeStore(noSeed());

    EXPECT_TRUE(test::runTask(store->refresh()).refreshed);
}

// A row of the remote-failure table: arrange sets up the failure on the fixture, and limits goes
// to makeStore, default when omitted.
struct RemoteFailureCase {
    const char *name;
    std::function<void(PublicationCatalogStoreTest &)> arrange;
    PublicationCatalogDownloadLimits limits = {};
};

// gtest prints parameter values through PrintTo; printing only the name keeps failure messages
// short.
void PrintTo(const RemoteFailureCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationCatalogStoreRemoteFailureTest : public PublicationCatalogStoreTest,
                                                 public ::testing::WithParamInterface<RemoteFailureCase> {};

TEST_P(PublicationCatalogStoreRemoteFailureTest, LeavesTheLocalCatalogInUse)
{
    // arrange runs before the store is made, so the behaviour or override is in place for its
    // request.
    GetParam().arrange(*this);
    const auto store = makeStore(seedOf(olderDocument), GetParam().limits);

    const PublicationCatalogRefreshResult result = test::runTask(store->refresh());

    EXPECT_FALSE(result.refreshed);
    EXPECT_EQ(result.catalog, catalogOf(olderDocument));
    // The seed went to the cache as the local catalog; the vendor's text never did.
    EXPECT_EQ(cache(), olderDocument);
    // Exactly one client is made, so none of these failures leads to a second attempt.
    EXPECT_EQ(_clients, 1);
}

PublicationCatalogDownloadLimits shortWaits()
{
    PublicationCatalogDownloadLimits limits;
    // 300 ms for the head and for gaps in the body keeps the two stall rows short.
    limits.head = 300ms;
    limits.idle = 300ms;
    return limits;
}

PublicationCatalogDownloadLimits smallBodies()
{
    PublicationCatalogDownloadLimits limits;
    // 100 bytes is less than the current document, so the route's normal answer exceeds the limit.
    limits.maximumBodyBytes = 100;
    return limits;
}

using Store = PublicationCatalogStoreTest;
using Behaviour = DemoCatalogRoute::Behaviour;

// The last lambda names each case after its row's name field, for example
// Cases/PublicationCatalogStoreRemoteFailureTest.LeavesTheLocalCatalogInUse/NotModified. A 304
// counts as a failure here as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationCatalogStoreRemoteFailureTest,
    ::testing::Values(
        RemoteFailureCase{"ServerError", [](Store &test) { test.behave(Behaviour::serverError); }},
        RemoteFailureCase{"NotModified", [](Store &test) { test.answer(DemoResponse::withBody(304, {})); }},
        RemoteFailureCase{"InvalidUtf8", [](Store &test) { test.behave(Behaviour::invalidUtf8); }},
        RemoteFailureCase{"TruncatedBody", [](Store &test) { test.behave(Behaviour::truncatedBody); }},
        RemoteFailureCase{"InvalidCatalog",
                          [](Store &test) { test.answer(DemoResponse::withBody(200, invalidDocument)); }},
        RemoteFailureCase{
            "RedirectToAnotherOrigin",
            [](Store &test) { test.answer(DemoResponse::redirect(302, test.otherOrigin().toEncoded())); }},
        RemoteFailureCase{"NoHead", [](Store &test) { test.behave(Behaviour::stallBeforeHead); },
                          shortWaits()},
        RemoteFailureCase{"StalledBody", [](Store &test) { test.behave(Behaviour::stallInBody); },
                          shortWaits()},
        RemoteFailureCase{"BodyBeyondItsLimit", [](Store &) {}, smallBodies()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PublicationCatalogStoreTest, ARefusedAddressMakesNoRequest)
{
    // Built without makeStore, with an ftp address. The store refuses the scheme before calling
    // the factory, so _clients stays zero.
    PublicationCatalogStore store(fixedDirectoryResolver(root()), seedOf(olderDocument),
                                  QUrl(u"ftp://localhost/data/publication-catalog.v1.json"_s), [this] {
                                      ++_clients;
                                      return std::make_unique<HttpClient>();
                                  });

    const PublicationCatalogRefreshResult result = test::runTask(store.refresh());

    EXPECT_FALSE(result.refreshed);
    EXPECT_EQ(result.catalog, catalogOf(olderDocument));
    EXPECT_EQ(_clients, 0);
}

TEST_F(PublicationCatalogStoreTest, AfterLoadOfflineLoadsMakeNoRequestUntilRefresh)
{
    const auto store = makeStore(seedOf(olderDocument));

    // loadOffline settles on the seed, and later loads reuse it without asking the vendor.
    EXPECT_EQ(test::runTask(store->loadOffline()), catalogOf(olderDocument));
    EXPECT_EQ(test::runTask(store->load()), catalogOf(olderDocument));
    EXPECT_EQ(catalogRequests(), 0);

    // Only refresh asks the vendor; the load after it returns the fetched catalog with no second
    // request.
    EXPECT_TRUE(test::runTask(store->refresh()).refreshed);
    EXPECT_EQ(catalogRequests(), 1);
    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));
    EXPECT_EQ(catalogRequests(), 1);
}

TEST_F(PublicationCatalogStoreTest, ARefreshReplacesTheCatalogOfLaterLoads)
{
    _route->setBehaviour(DemoCatalogRoute::Behaviour::older);
    const auto store = makeStore(noSeed());
    // The first load fetches the older edition; then refresh fetches the current one, making two
    // requests in all.
    EXPECT_EQ(test::runTask(store->load()), catalogOf(olderDocument));

    _route->setBehaviour(DemoCatalogRoute::Behaviour::current);
    const PublicationCatalogRefreshResult result = test::runTask(store->refresh());

    EXPECT_TRUE(result.refreshed);
    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));
    EXPECT_EQ(catalogRequests(), 2);
}

TEST_F(PublicationCatalogStoreTest, AnInvalidCacheAndSeedGiveTheNullCatalogWithoutWriting)
{
    writeFile(cacheName, invalidDocument);
    _route->setBehaviour(DemoCatalogRoute::Behaviour::serverError);
    const auto store = makeStore(seedOf(invalidDocument));

    // With both cache and seed invalid and the vendor failing, the result is the null catalog,
    // equal to empty().
    const PublicationCatalog catalog = test::runTask(store->load());

    EXPECT_TRUE(catalog.isNull());
    EXPECT_EQ(catalog, PublicationCatalog::empty());
    // Nothing is written, so the invalid cache keeps its bytes.
    EXPECT_TRUE(_files.changes().isEmpty());
    EXPECT_EQ(cache(), invalidDocument);
}

TEST_F(PublicationCatalogStoreTest, MovesALeftOverBackupBackBeforeReadingTheCache)
{
    // An interrupted replacement: the old cache waits under its backup name.
    writeFile(cacheName + u".previous"_s, olderDocument);
    // noSeed makes the backup the only possible source of the catalog.
    const auto store = makeStore(noSeed());

    // loadOffline renames .previous back to the cache name before reading it.
    EXPECT_EQ(test::runTask(store->loadOffline()), catalogOf(olderDocument));
    EXPECT_EQ(cache(), olderDocument);
    EXPECT_FALSE(exists(cacheName + u".previous"_s));
}

TEST_F(PublicationCatalogStoreTest, ACacheThatFailsItsCheckInPlaceIsPutBack)
{
    writeFile(cacheName, olderDocument);
    // Reads of the cache: the local fallback's, the unchanged-text test's, then the check once the new
    // text is in place.
    _files.failOn(test::FileOperation::read, cacheFile(), 3);
    // Because the third read fails, the in-place check of the new text fails too. The store then
    // renames .previous back, leaving the older cache and no replacement files.
    const auto store = makeStore(noSeed());

    const PublicationCatalogRefreshResult result = test::runTask(store->refresh());

    EXPECT_FALSE(result.refreshed);
    EXPECT_EQ(result.catalog, catalogOf(olderDocument));
    EXPECT_EQ(cache(), olderDocument);
    EXPECT_FALSE(exists(cacheName + u".tmp"_s));
    EXPECT_FALSE(exists(cacheName + u".previous"_s));
    // The recorded rename shows the backup was restored rather than the old text being rewritten.
    EXPECT_TRUE(_files.changes().contains(
        u"rename publication_catalog.v1.json.previous -> publication_catalog.v1.json"_s));
}

// Regression: a catch-all turned the reader's own faults into "no catalog from there".
TEST_F(PublicationCatalogStoreTest, AStateErrorOfTheSeedPropagates)
{
    // A StateError from the seed passes through loadOffline instead of being taken as a missing
    // seed.
    const auto store = makeStore([]() -> QByteArray { throw StateError(u"A fault of the reader."_s); });
    EXPECT_EQ(test::failureOf<StateError>(store->loadOffline()), u"A fault of the reader."_s);
}

TEST_F(PublicationCatalogStoreTest, AStateErrorOfTheRemotePathPropagates)
{
    // The client factory itself throws, so refresh fails before any request is made.
    PublicationCatalogStore store(
        fixedDirectoryResolver(root()), seedOf(olderDocument), catalogUrl(),
        []() -> std::unique_ptr<HttpClient> { throw StateError(u"A fault of the reader."_s); });
    EXPECT_EQ(test::failureOf<StateError>(store.refresh()), u"A fault of the reader."_s);
}

TEST_F(PublicationCatalogStoreTest, AnUnreadableSeedIsAbsorbed)
{
    // An IoError from the seed, with no cache present, gives the empty catalog.
    const auto store = makeStore([]() -> QByteArray { throw IoError(u"The asset is missing."_s); });
    EXPECT_EQ(test::runTask(store->loadOffline()), PublicationCatalog::empty());
}

TEST_F(PublicationCatalogStoreTest, AFailedFirstLoadIsSharedByItsCallersOnlyAndTriedAgain)
{
    test::ManualGate gate;
    auto calls = std::make_shared<int>(0);
    const QString directory = root();
    // The resolver waits at the gate and fails on its first call only.
    const auto store = makeStore(
        noSeed(), {}, [&gate, directory, calls] { return directoryAfter(&gate, directory, calls, 1); });

    // Both loads start before the gate opens, so they join one attempt: the resolver runs once and
    // both fail with its IoError.
    QCoro::Task<PublicationCatalog> first = store->load();
    QCoro::Task<PublicationCatalog> second = store->load();
    gate.open();

    EXPECT_EQ(test::failureOf<IoError>(std::move(first)), u"The application directory cannot be created."_s);
    EXPECT_EQ(test::failureOf<IoError>(std::move(second)), u"The application directory cannot be created."_s);
    EXPECT_EQ(*calls, 1);
    // The failure is not kept; the third load calls the resolver again, gets the directory and
    // fetches the current catalog.
    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));
    EXPECT_EQ(*calls, 2);
}

TEST_F(PublicationCatalogStoreTest, AFirstLoadThatFailsAtOnceIsTriedAgain)
{
    auto calls = std::make_shared<int>(0);
    const QString directory = root();
    const auto store =
        makeStore(noSeed(), {}, [directory, calls] { return directoryAfter(nullptr, directory, calls, 1); });

    EXPECT_EQ(test::failureOf<IoError>(store->load()), u"The application directory cannot be created."_s);
    EXPECT_EQ(test::runTask(store->load()), catalogOf(currentDocument));
}

// A row of the local-choice table; written says whether the store recorded any file change.
struct LocalChoiceCase {
    const char *name;
    /// The cache file's text, or nothing for no file.
    std::optional<QByteArray> cache;
    /// The seed's text, or nothing for a seed that cannot be read.
    std::optional<QByteArray> seed;
    /// The text of the catalog chosen, or nothing for the null catalog.
    std::optional<QByteArray> chosen;
    // When true, the cache must afterwards hold the chosen text.
    bool written;
};

void PrintTo(const LocalChoiceCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationCatalogStoreLocalChoiceTest : public PublicationCatalogStoreTest,
                                               public ::testing::WithParamInterface<LocalChoiceCase> {};

TEST_P(PublicationCatalogStoreLocalChoiceTest, ChoosesBetweenCacheAndSeed)
{
    const LocalChoiceCase &row = GetParam();
    // When row.cache is empty, no cache file exists.
    if (row.cache) {
        writeFile(cacheName, *row.cache);
    }
    const auto store = makeStore(row.seed ? seedOf(*row.seed) : noSeed());

    const PublicationCatalog catalog = test::runTask(store->loadOffline());

    EXPECT_EQ(catalog, row.chosen ? catalogOf(*row.chosen) : PublicationCatalog::empty());
    // When the store writes, the cache holds the chosen text; otherwise an existing cache keeps
    // its bytes.
    EXPECT_EQ(!_files.changes().isEmpty(), row.written);
    if (row.written) {
        EXPECT_EQ(cache(), *row.chosen);
    } else if (row.cache) {
        EXPECT_EQ(cache(), *row.cache);
    }
    // loadOffline never sends a catalog request to the vendor.
    EXPECT_EQ(catalogRequests(), 0);
}

// Two generation times and two versions of w1.en combine into the rows below. march19Offset is the
// same instant as march19, written with a +02:00 offset.
const QByteArray january19 = catalogText("2025-01-01T00:00:00Z", "1.9");
const QByteArray march19 = catalogText("2025-03-01T00:00:00Z", "1.9");
const QByteArray march19Offset = catalogText("2025-03-01T02:00:00+02:00", "1.9");
const QByteArray january20 = catalogText("2025-01-01T00:00:00Z", "2.0");
const QByteArray march20 = catalogText("2025-03-01T00:00:00Z", "2.0");

// The later generation wins unless the earlier one has a higher version. For example, with cache
// march19 and seed january20, the seed wins because 2.0 is above 1.9. An invalid or unreadable
// side simply drops out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationCatalogStoreLocalChoiceTest,
    ::testing::Values(LocalChoiceCase{"SeedGeneratedLater", january19, march19, march19, true},
                      LocalChoiceCase{"CacheGeneratedLater", march19, january19, march19, false},
                      // The same instant written differently: a tie, which the cache wins.
                      LocalChoiceCase{"SameTimeCacheWins", march19Offset, march19, march19Offset, false},
                      LocalChoiceCase{"SeedRaisesAVersionOfANewerCache", march19, january20, january20, true},
                      LocalChoiceCase{"CacheRaisesAVersionOfANewerSeed", january20, march19, january20,
                                      false},
                      LocalChoiceCase{"SeedOnly", std::nullopt, march20, march20, true},
                      LocalChoiceCase{"InvalidCache", invalidDocument, march20, march20, true},
                      LocalChoiceCase{"CacheOnly", march19, std::nullopt, march19, false},
                      LocalChoiceCase{"InvalidSeed", march19, invalidDocument, march19, false},
                      LocalChoiceCase{"Neither", invalidDocument, invalidDocument, std::nullopt, false},
                      LocalChoiceCase{"NothingAtAll", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PublicationCatalogStoreDefaultsTest, FetchesFromTheVendorOverHttps)
{
    // The default address uses https, the vendor endpoint's host and the catalog path.
    const QUrl url = PublicationCatalogStore::defaultCatalogUrl();
    EXPECT_EQ(url.scheme(), u"https"_s);
    EXPECT_EQ(url.host(), readerVendorEndpoint().host);
    EXPECT_EQ(url.path(), u"/data/publication-catalog.v1.json"_s);
}

TEST(PublicationCatalogStoreDefaultsTest, TheSeedAssetIsAValidCatalogOfTheDemoWorks)
{
    // assetSeedLoader returns the bytes stored at seedAssetPath.
    const QByteArray seed = PublicationCatalogStore::assetSeedLoader()();
    EXPECT_EQ(seed, ResourceAssetReader().readBytes(PublicationCatalogStore::seedAssetPath.toString()));
    // The vendor's document adds download data once it serves packages; the works stay the same.
    EXPECT_EQ(catalogOf(seed), catalogOf(currentDocument));
    // Each demo work must have at least two available publications in the seed.
    for (const demo::DemoWork &work : demo::demoWorks()) {
        EXPECT_GE(catalogOf(seed).workForId(work.workId)->availablePublications().size(), 2);
    }
}

} // namespace
} // namespace lunveris
