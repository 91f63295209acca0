/*
 * Builds the library services on top of DownloadTest and tears them down in a set order. SetUp
 * wires an account controller, a catalog store, a migration coordinator and the two reading stores
 * to one application directory, "app", under the test folder. The session store and the
 * offline-authorization store share one in-memory secret store. TearDown calls releaseHeld on the
 * vendor API and disposes the account before the services go and the base teardown runs. Helpers
 * sign in the vendor's demo reader, install demo packages through the downloader and count catalog
 * requests on the server.
 */
#include "publications/library_services_test_fixture.h"

#include "account/http_reader_account_api.h"
#include "account/platform_reader_offline_authorization_store.h"
#include "account/platform_secure_session_store.h"
#include "platform/application_directory.h"
#include "platform/memory_secret_store.h"
#include "support/run_task.h"

#include "demo_catalog_route.h"

#include <gtest/gtest.h>

namespace lunveris::test {

void LibraryServicesTest::SetUp()
{
    // The services below dereference _library and _downloader and use vendor() and _policy, so the
    // base setup has to run first.
    DownloadTest::SetUp();
    const DirectoryResolver directory = fixedDirectoryResolver(path(QStringLiteral("app")));
    // One secret store backs both the session store and the offline-authorization store, so both
    // see the same secrets.
    auto secrets = std::make_shared<MemorySecretStore>();
    _account = std::make_unique<ReaderAccountController>(
        std::make_unique<HttpReaderAccountApi>(vendor().baseUri()),
        std::make_shared<PlatformSecureSessionStore>(secrets), _policy.controller(),
        std::make_shared<PlatformReaderOfflineAuthorizationStore>(secrets), _policy.clock());
    _catalogStore = std::make_unique<PublicationCatalogStore>(
        directory, PublicationCatalogStore::assetSeedLoader(), catalogAddress());
    _coordinator = std::make_unique<PublicationMigrationCoordinator>(
        catalogAddress(), *_library, *_downloader, directory, _policy.clock());
    _ribbonStore = std::make_shared<ReadingRibbonStore>(directory);
    _recentStore = std::make_shared<RecentPublicationsStore>(directory, _policy.clock());
}

void LibraryServicesTest::TearDown()
{
    // The vendor API is released and the account disposed before any service is destroyed or the
    // base teardown runs.
    vendor().api().releaseHeld();
    _account->dispose();
    _account.reset();
    _catalogStore.reset();
    _coordinator.reset();
    DownloadTest::TearDown();
}

void LibraryServicesTest::signIn()
{
    const demo::DemoAccount &reader = vendor().reader();
    runTask(_account->signIn(reader.email, reader.password));
    // A failing ASSERT here returns only from signIn, so a caller keeps running unless it checks
    // for a fatal failure.
    ASSERT_EQ(_account->status(), ReaderAccountStatus::signedIn);
}

void LibraryServicesTest::installDemo(const QString &publicationId)
{
    runTask(_downloader->downloadAndInstall(catalogAddress(), {}, catalogEntry(publicationId)));
}

QStringList LibraryServicesTest::bookIdsOf(const QList<Publication> &publications)
{
    QStringList ids;
    for (const Publication &publication : publications) {
        ids.append(publication.bookId());
    }
    return ids;
}

int LibraryServicesTest::catalogRequests()
{
    return server().requestCount(demo::DemoCatalogRoute::path);
}

} // namespace lunveris::test
