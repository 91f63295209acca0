/*
 * Tests PublicationMigrationCoordinator, which moves a work installed under one legacy id to its
 * separate catalog editions and records each step in a journal file under the app folder. prepare
 * looks for an installed legacy id of a distributable work. It either returns the stored journal,
 * saves a new awaitingConsent offer, or resumes a migration already under way. migrate downloads
 * each edition into a staging root under the library folder, commits them and saves the journal as
 * it goes, through staging, readyToCommit and newActive to legacyRetained; decline records
 * legacyActive. The fixture builds the coordinator on the DownloadTest library, downloader, demo
 * server and clock, and failure rows use failing file operations or overridden server responses to
 * cut a migration short at a chosen step.
 */
#include "publications/publication_migration_coordinator.h"

#include "package-tools/installed_publication.h"
#include "platform/application_directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "publications/download_test_fixture.h"
#include "publications/publication_package_download_exception.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "updates/reader_access_blocked.h"

#include "demo_account_api.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// The id of the old single-package install; lanternWork lists it as the work's legacy id.
const QString legacyId = u"the-lantern-keeper"_s;
const QString lanternWorkId = u"lantern-keeper"_s;
const QStringList lanternEditions{u"lantern-keeper.en"_s, u"lantern-keeper.de"_s, u"lantern-keeper.fr"_s};
// The journal's file name inside the app folder. Writes go first to this name with a .tmp suffix,
// which the interruption rows target.
const QString journalFile = u"publication_migration.v1.json"_s;

PublicationCatalog catalogOf(const QList<WorkModel> &works)
{
    // A fixed catalog instant keeps catalogs built by separate calls equal.
    return PublicationCatalog(UtcInstant::fromMicroseconds(1'700'000'000'000'000), works);
}

class MigrationCoordinatorTest : public test::DownloadTest {
protected:
    // The base fixture must build the library and downloader first, because the coordinator takes
    // references to them.
    void SetUp() override
    {
        test::DownloadTest::SetUp();
        remakeCoordinator();
    }

    void TearDown() override
    {
        // The coordinator holds references to the fixture's library and downloader, so it is
        // destroyed before the base teardown.
        _coordinator.reset();
        test::DownloadTest::TearDown();
    }

    /// A coordinator whose journal store writes through operations.
    void remakeCoordinator(FileOperations &operations = systemFileOperations())
    {
        // The directory resolver pins the app folder to app under the temporary directory, so the
        // journal lives at app/publication_migration.v1.json. Only the journal store uses the
        // given operations.
        _coordinator = std::make_unique<PublicationMigrationCoordinator>(
            catalogAddress(), *_library, *_downloader, fixedDirectoryResolver(path(u"app"_s)),
            _policy.clock(), operations);
    }

    static WorkModel lanternWork()
    {
        // Fields in order: work id, title, legacy ids and an empty edition list, which the loop
        // then fills with the three editions.
        WorkModel work{lanternWorkId, u"The Lantern Keeper"_s, {legacyId}, {}};
        for (const QString &id : lanternEditions) {
            work.publications.append(catalogEntry(id));
        }
        return work;
    }

    static PublicationCatalog lanternCatalog() { return catalogOf({lanternWork()}); }

    /// A package of bookId signed by the demo publisher, written into root as an installation would.
    static test::InstalledPublication writeCopy(const QString &root, const QString &bookId,
                                                const QString &version = u"1.0"_s)
    {
        test::PackageDescription description;
        description.bookId = bookId;
        description.publicationId = bookId;
        description.workId = lanternWorkId;
        description.publicationVersion = version;
        // The package is signed with the demo vendor's publisher key, as a downloaded package
        // would be.
        return test::writeInstalledPublication(root, description, vendor().publisher().key());
    }

    void installLegacyCopy() { writeCopy(libraryDirectory(), legacyId); }

    // The migration stages under a hidden folder named after the work id.
    QString stagingRoot() const { return libraryDirectory() + u"/.migration-"_s + lanternWorkId; }

    std::optional<PublicationMigrationJournal> storedJournal()
    {
        return test::runTask(_coordinator->journalStore().load());
    }

    // Both timestamps are the clock's current instant, so a test can compare the saved journal
    // with one built the same way.
    PublicationMigrationJournal saveJournal(PublicationMigrationStatus status, QStringList completed = {})
    {
        const UtcInstant now = _policy.clock()->now();
        const PublicationMigrationJournal journal(lanternWorkId, legacyId, status, std::move(completed), now,
                                                  now);
        test::runTask(_coordinator->journalStore().save(journal));
        return journal;
    }

    /// Stages publicationId's demo package into the work's staging root, as a migration would.
    void stage(const QString &publicationId)
    {
        // A real download from the demo server, handed to stageMigrationPackage instead of a
        // normal install. It counts in downloadsOf like a migration's own download.
        test::runTask(_downloader->downloadAndInstall(
            catalogAddress(),
            [this](QString file) { return _library->stageMigrationPackage(std::move(file), lanternWorkId); },
            catalogEntry(publicationId)));
    }

    static int downloadsOf(const QString &publicationId)
    {
        // Counts requests for that edition's download path since the server's last clearRequests.
        return server().requestCount(demo::DemoAccountApi::downloadPath(publicationId));
    }

    static QList<int> downloadsOfEditions()
    {
        QList<int> counts;
        for (const QString &id : lanternEditions) {
            counts.append(downloadsOf(id));
        }
        return counts;
    }

    bool everyEditionInstalled()
    {
        for (const QString &id : lanternEditions) {
            // packageMatches compares the installed package with the catalog entry, so an edition
            // in another version does not count as installed.
            if (!test::runTask(_library->packageMatches(catalogEntry(id)))) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<PublicationMigrationCoordinator> _coordinator;
};

TEST_F(MigrationCoordinatorTest, WithoutAnInstalledLegacyIdNothingIsOffered)
{
    // An edition installed under its own id is not a legacy install, so neither an offer nor a
    // journal file appears.
    writeCopy(libraryDirectory(), u"lantern-keeper.en"_s);
    EXPECT_EQ(test::runTask(_coordinator->prepare(lanternCatalog())), std::nullopt);
    EXPECT_EQ(entryType(path(u"app/"_s + journalFile)), FileEntryType::missing);
    // With no journal stored, migrate has nothing to act on and throws StateError.
    EXPECT_EQ(test::failureOf<StateError>(_coordinator->migrate(lanternCatalog())),
              u"No legacy publication migration is available."_s);
}

TEST_F(MigrationCoordinatorTest, AnInstalledLegacyIdOfADistributableWorkIsOfferedOnce)
{
    installLegacyCopy();
    const std::optional<PublicationMigrationJournal> offer =
        test::runTask(_coordinator->prepare(lanternCatalog()));
    ASSERT_TRUE(offer.has_value());
    const UtcInstant now = _policy.clock()->now();
    EXPECT_EQ(*offer, PublicationMigrationJournal(lanternWorkId, legacyId,
                                                  PublicationMigrationStatus::awaitingConsent, {}, now, now));
    EXPECT_EQ(storedJournal(), offer);
    // The journal is never deleted: the same offer comes back, unchanged.
    EXPECT_EQ(test::runTask(_coordinator->prepare(lanternCatalog())), offer);
}

// One row: a change to lantern's second edition and whether the work then still counts as
// distributable.
struct DistributionCase {
    const char *name;
    std::function<void(PublicationModel &)> edit;
    bool distributable;
};

class MigrationDistributionTest : public MigrationCoordinatorTest,
                                  public ::testing::WithParamInterface<DistributionCase> {};

// The first installed legacy id decides, even when a later work would qualify.
TEST_P(MigrationDistributionTest, TheFirstInstalledLegacyIdDecides)
{
    installLegacyCopy();
    // Both works have an installed legacy id. The lantern work comes first in the catalog and
    // decides alone; when it fails, no offer is made for the salt road either.
    writeCopy(libraryDirectory(), u"old-salt-road"_s);
    WorkModel lantern = lanternWork();
    // Index 1 is the second edition, de.
    GetParam().edit(lantern.publications[1]);
    WorkModel saltRoad{
        u"salt-road"_s, u"The Salt Road"_s, {u"old-salt-road"_s}, {catalogEntry(u"salt-road.en"_s)}};
    const PublicationCatalog catalog = catalogOf({lantern, saltRoad});
    EXPECT_EQ(PublicationMigrationCoordinator::isDistributable(lantern), GetParam().distributable);
    const std::optional<PublicationMigrationJournal> offer = test::runTask(_coordinator->prepare(catalog));
    if (GetParam().distributable) {
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->workId(), lanternWorkId);
    } else {
        EXPECT_EQ(offer, std::nullopt);
        EXPECT_EQ(storedJournal(), std::nullopt);
    }
}

// An edition that is available needs a file size, a file hash and a download address; one that is
// coming soon needs no file size.
INSTANTIATE_TEST_SUITE_P(
    Editions, MigrationDistributionTest,
    ::testing::Values(
        DistributionCase{"Complete", [](PublicationModel &) {}, true},
        DistributionCase{"AnUnavailableEditionNeedsNoFile",
                         [](PublicationModel &entry) {
                             entry.status = PublicationStatus::comingSoon;
                             entry.fileSize.reset();
                         },
                         true},
        DistributionCase{"NoFileSize", [](PublicationModel &entry) { entry.fileSize.reset(); }, false},
        DistributionCase{"NoFileHash", [](PublicationModel &entry) { entry.fileHash.reset(); }, false},
        DistributionCase{"NoDownloadAddress", [](PublicationModel &entry) { entry.downloadUrl.reset(); },
                         false}),
    [](const ::testing::TestParamInfo<DistributionCase> &info) { return std::string(info.param.name); });

TEST_F(MigrationCoordinatorTest, AWorkWithoutAvailableEditionsIsNotDistributable)
{
    WorkModel work = lanternWork();
    // With every edition withdrawn, no edition can be downloaded.
    for (PublicationModel &entry : work.publications) {
        entry.status = PublicationStatus::withdrawn;
    }
    EXPECT_FALSE(PublicationMigrationCoordinator::isDistributable(work));
}

TEST_F(MigrationCoordinatorTest, AMigrationInstallsEveryEditionAndKeepsTheLegacyCopy)
{
    installLegacyCopy();
    const PublicationMigrationJournal offer = *test::runTask(_coordinator->prepare(lanternCatalog()));
    // migrate is given the offer here; tests that leave it out have migrate load the stored
    // journal.
    const PublicationMigrationJournal done = test::runTask(_coordinator->migrate(lanternCatalog(), offer));
    EXPECT_EQ(done.status(), PublicationMigrationStatus::legacyRetained);
    EXPECT_EQ(done.completedPublicationIds(), lanternEditions);
    // The start instant carries over from the offer, while the status and completed ids move on.
    EXPECT_EQ(done.startedAtUtc(), offer.startedAtUtc());
    EXPECT_EQ(storedJournal(), done);
    EXPECT_TRUE(everyEditionInstalled());
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{1, 1, 1}));
    // The legacy copy stays on disk; the empty staging root and the download files are gone.
    EXPECT_EQ(installedNames(), (QStringList{u"lantern-keeper.de"_s, u"lantern-keeper.en"_s,
                                             u"lantern-keeper.fr"_s, legacyId}));
    EXPECT_EQ(entryType(stagingRoot()), FileEntryType::missing);
    EXPECT_TRUE(downloadFilesLeft().isEmpty());
}

// Each edition's download used to make a client of its own, and so a new TCP and TLS connection.
TEST_F(MigrationCoordinatorTest, EveryEditionComesThroughTheConnectionTheFirstOpened)
{
    installLegacyCopy();
    const PublicationMigrationJournal offer = *test::runTask(_coordinator->prepare(lanternCatalog()));
    // Clearing the requests first makes the counts and the connection count cover migrate alone:
    // three downloads over one connection.
    server().clearRequests();
    test::runTask(_coordinator->migrate(lanternCatalog(), offer));
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{1, 1, 1}));
    EXPECT_EQ(server().connectionCount(), 1);
}

TEST_F(MigrationCoordinatorTest, ADeclinedJournalStaysDeclinedAndAMigrationClearsItsInstant)
{
    installLegacyCopy();
    const PublicationMigrationJournal offer = *test::runTask(_coordinator->prepare(lanternCatalog()));
    // Moving the clock makes the decline instants differ from the offer's.
    _policy.clock()->advance(std::chrono::minutes(5));
    const PublicationMigrationJournal declined = test::runTask(_coordinator->decline(offer));
    EXPECT_EQ(declined.status(), PublicationMigrationStatus::legacyActive);
    EXPECT_EQ(declined.consentDeclinedAtUtc(), _policy.clock()->now());
    EXPECT_EQ(declined.updatedAtUtc(), _policy.clock()->now());
    EXPECT_EQ(storedJournal(), declined);
    _policy.clock()->advance(std::chrono::minutes(5));
    // A declined journal is returned as stored, even later, and prepare downloads nothing for it.
    EXPECT_EQ(test::runTask(_coordinator->prepare(lanternCatalog())), declined);
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{0, 0, 0}));

    // Migrating from a declined journal is still allowed and clears the decline instant.
    const PublicationMigrationJournal done = test::runTask(_coordinator->migrate(lanternCatalog(), declined));
    EXPECT_EQ(done.status(), PublicationMigrationStatus::legacyRetained);
    EXPECT_EQ(done.consentDeclinedAtUtc(), std::nullopt);
}

TEST_F(MigrationCoordinatorTest, AResumedJournalWhoseWorkLeftTheCatalogIsReturnedUnchanged)
{
    installLegacyCopy();
    const PublicationMigrationJournal staging = saveJournal(PublicationMigrationStatus::staging);
    // The work is gone from the catalog, so the stored staging journal comes back unchanged and
    // migrate refuses to run.
    EXPECT_EQ(test::runTask(_coordinator->prepare(catalogOf({}))), staging);
    EXPECT_EQ(storedJournal(), staging);
    EXPECT_EQ(test::failureOf<StateError>(_coordinator->migrate(catalogOf({}))),
              u"Publication migration catalog data is unavailable."_s);
}

TEST_F(MigrationCoordinatorTest, AResumeDownloadsOnlyWhatIsNotStagedYet)
{
    installLegacyCopy();
    // Staging the first edition downloads it once. The journal records it as done, so the resume
    // fetches only the other two, and each count ends at 1.
    stage(lanternEditions.front());
    saveJournal(PublicationMigrationStatus::staging, {lanternEditions.front()});
    const std::optional<PublicationMigrationJournal> done =
        test::runTask(_coordinator->prepare(lanternCatalog()));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->status(), PublicationMigrationStatus::legacyRetained);
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{1, 1, 1}));
    EXPECT_TRUE(everyEditionInstalled());
}

TEST_F(MigrationCoordinatorTest, AResumeThatTheGateRefusesGivesTheStoredJournal)
{
    installLegacyCopy();
    saveJournal(PublicationMigrationStatus::staging);
    // With offline grace the access gate refuses. prepare returns the stored journal untouched,
    // migrate throws ReaderAccessBlocked, nothing is downloaded and the legacy folder stays.
    _policy.makeOfflineGrace();
    const std::optional<PublicationMigrationJournal> prepared =
        test::runTask(_coordinator->prepare(lanternCatalog()));
    EXPECT_EQ(prepared, storedJournal());
    EXPECT_EQ(storedJournal()->status(), PublicationMigrationStatus::staging);
    EXPECT_FALSE(test::failureOf<ReaderAccessBlocked>(_coordinator->migrate(lanternCatalog())).isNull());
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(entryType(libraryDirectory() + u'/' + legacyId), FileEntryType::directory);
}

// A staged copy of another version (the catalog moved on, or the copy was damaged) used to fail every
// resume with "Publication is already installed.".
TEST_F(MigrationCoordinatorTest, AStaleStagedCopyIsStagedAgain)
{
    installLegacyCopy();
    QDir().mkpath(stagingRoot());
    // Version 0.5 is written straight to disk, so it adds no server request. The journal marks it
    // done, yet migrate downloads it again, and each edition's count ends at 1.
    writeCopy(stagingRoot(), lanternEditions.front(), u"0.5"_s);
    saveJournal(PublicationMigrationStatus::staging, {lanternEditions.front()});
    const PublicationMigrationJournal done = test::runTask(_coordinator->migrate(lanternCatalog()));
    EXPECT_EQ(done.status(), PublicationMigrationStatus::legacyRetained);
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{1, 1, 1}));
    EXPECT_TRUE(everyEditionInstalled());
}

// An edition installed under its own id in another version used to fail every commit with "A publication
// commit target already exists.".
TEST_F(MigrationCoordinatorTest, ANonMatchingCommitTargetIsReplaced)
{
    installLegacyCopy();
    // Edition de is already installed in version 0.5 under its own id. After the migration it is
    // replaced, and the library holds only the three editions plus the legacy copy.
    writeCopy(libraryDirectory(), lanternEditions.at(1), u"0.5"_s);
    const PublicationMigrationJournal done = test::runTask(
        _coordinator->migrate(lanternCatalog(), saveJournal(PublicationMigrationStatus::awaitingConsent)));
    EXPECT_EQ(done.status(), PublicationMigrationStatus::legacyRetained);
    EXPECT_TRUE(everyEditionInstalled());
    EXPECT_EQ(installedNames().size(), 4);
}

TEST_F(MigrationCoordinatorTest, AnInstalledEditionThatMatchesIsNotDownloaded)
{
    installLegacyCopy();
    // Edition fr is staged and committed ahead of time, so its one download happened here, and
    // migrate fetches only en and de.
    stage(lanternEditions.at(2));
    test::runTask(_library->commitStagedPackages(lanternWorkId, {catalogEntry(lanternEditions.at(2))}));
    const PublicationMigrationJournal done = test::runTask(
        _coordinator->migrate(lanternCatalog(), saveJournal(PublicationMigrationStatus::awaitingConsent)));
    EXPECT_EQ(done.completedPublicationIds(), lanternEditions);
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{1, 1, 1}));
}

// The commit checks every edition itself; the migration checks them once more before it records the new
// editions as active, and an edition that fails that check leaves the journal ready to commit.
TEST_F(MigrationCoordinatorTest, AnEditionThatFailsTheCheckAfterTheCommitKeepsTheJournalReadyToCommit)
{
    // Only the library uses these operations; the coordinator is rebuilt on the new library but
    // writes its journal through the system operations.
    test::FailingFileOperations operations;
    // The second read of the committed edition's publication.json: the migration's own check.
    operations.failOn(test::FileOperation::read,
                      libraryDirectory() + u"/lantern-keeper.fr/publication.json"_s, 2);
    remakeLibrary(operations);
    remakeCoordinator();
    installLegacyCopy();
    EXPECT_EQ(test::failureOf<StateError>(_coordinator->migrate(
                  lanternCatalog(), saveJournal(PublicationMigrationStatus::awaitingConsent))),
              u"Publication migration commit validation failed."_s);
    EXPECT_EQ(storedJournal()->status(), PublicationMigrationStatus::readyToCommit);
    EXPECT_EQ(storedJournal()->completedPublicationIds(), lanternEditions);
    // The operations object is local, so everything built on it is destroyed here, before it goes
    // out of scope.
    _coordinator.reset();
    _downloader.reset();
    _library.reset();
}

// A download file that cannot be deleted after a good staging is left to the next load's clean-up.
TEST_F(MigrationCoordinatorTest, ADownloadFileThatCannotBeDeletedDoesNotStopTheMigration)
{
    // Every attempt to delete a download file fails, one per edition, which makes the three
    // failures checked below.
    test::FailingDownloadFileDeletion operations;
    remakeLibrary(operations);
    remakeCoordinator();
    installLegacyCopy();
    const PublicationMigrationJournal done = test::runTask(
        _coordinator->migrate(lanternCatalog(), saveJournal(PublicationMigrationStatus::awaitingConsent)));
    EXPECT_EQ(done.status(), PublicationMigrationStatus::legacyRetained);
    // One deletion failure per edition.
    EXPECT_EQ(operations.failures(), 3);
    EXPECT_TRUE(everyEditionInstalled());
    // Everything built on the local operations is destroyed before they go out of scope.
    _coordinator.reset();
    _downloader.reset();
    _library.reset();
}

// Both tasks are created before either is awaited, so the two preparations overlap on one
// coordinator.
QCoro::Task<QList<std::optional<PublicationMigrationJournal>>>
prepareTwice(PublicationMigrationCoordinator &coordinator, PublicationCatalog catalog)
{
    QCoro::Task<std::optional<PublicationMigrationJournal>> first = coordinator.prepare(catalog);
    QCoro::Task<std::optional<PublicationMigrationJournal>> second = coordinator.prepare(catalog);
    QList<std::optional<PublicationMigrationJournal>> results;
    results.append(co_await std::move(first));
    results.append(co_await std::move(second));
    co_return results;
}

TEST_F(MigrationCoordinatorTest, TwoOverlappingPreparationsRunOneMigration)
{
    installLegacyCopy();
    // A staging journal makes prepare resume the migration at once, rather than offer it.
    saveJournal(PublicationMigrationStatus::staging);
    const QList<std::optional<PublicationMigrationJournal>> results =
        test::runTask(prepareTwice(*_coordinator, lanternCatalog()));
    ASSERT_TRUE(results.at(0).has_value());
    EXPECT_EQ(results.at(0)->status(), PublicationMigrationStatus::legacyRetained);
    // The second preparation gives the same finished journal, and each edition was downloaded only
    // once.
    EXPECT_EQ(results.at(1), results.at(0));
    EXPECT_EQ(downloadsOfEditions(), (QList<int>{1, 1, 1}));
    EXPECT_FALSE(_coordinator->isMigrating());
}

// ---------------------------------------------------------------------------------------------------------
// A failure at any step leaves the journal as last saved; the next preparation resumes it and downloads
// only what is missing.

struct InterruptionCase {
    // Used as the test name.
    const char *name;
    /// The journal write that fails (1 is the staging save), or 0 for none.
    int failedSave;
    /// The edition whose download fails, or -1 for none.
    int failedDownload;
    // The status and completed ids that the stored journal must hold after the failure.
    PublicationMigrationStatus statusLeft;
    QStringList completedLeft;
};

class MigrationInterruptionTest : public MigrationCoordinatorTest,
                                  public ::testing::WithParamInterface<InterruptionCase> {};

TEST_P(MigrationInterruptionTest, TheResumeFinishesWithoutFetchingAgain)
{
    const InterruptionCase &row = GetParam();
    installLegacyCopy();
    // Saved through the system operations, before the failing operations take over, so this write
    // does not count among the failing writes.
    const PublicationMigrationJournal offer = saveJournal(PublicationMigrationStatus::awaitingConsent);
    test::FailingFileOperations failing;
    // The library keeps its own operations; only journal writes go through the failing ones.
    remakeCoordinator(failing);
    if (row.failedSave > 0) {
        // The nth write to the journal's temporary file fails, counting from migrate's first save.
        failing.failOn(test::FileOperation::write, path(u"app/"_s + journalFile + u".tmp"_s), row.failedSave);
    }
    if (row.failedDownload >= 0) {
        // The next request for that edition's file gets a 503, and later requests are served
        // normally.
        server().overrideNext(demo::DemoAccountApi::downloadPath(lanternEditions.at(row.failedDownload)),
                              demo::DemoResponse::withBody(503, "Unavailable"));
    }
    try {
        // Any Error ends the run; the test then checks only what the journal and the disk hold.
        test::runTask(_coordinator->migrate(lanternCatalog(), offer));
        ADD_FAILURE() << "The migration did not fail.";
    } catch (const Error &) {
    }
    const std::optional<PublicationMigrationJournal> left = storedJournal();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->status(), row.statusLeft);
    EXPECT_EQ(left->completedPublicationIds(), row.completedLeft);
    // The legacy copy survives every failure.
    EXPECT_EQ(entryType(libraryDirectory() + u'/' + legacyId), FileEntryType::directory);

    // An offer whose staging was never recorded still waits for its answer; the rest resume at once.
    const std::optional<PublicationMigrationJournal> resumed =
        left->shouldResume() ? test::runTask(_coordinator->prepare(lanternCatalog()))
                             : test::runTask(_coordinator->migrate(lanternCatalog()));
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->status(), PublicationMigrationStatus::legacyRetained);
    EXPECT_EQ(resumed->completedPublicationIds(), lanternEditions);
    // Each edition is downloaded once in all across both runs, plus the refused request for the
    // failed one.
    QList<int> expected{1, 1, 1};
    if (row.failedDownload >= 0) {
        // The refused request counts too.
        ++expected[row.failedDownload];
    }
    EXPECT_EQ(downloadsOfEditions(), expected);
    EXPECT_TRUE(everyEditionInstalled());
}

// The completed ids left when the second edition's save or download fails: only the first edition
// was recorded.
const QStringList firstEdition{lanternEditions.at(0)};
// The ids left when the third edition's save or download fails.
const QStringList firstTwoEditions{lanternEditions.at(0), lanternEditions.at(1)};

// Saves in order: 1 staging, 2 to 4 one per staged edition, 5 readyToCommit, 6 newActive, 7 legacyRetained.
INSTANTIATE_TEST_SUITE_P(
    Steps, MigrationInterruptionTest,
    ::testing::Values(
        InterruptionCase{"StagingSave", 1, -1, PublicationMigrationStatus::awaitingConsent, {}},
        InterruptionCase{"FirstEditionSave", 2, -1, PublicationMigrationStatus::staging, {}},
        InterruptionCase{"SecondEditionSave", 3, -1, PublicationMigrationStatus::staging, firstEdition},
        InterruptionCase{"ThirdEditionSave", 4, -1, PublicationMigrationStatus::staging, firstTwoEditions},
        InterruptionCase{"ReadyToCommitSave", 5, -1, PublicationMigrationStatus::staging, lanternEditions},
        InterruptionCase{"NewActiveSave", 6, -1, PublicationMigrationStatus::readyToCommit, lanternEditions},
        InterruptionCase{"LegacyRetainedSave", 7, -1, PublicationMigrationStatus::newActive, lanternEditions},
        InterruptionCase{"FirstDownload", 0, 0, PublicationMigrationStatus::staging, {}},
        InterruptionCase{"SecondDownload", 0, 1, PublicationMigrationStatus::staging, firstEdition},
        InterruptionCase{"ThirdDownload", 0, 2, PublicationMigrationStatus::staging, firstTwoEditions}),
    [](const ::testing::TestParamInfo<InterruptionCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
