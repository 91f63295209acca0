/*
 * Drives ReaderLibrarySynchronizer against the demo vendor and checks the stages it reports, the
 * catalog it ends with and the library it reloads. Signed out, a run goes from started to
 * signedOut without a catalog request; signed in, it refreshes the account's work library, then
 * the catalog, reconciles, and ends completed, unavailable or signedOut. The fixture records each
 * new stage from the changed signal, so the expected stage lists hold no repeats. Further tests
 * cover two calls sharing one run, disposal during a run and a library that cannot be loaded.
 */
#include "publications/reader_library_synchronizer.h"

#include "platform/application_directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "publications/library_services_test_fixture.h"

#include "support/failure_of.h"
#include "support/run_task.h"

#include "demo_account_api.h"
#include "demo_catalog_route.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

#include <vector>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using demo::DemoCatalogRoute;
using Stage = ReaderLibrarySynchronizationStage;
using Snapshot = ReaderLibrarySynchronizationSnapshot;

const QString lanternKeeper = u"lantern-keeper.en"_s;

// Searches every work of the catalog for the publication and returns its version, or an empty
// string when none matches, so a comparison fails instead of crashing.
QString versionOf(const PublicationCatalog &catalog, const QString &publicationId)
{
    for (const WorkModel &work : catalog.works()) {
        for (const PublicationModel &publication : work.publications) {
            if (publication.publicationId == publicationId) {
                return publication.version;
            }
        }
    }
    return {};
}

class ReaderLibrarySynchronizerTest : public test::LibraryServicesTest {
public:
    void SetUp() override
    {
        test::LibraryServicesTest::SetUp();
        // Built over the base fixture's account, catalog store and library; the connection's
        // context is the synchronizer, so Qt drops the connection when it is destroyed.
        _synchronizer = std::make_unique<ReaderLibrarySynchronizer>(*_account, *_catalogStore, *_library);
        QObject::connect(_synchronizer.get(), &ReaderLibrarySynchronizer::changed, _synchronizer.get(),
                         [this] {
                             ++_notifications;
                             // Every notification is counted, but a stage is appended only when it
                             // differs from the last one recorded, so repeated notifications
                             // within a stage appear once.
                             if (_stages.empty() || _stages.back() != _synchronizer->stage()) {
                                 _stages.push_back(_synchronizer->stage());
                             }
                         });
    }

    void TearDown() override
    {
        // Destroyed first, while the services it was built over still exist.
        _synchronizer.reset();
        test::LibraryServicesTest::TearDown();
    }

    /// The run's first catalog, as the library loader's first load takes it.
    void loadTheRunsCatalog() { test::runTask(_catalogStore->load()); }

    std::unique_ptr<ReaderLibrarySynchronizer> _synchronizer;
    // The distinct successive stages seen through changed.
    std::vector<Stage> _stages;
    // Every changed signal, repeats included; the disposal test compares it before and after
    // disposing.
    int _notifications = 0;
};

TEST_F(ReaderLibrarySynchronizerTest, SignedOutReloadsTheLibraryAgainstTheRunsCatalogWithoutFetchingIt)
{
    installDemo(lanternKeeper);
    loadTheRunsCatalog();
    // The request count before the run, to show that a signed-out run fetches no catalog.
    const int requests = catalogRequests();

    const Snapshot snapshot = test::runTask(_synchronizer->synchronize());

    EXPECT_EQ(_stages, (std::vector{Stage::started, Stage::signedOut}));
    EXPECT_EQ(catalogRequests(), requests);
    EXPECT_EQ(bookIdsOf(snapshot.publications), QStringList{lanternKeeper});
    // 1.10 is the version in the catalog the run loaded first, which the signed-out run keeps.
    EXPECT_EQ(versionOf(snapshot.catalog, lanternKeeper), u"1.10"_s);
    EXPECT_FALSE(_synchronizer->isSynchronizing());
}

TEST_F(ReaderLibrarySynchronizerTest, SignedInBringsTheVendorsNewCatalogVersionAndReconcilesTheLibrary)
{
    installDemo(lanternKeeper);
    loadTheRunsCatalog();
    signIn();
    // From here the vendor serves a catalog in which lantern-keeper.en has version 1.11.
    vendor().catalog().setBehaviour(DemoCatalogRoute::Behaviour::newer);

    const Snapshot snapshot = test::runTask(_synchronizer->synchronize());

    EXPECT_EQ(_stages, (std::vector{Stage::started, Stage::refreshingAccountLibrary, Stage::refreshingCatalog,
                                    Stage::reconciling, Stage::completed}));
    EXPECT_EQ(_account->workLibraryStatus(), ReaderWorkLibraryStatus::available);
    EXPECT_EQ(versionOf(snapshot.catalog, lanternKeeper), u"1.11"_s);
    // The installed edition stays, an update waiting to be offered.
    EXPECT_EQ(bookIdsOf(snapshot.publications), QStringList{lanternKeeper});
    // The new catalog is also written to the cache file on disk.
    QFile cache(cacheFile());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cache.readAll().contains("\"version\":\"1.11\""));
    // Later loads of the run answer with the new catalog.
    EXPECT_EQ(versionOf(test::runTask(_catalogStore->load()), lanternKeeper), u"1.11"_s);
}

TEST_F(ReaderLibrarySynchronizerTest, AFailedCatalogDownloadStillReloadsTheLibraryAgainstTheLocalCatalog)
{
    installDemo(lanternKeeper);
    loadTheRunsCatalog();
    signIn();
    vendor().catalog().setBehaviour(DemoCatalogRoute::Behaviour::serverError);

    const Snapshot snapshot = test::runTask(_synchronizer->synchronize());

    // A catalog server error still leads to reconciling, against the catalog loaded before, and
    // the run ends unavailable instead of completed.
    EXPECT_EQ(_stages, (std::vector{Stage::started, Stage::refreshingAccountLibrary, Stage::refreshingCatalog,
                                    Stage::reconciling, Stage::unavailable}));
    EXPECT_EQ(bookIdsOf(snapshot.publications), QStringList{lanternKeeper});
    EXPECT_EQ(versionOf(snapshot.catalog, lanternKeeper), u"1.10"_s);
}

TEST_F(ReaderLibrarySynchronizerTest, AgainstTheSeedWhichListsNoFilesTheInstalledEditionsStay)
{
    installDemo(lanternKeeper);
    // The vendor already fails before the run's first load, so no vendor catalog reaches this run.
    vendor().catalog().setBehaviour(DemoCatalogRoute::Behaviour::serverError);
    loadTheRunsCatalog();
    signIn();

    const Snapshot snapshot = test::runTask(_synchronizer->synchronize());

    EXPECT_EQ(_stages.back(), Stage::unavailable);
    EXPECT_EQ(bookIdsOf(snapshot.publications), QStringList{lanternKeeper});
    // No security events means reconciling quarantined nothing.
    EXPECT_TRUE(_library->takeSecurityEvents().isEmpty());
}

// After the vendor's newer edition was installed, a restarted vendor served the older catalog again; the
// next run's synchronisation must keep the installed edition and its reading state and report the catalog
// as not refreshed.
TEST_F(ReaderLibrarySynchronizerTest, AVendorCatalogOlderThanTheInstalledEditionKeepsItAndEndsUnavailable)
{
    vendor().catalog().setBehaviour(DemoCatalogRoute::Behaviour::newer);
    loadTheRunsCatalog();
    // Finds the vendor's update package for lantern-keeper.en so the installed edition can be made
    // newer than the catalog served later.
    const auto update =
        std::find_if(vendor().api().updatePackages().cbegin(), vendor().api().updatePackages().cend(),
                     [](const demo::DemoPackage &package) { return package.publicationId == lanternKeeper; });
    ASSERT_NE(update, vendor().api().updatePackages().cend());
    // The catalog entry is rewritten to the update's version, download path, hash and size, so the
    // downloader installs the newer package.
    PublicationModel entry = catalogEntry(lanternKeeper);
    entry.version = update->version;
    entry.downloadUrl =
        QString::fromLatin1(demo::DemoAccountApi::downloadPath(lanternKeeper, update->version));
    entry.fileHash = update->sha256;
    entry.fileSize = update->archive.size();
    test::runTask(_downloader->downloadAndInstall(catalogAddress(), {}, entry));

    // The next run, against a vendor that serves the older catalog.
    vendor().catalog().setBehaviour(DemoCatalogRoute::Behaviour::current);
    // A fresh run: the synchronizer goes first since it was built over the store being replaced;
    // the new connection records every stage, repeats included, and only the last is checked.
    _synchronizer.reset();
    _catalogStore = std::make_unique<PublicationCatalogStore>(
        fixedDirectoryResolver(path(u"app"_s)), PublicationCatalogStore::assetSeedLoader(), catalogAddress());
    _synchronizer = std::make_unique<ReaderLibrarySynchronizer>(*_account, *_catalogStore, *_library);
    QObject::connect(_synchronizer.get(), &ReaderLibrarySynchronizer::changed, _synchronizer.get(),
                     [this] { _stages.push_back(_synchronizer->stage()); });
    loadTheRunsCatalog();
    signIn();

    const Snapshot snapshot = test::runTask(_synchronizer->synchronize());

    EXPECT_EQ(_stages.back(), Stage::unavailable);
    // The snapshot's catalog reports the installed update's version, not the older one the vendor
    // now serves.
    EXPECT_EQ(versionOf(snapshot.catalog, lanternKeeper), update->version);
    ASSERT_EQ(bookIdsOf(snapshot.publications), QStringList{lanternKeeper});
    EXPECT_EQ(snapshot.publications.first().catalogVersion(), update->version);
    // Nothing was quarantined, so the security state cleaner leaves its reading state alone.
    EXPECT_TRUE(_library->takeSecurityEvents().isEmpty());
}

TEST_F(ReaderLibrarySynchronizerTest, ASessionRejectedDuringTheWorkLibraryRefreshEndsSignedOut)
{
    loadTheRunsCatalog();
    signIn();
    // Only the vendor's next work library request is answered with a 401 problem.
    server().overrideNext(demo::DemoAccountApi::workLibraryPath, problem(401, u"reader_session_expired"_s));

    test::runTask(_synchronizer->synchronize());

    EXPECT_EQ(_account->status(), ReaderAccountStatus::sessionInvalid);
    // The rejected session does not cut the run short: catalog refresh and reconciliation still
    // happen before it ends signedOut.
    EXPECT_EQ(_stages, (std::vector{Stage::started, Stage::refreshingAccountLibrary, Stage::refreshingCatalog,
                                    Stage::reconciling, Stage::signedOut}));
}

TEST_F(ReaderLibrarySynchronizerTest, TwoCallsDuringOneRunShareOneSequenceAndOneResult)
{
    installDemo(lanternKeeper);
    loadTheRunsCatalog();
    signIn();
    const int requests = catalogRequests();
    // The work library request is held so the first run stays in refreshingAccountLibrary while
    // the second call arrives.
    vendor().api().holdNext(demo::DemoAccountApi::workLibraryPath);

    QCoro::Task<Snapshot> first = _synchronizer->synchronize();
    // Waits until the request has reached the vendor, so the first run is known to be in progress.
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));
    EXPECT_TRUE(_synchronizer->isSynchronizing());
    QCoro::Task<Snapshot> second = _synchronizer->synchronize();
    vendor().api().releaseHeld();
    const Snapshot one = test::runTask(std::move(first));
    const Snapshot other = test::runTask(std::move(second));

    EXPECT_EQ(bookIdsOf(one.publications), bookIdsOf(other.publications));
    EXPECT_EQ(one.catalog, other.catalog);
    // A single added catalog request for both calls shows the second call joined the first run.
    EXPECT_EQ(catalogRequests(), requests + 1);
    EXPECT_EQ(_stages, (std::vector{Stage::started, Stage::refreshingAccountLibrary, Stage::refreshingCatalog,
                                    Stage::reconciling, Stage::completed}));
    EXPECT_FALSE(_synchronizer->isSynchronizing());
}

TEST_F(ReaderLibrarySynchronizerTest, DisposedWhileRunningItNotifiesNobodyAndStillCompletes)
{
    installDemo(lanternKeeper);
    loadTheRunsCatalog();
    signIn();
    vendor().api().holdNext(demo::DemoAccountApi::workLibraryPath);
    QCoro::Task<Snapshot> running = _synchronizer->synchronize();
    ASSERT_TRUE(test::eventually([] { return vendor().api().heldCount() == 1; }));
    // Notifications sent before disposal are left out of the comparison.
    const int notifications = _notifications;

    // Disposed while the work library request is held: after release the run still finishes and
    // returns the library, but changed is not emitted again.
    _synchronizer->dispose();
    vendor().api().releaseHeld();
    const Snapshot snapshot = test::runTask(std::move(running));

    EXPECT_EQ(_notifications, notifications);
    EXPECT_EQ(bookIdsOf(snapshot.publications), QStringList{lanternKeeper});
}

TEST_F(ReaderLibrarySynchronizerTest, AFailedLibraryLoadReachesTheCallerWithTheStageUnavailable)
{
    loadTheRunsCatalog();
    // The library's folder cannot be made where a file stands.
    createDirectories(path(u"app"_s));
    // A plain file at the library directory's path makes creating that folder fail.
    QFile blocker(libraryDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The failure reaches the caller as an Error, and afterwards the synchronizer no longer
    // reports a run in progress.
    test::failureOf<Error>(_synchronizer->synchronize());

    EXPECT_EQ(_stages, (std::vector{Stage::started, Stage::unavailable}));
    EXPECT_FALSE(_synchronizer->isSynchronizing());
}

} // namespace
} // namespace lunveris
