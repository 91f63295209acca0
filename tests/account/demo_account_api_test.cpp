// The local vendor's account API and its demo packages, as the reader's tests rely on them.

#include "demo_account_api.h"

#include "account/account_test_vendor.h"
#include "account/http_reader_account_api.h"
#include "account/reader_api_exception.h"
#include "platform/hex.h"
#include "platform/http_client.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/sha256_hasher.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "publications/validated_publication_package.h"

#include "demo_catalog_route.h"
#include "demo_packages.h"
#include "demo_works.h"
#include "support/failure_of.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QSet>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using demo::DemoPackage;
using test::AccountTestVendor;

// Wraps bytes in an already finished task, which is the shape of loader the signature verifier
// takes for its trust registry.
QCoro::Task<QByteArray> bytesTask(QByteArray bytes)
{
    co_return bytes;
}

/// The body of a GET that must answer 200.
QCoro::Task<QByteArray> fetch(HttpClient &client, QUrl url)
{
    // With manual redirects, a redirect answers with its own status and fails the 200 expectation
    // instead of being followed silently.
    QCoro::Task<HttpResponse> sending =
        client.send(HttpRequest::get(std::move(url), HttpRedirectPolicy::manual));
    HttpResponse response = co_await std::move(sending);
    // EXPECT rather than ASSERT: ASSERT macros expand to a plain return, which a coroutine cannot
    // contain.
    EXPECT_EQ(response.status(), 200);
    // Reads at most 1024 × 1024 = 1,048,576 bytes of body.
    QCoro::Task<QByteArray> reading = response.readAll(1024 * 1024);
    co_return co_await std::move(reading);
}

class DemoAccountApiTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        test::TemporaryDirectoryTest::SetUp();
        // The vendor is shared by the whole process, so each test starts by clearing what earlier
        // tests changed on it.
        vendor().reset();
    }

    static AccountTestVendor &vendor() { return AccountTestVendor::instance(); }

    PublicationPackageValidator validator() const
    {
        // The registry is copied into the lambda, so each validation gets a fresh finished task
        // over the same bytes.
        const QByteArray registry = vendor().publisher().trustRegistry();
        return PublicationPackageValidator(std::make_shared<PublicationPackageSignatureVerifier>(
            [registry] { return bytesTask(registry); }));
    }

    HttpReaderAccountApi _api{vendor().baseUri()};
};

TEST_F(DemoAccountApiTest, EveryOfferedEditionHasAPackageThatTheReaderAccepts)
{
    int editions = 0;
    QSet<QString> workIds;
    for (const demo::DemoWork &work : demo::demoWorks()) {
        for (const demo::DemoEdition &edition : work.editions) {
            // Coming-soon editions have no package. Skipping them here keeps the edition count
            // comparable with the package count below.
            if (edition.status == PublicationStatus::comingSoon) {
                continue;
            }
            ++editions;
            workIds.insert(work.workId);
            const DemoPackage &package = vendor().api().package(edition.publicationId);
            // The hash the API states must be the lowercase hex SHA-256 of the archive it serves.
            EXPECT_EQ(package.sha256, encodeLowerHex(sha256(package.archive)));
            // The validator works on a file path, so the archive is written into the test's
            // temporary directory first.
            writeFile(edition.publicationId + u".lunverisbook"_s, package.archive);

            const ValidatedPublicationPackage validated =
                test::runTask(validator().validate(path(edition.publicationId + u".lunverisbook"_s)));

            EXPECT_EQ(validated.bookId, edition.publicationId);
            EXPECT_EQ(validated.publicationId, edition.publicationId);
            EXPECT_EQ(validated.workId, work.workId);
            EXPECT_EQ(validated.languageCode, edition.languageCode);
            EXPECT_EQ(validated.publicationVersion, edition.version);
            EXPECT_EQ(validated.packageSchemaVersion, 2);
            EXPECT_EQ(validated.signingKeyId, QString::fromLatin1(demo::DemoPublisher::keyId));
            EXPECT_EQ(validated.packageSha256, package.sha256);
        }
    }
    // The offered editions must span at least three distinct works.
    EXPECT_GE(workIds.size(), 3);
    // Equal counts mean no package exists without an offered edition, and no offered edition lacks
    // one.
    EXPECT_EQ(vendor().api().packages().size(), editions);
}

TEST_F(DemoAccountApiTest, EveryLanguageOfAWorkSharesItsCanonicalIdentity)
{
    for (const demo::DemoWork &work : demo::demoWorks()) {
        // Each work needs at least two editions, or the identity comparison below would have
        // nothing to compare.
        ASSERT_GE(work.editions.size(), 2);
        const JsonObject first = demo::demoPublicationDocument(work, work.editions.first());
        const JsonObject &identity = first.value(u"content_identity")->toObject();
        EXPECT_EQ(*identity.value(u"contract_version"), JsonValue(2));
        for (const demo::DemoEdition &edition : work.editions) {
            const JsonObject other = demo::demoPublicationDocument(work, edition);
            // The loop includes the first edition itself. Every other edition must carry the same
            // work identity as the first.
            EXPECT_EQ(*other.value(u"content_identity")->toObject().value(u"work"), *identity.value(u"work"))
                << edition.publicationId.toStdString();
        }
    }
}

TEST_F(DemoAccountApiTest, TheCatalogListsEachPackagesAddressHashAndSize)
{
    HttpClient client;
    const JsonValue document = parseJson(test::runTask(
        fetch(client, vendor().server().url(QString::fromLatin1(demo::DemoCatalogRoute::path)))));

    int withFiles = 0;
    for (const JsonValue &work : document.toObject().value(u"works")->toArray()) {
        for (const JsonValue &publication : work.toObject().value(u"publications")->toArray()) {
            const JsonObject &entry = publication.toObject();
            const QString id = entry.value(u"publication_id")->toString();
            // An entry without a file hash must be coming soon. Every other entry must describe a
            // package the API holds.
            if (entry.value(u"file_hash") == nullptr) {
                EXPECT_EQ(entry.value(u"publication_status")->toString(), u"coming_soon"_s)
                    << id.toStdString();
                continue;
            }
            ++withFiles;
            const DemoPackage &package = vendor().api().package(id);
            EXPECT_EQ(entry.value(u"download_url")->toString(),
                      QString::fromLatin1(demo::DemoAccountApi::downloadPath(id)));
            EXPECT_EQ(entry.value(u"file_hash")->toString(), package.sha256);
            EXPECT_EQ(entry.value(u"file_size")->toInteger(), package.archive.size());
        }
    }
    // Together with the loop, this shows the catalog lists every package once it counts only
    // entries that have files.
    EXPECT_EQ(withFiles, vendor().api().packages().size());
}

TEST_F(DemoAccountApiTest, TheCatalogAddressServesThePackageWithoutAToken)
{
    // Fetched with a bare HttpClient rather than the account API, so the request carries no access
    // token.
    const DemoPackage &package = vendor().api().packages().first();
    HttpClient client;
    EXPECT_EQ(test::runTask(fetch(client, vendor().server().url(QString::fromLatin1(
                                              demo::DemoAccountApi::downloadPath(package.publicationId))))),
              package.archive);
}

TEST_F(DemoAccountApiTest, APackageNeedsAnEntitledAccountAndTheExactVersion)
{
    const demo::DemoAccount &sampler = vendor().sampler();
    const QString token = test::runTask(_api.login(sampler.email, sampler.password)).accessToken;
    const DemoPackage &notEntitled = vendor().api().package(u"salt-road.en"_s);
    ReaderPackageDownloadRequest request;
    request.file = path(u"package.lunverisbook"_s);
    request.sha256 = notEntitled.sha256;
    request.languageCode = notEntitled.languageCode;
    request.version = notEntitled.version;
    request.publicationId = notEntitled.publicationId;
    request.workId = notEntitled.workId;
    // A work the account is not entitled to is refused with 403 before its version is considered.
    EXPECT_EQ(test::failureOf<ReaderApiException>(_api.downloadPublicationPackage(token, request)),
              ReaderApiException::textOf(403, u"work_not_entitled"_s));

    const DemoPackage &entitled = vendor().api().package(u"lantern-keeper.de"_s);
    request.sha256 = entitled.sha256;
    request.languageCode = entitled.languageCode;
    // An entitled work at a version the vendor does not serve is refused with 409.
    request.version = u"1.9"_s;
    request.publicationId = entitled.publicationId;
    request.workId = entitled.workId;
    EXPECT_EQ(test::failureOf<ReaderApiException>(_api.downloadPublicationPackage(token, request)),
              ReaderApiException::textOf(409, u"package_version_unavailable"_s));
    // Neither refused download leaves a file at the requested path.
    EXPECT_FALSE(exists(u"package.lunverisbook"_s));
}

/// The version of lantern-keeper.en in the catalog that server serves.
QString lanternKeeperVersionServed(HttpClient &client, const demo::DemoVendorServer &server)
{
    // Fetches the catalog and scans every work's publications. An empty string comes back when the
    // edition is absent, which then fails the caller's comparison.
    const JsonValue document = parseJson(
        test::runTask(fetch(client, server.url(QString::fromLatin1(demo::DemoCatalogRoute::path)))));
    for (const JsonValue &work : document.toObject().value(u"works")->toArray()) {
        for (const JsonValue &publication : work.toObject().value(u"publications")->toArray()) {
            if (publication.toObject().value(u"publication_id")->toString() == u"lantern-keeper.en") {
                return publication.toObject().value(u"version")->toString();
            }
        }
    }
    return {};
}

// A vendor restarted after publishing the newer catalog served the older one again, which every reader
// that had installed the newer edition refused as a downgrade.
TEST_F(DemoAccountApiTest, ANewerCatalogOncePublishedIsServedAgainAfterARestart)
{
    // The record file lives in the test's temporary directory and survives the first server, so
    // the restarted one can read it.
    const QString record = path(u"published-catalog.json"_s);
    HttpClient client;
    {
        // A separate server built over the shared vendor's data, so changing its catalog does not
        // touch the shared server.
        demo::DemoVendorServer server(vendor().server().data());
        demo::DemoCatalogRoute catalog(server);
        // The record is named before the server starts, so the first catalog served already
        // reflects it.
        catalog.keepPublishedIn(record);
        server.start();
        EXPECT_FALSE(catalog.newerPublished());
        EXPECT_EQ(lanternKeeperVersionServed(client, server), u"1.10"_s);
        catalog.setBehaviour(demo::DemoCatalogRoute::Behaviour::newer);
        // Switching to the newer behaviour publishes 1.11 and writes that fact to the record.
        EXPECT_EQ(lanternKeeperVersionServed(client, server), u"1.11"_s);
    }

    // The first server's scope has ended. This one reads the same record and starts out serving
    // the newer catalog.
    demo::DemoVendorServer restarted(vendor().server().data());
    demo::DemoCatalogRoute catalog(restarted);
    catalog.keepPublishedIn(record);
    restarted.start();
    EXPECT_TRUE(catalog.newerPublished());
    EXPECT_EQ(lanternKeeperVersionServed(client, restarted), u"1.11"_s);
    // Asking for the current document again does not take the release back.
    catalog.setBehaviour(demo::DemoCatalogRoute::Behaviour::current);
    EXPECT_EQ(lanternKeeperVersionServed(client, restarted), u"1.11"_s);
}

TEST_F(DemoAccountApiTest, TheSamplerHasNoFirstNameAndAnUnverifiedAddress)
{
    const demo::DemoAccount &sampler = vendor().sampler();
    const QString token = test::runTask(_api.login(sampler.email, sampler.password)).accessToken;
    // The expected profile has the sampler's email, no first name, the role "reader", and an
    // unverified address.
    EXPECT_EQ(test::runTask(_api.currentAccount(token)),
              (ReaderAccountProfile{sampler.email, std::nullopt, u"reader"_s, false}));
    // The sampler's library holds a single work id.
    EXPECT_EQ(test::runTask(_api.workLibrary(token)), QStringList{u"lantern-keeper"_s});
}

} // namespace
} // namespace lunveris
