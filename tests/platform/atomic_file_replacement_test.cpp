/*
 * Tests an atomic file replacement and its read side. A replacement writes the new text under a
 * temporary name beside the target, moves any current file to a backup name, moves the temporary
 * file into place, syncs the folder and deletes the backup. The read side restores a left-over
 * backup. A shared fixture builds replacements from the option sets the stores use and injects
 * failures into named operations through one recording operations object. It then compares the
 * whole test folder as a name-to-content map. Three parameterized suites cover every failing step,
 * stale non-file entries and foreign folders; single tests pin the exact order of changes.
 */
#include "platform/atomic_file_replacement.h"

#include "support/failing_file_operations.h"
#include "support/temporary_directory.h"
#include "support/warning_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace lunveris {
namespace {

using test::FailingFileOperations;
using test::FileOperation;

// The target, plus the temporary and backup names that the recorded changes show the replacement
// using beside it.
const QString fileName = QStringLiteral("state.json");
const QString temporaryName = QStringLiteral("state.json.tmp");
const QString backupName = QStringLiteral("state.json.previous");

// Three distinct texts, so the folder map shows which version survived each case.
const QByteArray oldText = R"({"schema_version":1,"old":true})";
const QByteArray newText = R"({"schema_version":1,"new":[1,2,3]})";
const QByteArray staleText = R"({"schema_version":1,"stale":true})";

// Texts that the stores' checks use; they belong to those stores, the tests only need them thrown.
const QString invalidCatalog = QStringLiteral("Invalid publication catalog.");
// Each message is thrown by a fixture check. Cases compare the reported failure against it to tell
// which check failed.
const QString catalogVerificationFailed = QStringLiteral("Publication catalog cache verification failed.");
const QString invalidJournal = QStringLiteral("Invalid publication migration journal.");
const QString journalVerificationFailed =
    QStringLiteral("Publication migration journal verification failed.");
const QString studyMarkerVerificationFailed = QStringLiteral("Study Marker write verification failed.");

// The order must match the name arrays in staleEntryName and foreignFolderName, which index them
// by the enumerator's integer value.
enum class Writer {
    bothChecksSkippingUnchanged,
    lineFeed,
    bothChecks,
    targetCheck,
    writeNotRolledBack,
    common
};

// Selects which of a writer's checks throws; none lets both pass.
enum class FailingCheck { none, temporary, target };

// One injected failure: the operation, and the entry it fails on under the test folder.
struct Injection {
    FileOperation operation;
    QString name; // below the test folder; empty for the folder itself
    // Passed to failOn as its third argument; every case keeps the default 1.
    int occurrence = 1;
};

using Files = std::map<std::string, std::string>;

// Fixture shared by all suites. Every replacement it builds runs through _operations, so injected
// failures, the change log and the checks' read-backs all see the same object.
class AtomicReplacementTestBase : public test::TemporaryDirectoryTest {
protected:
    QString file() const { return path(fileName); }

    // name -> content of everything in the test folder; other kinds show as "<folder>" or "<link>".
    Files files() const
    {
        // A std::map keeps the names sorted, so EXPECT_EQ compares folder contents independent of
        // listing order.
        Files result;
        for (const FileEntry &entry : listChildren(root())) {
            // Only regular files are read. A folder or link under a name shows as a placeholder,
            // so expected maps can state "<folder>" where a folder must remain.
            result[entry.name.toStdString()] = entry.type == FileEntryType::file
                                                   ? readFile(entry.name).toStdString()
                                               : entry.type == FileEntryType::link ? "<link>"
                                                                                   : "<folder>";
        }
        return result;
    }

    // Writes each named file with its content to set up a case's starting folder.
    void place(const Files &before) const
    {
        for (const auto &[name, content] : before) {
            writeFile(QString::fromStdString(name), QByteArray::fromStdString(content));
        }
    }

    // A check that reads the file back, as the stores' checks do, then fails when told to.
    ReplacementCheck check(bool fails, QString message)
    {
        // The lambda captures this, so the fixture must outlive any replacement holding the check.
        // It logs the bare file name in _checked, which ChecksRunOnTheRightFileInOrder uses to see
        // the order. It reads back through _operations exactly as many bytes as were written and
        // compares them. The throw comes after the read, so a failing check still exercises the
        // read-back first.
        return [this, fails, message](const QString &checked, const QByteArray &written) {
            _checked.append(QFileInfo(checked).fileName());
            EXPECT_EQ(_operations.readFile(checked, written.size()), written);
            if (fails) {
                throw FormatError(message);
            }
        };
    }

    // The option sets that the stores combine, each with checks that fail when told to.
    AtomicFileReplacement writer(Writer writer, FailingCheck failing)
    {
        // At most one flag is true, since failing names a single check.
        const bool temporaryFails = failing == FailingCheck::temporary;
        const bool targetFails = failing == FailingCheck::target;
        AtomicReplacementOptions options;
        // Each case mirrors one store's option set. Writers with a target check also set the
        // movedFile restore rule, which the constructor demands, as
        // ACheckOfTheMovedFileNeedsTheMovedFileRule shows.
        switch (writer) {
        case Writer::bothChecksSkippingUnchanged:
            // With the skip, an existing file already holding the same text is left untouched, as
            // UnchangedCatalogTextIsNotRewritten checks.
            options.skipWhenUnchanged = true;
            options.restoreRule = ReplacementRestoreRule::movedFile;
            options.checkTemporary = check(temporaryFails, invalidCatalog);
            options.checkTarget = check(targetFails, catalogVerificationFailed);
            break;
        case Writer::lineFeed:
            options.appendLineFeed = true;
            break;
        case Writer::bothChecks:
            options.restoreRule = ReplacementRestoreRule::movedFile;
            options.checkTemporary = check(temporaryFails, invalidJournal);
            options.checkTarget = check(targetFails, journalVerificationFailed);
            break;
        case Writer::targetCheck:
            // With rollback off, the cases expect a failed write or flush to leave the temporary
            // file behind rather than restore anything.
            options.rollBackFailedTemporaryWrite = false;
            options.restoreRule = ReplacementRestoreRule::movedFile;
            options.checkTarget = check(targetFails, studyMarkerVerificationFailed);
            break;
        case Writer::writeNotRolledBack:
            options.rollBackFailedTemporaryWrite = false;
            break;
        case Writer::common:
            break;
        }
        // Handing over _operations is what makes injected failures and the change log apply to
        // this replacement.
        return AtomicFileReplacement(std::move(options), _operations);
    }

    // The message of the failure, or "" when the replacement succeeds.
    std::string replaceWith(const AtomicFileReplacement &replacement, const QByteArray &text)
    {
        // Any Error ends the attempt here and its message is returned. Check failures also surface
        // this way, since the cases expect the check's own message. Success returns "", which is
        // what rows without a failure expect.
        try {
            replacement.replace(file(), text);
        } catch (const Error &error) {
            return error.message().toStdString();
        }
        return {};
    }

    // Records each change as text such as "write state.json.tmp" and fails the operations given to
    // failOn.
    FailingFileOperations _operations;
    // Bare names of the files the checks were run on, in call order.
    QStringList _checked;
};

// The procedure's outcome for every step that can fail ------------------------------------------------

struct ReplacementCase {
    // One parameter row: starting folder, injected failures, failing check, expected folder and
    // expected failure.
    const char *name;
    Writer writer;
    Files before;
    std::vector<Injection> failures;
    FailingCheck failingCheck;
    Files after;
    /// The failure expected: the index of the injection whose message is reported, or a fixed message.
    int reportedInjection = -1;
    QString message = {};
};

// Makes gtest print a row by its name instead of dumping its bytes.
void PrintTo(const ReplacementCase &row, std::ostream *out)
{
    *out << row.name;
}

class AtomicReplacementCaseTest : public AtomicReplacementTestBase,
                                  public ::testing::WithParamInterface<ReplacementCase> {};

// Sets up the folder, arms every injection, runs one replacement with newText, then checks the
// reported message and the whole folder.
TEST_P(AtomicReplacementCaseTest, LeavesTheExpectedFiles)
{
    const ReplacementCase &row = GetParam();
    place(row.before);
    for (const Injection &injection : row.failures) {
        // An empty injection name gives the test folder itself, which is how the folder sync is
        // failed.
        _operations.failOn(injection.operation, path(injection.name), injection.occurrence);
    }

    const std::string error = replaceWith(writer(row.writer, row.failingCheck), newText);

    // The message defaults to the row's fixed text, "" unless set; a reported injection index
    // overrides it.
    std::string expected = row.message.toStdString();
    if (row.reportedInjection >= 0) {
        // Example: RestoreFailsLeavingTheBackup fails moving the temporary file into place, then
        // fails moving the backup back. Index 1 means the reported error is the failed restore's
        // message, not the first failure's.
        const Injection &reported = row.failures.at(static_cast<size_t>(row.reportedInjection));
        expected =
            FailingFileOperations::injectedMessage(reported.operation, path(reported.name)).toStdString();
    }
    EXPECT_EQ(error, expected);
    // The whole folder must match, so a leftover temporary or backup file also fails the case.
    EXPECT_EQ(files(), row.after);
}

// std::string forms, because Files maps std::string to std::string.
const std::string oldContent = oldText.toStdString();
const std::string newContent = newText.toStdString();
const std::string staleContent = staleText.toStdString();
// newText has 34 bytes, so this is its first 17. The cases expect an injected write failure to
// leave exactly this in the temporary file.
const std::string halfNewContent = newText.left(newText.size() / 2).toStdString();
const std::string fileKey = fileName.toStdString();
const std::string temporaryKey = temporaryName.toStdString();
const std::string backupKey = backupName.toStdString();

std::vector<ReplacementCase> replacementCases()
{
    using enum FileOperation;
    using enum Writer;
    // Only FileOperation and Writer enumerators are brought into scope. This local gives rows a
    // short none for FailingCheck.
    const FailingCheck none = FailingCheck::none;
    const Files old{{fileKey, oldContent}};
    const Files oldAndStale{{fileKey, oldContent}, {backupKey, staleContent}};
    // Each row lists name, writer, starting folder, injections, failing check, expected folder,
    // then the reported injection index or -1 with a fixed message. Example:
    // DirectorySyncFailsWithNewTextInPlace fails the sync after both moves, so the new text stays
    // in place with the old text as backup, and injection 0's message is reported.
    return {
        // Successes.
        {"ReplacesAFile", common, old, {}, none, {{fileKey, newContent}}},
        {"CreatesAMissingFile", common, {}, {}, none, {{fileKey, newContent}}},
        {"DeletesAStaleBackupFirst", common, oldAndStale, {}, none, {{fileKey, newContent}}},
        {"OverwritesAStrayTemporaryFile",
         writeNotRolledBack,
         {{fileKey, oldContent}, {temporaryKey, "a stray temporary text that is longer than the new one"}},
         {},
         none,
         {{fileKey, newContent}}},
        {"EvidenceEndsWithALineFeed", lineFeed, old, {}, none, {{fileKey, newContent + "\n"}}},
        {"StudyMarkersPassTheirReadBack", targetCheck, old, {}, none, {{fileKey, newContent}}},
        {"CatalogPassesBothChecks", bothChecksSkippingUnchanged, old, {}, none, {{fileKey, newContent}}},
        {"JournalPassesBothChecks", bothChecks, old, {}, none, {{fileKey, newContent}}},

        // Common rule, the write protected.
        {"WriteFails", common, old, {{write, temporaryName}}, none, old, 0},
        {"FlushFails", common, old, {{flush, temporaryName}}, none, old, 0},
        {"StaleBackupDeletionFails", common, oldAndStale, {{remove, backupName}}, none, oldAndStale, 0},
        {"MoveToBackupFails", common, old, {{rename, fileName}}, none, old, 0},
        // The stale backup is gone by then, so it can never come back over the current file.
        {"MoveToBackupFailsAfterStaleBackupDeleted", common, oldAndStale, {{rename, fileName}}, none, old, 0},
        {"MoveIntoPlaceFails", common, old, {{rename, temporaryName}}, none, old, 0},
        {"MoveIntoPlaceFailsForANewFile", common, {}, {{rename, temporaryName}}, none, {}, 0},
        {"DirectorySyncFailsWithNewTextInPlace",
         common,
         old,
         {{syncDirectory, QString()}},
         none,
         {{fileKey, newContent}, {backupKey, oldContent}},
         0},
        {"BackupDeletionFailsWithNewTextInPlace",
         common,
         old,
         {{remove, backupName}},
         none,
         {{fileKey, newContent}, {backupKey, oldContent}},
         0},
        {"RestoreFailsLeavingTheBackup",
         common,
         old,
         {{rename, temporaryName}, {rename, backupName}},
         none,
         {{backupKey, oldContent}},
         1},
        {"TemporaryCleanupFails",
         common,
         old,
         {{write, temporaryName}, {remove, temporaryName}},
         none,
         {{fileKey, oldContent}, {temporaryKey, halfNewContent}},
         1},
        {"RestoreAndCleanupFailReportingTheRestore",
         common,
         old,
         {{rename, temporaryName}, {rename, backupName}, {remove, temporaryName}},
         none,
         {{backupKey, oldContent}, {temporaryKey, newContent}},
         1},
        {"EvidenceMoveIntoPlaceFails", lineFeed, old, {{rename, temporaryName}}, none, old, 0},

        // Common rule, the write outside the protected region: a failed write ends at once.
        {"WriteFailsLeavingTheTemporaryFile",
         writeNotRolledBack,
         old,
         {{write, temporaryName}},
         none,
         {{fileKey, oldContent}, {temporaryKey, halfNewContent}},
         0},
        {"FlushFailsLeavingTheTemporaryFile",
         writeNotRolledBack,
         old,
         {{flush, temporaryName}},
         none,
         {{fileKey, oldContent}, {temporaryKey, newContent}},
         0},
        {"MoveIntoPlaceFailsRemovingTheTemporaryFile",
         writeNotRolledBack,
         old,
         {{rename, temporaryName}},
         none,
         old,
         0},

        // Moved-file rule.
        {"StudyMarkerReadBackMismatch",
         targetCheck,
         old,
         {},
         FailingCheck::target,
         old,
         -1,
         studyMarkerVerificationFailed},
        {"StudyMarkerReadBackMismatchForANewFile",
         targetCheck,
         {},
         {},
         FailingCheck::target,
         {},
         -1,
         studyMarkerVerificationFailed},
        {"StudyMarkerReadBackMismatchWithAStaleBackup",
         targetCheck,
         oldAndStale,
         {},
         FailingCheck::target,
         old,
         -1,
         studyMarkerVerificationFailed},
        {"NewFileDeletionFailsDuringRollback",
         targetCheck,
         old,
         {{remove, fileName}},
         FailingCheck::target,
         {{fileKey, newContent}, {backupKey, oldContent}},
         0},
        {"MoveBackFailsDuringRollback",
         targetCheck,
         old,
         {{rename, backupName}},
         FailingCheck::target,
         {{backupKey, oldContent}},
         0},
        {"MovedFileBackupDeletionFails", targetCheck, old, {{remove, backupName}}, none, old, 0},
        {"MovedFileDirectorySyncFails", targetCheck, old, {{syncDirectory, QString()}}, none, old, 0},
        {"MovedFileMoveIntoPlaceFails", targetCheck, old, {{rename, temporaryName}}, none, old, 0},
        // A backup this attempt did not make is not moved over the empty file name.
        {"ForeignBackupIsLeftAlone",
         targetCheck,
         {{backupKey, staleContent}},
         {{remove, backupName}},
         none,
         {{backupKey, staleContent}},
         0},
        {"CatalogFailsValidationOfTheTemporaryFile",
         bothChecksSkippingUnchanged,
         old,
         {},
         FailingCheck::temporary,
         old,
         -1,
         invalidCatalog},
        // Under the common rule the unverified catalog would stay and the last good one be stranded.
        {"CatalogFailsValidationAfterTheMove",
         bothChecksSkippingUnchanged,
         old,
         {},
         FailingCheck::target,
         old,
         -1,
         catalogVerificationFailed},
        {"CatalogWriteFails", bothChecksSkippingUnchanged, old, {{write, temporaryName}}, none, old, 0},
        {"JournalFailsToParse", bothChecks, old, {}, FailingCheck::temporary, old, -1, invalidJournal},
        {"JournalFailsToLoadAgain",
         bothChecks,
         old,
         {},
         FailingCheck::target,
         old,
         -1,
         journalVerificationFailed},
        {"JournalFlushFails", bothChecks, old, {{flush, temporaryName}}, none, old, 0},
    };
}

// Each test takes its row's name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, AtomicReplacementCaseTest, ::testing::ValuesIn(replacementCases()),
                         [](const ::testing::TestParamInfo<ReplacementCase> &info) {
                             return std::string(info.param.name);
                         });

// Stale entries that are no regular file --------------------------------------------------------------

const std::string temporarySetAsideKey = temporaryKey + ".set-aside";
// Entries under a helper name that are no regular file are moved to the name plus this suffix, as
// the expected folders show.
const std::string backupSetAsideKey = backupKey + ".set-aside";

// One kind of non-file entry left under the temporary or backup name.
struct StaleEntryCase {
    const char *name;
    /// Makes the stale entry in the test folder, which also holds outside.json.
    std::function<void(const QString &folder)> make;
    /// What stays beside the file and outside.json: nothing, or a folder moved aside.
    Files left = {};
};

void PrintTo(const StaleEntryCase &row, std::ostream *out)
{
    *out << row.name;
}

// Runs each stale entry against each of several writers.
class AtomicReplacementStaleEntryTest
    : public AtomicReplacementTestBase,
      public ::testing::WithParamInterface<std::tuple<StaleEntryCase, Writer>> {};

// Regression: such an entry made every later replacement of the file fail.
TEST_P(AtomicReplacementStaleEntryTest, IsOutOfTheWayBeforeTheWrite)
{
    // kind is the writer under test; row makes the entry.
    const auto &[row, kind] = GetParam();
    writeFile(fileName, oldText);
    // outside.json is what the links point at. It must keep the stale text, proving nothing was
    // written through an entry into it.
    writeFile(QStringLiteral("outside.json"), staleText);
    row.make(root());

    // The replacement must succeed despite the entry, and afterwards only the moved-aside folder,
    // if any, may remain beside the two files.
    EXPECT_EQ(replaceWith(writer(kind, FailingCheck::none), newText), "");
    Files expected = row.left;
    expected[fileKey] = newContent;
    expected["outside.json"] = staleContent;
    EXPECT_EQ(files(), expected);
}

// Makes a folder holding an empty inner.json. The folder is not empty, so the tests can see it is
// kept with its contents.
void makeFolder(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path));
    QFile inner(path + QStringLiteral("/inner.json"));
    // Opening for writing creates the empty file; the QFile closes when it leaves scope.
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
}

std::vector<StaleEntryCase> staleEntryCases()
{
    // Joins a folder and an entry name with a slash.
    const auto at = [](const QString &folder, const QString &name) { return folder + u'/' + name; };
    return {
        {"TemporaryFolder",
         [at](const QString &folder) { makeFolder(at(folder, temporaryName)); },
         {{temporarySetAsideKey, "<folder>"}}},
        {"TemporaryLink",
         [at](const QString &folder) {
             // A symbolic link to a real file under the temporary name; afterwards nothing of it
             // remains and outside.json is unchanged.
             ASSERT_TRUE(QFile::link(at(folder, QStringLiteral("outside.json")), at(folder, temporaryName)));
         }},
        {"TemporaryBrokenLink",
         [at](const QString &folder) {
             // A symbolic link whose target does not exist.
             ASSERT_TRUE(QFile::link(at(folder, QStringLiteral("missing.json")), at(folder, temporaryName)));
         }},
        {"TemporaryFifo",
         [at](const QString &folder) {
             // A named pipe, mode 0600. Opening it for writing would block without a reader, so
             // the replacement must handle it some other way.
             ASSERT_EQ(::mkfifo(QFile::encodeName(at(folder, temporaryName)).constData(), 0600), 0);
         }},
        // Regression: a stale name sharing the inode of a file elsewhere had the new text written through
        // it into that file.
        {"TemporaryHardLink",
         [at](const QString &folder) {
             // A hard link shares outside.json's inode, so writing into the temporary name in
             // place would change outside.json. The expected folder shows outside.json keeps its
             // stale text.
             ASSERT_EQ(::link(QFile::encodeName(at(folder, QStringLiteral("outside.json"))).constData(),
                              QFile::encodeName(at(folder, temporaryName)).constData()),
                       0);
         }},
        {"EmptyBackupFolder",
         [at](const QString &folder) { ASSERT_TRUE(QDir().mkpath(at(folder, backupName))); },
         {{backupSetAsideKey, "<folder>"}}},
    };
}

// Builds the test name from the row name and the writer. Example: Writer::targetCheck has value 3,
// so "TemporaryFifo" becomes "TemporaryFifoTargetCheck".
std::string staleEntryName(const ::testing::TestParamInfo<std::tuple<StaleEntryCase, Writer>> &info)
{
    const char *writers[] = {"BothChecksSkippingUnchanged", "LineFeed", "BothChecks", "TargetCheck",
                             "WriteNotRolledBack",          "Common"};
    return std::string(std::get<0>(info.param).name) + writers[int(std::get<1>(info.param))];
}

// Six entry kinds times three writers make 18 tests.
INSTANTIATE_TEST_SUITE_P(Entries, AtomicReplacementStaleEntryTest,
                         ::testing::Combine(::testing::ValuesIn(staleEntryCases()),
                                            ::testing::Values(Writer::common, Writer::writeNotRolledBack,
                                                              Writer::targetCheck)),
                         staleEntryName);

// Folders that a replacement did not make ----------------------------------------------------------------

struct ForeignFolderCase {
    // A layout of foreign folders, each tried with several writers over two replacements in a row.
    const char *name;
    /// The folders to make beside outside.json, each with a file inner.json and a link in it.
    QStringList folders;
    Files before;
    /// The failure of both replacements, or "" when they succeed.
    std::string message;
    Files after;
    /// Where each folder is afterwards, in the order of folders.
    QStringList keptAt;
};

void PrintTo(const ForeignFolderCase &row, std::ostream *out)
{
    *out << row.name;
}

class AtomicReplacementForeignFolderTest
    : public AtomicReplacementTestBase,
      public ::testing::WithParamInterface<std::tuple<ForeignFolderCase, Writer>> {};

// Regression: a folder under the file's name was moved to the backup name, the save reported a failure
// with the new file in place, and the next save deleted the folder with everything in it. A folder under
// the temporary name was deleted with its contents, and one under the backup name failed every save.
TEST_P(AtomicReplacementForeignFolderTest, KeepsTheFolderWithItsContents)
{
    // kind is the writer under test, row the folder layout.
    const auto &[row, kind] = GetParam();
    writeFile(QStringLiteral("outside.json"), staleText);
    place(row.before);
    for (const QString &name : row.folders) {
        // Each folder gets an inner.json and a link to outside.json, so deleting its contents or
        // following the link would show.
        makeFolder(path(name));
        ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.json")), path(name + QStringLiteral("/link"))));
    }

    // The same outcome is required twice. A second save must neither delete the folder set aside
    // nor fail because of it.
    EXPECT_EQ(replaceWith(writer(kind, FailingCheck::none), newText), row.message);
    EXPECT_EQ(replaceWith(writer(kind, FailingCheck::none), newText), row.message);

    Files after = row.after;
    after["outside.json"] = staleContent;
    EXPECT_EQ(files(), after);
    // Each folder must still hold its file and its link at its expected place.
    for (const QString &name : row.keptAt) {
        EXPECT_EQ(entryType(path(name + QStringLiteral("/inner.json"))), FileEntryType::file)
            << name.toStdString();
        EXPECT_EQ(entryType(path(name + QStringLiteral("/link"))), FileEntryType::link) << name.toStdString();
    }
}

std::vector<ForeignFolderCase> foreignFolderCases()
{
    // The failure when a folder sits under the target's own name; the cases expect the folder, and
    // any stray temporary or backup file, to stay as they were.
    const std::string isAFolder = "The file cannot be written: the entry is a folder.";
    // Names that folders under the temporary or backup name are moved to.
    const QString temporarySetAside = temporaryName + QStringLiteral(".set-aside");
    const QString backupSetAside = backupName + QStringLiteral(".set-aside");
    // In the last row the first set-aside name is already taken. The folder under the backup name
    // therefore goes to backupSetAside plus ".1", and the earlier folder is left where it was.
    return {
        {"UnderTheFileName", {fileName}, {}, isAFolder, {{fileKey, "<folder>"}}, {fileName}},
        {"UnderTheFileNameBesideABackup",
         {fileName},
         {{backupKey, staleContent}},
         isAFolder,
         {{fileKey, "<folder>"}, {backupKey, staleContent}},
         {fileName}},
        {"UnderTheFileNameBesideAStrayTemporaryFile",
         {fileName},
         {{temporaryKey, staleContent}},
         isAFolder,
         {{fileKey, "<folder>"}, {temporaryKey, staleContent}},
         {fileName}},
        {"UnderTheBackupName",
         {backupName},
         {{fileKey, oldContent}},
         "",
         {{fileKey, newContent}, {backupSetAsideKey, "<folder>"}},
         {backupSetAside}},
        {"UnderTheBackupNameWithoutAFile",
         {backupName},
         {},
         "",
         {{fileKey, newContent}, {backupSetAsideKey, "<folder>"}},
         {backupSetAside}},
        {"UnderTheTemporaryName",
         {temporaryName},
         {{fileKey, oldContent}},
         "",
         {{fileKey, newContent}, {temporarySetAsideKey, "<folder>"}},
         {temporarySetAside}},
        {"UnderBothNames",
         {temporaryName, backupName},
         {{fileKey, oldContent}},
         "",
         {{fileKey, newContent}, {temporarySetAsideKey, "<folder>"}, {backupSetAsideKey, "<folder>"}},
         {temporarySetAside, backupSetAside}},
        // A name taken by an earlier folder set aside is passed over, never written into.
        {"UnderTheBackupNameBesideOneSetAsideBefore",
         {backupSetAside, backupName},
         {{fileKey, oldContent}},
         "",
         {{fileKey, newContent}, {backupSetAsideKey, "<folder>"}, {backupSetAsideKey + ".1", "<folder>"}},
         {backupSetAside, backupSetAside + QStringLiteral(".1")}},
    };
}

// Same naming as staleEntryName; the array order must follow the Writer enum.
std::string foreignFolderName(const ::testing::TestParamInfo<std::tuple<ForeignFolderCase, Writer>> &info)
{
    const char *writers[] = {"BothChecksSkippingUnchanged", "LineFeed", "BothChecks", "TargetCheck",
                             "WriteNotRolledBack",          "Common"};
    return std::string(std::get<0>(info.param).name) + writers[int(std::get<1>(info.param))];
}

// Eight layouts times four writers make 32 tests.
INSTANTIATE_TEST_SUITE_P(Folders, AtomicReplacementForeignFolderTest,
                         ::testing::Combine(::testing::ValuesIn(foreignFolderCases()),
                                            ::testing::Values(Writer::common, Writer::writeNotRolledBack,
                                                              Writer::targetCheck,
                                                              Writer::bothChecksSkippingUnchanged)),
                         foreignFolderName);

// Single behaviours ------------------------------------------------------------------------------------

using AtomicReplacementTest = AtomicReplacementTestBase;

// The user learns where the folder went, once: the next save finds the names free.
TEST_F(AtomicReplacementTest, AFolderMovedAsideIsReportedOnce)
{
    // A folder under the backup name must be moved aside by the first save.
    writeFile(fileName, oldText);
    makeFolder(path(backupName));
    const test::WarningCapture capture;

    // Two saves, but only one warning may appear, because the first save frees the name.
    writer(Writer::common, FailingCheck::none).replace(file(), newText);
    writer(Writer::common, FailingCheck::none).replace(file(), newText);

    EXPECT_EQ(capture.categorized(),
              QStringList{QStringLiteral("lunveris.platform.replacement: A folder the reader did not make "
                                         "stood under the name \"%1\"; it was moved to \"%1.set-aside\".")
                              .arg(path(backupName))});
    // The first two changes show the folder is moved aside only after the temporary file has been
    // written.
    EXPECT_EQ(_operations.changes().mid(0, 2),
              (QStringList{QStringLiteral("write state.json.tmp"),
                           QStringLiteral("rename state.json.previous -> state.json.previous.set-aside")}));
}

// With no current file there is nothing to back up: no move to the backup name and no backup
// deletion, only write, move into place and sync.
TEST_F(AtomicReplacementTest, ANewFileNeverMakesABackup)
{
    writer(Writer::common, FailingCheck::none).replace(file(), newText);

    EXPECT_EQ(_operations.changes(),
              (QStringList{QStringLiteral("write state.json.tmp"),
                           QStringLiteral("rename state.json.tmp -> state.json"), QStringLiteral("sync")}));
}

// The stray temporary file would normally be deleted first. An empty change log proves the folder
// check runs before any change.
TEST_F(AtomicReplacementTest, AFolderUnderTheFileNameStopsItBeforeAnythingIsTouched)
{
    makeFolder(file());
    writeFile(temporaryName, staleText);

    EXPECT_NE(replaceWith(writer(Writer::common, FailingCheck::none), newText), "");
    EXPECT_TRUE(_operations.changes().isEmpty());
}

// The stray temporary file is removed before the write, not written over in place, so the new file
// is created afresh.
TEST_F(AtomicReplacementTest, AStrayTemporaryFileIsDeletedAndItsReplacementCreatedAfresh)
{
    writeFile(fileName, oldText);
    writeFile(temporaryName, staleText);

    writer(Writer::common, FailingCheck::none).replace(file(), newText);

    EXPECT_EQ(_operations.changes(),
              (QStringList{QStringLiteral("remove state.json.tmp"), QStringLiteral("write state.json.tmp"),
                           QStringLiteral("rename state.json -> state.json.previous"),
                           QStringLiteral("rename state.json.tmp -> state.json"), QStringLiteral("sync"),
                           QStringLiteral("remove state.json.previous")}));
}

// The temporary file is checked before the moves and the target after them, as the interleaving of
// _checked and the change log shows.
TEST_F(AtomicReplacementTest, ChecksRunOnTheRightFileInOrder)
{
    writeFile(fileName, oldText);
    writer(Writer::bothChecksSkippingUnchanged, FailingCheck::none).replace(file(), newText);

    EXPECT_EQ(_checked, (QStringList{temporaryName, fileName}));
    EXPECT_EQ(_operations.changes(),
              (QStringList{QStringLiteral("write state.json.tmp"),
                           QStringLiteral("rename state.json -> state.json.previous"),
                           QStringLiteral("rename state.json.tmp -> state.json"), QStringLiteral("sync"),
                           QStringLiteral("remove state.json.previous")}));
}

// The file already holds newText. Its modification time is set to 1,000,000 seconds so that any
// rewrite would show.
TEST_F(AtomicReplacementTest, UnchangedCatalogTextIsNotRewritten)
{
    writeFile(fileName, newText);
    const QByteArray native = QFile::encodeName(file());
    // Access and modification times, each as seconds and nanoseconds.
    const timespec past[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), past, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(native.constData(), &before), 0);

    writer(Writer::bothChecksSkippingUnchanged, FailingCheck::none).replace(file(), newText);

    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    // The same inode shows the file was not replaced by a move. The old timestamp shows it was not
    // written in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 1'000'000);
    EXPECT_TRUE(_operations.changes().isEmpty());
    // The checks never run when the text is unchanged.
    EXPECT_TRUE(_checked.isEmpty());
    EXPECT_EQ(files(), (Files{{fileKey, newContent}}));
}

TEST_F(AtomicReplacementTest, CatalogTextDifferingOnlyAtTheEndIsRewritten)
{
    // A trailing extra byte, a missing last byte and an empty file must each count as a change.
    // The comparison therefore covers the full text, not just a prefix.
    for (const QByteArray &current : {newText + ' ', newText.chopped(1), QByteArray()}) {
        writeFile(fileName, current);
        writer(Writer::bothChecksSkippingUnchanged, FailingCheck::none).replace(file(), newText);
        EXPECT_EQ(readFile(fileName), newText) << current.toStdString();
    }
}

// Without skipWhenUnchanged, identical text is still written through the temporary file.
TEST_F(AtomicReplacementTest, WritersWithoutTheSkipRewriteAnUnchangedText)
{
    writeFile(fileName, newText);
    writer(Writer::writeNotRolledBack, FailingCheck::none).replace(file(), newText);
    EXPECT_TRUE(_operations.changes().contains(QStringLiteral("write state.json.tmp")));
}

// The link under the target name is replaced by a regular file, and outside.json keeps its old
// text.
TEST_F(AtomicReplacementTest, ALinkUnderTheFileNameIsReplacedNotWrittenThrough)
{
    writeFile(QStringLiteral("outside.json"), oldText);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.json")), file()));

    writer(Writer::writeNotRolledBack, FailingCheck::none).replace(file(), newText);

    EXPECT_EQ(files(), (Files{{fileKey, newContent}, {"outside.json", oldContent}}));
}

// Only a backup and a temporary file remain, as after an interruption between the two moves. 1 <<
// 20 is the read's size limit in bytes.
TEST_F(AtomicReplacementTest, InterruptionBetweenTheMovesIsRestoredByTheNextRead)
{
    writeFile(backupName, oldText);
    writeFile(temporaryName, newText);

    // The read moves the backup back under the file name and returns it, leaving the temporary
    // file alone.
    EXPECT_EQ(readReplacedFile(file(), 1 << 20, _operations), std::optional<QByteArray>(oldText));
    EXPECT_EQ(files(), (Files{{fileKey, oldContent}, {temporaryKey, newContent}}));

    // The next replacement clears the stray temporary file too, leaving only the new file.
    writer(Writer::targetCheck, FailingCheck::none).replace(file(), newText);
    EXPECT_EQ(files(), (Files{{fileKey, newContent}}));
}

// Both moves fail, so only the backup remains, as RestoreFailsLeavingTheBackup shows.
TEST_F(AtomicReplacementTest, AFailedRestoreIsRepairedByTheNextRead)
{
    writeFile(fileName, oldText);
    _operations.failOn(FileOperation::rename, path(temporaryName));
    _operations.failOn(FileOperation::rename, path(backupName));
    EXPECT_NE(replaceWith(writer(Writer::common, FailingCheck::none), newText), "");

    // Called without _operations, so the injected rename failure no longer applies and the backup
    // can be moved back.
    EXPECT_EQ(readReplacedFile(file(), 1 << 20), std::optional<QByteArray>(oldText));
}

// A backup beside an existing file is not restored: the current file wins and both stay in place.
TEST_F(AtomicReplacementTest, ReadLeavesAStaleBackupBesideACurrentFile)
{
    writeFile(fileName, newText);
    writeFile(backupName, staleText);

    EXPECT_FALSE(restoreLeftOverBackup(file(), _operations));
    EXPECT_EQ(readReplacedFile(file(), 1 << 20, _operations), std::optional<QByteArray>(newText));
    EXPECT_EQ(files(), (Files{{fileKey, newContent}, {backupKey, staleContent}}));
}

// A link under the backup name is not taken for a backup. Nothing is read and the link stays.
TEST_F(AtomicReplacementTest, ReadRestoresOnlyAFileBackup)
{
    writeFile(QStringLiteral("outside.json"), oldText);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.json")), path(backupName)));

    EXPECT_FALSE(restoreLeftOverBackup(file(), _operations));
    EXPECT_EQ(readReplacedFile(file(), 1 << 20, _operations), std::nullopt);
    EXPECT_EQ(entryType(path(backupName)), FileEntryType::link);
}

// No file and no backup give nullopt without any change.
TEST_F(AtomicReplacementTest, ReadOfNothingIsNothing)
{
    EXPECT_EQ(readReplacedFile(file(), 1 << 20, _operations), std::nullopt);
    EXPECT_TRUE(_operations.changes().isEmpty());
}

// newText has 34 bytes and the limit is 33, so the read must throw.
TEST_F(AtomicReplacementTest, ReadKeepsItsSizeLimit)
{
    writeFile(fileName, newText);
    EXPECT_THROW(readReplacedFile(file(), newText.size() - 1, _operations), FileTooLargeError);
}

// A failing move of the backup must surface as an IoError with the injected message, leaving the
// backup in place.
TEST_F(AtomicReplacementTest, ReadReportsAFailedRestore)
{
    writeFile(backupName, oldText);
    _operations.failOn(FileOperation::rename, path(backupName));

    try {
        readReplacedFile(file(), 1 << 20, _operations);
        FAIL() << "no failure";
    } catch (const IoError &error) {
        EXPECT_EQ(error.message(),
                  FailingFileOperations::injectedMessage(FileOperation::rename, path(backupName)));
    }
    EXPECT_EQ(files(), (Files{{backupKey, oldContent}}));
}

// Without an operations argument the replacement and read run on the real file system. The
// appended line feed shows up in both the read and the folder.
TEST_F(AtomicReplacementTest, TheRealFileSystemIsTheDefault)
{
    writeFile(fileName, oldText);
    AtomicReplacementOptions options;
    options.appendLineFeed = true;
    AtomicFileReplacement(options).replace(file(), newText);
    EXPECT_EQ(readReplacedFile(file(), 1 << 20), std::optional<QByteArray>(newText + '\n'));
    EXPECT_EQ(files(), (Files{{fileKey, newContent + "\n"}}));
}

// Setting checkTarget without the movedFile restore rule must be rejected at construction with a
// StateError.
TEST_F(AtomicReplacementTest, ACheckOfTheMovedFileNeedsTheMovedFileRule)
{
    AtomicReplacementOptions options;
    options.checkTarget = [](const QString &, const QByteArray &) {};
    try {
        AtomicFileReplacement replacement(options, _operations);
        FAIL() << "accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("A replacement that checks the moved file must undo its own moves."));
    }
}

} // namespace
} // namespace lunveris
