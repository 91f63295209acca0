/*
 * Exercises how the publication library installs, stages and commits signed packages while keeping
 * one complete version of each book on disk through failures, crashes and later loads. Each test
 * builds a package with the test publisher, writes it into the library folder as a download, and
 * drives the library's tasks through test::runTask or test::failureOf. Forwarding file-operation
 * subclasses are handed to makeLibrary to swap, corrupt, block, fail, kill or record individual
 * file calls while the real ones do the rest. Assertions read back the library's folder listing,
 * the receipt JSON, the books a load returns and the security events it reports. Parameterised
 * suites cover what stands at a staging root, each failing step of a replacement, the ordering of
 * renames against folder flushes, and the leftovers a crash can leave.
 */
#include "publications/publication_library.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "publications/library_test_fixture.h"
#include "publications/publication_package_validator.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/forwarding_file_operations.h"
#include "support/killed_file_operations.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include <sys/stat.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using test::FileOperation;
using test::LibraryTest;
using test::PackageDescription;

// Name of the receipt inside each installed book folder. The failure cases below spell the same
// name literally in their relative paths, so a rename must change both.
const QString receiptName = u"installation-receipt.v1.json"_s;

// Fixture helpers shared by every suite below: writing a download file and reading back an
// installed book's receipt.
class LibraryInstallationTest : public LibraryTest {
protected:
    /// Builds the package of description and writes it as a download file inside the library.
    QString downloaded(const PackageDescription &description, test::BuiltPackage *built = nullptr)
    {
        // Every package in these tests is built for test::libraryPublisher(), so a refusal comes
        // from the case under test and not from a foreign signature.
        const test::BuiltPackage package = test::buildPackage(description, test::libraryPublisher());
        // The built package is optional output, for tests that need its archiveSha256 or
        // packageIdentity to predict the receipt or the catalog model.
        if (built != nullptr) {
            *built = package;
        }
        // The file name is the same whatever book id the description carries, which is why the
        // folder listings below expect this one download name beside the installed folders.
        return writePackageFile(package, u".sample.book.1.download.lunverisbook"_s);
    }

    // Raw receipt bytes, capped at 1 << 16 = 65536 bytes, for byte-exact comparison of the
    // serialised JSON.
    QByteArray receiptOf(const QString &bookId) const
    {
        return readFileBytes(libraryPath(bookId + u'/' + receiptName), 1 << 16);
    }

    // The catalog_version field of the receipt tells which version survived an operation, without
    // loading the library.
    QString versionOnDisk(const QString &bookId) const
    {
        return parseJson(readFileBytes(libraryPath(bookId + u'/' + receiptName), 1 << 16))
            .toObject()
            .value("catalog_version"_L1)
            ->toString();
    }
};

TEST_F(LibraryInstallationTest, InstallingOverAnInstalledVersionLeavesOnlyTheNewFolderWithItsReceipt)
{
    // A first version is installed so that the call below takes the replacement path rather than a
    // first installation.
    install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    test::BuiltPackage package;
    const PackageDescription description = test::catalogPackage(u"sample.book"_s, u"1.1"_s);
    const QString file = downloaded(description, &package);
    // Passing the catalog model makes the receipt and the returned publication carry the catalog's
    // version and file hash.
    const PublicationModel model = test::catalogPublicationFor(description, package);

    const Publication installed = test::runTask(library().installOrReplacePackage(file, model));
    EXPECT_EQ(installed.bookId(), u"sample.book"_s);
    EXPECT_EQ(installed.catalogVersion(), std::optional(u"1.1"_s));
    // The catalog hash is the SHA-256 of the whole archive as built, not of any entry inside it.
    EXPECT_EQ(installed.catalogFileHash(), std::optional(package.archiveSha256));
    // Only the download and the book folder remain: neither a backup nor a staging folder survives
    // a successful replacement.
    EXPECT_EQ(namesIn(), (QStringList{u".sample.book.1.download.lunverisbook"_s, u"sample.book"_s}));
    EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"1.1"_s);
    // A load against a catalog holding this model finds the installed book.
    EXPECT_EQ(loadBookIds(test::catalogOf({model})), QStringList{u"sample.book"_s});
    // A normal replacement reports no security events.
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
}

// A pipe or a socket under the backup name is no previous version; it is unlinked without being opened,
// instead of refusing every installation of the book as an unsafe backup.
TEST_F(LibraryInstallationTest, APipeOrASocketUnderTheBackupNameIsDeletedAndTheInstallationGoesOn)
{
    // Both kinds run in one test, so each pass ends by removing what it installed; the next pass
    // then starts from an empty library again.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "socket");
        install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
        const QString backup = libraryPath(u".sample.book.backup"_s);
        if (pipe) {
            // mkfifo creates a named pipe with owner read/write only; opening such a pipe for
            // reading blocks until a writer appears, which is why it must be unlinked without
            // being opened.
            ASSERT_EQ(::mkfifo(QFile::encodeName(backup).constData(), 0600), 0);
        } else {
            test::makeSocket(backup);
        }
        // Confirms entryType classifies the planted entry as other, so the test really reaches the
        // neither-file-nor-folder case.
        ASSERT_EQ(entryType(backup), FileEntryType::other);
        const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.1"_s));

        // With no catalog model the installation uses the package's own data.
        EXPECT_EQ(test::runTask(library().installOrReplacePackage(file, std::nullopt)).bookId(),
                  u"sample.book"_s);
        EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"1.1"_s);
        EXPECT_EQ(namesIn(), (QStringList{u".sample.book.1.download.lunverisbook"_s, u"sample.book"_s}));
        // The download name is fixed, so the file goes before the next pass writes it again.
        removeFile(file);
        // Removing the installed folder makes the next pass's install a first installation again.
        QDir(libraryPath(u"sample.book"_s)).removeRecursively();
    }
}

TEST_F(LibraryInstallationTest, TheReceiptRecordsTheCatalogEntryOrThePackageItself)
{
    test::BuiltPackage package;
    const PackageDescription description = test::catalogPackage();
    const QString file = downloaded(description, &package);
    // With no catalog model the receipt takes its version and hash from the package itself.
    test::runTask(library().installOrReplacePackage(file, std::nullopt));
    // The receipt is compact JSON with keys in this fixed order and a trailing newline;
    // signing_key_id is the key of the test publisher.
    const QByteArray expected =
        "{\"schema_version\":1,\"publication_id\":\"sample.book\",\"work_id\":\"sample.work\","
        "\"language_code\":\"en\",\"catalog_version\":\"1.0\",\"catalog_file_hash\":\"" +
        package.archiveSha256.toUtf8() + "\",\"package_identity\":\"" + package.packageIdentity.toUtf8() +
        "\",\"signing_key_id\":\"publisher-2026\"}\n";
    EXPECT_EQ(receiptOf(u"sample.book"_s), expected);

    PublicationModel model = test::catalogPublicationFor(description, package);
    // The padded version " 1.0 " is stored trimmed as "1.0".
    model.version = u" 1.0 "_s;
    // A hash of a space, 64 upper-case C and a space (66 characters) is stored as 64 lower-case c:
    // trimmed, then lower-cased, as the check below expects.
    model.fileHash = u" "_s + QString(64, u'C') + u" "_s;
    // Installing the same version again with a model rewrites the receipt from the model.
    test::runTask(library().installOrReplacePackage(file, model));
    const JsonObject receipt = parseJson(receiptOf(u"sample.book"_s)).toObject();
    EXPECT_EQ(receipt.value("catalog_version"_L1)->toString(), u"1.0"_s);
    EXPECT_EQ(receipt.value("catalog_file_hash"_L1)->toString(), QString(64, u'c'));
}

TEST_F(LibraryInstallationTest, APackageOutsideTheLibraryOrNotAFileIsRefusedBeforeItIsRead)
{
    const test::BuiltPackage package = test::buildPackage(test::catalogPackage(), test::libraryPublisher());
    // Written at the test root, beside the library folder rather than inside it.
    writeFile(u"outside.lunverisbook"_s, package.archive);
    // A path outside the library is refused with this message before the file is read.
    EXPECT_EQ(test::failureOf<IoError>(
                  library().installOrReplacePackage(path(u"outside.lunverisbook"_s), std::nullopt)),
              u"External publication packages cannot be imported."_s);

    // The library folder may not exist yet; the link below needs it.
    QDir().mkpath(libraryDirectory());
    // A symbolic link inside the library, named like a download, pointing at the package outside.
    ASSERT_TRUE(
        QFile::link(path(u"outside.lunverisbook"_s), libraryPath(u".link.1.download.lunverisbook"_s)));
    // Inside the library but not a regular file, the entry gets a different message from the
    // external case.
    EXPECT_EQ(test::failureOf<IoError>(library().installOrReplacePackage(
                  libraryPath(u".link.1.download.lunverisbook"_s), std::nullopt)),
              u"Managed publication package is unsafe."_s);
    // The refused link is left in place; the refusal deletes nothing.
    EXPECT_EQ(namesIn(), QStringList{u".link.1.download.lunverisbook"_s});
}

// Letter case counts where the file system's names do: on Linux "library/" beside "Library/" is another
// folder, outside the library.
TEST_F(LibraryInstallationTest, APackageInAFolderNamedLikeTheLibraryInOtherLettersIsExternal)
{
    const test::BuiltPackage package = test::buildPackage(test::catalogPackage(), test::libraryPublisher());
    QDir().mkpath(libraryDirectory());
    // Probe written through the library's own spelling and looked up through the other letter
    // case.
    writeFileFlushed(libraryPath(u".probe"_s), QByteArrayLiteral("x"));
    // If the probe is visible under "app/library", the file system folds case, and both spellings
    // name the same folder.
    const bool ignoresCase = QFileInfo::exists(path(u"app/library/.probe"_s));
    removeFile(libraryPath(u".probe"_s));
    if (ignoresCase) {
        // On a case-folding file system the two spellings cannot be told apart, so the case does
        // not exist there.
        GTEST_SKIP() << "the file system ignores letter case";
    }
    // A real sibling folder that differs from the library only in letter case.
    QDir().mkpath(path(u"app/library"_s));
    const QString file = path(u"app/library/.sample.book.1.download.lunverisbook"_s);
    writeFileFlushed(file, package.archive);

    EXPECT_EQ(test::failureOf<IoError>(library().installOrReplacePackage(file, std::nullopt)),
              u"External publication packages cannot be imported."_s);
    // Migration staging applies the same outside-the-library rule as installation.
    EXPECT_EQ(test::failureOf<IoError>(library().stageMigrationPackage(file, u"sample.work"_s)),
              u"External publication packages cannot be imported."_s);
    // Neither call created the book folder.
    EXPECT_FALSE(QFileInfo::exists(libraryPath(u"sample.book"_s)));
}

/// What stands at the name of the work's migration staging root before the staging.
struct StagingRootCase {
    // Used for the test name and for printed parameter values.
    const char *name;
    // Receives the library folder, the staging root path and an empty folder outside the library,
    // and plants the case's entry at the root.
    std::function<void(const QString &library, const QString &root, const QString &outside)> plant;
};

// googletest calls a PrintTo overload to print a parameter in failure messages; printing the name
// keeps them readable.
void PrintTo(const StagingRootCase &row, std::ostream *out)
{
    *out << row.name;
}

class StagingRootTest : public LibraryInstallationTest,
                        public ::testing::WithParamInterface<StagingRootCase> {};

// Staging followed a link at ".migration-<work>" and wrote the package wherever it pointed.
TEST_P(StagingRootTest, OnlyAFolderThatIsNoLinkIsTheStagingRoot)
{
    // A valid download inside the library, so any refusal comes from the staging root.
    const QString file = downloaded(test::catalogPackage());
    const QString outside = path(u"outside"_s);
    QDir().mkpath(outside);
    // The staging root of work "sample.work" is ".migration-" followed by the work id.
    const QString root = libraryPath(u".migration-sample.work"_s);
    GetParam().plant(libraryDirectory(), root, outside);

    // Staging refuses whatever kind of entry was planted at the root.
    EXPECT_EQ(test::failureOf<IoError>(library().stageMigrationPackage(file, u"sample.work"_s)),
              u"Publication install target is unsafe."_s);
    // Nothing was written through a link into the outside folder.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    // A commit, even of no publications, inspects the same root and refuses it too.
    EXPECT_EQ(test::failureOf<IoError>(library().commitStagedPackages(u"sample.work"_s, {})),
              u"Publication install target is unsafe."_s);
    // The refusals did not replace the planted entry with a real staging folder.
    EXPECT_FALSE(entryType(root) == FileEntryType::directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagingRootTest,
    ::testing::Values(StagingRootCase{"ALinkToAFolderOutside",
                                      [](const QString &, const QString &root, const QString &outside) {
                                          // A link leaving the library.
                                          ASSERT_TRUE(QFile::link(outside, root));
                                      }},
                      StagingRootCase{"ALinkToAFolderOfTheLibrary",
                                      [](const QString &library, const QString &root, const QString &) {
                                          // The link's target is inside the library, so refusal
                                          // does not depend on where a link points.
                                          QDir().mkpath(library + u"/other"_s);
                                          // Links the staging root to the library's own "other"
                                          // folder.
                                          ASSERT_TRUE(QFile::link(library + u"/other"_s, root));
                                      }},
                      StagingRootCase{"ABrokenLink",
                                      [](const QString &, const QString &root, const QString &outside) {
                                          // Dangling link: its target does not exist.
                                          ASSERT_TRUE(QFile::link(outside + u"/missing"_s, root));
                                      }},
                      StagingRootCase{"AFile",
                                      [](const QString &, const QString &root, const QString &) {
                                          // A regular file in place of the folder.
                                          writeFileFlushed(root, QByteArrayLiteral("x"));
                                      }}),
    [](const ::testing::TestParamInfo<StagingRootCase> &info) { return std::string(info.param.name); });

TEST_F(LibraryInstallationTest, AnUnsafeBookIdIsRefusedBeforeAnythingIsWritten)
{
    // Each id is unsafe as a folder name: one is hidden by its leading dot, the other holds a path
    // separator.
    for (const QString &bookId : {u".hidden"_s, u"a/b"_s}) {
        PackageDescription description = test::catalogPackage();
        description.bookId = bookId;
        // The id changes inside the package, but the download name stays the same.
        const QString file = downloaded(description);
        // Unlike the path checks above, an unsafe id inside the package is a format error.
        EXPECT_EQ(test::failureOf<FormatError>(library().installOrReplacePackage(file, std::nullopt)),
                  u"Publication install target is unsafe."_s)
            << bookId.toStdString();
        // Only the download remains: no staging folder or book folder was created.
        EXPECT_EQ(namesIn(), QStringList{u".sample.book.1.download.lunverisbook"_s});
    }
}

TEST_F(LibraryInstallationTest, StagingTheSameBookIdTwiceFailsTheSecondTime)
{
    const QString file = downloaded(test::catalogPackage());
    const Publication staged = test::runTask(library().stageMigrationPackage(file, u"sample.work"_s));
    EXPECT_EQ(staged.bookId(), u"sample.book"_s);
    // The second staging finds the book already staged and fails with a state error.
    EXPECT_EQ(test::failureOf<StateError>(library().stageMigrationPackage(file, u"sample.work"_s)),
              u"Publication is already installed."_s);
    // The staging root still holds exactly the one staged book.
    EXPECT_EQ(namesIn(u".migration-sample.work"_s), QStringList{u"sample.book"_s});
    // An invalid work id must raise ArgumentError; any other error type propagates and fails the
    // test.
    try {
        test::runTask(library().stageMigrationPackage(file, u"Bad_Work"_s));
        // Reached only if the staging did not throw.
        ADD_FAILURE();
    } catch (const ArgumentError &error) {
        // The error names the offending argument as workId.
        EXPECT_EQ(error.argumentName(), u"workId"_s);
        EXPECT_EQ(error.message(), u"Invalid Work ID."_s);
    }
}

/// Replaces the package file with another one the first time the installation reads it back.
class SwappingFileOperations final : public test::ForwardingFileOperations {
public:
    // The path whose content is swapped and the bytes put there.
    SwappingFileOperations(QString file, QByteArray replacement)
        : _file(std::move(file)), _replacement(std::move(replacement))
    {
    }
    // Every read goes to the real operations; only the first read of the watched path replaces the
    // file before reading.
    QByteArray readFile(const QString &path, qint64 maxBytes) override
    {
        // _swapped keeps the swap to one: later reads of the path return the replacement as it
        // stands.
        if (path == _file && !_swapped) {
            _swapped = true;
            // The old file is removed before the replacement is written, so a new file takes its
            // name instead of the old one being overwritten.
            real().removeFile(path);
            real().writeFileFlushed(path, _replacement);
        }
        return real().readFile(path, maxBytes);
    }

private:
    QString _file;
    QByteArray _replacement;
    bool _swapped = false;
};

TEST_F(LibraryInstallationTest, AFileReplacedAfterItsValidationIsRefusedAndLeavesNoStagingFolder)
{
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    // Version 2.0 is validly signed by the same publisher, so only the change of bytes can be
    // detected, not a bad signature.
    const test::BuiltPackage other =
        test::buildPackage(test::catalogPackage(u"sample.book"_s, u"2.0"_s), test::libraryPublisher());
    SwappingFileOperations swapping(file, other.archive);
    // A library whose file calls go through the swapping operations.
    const std::unique_ptr<PublicationLibrary> swapped = makeLibrary(swapping);

    // The installation notices that the bytes it reads differ from the ones it validated.
    EXPECT_EQ(test::failureOf<FormatError>(swapped->installOrReplacePackage(file, std::nullopt)),
              u"Publication package changed after signature validation."_s);
    // The refusal leaves only the download: no staging folder and no book folder.
    EXPECT_EQ(namesIn(), QStringList{u".sample.book.1.download.lunverisbook"_s});
}

/// Writes the staged "publication.json" of an installation with one byte changed, as a disk that did not
/// keep a write would leave it.
class CorruptingFileOperations final : public test::ForwardingFileOperations {
public:
    // Only the single-file write is intercepted; other writes pass through unchanged.
    void writeFileFlushed(const QString &path, const QByteArray &bytes) override
    {
        QByteArray written = bytes;
        // Only a staged publication.json of an installation (a path inside a ".install" folder) is
        // corrupted; empty contents are left alone because they have no middle byte.
        if (path.contains(u".install/"_s) && path.endsWith(u"/publication.json"_s) && !written.isEmpty()) {
            // XOR with 0x20 flips one bit of the middle byte: for 200 bytes, byte 100; an ASCII
            // 'a' there would become 'A'.
            written[written.size() / 2] = char(written[written.size() / 2] ^ 0x20);
        }
        real().writeFileFlushed(path, written);
    }
};

// The staged folder is validated whether the library validated the file itself or a downloader lent it the
// entries it checked: whatever the disk kept never replaces the installed version.
TEST_F(LibraryInstallationTest, AStagedFolderThatFailsItsValidationKeepsTheInstalledVersion)
{
    // The installed 1.0 is what must survive the corrupted staging.
    install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.1"_s));
    CorruptingFileOperations corrupting;
    const std::unique_ptr<PublicationLibrary> corrupted = makeLibrary(corrupting);
    // Validation reads the download, which the corrupting operations leave intact, so these
    // entries are good.
    const ValidatedPackageContents validated = test::runTask(corrupted->validator()->validateContents(file));

    // The first pass has the library validate the file itself; the second lends it the entries
    // validated above.
    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "lent" : "validated by the library");
        if (lent) {
            // Lending hands the library entries validated by its own validator, so the second pass
            // installs from them.
            corrupted->lendValidatedPackage(file, *corrupted->validator(), validated);
        }
        // Both paths validate the staged folder after writing it and report the same mismatch.
        EXPECT_EQ(test::failureOf<FormatError>(corrupted->installOrReplacePackage(file, std::nullopt)),
                  u"Signed package file mismatch."_s);
        // The installed version is still the one from before.
        EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"1.0"_s);
        // The first staging below leaves its (empty) staging root.
        QStringList names{u".sample.book.1.download.lunverisbook"_s, u"sample.book"_s};
        // The staging at the end of the first pass left the work's staging root, so the second
        // pass sees it too.
        if (lent) {
            names.prepend(u".migration-sample.work"_s);
        }
        EXPECT_EQ(namesIn(), names);
        // Migration staging checks its staged folder the same way.
        EXPECT_EQ(test::failureOf<FormatError>(corrupted->stageMigrationPackage(file, u"sample.work"_s)),
                  u"Signed package file mismatch."_s);
        // The failed staging removed its folder and left the root empty.
        EXPECT_EQ(namesIn(u".migration-sample.work"_s), QStringList{});
    }
}

// The downloader lends the entries it validated: installing the file then writes them, without reading the
// file back or validating it again, so bytes written over it after the check never reach the library.
TEST_F(LibraryInstallationTest, ALentPackageIsInstalledFromItsValidatedEntries)
{
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    // Entries validated from the 1.0 file before it is replaced.
    const ValidatedPackageContents validated = test::runTask(library().validator()->validateContents(file));
    const test::BuiltPackage other =
        test::buildPackage(test::catalogPackage(u"sample.book"_s, u"2.0"_s), test::libraryPublisher());
    // The file is deleted and written again with the 2.0 archive, so the path now holds other
    // bytes than the ones validated.
    removeFile(file);
    writeFileFlushed(file, other.archive);

    // Entries validated by another validator are not taken.
    library().lendValidatedPackage(file, *test::libraryTestValidator(), validated);
    test::runTask(library().installOrReplacePackage(file, std::nullopt));
    EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"2.0"_s);

    // Lent by the library's own validator, the entries are used and version 1.0 is installed
    // though the file holds 2.0.
    library().lendValidatedPackage(file, *library().validator(), validated);
    test::runTask(library().installOrReplacePackage(file, std::nullopt));
    EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"1.0"_s);
    // The folder written from the lent entries passes the library's own validation of installed
    // publications.
    EXPECT_TRUE(test::runTask(library().validateInstalledPublication(u"sample.book"_s)));

    // After withdrawal, the next installation reads the file again and installs 2.0.
    library().withdrawValidatedPackage(file);
    test::runTask(library().installOrReplacePackage(file, std::nullopt));
    EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"2.0"_s);
    // Three replacements left no backup or staging folder behind.
    EXPECT_EQ(namesIn(), (QStringList{u".sample.book.1.download.lunverisbook"_s, u"sample.book"_s}));
}

// ---------------------------------------------------------------------------------------------------------
// A failure at every step of the transaction leaves the old version or the new one, never neither.

enum class Outcome { oldVersion, newVersion };

// One row of the replacement transaction: which file call fails, on which path, and what must be
// left.
struct StepFailureCase {
    const char *name;
    // The kind of file call the failing operations refuse.
    FileOperation operation;
    /// The path that fails, relative to the library folder; "*" stands for the staging folder.
    const char *relativePath;
    // Which version the receipt must name right after the failed installation, before any reload.
    Outcome outcome;
    // False when the failure is absorbed and the installation still reports success.
    bool installationFails;
};

// Parameterised over the steps listed in the instantiation below.
class LibrarySwapFailureTest : public LibraryInstallationTest,
                               public ::testing::WithParamInterface<StepFailureCase> {};

TEST_P(LibrarySwapFailureTest, EitherTheOldOrTheNewVersionIsIntact)
{
    const StepFailureCase &step = GetParam();
    install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.1"_s));
    // The staging folder's name is built from the fixture clock's microseconds, e.g. 1000 gives
    // ".sample.book.1000.install"; the test relies on the installation reading the same clock
    // value.
    const QString staging =
        libraryPath(u".sample.book."_s + QString::number(_clock->now().microseconds()) + u".install"_s);
    const QString relative = QString::fromUtf8(step.relativePath);
    // "*" stands for the staging folder itself; any other path is taken below the library folder.
    QString failing = relative == u"*"_s ? staging : libraryPath(relative);
    if (relative.startsWith(u"*/"_s)) {
        failing = joinPath(staging, relative.mid(2));
    }
    test::FailingFileOperations operations;
    // Exactly one operation on one path is made to fail.
    operations.failOn(step.operation, failing);
    // A second library that performs its file calls through the failing operations.
    const std::unique_ptr<PublicationLibrary> failingLibrary = makeLibrary(operations);

    const QString failure =
        test::failureOf<IoError>(failingLibrary->installOrReplacePackage(file, std::nullopt));
    if (step.installationFails) {
        // The error reaching the caller is the injected one, not one raised later while undoing
        // the step.
        EXPECT_EQ(failure, test::FailingFileOperations::injectedMessage(step.operation, failing));
    } else {
        // The failure is absorbed, so failureOf finds no error to report.
        EXPECT_EQ(failure, u"(no failure)"_s);
    }
    // Checked before any reload: the installation itself leaves the named version in place, even
    // when the old one had already been moved to its backup name.
    EXPECT_EQ(versionOnDisk(u"sample.book"_s), step.outcome == Outcome::oldVersion ? u"1.0"_s : u"1.1"_s);
    // No staging folder survives any of the failures.
    EXPECT_EQ(entryType(staging), FileEntryType::missing);

    // Whatever the failure left, the next load repairs and loads one complete version.
    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
    // The repair raises no security events.
    EXPECT_TRUE(library().takeSecurityEvents().isEmpty());
    // After the load the download is gone and a quarantine folder exists beside the single book
    // folder.
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"sample.book"_s}));
}

// Rows follow the transaction's order: staging, extraction, receipt, moving the old version away,
// moving the new one in, deleting the backup, then reading the publication back. Only a failed
// backup deletion keeps the new version and reports success.
INSTANTIATE_TEST_SUITE_P(
    Steps, LibrarySwapFailureTest,
    ::testing::Values(StepFailureCase{"StagingFolderCreation", FileOperation::createDirectory, "*",
                                      Outcome::oldVersion, true},
                      StepFailureCase{"ExtractionWrite", FileOperation::write, "*/publication.json",
                                      Outcome::oldVersion, true},
                      StepFailureCase{"FigureFolderCreation", FileOperation::createDirectory, "*/figures",
                                      Outcome::oldVersion, true},
                      StepFailureCase{"ReceiptWrite", FileOperation::write, "*/installation-receipt.v1.json",
                                      Outcome::oldVersion, true},
                      StepFailureCase{"ReceiptFlush", FileOperation::flush, "*/installation-receipt.v1.json",
                                      Outcome::oldVersion, true},
                      StepFailureCase{"MoveToBackup", FileOperation::rename, "sample.book",
                                      Outcome::oldVersion, true},
                      StepFailureCase{"MoveIntoPlace", FileOperation::rename, "*", Outcome::oldVersion, true},
                      StepFailureCase{"BackupDeletion", FileOperation::remove, ".sample.book.backup",
                                      Outcome::newVersion, false},
                      // The loader reads through the library's file operations too.
                      StepFailureCase{"ReadingTheStagedPublication", FileOperation::read,
                                      "*/publication.json", Outcome::oldVersion, true},
                      // After the swap the new version stays installed, with its receipt, and the failure
                      // reaches the caller.
                      StepFailureCase{"ReadingTheInstalledPublicationBack", FileOperation::read,
                                      "sample.book/publication.json", Outcome::newVersion, true}),
    [](const ::testing::TestParamInfo<StepFailureCase> &info) { return std::string(info.param.name); });

/// The real file operations, except that a folder stands in the way of the second file of a batched write,
/// so that the real batch fails midway, after writing the first file.
class BlockedBatchFileOperations final : public test::ForwardingFileOperations {
public:
    // Intercepts only batched writes, so single-file writes are untouched.
    void writeFilesFlushed(const QList<FileToWrite> &files) override
    {
        // A batch of one has no second file to block.
        if (files.size() > 1) {
            // A folder at the second file's path makes the real write of that file fail after the
            // first has been written.
            real().createDirectory(files.at(1).path);
        }
        real().writeFilesFlushed(files);
    }
};

TEST_F(LibraryInstallationTest, AnExtractionThatFailsMidwayKeepsTheOldVersionAndLeavesNoStagingFolder)
{
    install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.1"_s));
    BlockedBatchFileOperations blocked;
    const std::unique_ptr<PublicationLibrary> blockedLibrary = makeLibrary(blocked);

    // The batch's own error reaches the caller unchanged.
    EXPECT_EQ(test::failureOf<IoError>(blockedLibrary->installOrReplacePackage(file, std::nullopt)),
              u"The file cannot be written: the entry is a folder."_s);
    EXPECT_EQ(versionOnDisk(u"sample.book"_s), u"1.0"_s);
    // The half-written staging folder was removed and the old version kept.
    EXPECT_EQ(namesIn(), (QStringList{u".sample.book.1.download.lunverisbook"_s, u"sample.book"_s}));
    // The kept version still loads.
    EXPECT_EQ(loadBookIds(), QStringList{u"sample.book"_s});
}

// ---------------------------------------------------------------------------------------------------------
// Durability: every rename that commits reaches the disk before anything depends on it.

/// The real file operations, recording each rename, folder flush and deletion by its path below a folder.
class RecordingFileOperations final : public test::ForwardingFileOperations {
public:
    // Logged paths are shown relative to this root so the tests can compare them with fixed
    // strings.
    explicit RecordingFileOperations(QString root) : _root(std::move(root)) {}

    // The rename is logged before it runs, so a rename that throws still appears in the log.
    void rename(const QString &from, const QString &to) override
    {
        _log.append(u"rename "_s + relative(from) + u" -> "_s + relative(to));
        real().rename(from, to);
    }
    // Each folder flush is logged as "sync" plus the folder's relative path.
    void syncDirectory(const QString &directory) override
    {
        _log.append(u"sync "_s + relative(directory));
        real().syncDirectory(directory);
    }
    // All three kinds of deletion are logged alike as "remove", which is all unflushedRenames
    // looks for.
    void removeFile(const QString &path) override
    {
        _log.append(u"remove "_s + relative(path));
        real().removeFile(path);
    }
    void removeTree(const QString &root, const QString &target) override
    {
        _log.append(u"remove "_s + relative(target));
        real().removeTree(root, target);
    }
    void removeEmptyDirectory(const QString &path) override
    {
        _log.append(u"remove "_s + relative(path));
        real().removeEmptyDirectory(path);
    }

    // The log in call order.
    const QStringList &log() const { return _log; }

private:
    // A path outside the root is logged in full.
    QString relative(const QString &path) const { return pathBelowRoot(_root, path).value_or(path); }

    QString _root;
    QStringList _log;
};

// Drops the last path segment: "app/Library/sample.book" gives "app/Library".
QString folderOf(const QString &relativePath)
{
    return relativePath.section(u'/', 0, -2);
}

/// The renames of a log that are not followed by a flush of each folder they changed before the next
/// deletion (which may depend on them) or the end.
QStringList unflushedRenames(const QStringList &log)
{
    QStringList unflushed;
    for (qsizetype index = 0; index < log.size(); ++index) {
        // Only renames need flushing; other entries are skipped as starting points.
        if (!log.at(index).startsWith(u"rename "_s)) {
            continue;
        }
        // mid(7) drops the seven characters of "rename ", leaving the source and the target on
        // each side of " -> ".
        const QStringList paths = log.at(index).mid(7).split(u" -> "_s);
        // A set, so a rename within one folder needs just one sync.
        QSet<QString> folders{folderOf(paths.at(0)), folderOf(paths.at(1))};
        // The search stops at the first removal, since anything deleted from then on may depend on
        // the rename being durable.
        for (qsizetype later = index + 1; later < log.size() && !log.at(later).startsWith(u"remove "_s);
             ++later) {
            if (log.at(later).startsWith(u"sync "_s)) {
                // mid(5) drops "sync ", leaving the folder's relative path.
                folders.remove(log.at(later).mid(5));
            }
        }
        if (!folders.isEmpty()) {
            unflushed.append(log.at(index));
        }
    }
    return unflushed;
}

// Every kind of operation whose final rename commits something.
enum class Commit { firstInstallation, replacement, recoveredBackup, quarantine, migration };

// One committing operation and where its final rename must land.
struct DurabilityCase {
    const char *name;
    Commit commit;
    /// Where the committing rename puts its entry, below the test folder.
    const char *committedTo;
};

// Parameterised over the commits listed in the instantiation below.
class LibraryDurabilityTest : public LibraryInstallationTest,
                              public ::testing::WithParamInterface<DurabilityCase> {};

// Regression: the files were flushed, but never the folders after the renames, so a power loss could undo
// a rename that was reported done, and a backup deleted after it left neither version.
TEST_P(LibraryDurabilityTest, EveryRenameIsFlushedBeforeAnythingIsDeletedAfterIt)
{
    const Commit commit = GetParam().commit;
    // Stages first.book for sample.work through the fixture's own library, before any recording
    // starts.
    const auto stage = [this] {
        const PackageDescription description = test::catalogPackage(u"first.book"_s);
        test::BuiltPackage package;
        const QString file = downloaded(description, &package);
        test::runTask(library().stageMigrationPackage(file, u"sample.work"_s));
        return test::catalogPublicationFor(description, package);
    };
    std::optional<PublicationModel> staged;
    QString file;
    // Prepares the state each commit starts from, using the unrecorded library.
    switch (commit) {
    case Commit::firstInstallation:
        file = downloaded(test::catalogPackage(u"sample.book"_s));
        break;
    case Commit::replacement:
        install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
        file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.1"_s));
        break;
    case Commit::recoveredBackup:
        install(test::catalogPackage(u"sample.book"_s));
        // Moving the installed folder to its backup name mimics a crash after the old version was
        // moved away, which the next load restores.
        ASSERT_TRUE(QDir(libraryDirectory()).rename(u"sample.book"_s, u".sample.book.backup"_s));
        break;
    case Commit::quarantine:
        // A book folder holding no publication, which the load moves into quarantine.
        writeFile(u"app/Library/bad.book/notes.txt"_s, "no publication");
        break;
    case Commit::migration:
        staged = stage();
        break;
    }
    // Created after the setup, so the log holds only the commit's own file calls.
    RecordingFileOperations recording(root());
    const std::unique_ptr<PublicationLibrary> recorded = makeLibrary(recording);

    switch (commit) {
    case Commit::firstInstallation:
    case Commit::replacement:
        test::runTask(recorded->installOrReplacePackage(file, std::nullopt));
        break;
    case Commit::recoveredBackup:
    case Commit::quarantine:
        // Backup recovery and quarantine both happen inside a load.
        test::runTask(recorded->load());
        break;
    case Commit::migration:
        test::runTask(recorded->commitStagedPackages(u"sample.work"_s, {*staged}));
        break;
    }

    const QString committedTo = QString::fromUtf8(GetParam().committedTo);
    // The committing rename must appear at all, so an empty log cannot pass the flush check below
    // without running a commit. The target is matched by prefix, since the quarantine moves into
    // its own folder.
    EXPECT_TRUE(std::any_of(recording.log().cbegin(), recording.log().cend(), [&](const QString &entry) {
        return entry.startsWith(u"rename "_s) && entry.section(u" -> "_s, 1).startsWith(committedTo);
    })) << recording.log().join(u'\n').toStdString();
    // The log is printed on failure to show the order of calls.
    EXPECT_EQ(unflushedRenames(recording.log()), QStringList()) << recording.log().join(u'\n').toStdString();
}

// The quarantine row uses a prefix because the moved folder lands below ".quarantine/" under a
// name the test does not predict.
INSTANTIATE_TEST_SUITE_P(
    Commits, LibraryDurabilityTest,
    ::testing::Values(
        DurabilityCase{"FirstInstallation", Commit::firstInstallation, "app/Library/sample.book"},
        DurabilityCase{"ReplacementThroughABackup", Commit::replacement, "app/Library/sample.book"},
        DurabilityCase{"BackupRestoredByTheRecovery", Commit::recoveredBackup, "app/Library/sample.book"},
        DurabilityCase{"QuarantineMoveAndEvidence", Commit::quarantine, "app/Library/.quarantine/"},
        DurabilityCase{"MigrationCommit", Commit::migration, "app/Library/first.book"}),
    [](const ::testing::TestParamInfo<DurabilityCase> &info) { return std::string(info.param.name); });

// The staged files are flushed one by one; their names, entries of the staging folders, must be flushed
// too before the folder moves into place, or a power loss could leave the version without them.
TEST_F(LibraryInstallationTest, TheStagedFoldersAreFlushedBeforeTheMoveIntoPlace)
{
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s));
    // The staging name relative to the test root, predicted from the fixture clock as in the
    // swap-failure suite.
    const QString staging =
        u"app/Library/.sample.book."_s + QString::number(_clock->now().microseconds()) + u".install"_s;
    RecordingFileOperations recording(root());
    test::runTask(makeLibrary(recording)->installOrReplacePackage(file, std::nullopt));

    const QStringList &log = recording.log();
    // Position of the move of the staging folder into place.
    const qsizetype move = log.indexOf(u"rename "_s + staging + u" -> app/Library/sample.book"_s);
    // Stops the test if the move was never logged, because the checks below would then mean
    // nothing.
    ASSERT_GE(move, 0) << log.join(u'\n').toStdString();
    // Only what was logged before the move counts.
    const QStringList before = log.mid(0, move);
    // Both the figures subfolder and the staging folder itself must have been flushed.
    EXPECT_TRUE(before.contains(u"sync "_s + staging + u"/figures"_s)) << log.join(u'\n').toStdString();
    EXPECT_TRUE(before.contains(u"sync "_s + staging)) << log.join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------------------------------------
// What a crash leaves, and what the next load's recovery makes of it.

struct CrashStateCase {
    const char *name;
    /// Folders below the library: a name holding the installed version written there.
    QStringList installedFolders;
    /// Other entries, made in this order: "link:" + name (to a folder outside the library), "file:" + name,
    /// "folder:" + name (empty), "fifo:" + name, "socket:" + name.
    QStringList otherEntries;
    /// The library's names after the load, and the book ids it loads.
    QStringList expectedNames;
    QStringList expectedLoaded;
    /// A load failure instead, or "".
    const char *expectedFailure = "";
    /// The book ids of the security events the load reports.
    QStringList expectedEvents = {};
};

// Parameterised over the crash states listed in the instantiation below.
class LibraryRecoveryTest : public LibraryInstallationTest,
                            public ::testing::WithParamInterface<CrashStateCase> {};

TEST_P(LibraryRecoveryTest, TheNextLoadRepairsWhatTheCrashLeft)
{
    const CrashStateCase &state = GetParam();
    QDir().mkpath(libraryDirectory());
    QDir().mkpath(path(u"outside"_s));
    // Each listed name gets its own freshly written copy of the installed publication.
    for (const QString &name : state.installedFolders) {
        const test::InstalledPublication installed = test::writeInstalledPublication(
            path(u"written"_s), test::catalogPackage(), test::libraryPublisher());
        // The rename moves the written folder away, so the next name gets a new copy.
        ASSERT_TRUE(QDir().rename(installed.folder, libraryPath(name))) << name.toStdString();
    }
    // Entries are made in list order, so an entry inside a folder comes after that folder.
    for (const QString &entry : state.otherEntries) {
        // The text before the first colon is the kind, the rest the name:
        // "link:.sample.book.backup" gives "link" and ".sample.book.backup".
        const QString kind = entry.section(u':', 0, 0);
        const QString name = entry.section(u':', 1);
        if (kind == u"link"_s) {
            ASSERT_TRUE(QFile::link(path(u"outside"_s), libraryPath(name)));
        } else if (kind == u"file"_s) {
            writeFileFlushed(libraryPath(name), "file");
        } else if (kind == u"fifo"_s) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(libraryPath(name)).constData(), 0600), 0);
        } else if (kind == u"socket"_s) {
            test::makeSocket(libraryPath(name));
        } else {
            ASSERT_TRUE(QDir().mkpath(libraryPath(name)));
        }
    }
    // What a link points to is never followed, so it stays whole.
    writeFileFlushed(path(u"outside/kept"_s), "kept");

    // Rows that expect the load to fail check only the failure message.
    if (*state.expectedFailure != '\0') {
        EXPECT_EQ(test::failureOf<IoError>(library().load()), QString::fromUtf8(state.expectedFailure));
        return;
    }
    EXPECT_EQ(loadBookIds(), state.expectedLoaded);
    EXPECT_EQ(namesIn(), state.expectedNames);
    QStringList events;
    // Events are collected in the order the load reported them.
    for (const PublicationSecurityEvent &event : library().takeSecurityEvents()) {
        events.append(event.publicationId);
    }
    EXPECT_EQ(events, state.expectedEvents);
    // The file behind every planted link still holds its content.
    EXPECT_EQ(readFileBytes(path(u"outside/kept"_s), 16), "kept");
}

// Staging leftovers are dropped, a backup without a live folder is restored, a backup beside a
// live folder is dropped, and links are removed. A staging name without digits, a file at the
// backup name and a pipe at the backup name all stay where they are. A non-folder target beside a
// backup fails the load.
INSTANTIATE_TEST_SUITE_P(
    CrashStates, LibraryRecoveryTest,
    ::testing::Values(
        CrashStateCase{"Staging",
                       {u"sample.book"_s, u".sample.book.1734000000000000.install"_s},
                       {},
                       {u".quarantine"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        CrashStateCase{
            "StagingWithoutTarget", {u".sample.book.1734000000000000.install"_s}, {}, {u".quarantine"_s}, {}},
        CrashStateCase{"PreviousVersionMoved",
                       {u".sample.book.backup"_s, u".sample.book.1734000000000000.install"_s},
                       {},
                       {u".quarantine"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        CrashStateCase{"NewVersionInPlace",
                       {u"sample.book"_s, u".sample.book.backup"_s},
                       {},
                       {u".quarantine"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        CrashStateCase{
            "Done", {u"sample.book"_s}, {}, {u".quarantine"_s, u"sample.book"_s}, {u"sample.book"_s}},
        CrashStateCase{"BackupIsALink",
                       {u"sample.book"_s},
                       {u"link:.sample.book.backup"_s},
                       {u".quarantine"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        CrashStateCase{
            "StagingIsALink", {}, {u"link:.sample.book.1734000000000000.install"_s}, {u".quarantine"_s}, {}},
        CrashStateCase{"StagingNameWithoutDigits",
                       {},
                       {u"folder:.sample.book.install"_s},
                       {u".quarantine"_s, u".sample.book.install"_s},
                       {}},
        CrashStateCase{"BackupIsAFile",
                       {},
                       {u"file:.sample.book.backup"_s},
                       {u".quarantine"_s, u".sample.book.backup"_s},
                       {}},
        // Hostile content in a leftover is deleted with it, unlinked without being opened, and never
        // followed: the load goes on.
        CrashStateCase{"StagingHoldingAPipe",
                       {u"sample.book"_s, u".sample.book.1734000000000000.install"_s},
                       {u"fifo:.sample.book.1734000000000000.install/figures/pipe"_s},
                       {u".quarantine"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        CrashStateCase{"StagingHoldingASocketAndALink",
                       {u".sample.book.1734000000000000.install"_s},
                       {u"socket:.sample.book.1734000000000000.install/socket"_s,
                        u"link:.sample.book.1734000000000000.install/figures/outside"_s},
                       {u".quarantine"_s},
                       {}},
        CrashStateCase{"SwappedBackupHoldingAPipeAndALink",
                       {u"sample.book"_s, u".sample.book.backup"_s},
                       {u"fifo:.sample.book.backup/pipe"_s, u"link:.sample.book.backup/figures/outside"_s},
                       {u".quarantine"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        // A previous version that returns with such content is not mended in passing: the load judges it
        // as any installed folder, quarantines it and reports it.
        CrashStateCase{"ReturningBackupHoldingALink",
                       {u".sample.book.backup"_s},
                       {u"link:.sample.book.backup/figures/outside"_s},
                       {u".quarantine"_s},
                       {},
                       "",
                       {u"sample.book"_s}},
        CrashStateCase{"BackupIsAPipe",
                       {u"sample.book"_s},
                       {u"fifo:.sample.book.backup"_s},
                       {u".quarantine"_s, u".sample.book.backup"_s, u"sample.book"_s},
                       {u"sample.book"_s}},
        CrashStateCase{"TargetOfTheWrongKind",
                       {u".sample.book.backup"_s},
                       {u"file:sample.book"_s},
                       {},
                       {},
                       "Publication recovery target is unsafe."}),
    [](const ::testing::TestParamInfo<CrashStateCase> &info) { return std::string(info.param.name); });

TEST_F(LibraryInstallationTest, WithoutRestoringAllowedTheLoadLeavesTheLeftovers)
{
    // Installs a book and then moves it to its backup name, as a crash mid-replacement would leave
    // it.
    install(test::catalogPackage());
    ASSERT_TRUE(QDir(libraryDirectory()).rename(u"sample.book"_s, u".sample.book.backup"_s));
    // Under this policy the load must not restore anything.
    _policy.makeOfflineGrace();
    EXPECT_TRUE(loadBookIds().isEmpty());
    // The backup keeps its name and no book loads; the quarantine folder is still created.
    EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u".sample.book.backup"_s}));
}

// A reload while a download writes its temporary file and an installation runs must not take either for
// a leftover of a crash.
TEST_F(LibraryInstallationTest, AReloadWaitsForAnInstallationAndKeepsADownloadInUse)
{
    install(test::catalogPackage(u"sample.book"_s, u"1.0"_s));
    // A temporary download file handed out by the library for another book.
    const QString downloading = test::runTask(library().createTemporaryPackageFile(u"other.book"_s));
    // Half-written content, as during a running download.
    writeFileFlushed(downloading, "half a package");
    const QString file = downloaded(test::catalogPackage(u"sample.book"_s, u"1.1"_s));

    // Both tasks exist before either is run.
    auto installation = library().installOrReplacePackage(file, std::nullopt);
    auto reload = library().load();
    // The installation completes first.
    EXPECT_EQ(test::runTask(std::move(installation)).bookId(), u"sample.book"_s);
    const QList<Publication> loaded = test::runTask(std::move(reload));
    ASSERT_EQ(loaded.size(), 1);
    // The reload sees the newly installed 1.1, not a half-replaced state.
    EXPECT_EQ(loaded.front().catalogVersion(), std::optional(u"1.1"_s));
    // The handed-out temporary file survives the reload.
    EXPECT_EQ(entryType(downloading), FileEntryType::file);
    // The package file was not handed out by this library, so the reload takes it for a leftover.
    EXPECT_EQ(namesIn(),
              (QStringList{QFileInfo(downloading).fileName(), u".quarantine"_s, u"sample.book"_s}));
}

// ---------------------------------------------------------------------------------------------------------
// Matching catalog entries and committing a migration.

TEST_F(LibraryInstallationTest, APackageMatchesOnlyItsExactCatalogEntry)
{
    const PackageDescription description = test::catalogPackage();
    // install returns the built package alongside the installed publication.
    const test::InstalledPublication installed = install(description);
    const PublicationModel model = test::catalogPublicationFor(description, installed.package);
    // The exact catalog entry of the installed package matches.
    EXPECT_TRUE(test::runTask(library().packageMatches(model)));

    PublicationModel newer = model;
    newer.version = u"1.1"_s;
    PublicationModel otherSchema = model;
    // A manifest version set to 1 makes this entry differ from the installed package's.
    otherSchema.manifestVersion = 1;
    PublicationModel unsafe = model;
    // An id leading out of the library.
    unsafe.publicationId = u"../sample.book"_s;
    // Each variant is simply no match, and the unsafe id gives false rather than an error.
    for (const PublicationModel &other : {newer, otherSchema, unsafe}) {
        EXPECT_FALSE(test::runTask(library().packageMatches(other)));
    }
    // Nothing is staged for sample.work.
    EXPECT_FALSE(test::runTask(library().stagedPackageMatches(u"sample.work"_s, model)));
    // An invalid work id also gives false here, whereas discardStagedPackage throws on an invalid
    // publication id.
    EXPECT_FALSE(test::runTask(library().stagedPackageMatches(u"../x"_s, model)));
}

class LibraryCommitTest : public LibraryInstallationTest {
protected:
    // Stages the given publication for sample.work and returns the catalog model matching the
    // staged package.
    PublicationModel stage(const QString &publicationId)
    {
        const PackageDescription description = test::catalogPackage(publicationId);
        test::BuiltPackage package;
        const QString file = downloaded(description, &package);
        test::runTask(library().stageMigrationPackage(file, u"sample.work"_s));
        return test::catalogPublicationFor(description, package);
    }
};

TEST_F(LibraryCommitTest, CommittingMovesEveryStagedPublicationAndRemovesTheEmptyStagingRoot)
{
    // Two publications are staged under the same work.
    const QList<PublicationModel> models{stage(u"first.book"_s), stage(u"second.book"_s)};
    test::runTask(library().commitStagedPackages(u"sample.work"_s, models));
    // Both moved into the library and the empty staging root was removed.
    EXPECT_EQ(namesIn(),
              (QStringList{u".sample.book.1.download.lunverisbook"_s, u"first.book"_s, u"second.book"_s}));
    // Already committed publications count as matching.
    test::runTask(library().commitStagedPackages(u"sample.work"_s, models));
    // Both load against a catalog of the committed models.
    EXPECT_EQ(loadBookIds(test::catalogOf(models)), (QStringList{u"first.book"_s, u"second.book"_s}));
}

TEST_F(LibraryCommitTest, AMissingStagedPublicationFailsBeforeAnythingMoves)
{
    const PublicationModel first = stage(u"first.book"_s);
    PublicationModel missing = first;
    missing.publicationId = u"missing.book"_s;
    // The commit checks every listed publication before moving any.
    EXPECT_EQ(test::failureOf<StateError>(library().commitStagedPackages(u"sample.work"_s, {first, missing})),
              u"A staged publication is missing or invalid."_s);
    // The valid one stayed staged.
    EXPECT_EQ(namesIn(u".migration-sample.work"_s), QStringList{u"first.book"_s});
}

// An older download of an edition under its own id must not fail every resume of the migration for ever.
TEST_F(LibraryCommitTest, AnotherVersionUnderTheTargetNameIsReplacedThroughABackup)
{
    const PackageDescription older = test::catalogPackage(u"first.book"_s, u"0.9"_s);
    // An older installed version sits under the id the commit will use.
    install(older);
    const PublicationModel first = stage(u"first.book"_s);
    test::runTask(library().commitStagedPackages(u"sample.work"_s, {first}));
    EXPECT_EQ(versionOnDisk(u"first.book"_s), u"1.0"_s);
    // The backup of 0.9 is gone after the commit.
    EXPECT_EQ(namesIn(), (QStringList{u".sample.book.1.download.lunverisbook"_s, u"first.book"_s}));
    // The committed folder matches its catalog entry.
    EXPECT_TRUE(test::runTask(library().packageMatches(first)));
}

TEST_F(LibraryCommitTest, ATargetThatIsNoFolderFailsTheCommitAndKeepsTheStagedCopy)
{
    const PublicationModel first = stage(u"first.book"_s);
    // A regular file at the commit's target.
    writeFileFlushed(libraryPath(u"first.book"_s), "not a folder");
    EXPECT_EQ(test::failureOf<IoError>(library().commitStagedPackages(u"sample.work"_s, {first})),
              u"Publication install target is unsafe."_s);
    // The refused commit left the staged copy in the staging root.
    EXPECT_EQ(namesIn(u".migration-sample.work"_s), QStringList{u"first.book"_s});
}

// The entries kept from the staging stand only for files that still hold their bytes: a figure changed in
// the staged folder, or in the folder the commit moved into the library, fails every later test.
TEST_F(LibraryCommitTest, AFigureChangedAfterTheStagingFailsTheLaterTests)
{
    const PublicationModel first = stage(u"first.book"_s);
    // Names of the staged figures; the test needs at least one.
    const QStringList figures = namesIn(u".migration-sample.work/first.book/figures"_s);
    ASSERT_FALSE(figures.isEmpty());
    const QString staged = libraryPath(u".migration-sample.work/first.book/figures/"_s + figures.front());
    const QString committed = libraryPath(u"first.book/figures/"_s + figures.front());
    // Read with a 16 MiB cap (1 << 24 bytes).
    const QByteArray original = readFileBytes(staged, 1 << 24);
    QByteArray changed = original;
    // Flips the lowest bit of the first byte.
    changed[0] = char(changed[0] ^ 0x01);
    // Deleting and writing anew makes a new file rather than changing the old one in place.
    const auto replace = [](const QString &file, const QByteArray &bytes) {
        removeFile(file);
        writeFileFlushed(file, bytes);
    };

    replace(staged, changed);
    // The changed staged figure no longer matches.
    EXPECT_FALSE(test::runTask(library().stagedPackageMatches(u"sample.work"_s, first)));
    replace(staged, original);
    // With the original bytes restored it matches again, though the file is a new one.
    EXPECT_TRUE(test::runTask(library().stagedPackageMatches(u"sample.work"_s, first)));

    test::runTask(library().commitStagedPackages(u"sample.work"_s, {first}));
    replace(committed, changed);
    // The changed figure in the committed folder fails the match.
    EXPECT_FALSE(test::runTask(library().packageMatches(first)));
    // After releasing the kept migration contents, the check still fails.
    library().releaseMigrationContents();
    EXPECT_FALSE(test::runTask(library().packageMatches(first)));
    replace(committed, original);
    // Restoring the bytes makes it match again.
    EXPECT_TRUE(test::runTask(library().packageMatches(first)));
}

TEST_F(LibraryCommitTest, ADiscardedStagedCopyCanBeStagedAgain)
{
    const PublicationModel first = stage(u"first.book"_s);
    // Removes the staged folder of first.book only.
    test::runTask(library().discardStagedPackage(u"sample.work"_s, u"first.book"_s));
    // The staging root stays, but empty.
    EXPECT_TRUE(namesIn(u".migration-sample.work"_s).isEmpty());
    // Nothing staged under the name is no failure.
    test::runTask(library().discardStagedPackage(u"sample.work"_s, u"first.book"_s));
    // Built again, the package carries the time of its making, and so another file hash once the clock moved.
    const PublicationModel again = stage(u"first.book"_s);
    // The restaged package keeps its publication id.
    EXPECT_EQ(again.publicationId, first.publicationId);
    // The new staging matches its own model.
    EXPECT_TRUE(test::runTask(library().stagedPackageMatches(u"sample.work"_s, again)));
    // Discarding rejects an invalid publication id with an argument error.
    EXPECT_EQ(test::failureOf<ArgumentError>(library().discardStagedPackage(u"sample.work"_s, u"../x"_s)),
              u"Invalid Publication ID."_s);
}

// A staging killed midway left its ".install" folder in the work's staging root for good, and with the clock
// standing still the resume's staging folder took the same name and failed.
TEST_F(LibraryCommitTest, AStagingFolderLeftByAKilledStagingGoesAtTheNextStagingAndTheRootAtTheCommit)
{
    // A staging folder inside the work's staging root, named from the current clock value, as the
    // next staging of first.book will name its own.
    const QString leftOver = u".migration-sample.work/.first.book."_s +
                             QString::number(_clock->now().microseconds()) + u".install"_s;
    createDirectories(libraryPath(leftOver + u"/figures"_s));
    // A partial publication.json like a killed write would leave.
    writeFileFlushed(libraryPath(leftOver + u"/publication.json"_s), "{\"part\": ");

    // The new staging succeeds despite the clash of names.
    const PublicationModel first = stage(u"first.book"_s);

    // The leftover was removed by the staging; only the staged book remains.
    EXPECT_EQ(namesIn(u".migration-sample.work"_s), QStringList{u"first.book"_s});
    // A leftover reappears before the commit.
    createDirectories(libraryPath(leftOver));
    // The commit removes the staging root with the leftover in it.
    test::runTask(library().commitStagedPackages(u"sample.work"_s, {first}));
    // No staging root remains.
    EXPECT_EQ(namesIn(), (QStringList{u".sample.book.1.download.lunverisbook"_s, u"first.book"_s}));
}

// A kill at any file call of the staging must leave nothing once the next run has loaded the library and
// resumed the migration: staging what is not staged yet and committing.
TEST_F(LibraryCommitTest, AKillAtAnyFileCallOfTheStagingLeavesNothingAfterTheResume)
{
    const PackageDescription description = test::catalogPackage(u"first.book"_s);
    const test::BuiltPackage package = test::buildPackage(description, test::libraryPublisher());
    const PublicationModel model = test::catalogPublicationFor(description, package);
    bool leftStagingFolder = false;
    // Each pass kills the run at the next file call, until a pass completes without reaching the
    // kill point.
    for (int killedAt = 1;; ++killedAt) {
        SCOPED_TRACE(killedAt);
        test::KilledFileOperations operations(killedAt);
        // The fixture's library now runs on the killing operations.
        _library = makeLibrary(operations);
        // A fresh download for this pass.
        const QString file = writePackageFile(package);
        // A kill surfaces as an Error, so staged records whether the staging finished.
        const bool staged = [&] {
            try {
                test::runTask(library().stageMigrationPackage(file, u"sample.work"_s));
                return true;
            } catch (const Error &) {
                return false;
            }
        }();
        // Records whether any pass left a ".install" folder inside the staging root.
        if (namesIn().contains(u".migration-sample.work"_s)) {
            for (const QString &name : namesIn(u".migration-sample.work"_s)) {
                leftStagingFolder = leftStagingFolder || name.endsWith(u".install"_s);
            }
        }

        // A library on the real operations stands for the next run.
        _library = makeLibrary();
        // The load recovers what the killed run left.
        loadBookIds();
        // The resume stages only what is not staged intact yet.
        if (!test::runTask(library().stagedPackageMatches(u"sample.work"_s, model))) {
            test::runTask(library().stageMigrationPackage(writePackageFile(package), u"sample.work"_s));
        }
        // The commit completes the migration.
        test::runTask(library().commitStagedPackages(u"sample.work"_s, {model}));
        // The download's own clean-up, once its step is done; the load took the killed run's file.
        if (entryType(file) != FileEntryType::missing) {
            removeFile(file);
        }

        // Only the empty quarantine and the committed book remain.
        EXPECT_EQ(namesIn(), (QStringList{u".quarantine"_s, u"first.book"_s}));
        EXPECT_EQ(namesIn(u".quarantine"_s), QStringList());
        EXPECT_EQ(loadBookIds(), QStringList{u"first.book"_s});
        // Deleting the committed book makes the next pass start without it.
        removeTreeInsideRoot(libraryDirectory(), libraryPath(u"first.book"_s));
        // A pass that reached no kill point staged everything, and the staging needs more than
        // five file calls.
        if (!operations.killed()) {
            EXPECT_TRUE(staged);
            EXPECT_GT(killedAt, 5);
            break;
        }
    }
    // At least one kill left a staging folder, so the recovery of that leftover was exercised.
    EXPECT_TRUE(leftStagingFolder);
}

} // namespace
} // namespace lunveris
