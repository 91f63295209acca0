/*
 * Exercises how PublicationLibrary loads, checks and quarantines the installed publications under
 * the application's Library folder, using the LibraryTest fixture to install packages, damage them
 * on disk and then call load, validateInstalledPublication or the artifact queries. Each test
 * builds a library on disk, runs one library call through test::runTask, and then checks three
 * things: which book ids came back, which security events takeSecurityEvents hands over, and which
 * entry names namesIn still finds. A quarantine reason is read back from the evidence JSON that
 * each event points to, not from the event itself. Events keep being reported by every load until
 * acknowledgeSecurityEvents is called with them. Parameterised suites pair one kind of damage,
 * migration state or catalog entry with the outcome it should give.
 */
#include "publications/publication_library.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "publications/library_test_fixture.h"
#include "publications/publication_migration_journal_store.h"
#include "publications/publication_storage_error.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "updates/reader_access_blocked.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <functional>
#include <string>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::LibraryTest;
using test::PackageDescription;

// Reads at most 1 << 20 = 1048576 bytes of the evidence file and takes the parsed document as an
// object; the evidence files written by a quarantine are expected to fit well within that.
JsonObject evidenceAt(const QString &file)
{
    return parseJson(readFileBytes(file, 1 << 20)).toObject();
}

QString reasonOf(const PublicationSecurityEvent &event)
{
    // The value lookup returns something dereferenced with ->, so this assumes every evidence file
    // checked here carries a detection_reason member.
    return evidenceAt(event.evidencePath).value("detection_reason"_L1)->toString();
}

class LibraryLoadTest : public LibraryTest {
protected:
    // An ASSERT inside a void helper returns only from the helper, so a failed link records a test
    // failure but lets the calling test carry on.
    void symlink(const QString &target, const QString &link) const { ASSERT_TRUE(QFile::link(target, link)); }
};

TEST_F(LibraryLoadTest, AnEmptyLibraryLoadsAsNothingAfterCreatingItsFolders)
{
    // On a fresh application folder, load creates both the library folder and its quarantine
    // folder, even though it finds nothing to load.
    EXPECT_TRUE(loadBookIds().isEmpty());
    EXPECT_EQ(entryType(libraryDirectory()), FileEntryType::directory);
    EXPECT_EQ(entryType(quarantineDirectory()), FileEntryType::directory);
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
}

TEST_F(LibraryLoadTest, AnInstalledPublicationLoadsCompletedFromItsMetadataAndReceipt)
{
    PackageDescription description = test::catalogPackage();
    // The titles and cover_assets maps each mix one valid member with one invalid member: a German
    // title that is a number, and a French cover path that climbs with "..". The expectations
    // below show that only the valid members survive.
    description.extraMetadata =
        JsonObject{{u"cover"_s, u"cover.png"_s},
                   {u"titles"_s, JsonObject{{u"en"_s, u"English"_s}, {u"de"_s, 7}}},
                   {u"cover_assets"_s,
                    JsonObject{{u"en"_s, u"assets/covers/en.png"_s}, {u"fr"_s, u"assets/../x.png"_s}}}};
    const test::InstalledPublication installed = install(description);

    const QList<Publication> publications = test::runTask(library().load());
    ASSERT_EQ(publications.size(), 1);
    const Publication &publication = publications.front();
    EXPECT_EQ(publication.bookId(), u"sample.book"_s);
    // The cover is given as a relative name in the metadata and comes back as an absolute path
    // inside the installed folder.
    EXPECT_EQ(publication.coverPath(), std::optional(joinPath(installed.folder, u"cover.png"_s)));
    EXPECT_EQ(publication.localizedTitles(), (LanguageTextMap{{u"en"_s, u"English"_s}}));
    EXPECT_EQ(publication.coverAssetPaths(), (LanguageTextMap{{u"en"_s, u"assets/covers/en.png"_s}}));
    // Schema version 2 and catalog version "1.0" come from test::catalogPackage; the catalog file
    // hash is the sha256 of the archive the package was built from.
    EXPECT_EQ(publication.packageSchemaVersion(), std::optional(2));
    EXPECT_EQ(publication.catalogVersion(), std::optional(u"1.0"_s));
    EXPECT_EQ(publication.catalogFileHash(), std::optional(installed.package.archiveSha256));
}

TEST_F(LibraryLoadTest, InternalFoldersAreNeverLoadedAndAFolderWithoutPublicationIsQuarantined)
{
    PackageDescription hidden = test::catalogPackage(u"hidden.book"_s);
    install(hidden);
    // A name starting with a dot counts as internal. The renamed folder holds a complete, valid
    // publication and is still neither loaded nor quarantined.
    ASSERT_TRUE(QDir(libraryDirectory()).rename(u"hidden.book"_s, u".hidden.book"_s));
    // empty.book has the shape of a book id but contains no publication.json, so it is quarantined
    // rather than passed over.
    QDir().mkpath(libraryPath(u"empty.book"_s));

    EXPECT_TRUE(loadBookIds().isEmpty());
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().publicationId, u"empty.book"_s);
    EXPECT_EQ(reasonOf(events.front()), u"missing_publication_artifact"_s);
    // namesIn returns names in sorted order: the hidden folder is still there, and empty.book has
    // been moved away.
    EXPECT_EQ(namesIn(), (QStringList{u".hidden.book"_s, u".quarantine"_s}));
}

TEST_F(LibraryLoadTest, ALinkWithAPlainNameIsQuarantinedAndItsDestinationLeftAlone)
{
    // The real publication sits outside the library, so the links created below point at a folder
    // the library does not own.
    const test::InstalledPublication elsewhere = test::writeInstalledPublication(
        path(u"elsewhere"_s), test::catalogPackage(), test::libraryPublisher());
    QDir().mkpath(libraryDirectory());
    symlink(elsewhere.folder, libraryPath(u"sample.book"_s));
    symlink(elsewhere.folder, libraryPath(u".internal"_s));
    symlink(elsewhere.folder, libraryPath(u"Not_Managed"_s));

    // All three links are gone afterwards, yet only the link named like a book id raises an event.
    // The dot-named link and the link whose name does not look like a book id are removed without
    // being reported.
    EXPECT_TRUE(loadBookIds().isEmpty());
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().publicationId, u"sample.book"_s);
    EXPECT_EQ(reasonOf(events.front()), u"unsafe_link"_s);
    // The link is never followed, so no manifest is hashed and the evidence records
    // manifest_sha256 as null.
    EXPECT_EQ(evidenceAt(events.front().evidencePath).value("manifest_sha256"_L1)->isNull(), true);
    EXPECT_EQ(namesIn(), QStringList{u".quarantine"_s});
    // Quarantining the link removes the link itself, and the folder it points at keeps its
    // publication.json.
    EXPECT_EQ(entryType(joinPath(elsewhere.folder, u"publication.json"_s)), FileEntryType::file);
}

TEST_F(LibraryLoadTest, PlainFilesStayAndOnlyInterruptedDownloadFilesNotInUseAreDeleted)
{
    QDir().mkpath(libraryDirectory());
    writeFile(u"app/Library/notes.txt"_s, "kept");
    writeFile(u"app/Library/.sample.book.1734000000000000.download.lunverisbook"_s, "left over");
    writeFile(u"app/Library/.sample.book.download.lunverisbook"_s, "no digits");
    // createTemporaryPackageFile only hands out a name, so the file is created here. The library
    // remembers the name as in use, and the load spares it although it has the digits.
    const QString inUse = test::runTask(library().createTemporaryPackageFile(u"other.book"_s));
    writeFileFlushed(inUse, "downloading");

    EXPECT_TRUE(loadBookIds().isEmpty());
    // The expected list is sorted, so the in-use ".other.book…" name comes before ".quarantine".
    EXPECT_EQ(namesIn(), (QStringList{QFileInfo(inUse).fileName(), u".quarantine"_s,
                                      u".sample.book.download.lunverisbook"_s, u"notes.txt"_s}));
}

TEST_F(LibraryLoadTest, FoldersThatAreNotTheReadersAreLeftUntouched)
{
    // Upper-case letters and underscores are outside the book-id pattern, so these folders are
    // foreign and cause neither a quarantine nor an event.
    QDir().mkpath(libraryPath(u"Some_Folder"_s));
    QDir().mkpath(libraryPath(u"Upper.Case"_s));

    EXPECT_TRUE(loadBookIds().isEmpty());
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"Some_Folder"_s, u"Upper.Case"_s}));
}

TEST_F(LibraryLoadTest, TakingTheEventsTwiceGivesThemOnceAndEveryLoadReportsThemUntilAcknowledged)
{
    QDir().mkpath(libraryPath(u"empty.book"_s));
    EXPECT_TRUE(loadBookIds().isEmpty());
    const QList<PublicationSecurityEvent> first = library().takeSecurityEvents();
    ASSERT_EQ(first.size(), 1);
    // takeSecurityEvents empties the in-memory list, so a second call with no load in between gets
    // nothing.
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());

    loadBookIds();
    // The evidence persists in the quarantine folder, so the next load reports the same event
    // again.
    EXPECT_EQ(library().takeSecurityEvents(), first);
    test::runTask(library().acknowledgeSecurityEvents(first));
    loadBookIds();
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    // Acknowledging is what stops the reporting, and it also marks the evidence's state cleanup as
    // completed.
    EXPECT_EQ(evidenceAt(first.front().evidencePath).value("state_cleanup_status"_L1)->toString(),
              u"completed"_s);
}

TEST_F(LibraryLoadTest, APolicyRefusalEndsTheLoadBeforeAnythingIsTouched)
{
    // This library is built with a policy controller that refuses access, instead of the fixture's
    // usual library.
    test::AccountTestPolicy checking;
    PublicationLibrary refused(checking.controller(), test::libraryTestValidator(),
                               fixedDirectoryResolver(applicationDirectory()), _clock);
    EXPECT_EQ(test::failureOf<ReaderAccessBlocked>(refused.load()), ReaderAccessBlocked().message());
    // The refusal comes before any folder is created, so the library folder is still missing.
    EXPECT_EQ(entryType(libraryDirectory()), FileEntryType::missing);
}

// One migration-journal state paired with the sorted ids a load should show; name becomes the
// test-name suffix.
struct MigrationVisibilityCase {
    const char *name;
    PublicationMigrationStatus status;
    QStringList shown;
};

class LibraryMigrationVisibilityTest : public LibraryLoadTest,
                                       public ::testing::WithParamInterface<MigrationVisibilityCase> {};

// The legacy copy is hidden once the new editions are active. An installed edition that the journal
// counts as migrated used to be hidden until the migration finished, which a failing edition never let
// happen: an edition that is installed and valid is shown whatever the migration's state.
TEST_P(LibraryMigrationVisibilityTest, OnlyAFinishedMigrationHidesItsLegacyCopy)
{
    install(test::catalogPackage(u"legacy.book"_s));
    install(test::catalogPackage(u"new.book"_s));
    // The journal store uses the same application folder as the library, so the library reads this
    // journal when it loads.
    PublicationMigrationJournalStore store(fixedDirectoryResolver(applicationDirectory()));
    const UtcInstant now = _clock->now();
    test::runTask(store.save(PublicationMigrationJournal(u"sample.work"_s, u"legacy.book"_s,
                                                         GetParam().status, {u"new.book"_s}, now, now)));
    QStringList shown = loadBookIds();
    // The load order is not part of the contract, so the ids are sorted before they are compared.
    shown.sort();
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    // Visibility is decided at load time only: both folders stay on disk whatever the status.
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"legacy.book"_s, u"new.book"_s}));
}

// Written in sorted order so that it can be compared with the sorted load result.
const QStringList bothCopies{u"legacy.book"_s, u"new.book"_s};

INSTANTIATE_TEST_SUITE_P(
    States, LibraryMigrationVisibilityTest,
    ::testing::Values(
        MigrationVisibilityCase{"AwaitingConsent", PublicationMigrationStatus::awaitingConsent, bothCopies},
        MigrationVisibilityCase{"Declined", PublicationMigrationStatus::legacyActive, bothCopies},
        MigrationVisibilityCase{"Staging", PublicationMigrationStatus::staging, bothCopies},
        MigrationVisibilityCase{"ReadyToCommit", PublicationMigrationStatus::readyToCommit, bothCopies},
        MigrationVisibilityCase{"NewActive", PublicationMigrationStatus::newActive, {u"new.book"_s}},
        MigrationVisibilityCase{
            "LegacyRetained", PublicationMigrationStatus::legacyRetained, {u"new.book"_s}}),
    [](const ::testing::TestParamInfo<MigrationVisibilityCase> &info) {
        // gtest builds the test name from this string, so each case name may contain only letters,
        // digits and underscores.
        return std::string(info.param.name);
    });

TEST_F(LibraryLoadTest, AReceiptMissingOrWithAnExtraMemberQuarantinesAsIdentityInvalid)
{
    const test::InstalledPublication missing = install(test::catalogPackage(u"missing.receipt"_s));
    // With the receipt removed, the package can no longer be tied to an installation, and that is
    // reported as an identity failure, not as a missing artifact.
    removeFile(joinPath(missing.folder, u"installation-receipt.v1.json"_s));
    const test::InstalledPublication extra = install(test::catalogPackage(u"extra.receipt"_s));
    // The receipt is round-tripped through JSON text so that one unknown member can be added while
    // every known member stays valid.
    JsonObject receipt = parseJson(extra.receipt.toJsonText()).toObject();
    receipt.insert(u"extra"_s, 1);
    removeFile(joinPath(extra.folder, u"installation-receipt.v1.json"_s));
    writeFileFlushed(joinPath(extra.folder, u"installation-receipt.v1.json"_s), writeJson(receipt));

    EXPECT_TRUE(loadBookIds().isEmpty());
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 2);
    // Both events carry the same reason, so the test does not depend on the order in which the two
    // folders were met.
    EXPECT_EQ(reasonOf(events.at(0)), u"package_identity_invalid"_s);
    EXPECT_EQ(reasonOf(events.at(1)), u"package_identity_invalid"_s);
}

// ---------------------------------------------------------------------------------------------------------
// Hostile entries: one bad entry is dealt with on its own, and the rest of the library loads.

struct HostileFolderCase {
    const char *name;
    // Damages the installed bad.book folder; it may call GTEST_SKIP when the damage cannot take
    // effect.
    std::function<void(const test::InstalledPublication &)> damage;
    const char *reason;
};

class LibraryHostileFolderTest : public LibraryTest,
                                 public ::testing::WithParamInterface<HostileFolderCase> {};

// Each of these once ended every load with the generic error page, for ever.
TEST_P(LibraryHostileFolderTest, TheFolderIsQuarantinedAndTheLoadGoesOn)
{
    // A healthy book sits beside the damaged one to show that one bad folder does not stop the
    // others from loading.
    install(test::catalogPackage(u"sample.book"_s));
    const test::InstalledPublication bad = install(test::catalogPackage(u"bad.book"_s));
    GetParam().damage(bad);
    // GTEST_SKIP inside the lambda returns only from the lambda, so the test body has to check
    // whether it was skipped and stop itself.
    if (IsSkipped()) {
        return;
    }

    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().publicationId, u"bad.book"_s);
    EXPECT_EQ(reasonOf(events.front()), QString::fromUtf8(GetParam().reason));
    // A final disposition of "removed" records that the folder left the library; namesIn below
    // confirms that.
    EXPECT_EQ(evidenceAt(events.front().evidencePath).value("final_disposition"_L1)->toString(),
              u"removed"_s);
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"sample.book"_s}));

    // And the next load is clean.
    test::runTask(library().acknowledgeSecurityEvents(events));
    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LibraryHostileFolderTest,
    ::testing::Values(
        HostileFolderCase{"ManifestAboveTheReadCap",
                          [](const test::InstalledPublication &installed) {
                              QFile manifest(joinPath(installed.folder, u"package-manifest.v1.json"_s));
                              // Grows the manifest to (64 << 20) + 1 = 67108865 bytes, one byte
                              // beyond 64 MiB; the file's contents are not otherwise changed.
                              ASSERT_TRUE(manifest.resize((qint64(64) << 20) + 1));
                          },
                          "package_integrity_invalid"},
        HostileFolderCase{
            "FifoInAFolderWithoutPublication",
            [](const test::InstalledPublication &installed) {
                // With publication.json removed, the missing artifact is the reason given, even
                // though the folder also holds a pipe.
                removeFile(joinPath(installed.folder, u"publication.json"_s));
                ASSERT_EQ(::mkfifo(QFile::encodeName(joinPath(installed.folder, u"figures/pipe"_s)), 0600),
                          0);
            },
            "missing_publication_artifact"},
        // Regression: a pipe or socket beside the package's files left the book installed.
        HostileFolderCase{
            "FifoBesideThePackageFiles",
            [](const test::InstalledPublication &installed) {
                // A FIFO at the top of the package, with publication.json still in place, counts
                // as an integrity failure.
                ASSERT_EQ(::mkfifo(QFile::encodeName(joinPath(installed.folder, u"notes"_s)), 0600), 0);
            },
            "package_integrity_invalid"},
        HostileFolderCase{"SocketAmongTheFigures",
                          [](const test::InstalledPublication &installed) {
                              test::makeSocket(joinPath(installed.folder, u"figures/socket"_s));
                          },
                          "package_integrity_invalid"},
        HostileFolderCase{"EntryNamedNotText",
                          [](const test::InstalledPublication &installed) {
                              test::makeEntriesNamedNotText(installed.folder);
                          },
                          "package_integrity_invalid"},
        HostileFolderCase{"ThreeThousandNestedFolders",
                          [](const test::InstalledPublication &installed) {
                              // Nesting 3000 folders deep must end in a quarantine; the load must
                              // neither fail nor run away.
                              test::makeNestedFolders(installed.folder, 3000);
                          },
                          "package_integrity_invalid"},
        HostileFolderCase{"FileWithoutReadPermission",
                          [](const test::InstalledPublication &installed) {
                              // As root the file would stay readable, so the damage would have no
                              // effect.
                              if (::geteuid() == 0) {
                                  GTEST_SKIP() << "permissions do not bind the superuser";
                              }
                              // Passing an empty permission set clears every read, write and
                              // execute bit on the file.
                              QFile(joinPath(installed.folder, u"publication.json"_s)).setPermissions({});
                          },
                          "package_integrity_invalid"}),
    [](const ::testing::TestParamInfo<HostileFolderCase> &info) { return std::string(info.param.name); });

/// Checks this thread's file calls, and those of threads it starts, as an ordinary user's while it lives.
/// Permissions do not bind the superuser: run as root, it hands the test folder to "nobody" and takes that
/// file-system identity (setfsuid), which drops the superuser's file capabilities too; any other user is
/// ordinary already. The global pool's threads, which keep the identity they started with, are ended on
/// both sides, so that no worker of another test runs as "nobody".
class OrdinaryFileUser {
public:
    // Does nothing when the process is not root, leaving _switched false so that the destructor
    // also does nothing.
    explicit OrdinaryFileUser(const QString &folder)
    {
        if (::geteuid() != 0) {
            return;
        }
        ::lchown(QFile::encodeName(folder).constData(), nobody, nobody);
        // The ownership change has to come before the identity switch, because once the identity
        // is nobody it could no longer hand the files over.
        for (const FileEntry &entry : listRecursively(folder)) {
            ::lchown(QFile::encodeName(entry.path).constData(), nobody, nobody);
        }
        // Lets every pool thread that may have started under root finish before this thread's file
        // identity changes.
        QThreadPool::globalInstance()->waitForDone();
        ::setfsgid(nobody);
        ::setfsuid(nobody);
        _switched = true;
    }
    ~OrdinaryFileUser()
    {
        if (_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
            // Lets workers that ran as nobody finish before the next test runs.
            QThreadPool::globalInstance()->waitForDone();
        }
    }
    // Copying is deleted so that only one object can restore the identity, and it does so only
    // once.
    OrdinaryFileUser(const OrdinaryFileUser &) = delete;
    OrdinaryFileUser &operator=(const OrdinaryFileUser &) = delete;

private:
    // Used as both the user id and the group id.
    static constexpr uid_t nobody = 65534;
    // Records whether the constructor switched the identity, and so whether the destructor must
    // switch it back.
    bool _switched = false;
};

// Regression: a book folder at mode 000 ended every load with "The entry type cannot be read: permission
// denied." from the quarantine's manifest query, and, once past it, could not be moved out of the library
// (a folder needs write permission on itself to change its parent), so nothing was moved and every later
// load failed the same way.
TEST_F(LibraryLoadTest, ALockedBookFolderIsQuarantinedAndTheLoadGoesOn)
{
    install(test::catalogPackage(u"sample.book"_s));
    const test::InstalledPublication locked = install(test::catalogPackage(u"locked.book"_s));
    // Mode 0 takes every permission off the folder itself, so nobody can list, read or rename
    // anything through it.
    ASSERT_EQ(::chmod(QFile::encodeName(locked.folder).constData(), 0), 0);
    // Constructed after the chmod, while still root, so the ownership pass can walk the test
    // folder even through the locked one.
    const OrdinaryFileUser user(root());

    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().publicationId, u"locked.book"_s);
    const JsonObject evidence = evidenceAt(events.front().evidencePath);
    EXPECT_EQ(evidence.value("detection_reason"_L1)->toString(), u"package_integrity_invalid"_s);
    // The locked folder cannot be read, so no manifest hash is recorded, yet the quarantine still
    // finishes by removing the folder.
    EXPECT_TRUE(evidence.value("manifest_sha256"_L1)->isNull());
    EXPECT_EQ(evidence.value("final_disposition"_L1)->toString(), u"removed"_s);
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"sample.book"_s}));

    test::runTask(library().acknowledgeSecurityEvents(events));
    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
}

// Regression: locked after the load, the folder failed the check before opening with a file-system error
// instead of being quarantined.
TEST_F(LibraryLoadTest, ALockedBookFolderFailsTheCheckBeforeOpeningAndIsQuarantined)
{
    const test::InstalledPublication locked = install(test::catalogPackage(u"locked.book"_s));
    // The first load sees an intact folder; it is locked only after that, so it is the opening
    // check that meets it.
    EXPECT_EQ(loadBookIds(), QStringList{u"locked.book"_s});
    ASSERT_EQ(::chmod(QFile::encodeName(locked.folder).constData(), 0), 0);
    const OrdinaryFileUser user(root());

    // A failed check returns false and quarantines the folder in the same call; there is no
    // separate error.
    EXPECT_FALSE(test::runTask(library().validateInstalledPublication(u"locked.book"_s)));
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().publicationId, u"locked.book"_s);
    EXPECT_EQ(reasonOf(events.front()), u"package_integrity_invalid"_s);
    EXPECT_EQ(namesIn(), QStringList{u".quarantine"_s});
}

// The same folder met again by the next load's resumption, after a removal stopped before its move.
TEST_F(LibraryLoadTest, AnInterruptedRemovalOfALockedFolderIsFinishedByTheNextLoad)
{
    install(test::catalogPackage(u"sample.book"_s));
    const test::InstalledPublication locked = install(test::catalogPackage(u"locked.book"_s));
    ASSERT_EQ(::chmod(QFile::encodeName(locked.folder).constData(), 0), 0);
    const OrdinaryFileUser user(root());
    test::FailingFileOperations failing;
    // Only the rename of the locked folder fails, which stops the removal after its earlier steps
    // but before the folder moves.
    failing.failOn(test::FileOperation::rename, locked.folder);
    // makeLibrary builds a second library over the same folders whose file operations go through
    // the failing wrapper; the injected failure comes out of load as an IoError.
    EXPECT_EQ(test::failureOf<IoError>(makeLibrary(failing)->load()),
              test::FailingFileOperations::injectedMessage(test::FileOperation::rename, locked.folder));
    // The interrupted removal leaves locked.book in the library.
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"locked.book"_s, u"sample.book"_s}));

    // The fixture's normal library resumes the unfinished removal, and reports it through a single
    // event.
    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().publicationId, u"locked.book"_s);
    EXPECT_EQ(evidenceAt(events.front().evidencePath).value("final_disposition"_L1)->toString(),
              u"removed"_s);
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"sample.book"_s}));
}

TEST_F(LibraryLoadTest, ANameThatIsNotTextIsPassedOverLikeOtherForeignNames)
{
    install(test::catalogPackage());
    // Creates entries in the library itself whose names cannot be decoded as text.
    test::makeEntriesNamedNotText(libraryDirectory());

    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    // Still there, untouched: only not reachable as text.
    EXPECT_EQ(listChildren(libraryDirectory(), UndecodableNames::skip).size(), 2);
    // Without the skip option, listing fails on those names, which shows that the load must use a
    // listing that passes over them.
    EXPECT_THROW(listChildren(libraryDirectory()), FileSystemError);
}

TEST_F(LibraryLoadTest, AnEvidenceFileThatCannotBeReadIsReportedOnceAndTheLoadGoesOn)
{
    install(test::catalogPackage());
    QDir().mkpath(quarantineDirectory());
    // The event's publication id is taken from the file name, the part between the leading digits
    // and the ".evidence.json" suffix; here that is old.book.
    const QString evidence = joinPath(quarantineDirectory(), u"1740830400000001-old.book.evidence.json"_s);
    // Valid JSON with only a schema version, so the evidence cannot be read as a full record.
    writeFileFlushed(evidence, "{\"schema_version\":2}\n");

    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    // The unreadable file still becomes exactly one event, with the id from its name and the
    // file's own path.
    EXPECT_EQ(events, (QList<PublicationSecurityEvent>{{u"old.book"_s, evidence}}));
    test::runTask(library().acknowledgeSecurityEvents(events));
    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    // Acknowledging renames the file with a ".unreadable" suffix instead of deleting it, and the
    // bytes are kept unchanged.
    EXPECT_EQ(readFileBytes(evidence + u".unreadable"_s, 1024), "{\"schema_version\":2}\n");
}

// Only a library or quarantine folder that cannot be used fails the load, and the failure names it.
TEST_F(LibraryLoadTest, AnUnusableLibraryOrQuarantineFolderFailsTheLoadNamingIt)
{
    QDir().mkpath(applicationDirectory());
    // A plain file takes the library folder's place, so the library folder cannot be created.
    writeFileFlushed(libraryDirectory(), "not a folder");
    try {
        test::runTask(library().load());
        ADD_FAILURE() << "the load succeeded";
    } catch (const PublicationStorageError &error) {
        // The error names which of the two folders is unusable and where it is, so the two cases
        // below can be told apart.
        EXPECT_EQ(error.folder(), PublicationStorageError::Folder::library);
        EXPECT_EQ(error.path(), libraryDirectory());
        EXPECT_EQ(error.message(), u"Reader library root is unsafe."_s);
    }

    // Puts a real library folder back so that the load reaches the quarantine check, then blocks
    // the quarantine folder in the same way.
    removeFile(libraryDirectory());
    QDir().mkpath(libraryDirectory());
    writeFileFlushed(quarantineDirectory(), "not a folder");
    try {
        test::runTask(library().load());
        ADD_FAILURE() << "the load succeeded";
    } catch (const PublicationStorageError &error) {
        EXPECT_EQ(error.folder(), PublicationStorageError::Folder::quarantine);
        EXPECT_EQ(error.path(), quarantineDirectory());
        EXPECT_EQ(error.message(), u"Reader quarantine root is unsafe."_s);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The reason a failed folder is quarantined with, derived from the validation's message.

struct ReasonCase {
    const char *name;
    std::function<void(const test::InstalledPublication &)> damage;
    const char *reason;
};

class LibraryQuarantineReasonTest : public LibraryTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(LibraryQuarantineReasonTest, TheFailureGivesItsReason)
{
    const test::InstalledPublication installed = install(test::catalogPackage());
    // Each case damages the single installed sample.book, so the load returns nothing and one
    // event.
    GetParam().damage(installed);

    EXPECT_TRUE(loadBookIds().isEmpty());
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(reasonOf(events.front()), QString::fromUtf8(GetParam().reason));
    EXPECT_EQ(namesIn(), QStringList{u".quarantine"_s});
}

// Removes the file before writing the new bytes, so the new contents go into a new file.
void replaceInstalledFile(const QString &file, const QByteArray &bytes)
{
    removeFile(file);
    writeFileFlushed(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, LibraryQuarantineReasonTest,
    ::testing::Values(
        ReasonCase{"UntrustedSigningKey",
                   [](const test::InstalledPublication &installed) {
                       // A key the library's trust setup does not know. A package signed with it
                       // has valid signatures, but from an untrusted signer.
                       const test::PublisherKey stranger = test::PublisherKey::generate(u"stranger"_s);
                       const test::BuiltPackage other = test::buildPackage(test::catalogPackage(), stranger);
                       // Clears the installed folder, with its parent as the root the removal must
                       // stay inside, and then unpacks the stranger's package in its place.
                       removeTreeInsideRoot(QFileInfo(installed.folder).path(), installed.folder);
                       test::extractPackageArchive(other.archive, installed.folder);
                       // The original receipt is written back, so only the signature and trust can
                       // fail; the receipt stays the one for this install.
                       writeFileFlushed(joinPath(installed.folder, u"installation-receipt.v1.json"_s),
                                        installed.receipt.toJsonText());
                   },
                   "signature_or_trust_invalid"},
        ReasonCase{"LinkInsideThePackage",
                   [](const test::InstalledPublication &installed) {
                       const QString cover = joinPath(installed.folder, u"cover.png"_s);
                       removeFile(cover);
                       // Replaces the cover with a link to another file inside the same package,
                       // which is still reported as an unsafe link.
                       QFile::link(joinPath(installed.folder, u"metadata.json"_s), cover);
                   },
                   "unsafe_link"},
        ReasonCase{"ReceiptOfAnotherPackage",
                   [](const test::InstalledPublication &installed) {
                       PublicationInstallationReceipt receipt = installed.receipt;
                       // Changing only the signing key id makes the receipt describe a different
                       // package.
                       receipt.signingKeyId = u"another-key"_s;
                       replaceInstalledFile(joinPath(installed.folder, u"installation-receipt.v1.json"_s),
                                            receipt.toJsonText());
                   },
                   "package_identity_invalid"},
        ReasonCase{"ChangedFigure",
                   [](const test::InstalledPublication &installed) {
                       const QString figures = joinPath(installed.folder, u"figures"_s);
                       // Changes the bytes of the first figure; the names and the layout of the
                       // package stay as they were.
                       replaceInstalledFile(listChildren(figures).front().path, "another image");
                   },
                   "package_integrity_invalid"}),
    [](const ::testing::TestParamInfo<ReasonCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The binding of installed publications to the catalog.

enum class Binding { none, nullCatalog, withoutWorks, entry };

// edit is empty for the cases that bind the catalog entry unchanged; it changes the entry before
// it is put in the catalog.
struct BindingCase {
    const char *name;
    Binding binding;
    std::function<void(PublicationModel &)> edit;
    bool loads;
};

class LibraryCatalogBindingTest : public LibraryTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(LibraryCatalogBindingTest, TheInstalledEditionLoadsOrIsQuarantined)
{
    const PackageDescription description = test::catalogPackage(u"sample.book"_s, u"1.0"_s);
    const test::BuiltPackage package = test::buildPackage(description, test::libraryPublisher());
    // The catalog entry that matches the built package is the one that both install and the
    // Binding::entry cases start from.
    const PublicationModel model = test::catalogPublicationFor(description, package);
    install(description, model);

    // Left as nullopt for Binding::none, so that the load runs with no catalog at all.
    std::optional<PublicationCatalog> catalog;
    switch (GetParam().binding) {
    case Binding::none:
        break;
    case Binding::nullCatalog:
        catalog = PublicationCatalog::empty();
        break;
    case Binding::withoutWorks:
        catalog = PublicationCatalog(UtcInstant::fromMicroseconds(1), {});
        break;
    case Binding::entry: {
        // Edits a copy, so the installed model stays the one the package was built to match.
        PublicationModel entry = model;
        if (GetParam().edit) {
            GetParam().edit(entry);
        }
        catalog = test::catalogOf({entry});
        break;
    }
    }

    const QStringList loaded = loadBookIds(catalog);
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    if (GetParam().loads) {
        EXPECT_EQ(loaded, QStringList{u"sample.book"_s});
        EXPECT_TRUE(events.isEmpty());
    } else {
        EXPECT_TRUE(loaded.isEmpty());
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(reasonOf(events.front()), u"package_integrity_invalid"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogs, LibraryCatalogBindingTest,
    ::testing::Values(
        BindingCase{"NoCatalog", Binding::none, {}, true},
        BindingCase{"NullCatalog", Binding::nullCatalog, {}, true},
        BindingCase{"CatalogWithoutWorks", Binding::withoutWorks, {}, false},
        BindingCase{"SameEntry", Binding::entry, {}, true},
        BindingCase{
            "UpperCaseHashWithSpaces", Binding::entry,
            [](PublicationModel &entry) { entry.fileHash = u"  "_s + entry.fileHash->toUpper() + u" "_s; },
            true},
        BindingCase{"NewerVersionIsAnUpdate", Binding::entry,
                    [](PublicationModel &entry) {
                        // A newer version with a different hash and manifest version counts as an
                        // update and keeps the installed copy valid.
                        entry.version = u"1.1"_s;
                        // Any other 64-character hash, used so that it differs from the installed
                        // archive's.
                        entry.fileHash = QString(64, u'a');
                        entry.manifestVersion = 3;
                    },
                    true},
        BindingCase{"Withdrawn", Binding::entry,
                    [](PublicationModel &entry) { entry.status = PublicationStatus::withdrawn; }, false},
        BindingCase{"Unavailable", Binding::entry,
                    [](PublicationModel &entry) { entry.status = PublicationStatus::unavailable; }, false},
        BindingCase{"OlderVersion", Binding::entry, [](PublicationModel &entry) { entry.version = u"0.9"_s; },
                    false},
        BindingCase{"SameVersionAnotherHash", Binding::entry,
                    [](PublicationModel &entry) { entry.fileHash = QString(64, u'b'); }, false},
        BindingCase{"MissingHash", Binding::entry, [](PublicationModel &entry) { entry.fileHash.reset(); },
                    false},
        BindingCase{"AnotherSchema", Binding::entry,
                    [](PublicationModel &entry) { entry.manifestVersion = 1; }, false},
        BindingCase{"AnotherLanguage", Binding::entry,
                    [](PublicationModel &entry) { entry.languageCode = u"de"_s; }, false},
        BindingCase{"NewerVersionInAnotherLanguage", Binding::entry,
                    [](PublicationModel &entry) {
                        // A newer version in another language is not an update of the English
                        // edition installed.
                        entry.version = u"2.0"_s;
                        entry.languageCode = u"de"_s;
                    },
                    false}),
    [](const ::testing::TestParamInfo<BindingCase> &info) { return std::string(info.param.name); });

// A copy installed under a legacy book id has no catalog entry: binding it would quarantine it before
// the migration is offered, and take the reading state the whole work keeps under that id.
struct LegacyBindingCase {
    // Test-name suffix.
    const char *name;
    /// The installed folder's book id (and the package's publication id).
    const char16_t *bookId;
    /// The edition's catalog file hash differs from the installed package's.
    bool anotherHash;
    // Whether the load should show the installed copy with no event; otherwise the copy should be
    // quarantined.
    bool loads;
};

class LibraryLegacyBindingTest : public LibraryTest,
                                 public ::testing::WithParamInterface<LegacyBindingCase> {};

TEST_P(LibraryLegacyBindingTest, OnlyALegacyCopyOfACatalogWorkIsLeftUnbound)
{
    // Converts the char16_t id held in the case into the id used for both the package and the
    // installed folder.
    const QString bookId = QString::fromUtf16(GetParam().bookId);
    PackageDescription description = test::catalogPackage(bookId);
    install(description);
    const PackageDescription edition = test::catalogPackage(u"sample.book"_s);
    // The catalog's one edition is always sample.book, built from a separate package, whatever id
    // was installed.
    PublicationModel entry =
        test::catalogPublicationFor(edition, test::buildPackage(edition, test::libraryPublisher()));
    if (GetParam().anotherHash) {
        entry.fileHash = QString(64, u'c');
    }
    PublicationCatalog listed = test::catalogOf({entry});
    WorkModel work = listed.works().front();
    // Marks old-book as a legacy id of the one work; catalogOf on its own would not list it.
    work.legacyBookIds = {u"old-book"_s};
    const PublicationCatalog catalog(listed.generatedAtUtc(), {work});

    // old-book loads whether or not the hash matches, since as a legacy copy it is left unbound.
    // other-book has no entry and is not a legacy id, and sample.book with a hash that differs
    // both fail.
    EXPECT_EQ(loadBookIds(catalog), GetParam().loads ? QStringList{bookId} : QStringList{});
    EXPECT_EQ(library().takeSecurityEvents().size(), GetParam().loads ? 0 : 1);
    if (GetParam().loads) {
        // The opening check must agree with the load when it is given the same catalog.
        EXPECT_TRUE(test::runTask(library().validateInstalledPublication(bookId, catalog)));
        EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LibraryLegacyBindingTest,
    ::testing::Values(LegacyBindingCase{"LegacyCopy", u"old-book", false, true},
                      LegacyBindingCase{"LegacyCopyBesideAnEditionOfAnotherHash", u"old-book", true, true},
                      LegacyBindingCase{"NoLegacyIdOfTheWork", u"other-book", false, false},
                      LegacyBindingCase{"EditionWithAnotherHash", u"sample.book", true, false}),
    [](const ::testing::TestParamInfo<LegacyBindingCase> &info) { return std::string(info.param.name); });

TEST_F(LibraryLoadTest, ALegacyCopyIsStillValidatedInFull)
{
    const test::InstalledPublication installed = install(test::catalogPackage(u"old-book"_s));
    ASSERT_TRUE(QFile::remove(installed.folder + u"/publication.json"_s));
    // A publication.json of "{}" passes for a file but not for a publication, so the check still
    // has something to reject.
    writeFileFlushed(installed.folder + u"/publication.json"_s, "{}");
    PublicationCatalog listed = test::catalogOf({});
    const PublicationCatalog catalog(listed.generatedAtUtc(),
                                     {WorkModel{u"sample.work"_s, u"Sample"_s, {u"old-book"_s}, {}}});
    EXPECT_FALSE(test::runTask(library().validateInstalledPublication(u"old-book"_s, catalog)));
    EXPECT_EQ(library().takeSecurityEvents().size(), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Opening checks and the questions of the download paths.

TEST_F(LibraryLoadTest, ValidatingAnInstalledPublicationPassesOrQuarantinesIt)
{
    const test::InstalledPublication installed = install(test::catalogPackage());
    EXPECT_TRUE(test::runTask(library().validateInstalledPublication(u"sample.book"_s)));
    // A missing id and an id that climbs out of the library both just return false; the single
    // event below shows that neither is quarantined.
    EXPECT_FALSE(test::runTask(library().validateInstalledPublication(u"missing.book"_s)));
    EXPECT_FALSE(test::runTask(library().validateInstalledPublication(u"../sample.book"_s)));

    // A catalog with no entries leaves the installed copy unbound, so this check fails, and the
    // folder is quarantined and removed.
    EXPECT_FALSE(
        test::runTask(library().validateInstalledPublication(u"sample.book"_s, test::catalogOf({}))));
    const QList<PublicationSecurityEvent> events = library().takeSecurityEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(reasonOf(events.front()), u"package_integrity_invalid"_s);
    EXPECT_EQ(entryType(installed.folder), FileEntryType::missing);
}

TEST_F(LibraryLoadTest, ArtifactQuestionsTakeOnlyPlainNames)
{
    install(test::catalogPackage());
    EXPECT_EQ(test::runTask(library().resolvePackageArtifactFile(u"sample.book"_s)),
              std::optional(libraryPath(u"sample.book/publication.json"_s)));
    EXPECT_TRUE(test::runTask(library().packageExists(u"sample.book"_s)));
    EXPECT_FALSE(test::runTask(library().packageExists(u"other.book"_s)));
    // Covers the empty name, dot names, the quarantine folder, both path separators, and an
    // embedded null character, which the _s literal keeps because the literal carries its length.
    for (const QString &unsafe : {u""_s, u"."_s, u".."_s, u".quarantine"_s, u"a/b"_s, u"a\\b"_s, u"a\0b"_s}) {
        EXPECT_EQ(test::runTask(library().resolvePackageArtifactFile(unsafe)), std::nullopt)
            << unsafe.toStdString();
        EXPECT_FALSE(test::runTask(library().packageExists(unsafe)));
    }
}

TEST_F(LibraryLoadTest, ATemporaryPackageFileIsANewNameInsideTheLibrary)
{
    const QString first = test::runTask(library().createTemporaryPackageFile(u"sample.book"_s));
    const QString second = test::runTask(library().createTemporaryPackageFile(u"sample.book"_s));
    const qint64 now = _clock->now().microseconds();
    // Both names come from one clock reading taken after the two calls, so the fixture's clock
    // must return the same instant each time; the second name takes the next free value, now + 1.
    EXPECT_EQ(first, libraryPath(u".sample.book."_s + QString::number(now) + u".download.lunverisbook"_s));
    EXPECT_EQ(second,
              libraryPath(u".sample.book."_s + QString::number(now + 1) + u".download.lunverisbook"_s));
    // Only a name is handed out and no file is created.
    EXPECT_EQ(entryType(first), FileEntryType::missing);

    // Every id that does not fit the book-id pattern is rejected with an ArgumentError, before any
    // name is made.
    for (const QString &invalid : {u""_s, u"Sample"_s, u".sample"_s, u"a/b"_s, u"a_b"_s}) {
        try {
            test::runTask(library().createTemporaryPackageFile(invalid));
            ADD_FAILURE() << invalid.toStdString();
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.argumentName(), u"publicationId"_s);
            EXPECT_EQ(error.message(), u"Invalid Publication ID."_s);
        }
    }
}

// Regression: a name already taken, by a leftover or a planted hard link, was handed out, and the
// download wrote into that inode.
TEST_F(LibraryLoadTest, ATemporaryPackageFileNamePassesOverEntriesAlreadyThere)
{
    const qint64 now = _clock->now().microseconds();
    const auto nameAt = [](qint64 microseconds) {
        return u"app/Library/.sample.book."_s + QString::number(microseconds) + u".download.lunverisbook"_s;
    };
    // Occupies now with a file, now + 1 with a folder and now + 2 with a link to the file, so the
    // first free value is now + 3.
    writeFile(nameAt(now), "planted");
    QDir().mkpath(path(nameAt(now + 1)));
    ASSERT_TRUE(QFile::link(path(nameAt(now)), path(nameAt(now + 2))));

    EXPECT_EQ(test::runTask(library().createTemporaryPackageFile(u"sample.book"_s)), path(nameAt(now + 3)));
    // The planted file keeps its contents, so it was not opened for writing.
    EXPECT_EQ(readFile(nameAt(now)), "planted");
}

} // namespace
} // namespace lunveris
