/*
 * Tests PublicationPackageDownloader against the DownloadTest fixture, which provides a demo
 * account server, a library, a reading policy, catalog entries and demo packages.
 * resolveDownloadAddress turns a catalog entry's download address into a URL relative to the
 * catalog document or fails with a code. downloadAndInstall fetches the package and checks it
 * against the catalog's size, hash and identity before installing it or passing it to a callback;
 * it also stops on an idle body, a body under the rate floor or a policy change, and the tests
 * check that no download file is left behind. validateAndInstallPackage checks a file already on
 * disk, calls onValidated after the identity check, then installs, and leaves the file to its
 * caller.
 */
#include "publications/publication_package_downloader.h"

#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/http_error.h"
#include "publications/download_test_fixture.h"
#include "publications/publication_package_download_exception.h"
#include "updates/reader_access_blocked.h"

#include "support/failure_of.h"
#include "support/fake_timer_factory.h"
#include "support/run_task.h"

#include "demo_account_api.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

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

// The demo publication most of these tests download.
const QString saltRoad = u"salt-road.es"_s;

/// The code and text form of the download error a task fails with; "" when it fails otherwise.
template <typename T> std::pair<QString, QString> downloadErrorOf(QCoro::Task<T> task)
{
    // Any other exception escapes and fails the test; a task that succeeds gives a pair of empty
    // strings.
    try {
        test::runTask(std::move(task));
    } catch (const PublicationPackageDownloadException &error) {
        return {error.code(), error.toString()};
    }
    return {};
}

class PublicationPackageDownloaderTest : public test::DownloadTest {
public:
    // With an empty callback in the second argument, the package is installed into the fixture's
    // library, as installedNames then shows.
    QCoro::Task<Publication> download(PublicationModel entry)
    {
        return _downloader->downloadAndInstall(catalogAddress(), {}, std::move(entry));
    }

    static QByteArray downloadPathOf(const QString &publicationId)
    {
        return DemoAccountApi::downloadPath(publicationId);
    }

    /// A package file in the library folder holding bytes.
    QString packageFile(const QByteArray &bytes)
    {
        // Creates the library folder first, since a test may run before the fixture has made it.
        QDir().mkpath(libraryDirectory());
        const QString file = joinPath(libraryDirectory(), u".salt-road.es.1.download.lunverisbook"_s);
        writeFileFlushed(file, bytes);
        return file;
    }
};

// --- the download address --------------------------------------------------------------------------------

struct AddressCase {
    const char *name;
    std::optional<QString> downloadUrl;
    /// The resolved address, or the code it fails with.
    QString expected;
};

// Lets gtest name a failing row by its name instead of printing its bytes.
void PrintTo(const AddressCase &row, std::ostream *out)
{
    *out << row.name;
}

class DownloadAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(DownloadAddressTest, IsResolvedAgainstTheCatalogDocument)
{
    PublicationModel entry;
    entry.downloadUrl = GetParam().downloadUrl;
    const QUrl catalog(u"https://vendor.example/data/publication-catalog.v1.json"_s);
    // Holds either the resolved address or the code of the exception, so one expected string
    // covers success and failure alike.
    QString outcome;
    try {
        outcome = PublicationPackageDownloader::resolveDownloadAddress(catalog, entry).toString();
    } catch (const PublicationPackageDownloadException &error) {
        outcome = error.code();
    }
    EXPECT_EQ(outcome, GetParam().expected);
}

// A bare file name resolves next to the catalog document and an absolute path against its origin;
// another host over http and an ending in capitals are accepted; a missing or blank address is
// unavailable; the ftp scheme, another ending and a missing host are invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadAddressTest,
    ::testing::Values(AddressCase{"AFileNameNextToTheCatalog", u"book.lunverisbook"_s,
                                  u"https://vendor.example/data/book.lunverisbook"_s},
                      AddressCase{"AnAbsolutePath", u"/downloads/book.lunverisbook"_s,
                                  u"https://vendor.example/downloads/book.lunverisbook"_s},
                      AddressCase{"AnotherHostOverHttp", u"http://mirror.example/b.lunverisbook"_s,
                                  u"http://mirror.example/b.lunverisbook"_s},
                      AddressCase{"TheEndingInCapitals", u"BOOK.LUNVERISBOOK"_s,
                                  u"https://vendor.example/data/BOOK.LUNVERISBOOK"_s},
                      AddressCase{"Missing", std::nullopt, u"catalog_download_url_unavailable"_s},
                      AddressCase{"OnlySpaces", u"   "_s, u"catalog_download_url_unavailable"_s},
                      AddressCase{"TheFtpScheme", u"ftp://vendor.example/book.lunverisbook"_s,
                                  u"catalog_download_url_invalid"_s},
                      AddressCase{"AnotherEnding", u"https://vendor.example/book.zip"_s,
                                  u"catalog_download_url_invalid"_s},
                      AddressCase{"NoHost", u"https:book.lunverisbook"_s, u"catalog_download_url_invalid"_s}),
    [](const ::testing::TestParamInfo<AddressCase> &info) { return std::string(info.param.name); });

// A relative catalog address has no origin to resolve against, so even a plain file name is
// unavailable.
TEST(DownloadAddressRelativeCatalogTest, ARelativeCatalogAddressHasNoOrigin)
{
    PublicationModel entry;
    entry.downloadUrl = u"book.lunverisbook"_s;
    // Wrapped in a coroutine because downloadErrorOf takes a task; the exception is thrown inside
    // its body.
    EXPECT_EQ(downloadErrorOf([&]() -> QCoro::Task<void> {
                  PublicationPackageDownloader::resolveDownloadAddress(QUrl(u"data/catalog.json"_s), entry);
                  co_return;
              }())
                  .first,
              u"catalog_download_url_unavailable"_s);
}

// --- the catalog-address download ------------------------------------------------------------------------

TEST_F(PublicationPackageDownloaderTest, InstallsThePackageFromTheCatalogAddressAndDeletesItsFile)
{
    const Publication installed = test::runTask(download(catalogEntry(saltRoad)));

    EXPECT_EQ(installed.bookId(), saltRoad);
    EXPECT_EQ(installedNames(), QStringList{saltRoad});
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
    // The package request from the catalog address carries no Authorization header.
    EXPECT_EQ(server().requests().constLast().header("Authorization"), std::nullopt);
}

TEST_F(PublicationPackageDownloaderTest, FollowsARedirectToAnHttpsAddress)
{
    // The next request to the moved path answers with a 302 to the real package path, which the
    // server then serves as usual.
    server().overrideNext("/downloads/moved.lunverisbook",
                          DemoResponse::redirect(302, downloadPathOf(saltRoad)));
    PublicationModel entry = catalogEntry(saltRoad);
    entry.downloadUrl = u"/downloads/moved.lunverisbook"_s;

    test::runTask(download(entry));

    EXPECT_EQ(installedNames(), QStringList{saltRoad});
}

struct FetchFailureCase {
    const char *name;
    // Changes the entry, or queues a server answer for its package path, before the download
    // starts.
    std::function<void(PublicationModel &)> arrange;
    const char *code;
    const char *text;
};

void PrintTo(const FetchFailureCase &row, std::ostream *out)
{
    *out << row.name;
}

class FetchFailureTest : public PublicationPackageDownloaderTest,
                         public ::testing::WithParamInterface<FetchFailureCase> {};

TEST_P(FetchFailureTest, FailsWithItsCodeInstallsNothingAndDeletesItsFile)
{
    PublicationModel entry = catalogEntry(saltRoad);
    GetParam().arrange(entry);

    const auto [code, text] = downloadErrorOf(download(entry));

    EXPECT_EQ(code, QString::fromLatin1(GetParam().code));
    EXPECT_EQ(text, u"PublicationPackageDownloadException: "_s + QString::fromUtf8(GetParam().text));
    EXPECT_TRUE(installedNames().isEmpty());
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
}

// A 200 answer carrying the given bytes as an octet stream.
DemoResponse packageBody(QByteArray body)
{
    DemoResponse response = DemoResponse::withBody(200, std::move(body), "application/octet-stream");
    return response;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchFailureTest,
    ::testing::Values(
        FetchFailureCase{"NotFound",
                         [](PublicationModel &entry) {
                             test::DownloadTest::server().overrideNext(
                                 DemoAccountApi::downloadPath(entry.publicationId),
                                 DemoResponse::withBody(404, "missing"));
                         },
                         "package_http_404", "Publication download failed with HTTP 404."},
        FetchFailureCase{"ARedirectToAnotherScheme",
                         [](PublicationModel &entry) {
                             // A redirect to another scheme is not followed; its status becomes
                             // the failure code.
                             test::DownloadTest::server().overrideNext(
                                 DemoAccountApi::downloadPath(entry.publicationId),
                                 DemoResponse::redirect(302, "ftp://localhost/x.lunverisbook"));
                         },
                         "package_http_302", "Publication download failed with HTTP 302."},
        // A redirect that leaves https would show the user's reading to anyone on the way; it stands
        // as the answer, as for the package request.
        FetchFailureCase{"ARedirectFromHttpsToHttp",
                         [](PublicationModel &entry) {
                             test::DownloadTest::server().overrideNext(
                                 DemoAccountApi::downloadPath(entry.publicationId),
                                 DemoResponse::redirect(
                                     307,
                                     "http://localhost" + DemoAccountApi::downloadPath(entry.publicationId)));
                         },
                         "package_http_307", "Publication download failed with HTTP 307."},
        FetchFailureCase{"MoreBytesThanTheCatalogSize",
                         [](PublicationModel &entry) {
                             // Five bytes more than the catalog size.
                             test::DownloadTest::server().overrideNext(
                                 DemoAccountApi::downloadPath(entry.publicationId),
                                 packageBody(test::DownloadTest::package(entry.publicationId).archive +
                                             "extra"));
                         },
                         "package_size_mismatch", "Downloaded publication size does not match the catalog."},
        FetchFailureCase{"FewerBytesThanTheCatalogSize",
                         [](PublicationModel &entry) {
                             // One byte fewer than the catalog size.
                             test::DownloadTest::server().overrideNext(
                                 DemoAccountApi::downloadPath(entry.publicationId),
                                 packageBody(
                                     test::DownloadTest::package(entry.publicationId).archive.chopped(1)));
                         },
                         "package_size_mismatch", "Downloaded publication size does not match the catalog."},
        FetchFailureCase{"OtherBytesOfTheCatalogSize",
                         [](PublicationModel &entry) {
                             // The same size with one bit of byte 10 flipped, so only the hash can
                             // tell it apart.
                             QByteArray changed = test::DownloadTest::package(entry.publicationId).archive;
                             changed[10] ^= 0x01;
                             test::DownloadTest::server().overrideNext(
                                 DemoAccountApi::downloadPath(entry.publicationId), packageBody(changed));
                         },
                         "package_hash_mismatch", "Downloaded publication hash does not match the catalog."},
        FetchFailureCase{"AnInvalidCatalogHash", [](PublicationModel &entry) { entry.fileHash = u"abc"_s; },
                         "catalog_hash_invalid", "The publication hash is invalid."},
        FetchFailureCase{"NoCatalogSize", [](PublicationModel &entry) { entry.fileSize.reset(); },
                         "catalog_identity_unavailable", "Publication distribution metadata is unavailable."},
        FetchFailureCase{
            "AnotherVersionThanTheCatalogs", [](PublicationModel &entry) { entry.version = u"9.0"_s; },
            "package_identity_mismatch", "Downloaded publication does not match the selected Publication."}),
    [](const ::testing::TestParamInfo<FetchFailureCase> &info) { return std::string(info.param.name); });

// The digest of a body of several megabytes is taken on a worker in batches while it arrives: the whole
// body is hashed in order, so a body of the catalog's digest passes on to the validation and one that
// differs in its last byte does not.
TEST_F(PublicationPackageDownloaderTest, ALargeBodyIsHashedWholeAndInOrder)
{
    // 900000 records of ten digits, 9000000 bytes in all; each is index % 7919 padded with zeros,
    // so index 7920 gives "0000000001".
    QByteArray body;
    for (int index = 0; index < 900000; ++index) {
        body += QByteArray::number(index % 7919).rightJustified(10, '0');
    }
    PublicationModel entry = catalogEntry(saltRoad);
    // The catalog's size and hash are set to the body's, so only the streamed hashing decides
    // whether it passes.
    entry.fileSize = body.size();
    entry.fileHash = sha256Hex(body);
    server().overrideNext(DemoAccountApi::downloadPath(saltRoad), packageBody(body));

    // The body matches the catalog, so it reaches package validation, which refuses it as
    // unsigned; that error shows the digest of the whole body was accepted.
    EXPECT_EQ(test::failureOf<FormatError>(download(entry)), u"Unsigned publication package."_s);

    // Only the last byte changes, so this hash mismatch shows the digest covers the end of the
    // body.
    body[body.size() - 1] = 'x';
    server().overrideNext(DemoAccountApi::downloadPath(saltRoad), packageBody(body));
    EXPECT_EQ(downloadErrorOf(download(entry)).first, u"package_hash_mismatch"_s);
    EXPECT_TRUE(installedNames().isEmpty());
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
}

TEST_F(PublicationPackageDownloaderTest, AStalledBodyEndsWithTheIdleTimeOut)
{
    // The server sends the first 100 bytes and then goes silent.
    DemoResponse stalled = packageBody(package(saltRoad).archive);
    stalled.stallAfterBytes = 100;
    server().overrideNext(downloadPathOf(saltRoad), stalled);

    // Its own downloader, whose idle time-out runs out soon; the fixture's keeps the product's. Connecting
    // and the head keep their long time-outs, so that the idle one is the one that ends the fetch.
    PublicationPackageDownloader impatient(*_library, _library->validator(), defaultHttpClientFactory(),
                                           _policy.controller(), std::chrono::milliseconds(1500));
    // The idle time-out ends the fetch with this HttpTimeoutError message.
    EXPECT_EQ(test::failureOf<HttpTimeoutError>(
                  impatient.downloadAndInstall(catalogAddress(), {}, catalogEntry(saltRoad))),
              QStringLiteral("The HTTP body stalled."));
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
}

struct SlowBodyCase {
    const char *name;
    /// What the server sends before it stalls.
    qsizetype bytesBeforeStall;
    /// The windows of the rate floor that pass before one ends the fetch.
    int windowsPassed;
};

void PrintTo(const SlowBodyCase &row, std::ostream *out)
{
    *out << row.name;
}

class SlowBodyTest : public PublicationPackageDownloaderTest,
                     public ::testing::WithParamInterface<SlowBodyCase> {};

// With only an idle time-out, a server sending a byte every few seconds kept the fetch alive for ever.
TEST_P(SlowBodyTest, AWindowUnderTheRateFloorEndsTheFetchAsTheIdleTimeOutDoes)
{
    // Rate-floor windows fire only when the test fires them, and the library is rebuilt with
    // 60-second windows, so 60 KiB per window works out to 1024 bytes a second.
    const auto timers = std::make_shared<test::FakeTimerFactory>();
    remakeLibrary(systemFileOperations(), timers, 60s);
    const QByteArray body(200'000, 'x');
    PublicationModel entry = catalogEntry(saltRoad);
    entry.fileSize = body.size();
    DemoResponse slow = packageBody(body);
    slow.stallAfterBytes = GetParam().bytesBeforeStall;
    server().overrideNext(downloadPathOf(saltRoad), slow);
    QCoro::Task<Publication> downloading = download(entry);
    // Waits until one download file holds exactly the bytes sent before the stall, so that every
    // window fired below sees all of them.
    ASSERT_TRUE(test::eventually([this] {
        const QStringList files = downloadFilesLeft();
        return files.size() == 1 &&
               QFileInfo(joinPath(libraryDirectory(), files.front())).size() == GetParam().bytesBeforeStall;
    }));

    for (int window = 0; window < GetParam().windowsPassed; ++window) {
        // A window at or above the floor lets the fetch go on and schedules exactly one next
        // window.
        ASSERT_TRUE(timers->fireNext());
        ASSERT_EQ(timers->pendingCount(), 1U);
    }
    // The next window falls under the floor and ends the fetch.
    ASSERT_TRUE(timers->fireNext());

    // The floor ends the fetch with the same exception type as the idle time-out, and the partial
    // file is removed.
    EXPECT_THROW(test::runTask(std::move(downloading)), HttpTimeoutError);
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
    EXPECT_TRUE(installedNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowBodyTest,
    ::testing::Values(SlowBodyCase{"ATrickle", 512, 0},
                      // 60 KiB in the first minute pass; the empty minute after them does not.
                      SlowBodyCase{"AFirstWindowAtTheFloor", 60 * 1024, 1},
                      SlowBodyCase{"AFirstWindowJustUnderTheFloor", 60 * 1024 - 1, 0}),
    [](const ::testing::TestParamInfo<SlowBodyCase> &info) { return std::string(info.param.name); });

// The deletion went around the library's file operations; once it could fail, it turned a good staging
// into a failed migration step.
TEST_F(PublicationPackageDownloaderTest, ADeletionThatFailsAfterAGoodStagingLeavesTheFileToTheNextRun)
{
    // Makes the deletion of the download file fail.
    test::FailingDownloadFileDeletion operations;
    remakeLibrary(operations);
    const PublicationModel entry = catalogEntry(saltRoad);
    PublicationLibrary *const library = _library.get();

    // The callback stages the package for the work's migration instead of installing it.
    const Publication staged = test::runTask(_downloader->downloadAndInstall(
        catalogAddress(),
        [library, workId = entry.workId](QString file) {
            return library->stageMigrationPackage(std::move(file), workId);
        },
        entry));

    EXPECT_EQ(staged.bookId(), saltRoad);
    // The single deletion failed, yet the staged publication is still returned.
    EXPECT_EQ(operations.failures(), 1);
    // The staged package matches the catalog entry even though its download file stayed.
    EXPECT_TRUE(test::runTask(_library->stagedPackageMatches(entry.workId, entry)));
    // The file the failed deletion kept is still in the library folder.
    EXPECT_EQ(downloadFilesLeft().size(), 1);
    // The next run's library deletes it at its first load.
    remakeLibrary(systemFileOperations());
    test::runTask(_library->load());
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
}

TEST_F(PublicationPackageDownloaderTest, APolicyChangeDuringTheFetchAbortsItAsARefusal)
{
    // The stall keeps the fetch open while the policy changes.
    DemoResponse slow = packageBody(package(saltRoad).archive);
    slow.stallAfterBytes = 100;
    server().overrideNext(downloadPathOf(saltRoad), slow);
    QCoro::Task<Publication> downloading = download(catalogEntry(saltRoad));
    // Waits until the package request has reached the server, so that the change happens
    // mid-fetch.
    ASSERT_TRUE(test::eventually(
        [] { return test::DownloadTest::server().requestCount(downloadPathOf(saltRoad)) == 1; }));

    _policy.changeDecision();

    // The policy change surfaces as ReaderAccessBlocked rather than as a download error, and the
    // partial file is removed.
    EXPECT_THROW(test::runTask(std::move(downloading)), ReaderAccessBlocked);
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
    EXPECT_TRUE(installedNames().isEmpty());
}

// --- validating and installing a file on disk
// ---------------------------------------------------------------

TEST_F(PublicationPackageDownloaderTest, AFileOneByteShortFailsBeforeAnyHashing)
{
    const demo::DemoPackage &demo = package(saltRoad);
    const QString file = packageFile(demo.archive.chopped(1));

    // Given the hash, the size, the file and the entry; with no callbacks the package would be
    // installed into the library.
    const auto [code, text] = downloadErrorOf(_downloader->validateAndInstallPackage(
        demo.sha256, demo.archive.size(), file, catalogEntry(saltRoad)));

    EXPECT_EQ(code, u"package_size_mismatch"_s);
    // For a file on disk, the message names the trusted metadata rather than the catalog.
    EXPECT_EQ(text, u"PublicationPackageDownloadException: Downloaded publication size does not match the "
                    u"trusted metadata."_s);
    // On failure the file is left where it was; deleting it is up to the caller.
    EXPECT_EQ(entryType(file), FileEntryType::file);
}

TEST_F(PublicationPackageDownloaderTest, AFileWithAnotherHashFailsAndIsLeftToItsCaller)
{
    const demo::DemoPackage &demo = package(saltRoad);
    const QString file = packageFile(demo.archive);

    // A hash other than the package's, for a file of the right size.
    const auto [code, text] = downloadErrorOf(_downloader->validateAndInstallPackage(
        QString(64, u'0'), demo.archive.size(), file, catalogEntry(saltRoad)));

    EXPECT_EQ(code, u"package_hash_mismatch"_s);
    EXPECT_EQ(text, u"PublicationPackageDownloadException: Downloaded publication hash does not match the "
                    u"trusted metadata."_s);
    EXPECT_EQ(entryType(file), FileEntryType::file);
}

TEST_F(PublicationPackageDownloaderTest, OnValidatedRunsAfterTheIdentityTestAndBeforeTheInstallation)
{
    const demo::DemoPackage &demo = package(saltRoad);
    const QString file = packageFile(demo.archive);
    std::vector<QString> steps;

    // The hash is given in capitals and still matches, so the comparison ignores case.
    test::runTask(_downloader->validateAndInstallPackage(
        demo.sha256.toUpper(), demo.archive.size(), file, catalogEntry(saltRoad),
        [this, &steps](QString installing) -> QCoro::Task<Publication> {
            steps.push_back(u"install"_s);
            QCoro::Task<Publication> task =
                _library->installOrReplacePackage(installing, catalogEntry(saltRoad));
            co_return co_await std::move(task);
        },
        [&steps]() -> QCoro::Task<void> {
            steps.push_back(u"validated"_s);
            co_return;
        }));

    // onValidated runs before the install callback.
    EXPECT_EQ(steps, (std::vector<QString>{u"validated"_s, u"install"_s}));
    EXPECT_EQ(installedNames(), QStringList{saltRoad});
    // Even after a successful install, the file stays in place.
    EXPECT_EQ(entryType(file), FileEntryType::file);
}

// What is validated and installed are the bytes hashed against the trusted metadata: another package
// written over the file once it has been checked is never installed under the announced hash.
TEST_F(PublicationPackageDownloaderTest, AFileReplacedAfterItsCheckInstallsTheBytesChecked)
{
    const demo::DemoPackage &demo = package(saltRoad);
    const QString file = packageFile(demo.archive);
    const QByteArray other = package(u"lantern-keeper.en"_s).archive;

    // onValidated replaces the checked file with another package's bytes.
    test::runTask(_downloader->validateAndInstallPackage(demo.sha256, demo.archive.size(), file,
                                                         catalogEntry(saltRoad), {},
                                                         [&file, &other]() -> QCoro::Task<void> {
                                                             removeFile(file);
                                                             writeFileFlushed(file, other);
                                                             co_return;
                                                         }));

    // The publication checked against the trusted hash is the one installed, not the package
    // written over the file later.
    EXPECT_EQ(installedNames(), QStringList{saltRoad});
    // Confirms the replacement really landed on disk before the installation ran.
    EXPECT_EQ(readFileBytes(file, other.size()), other);
}

TEST_F(PublicationPackageDownloaderTest, AnIdentityMismatchNeverReachesOnValidated)
{
    const demo::DemoPackage &demo = package(saltRoad);
    const QString file = packageFile(demo.archive);
    PublicationModel entry = catalogEntry(saltRoad);
    // The package's language differs from en, so the identity test fails.
    entry.languageCode = u"en"_s;
    bool validated = false;

    // onValidated must not run because the identity test fails first.
    const auto [code, text] = downloadErrorOf(_downloader->validateAndInstallPackage(
        demo.sha256, demo.archive.size(), file, entry, {}, [&validated]() -> QCoro::Task<void> {
            validated = true;
            co_return;
        }));

    EXPECT_EQ(code, u"package_identity_mismatch"_s);
    EXPECT_FALSE(validated);
    EXPECT_TRUE(installedNames().isEmpty());
}

} // namespace
} // namespace lunveris
