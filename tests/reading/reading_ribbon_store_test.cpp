/*
 * Drives ReadingRibbonStore, which keeps each book's latest ribbon and its ribbons per language in
 * reading_ribbons.json in a directory given by a resolver. Every call returns a task that the test
 * runs through test::runTask or test::failureOf. A save changes the store's cached snapshot when
 * it is called and writes the file when its task runs. The write goes through a .tmp file that is
 * renamed into place, and a .previous backup left over is restored before reading. The tests also
 * cover the legacy reading_progress.json, which is read when the new file is missing and never
 * written. They cover files of a newer schema_version, which are kept and refused, and changes
 * that fail to write, which the next write applies again. Each change applies itself to the file
 * as it finds it, so two stores over one file keep each other's changes.
 */
#include "reading/reading_ribbon_store.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "reading/fixtures/newer_state_documents.h"
#include "reading/reading_state_file.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace lunveris {
namespace {

// The file the store reads and writes, relative to the fixture's root directory.
const QString ribbonsFile = QStringLiteral("reading_ribbons.json");
// The older file: it holds ribbons under "publications" and has no language map.
const QString legacyFile = QStringLiteral("reading_progress.json");

// Builds the ribbon the tests compare against. Chapter, anchor and scroll fraction are fixed, so
// only key, language and offset vary, matching what ribbonText writes.
ReadingRibbon ribbon(const QString &key, const QString &language, qint64 offset)
{
    ReadingRibbon result;
    result.key = key;
    result.selectedLanguage = language;
    result.chapterId = QStringLiteral("c1");
    result.contentAnchor = QStringLiteral("Once");
    result.characterOffset = offset;
    result.scrollFraction = 0.5;
    return result;
}

// The exact text the store writes for ribbon(key, language, offset), members in this order. The
// key is absent because the store writes it as the map key around this object.
QByteArray ribbonText(const QString &language, qint64 offset)
{
    return QStringLiteral(R"({"selected_language":"%1","chapter_id":"c1","content_anchor":"Once",)"
                          R"("character_offset":%2,"scroll_fraction":0.5})")
        .arg(language)
        .arg(offset)
        .toUtf8();
}

// Tests run in a fresh temporary directory (root()). store() builds a new store on each call, so a
// load through it sees the disk with no cache carried over from another store.
class ReadingRibbonStoreTest : public test::TemporaryDirectoryTest {
protected:
    QString fileText() const { return QString::fromUtf8(readFile(ribbonsFile)); }
    ReadingRibbonStore store() const { return ReadingRibbonStore(fixedDirectoryResolver(root())); }
};

TEST_F(ReadingRibbonStoreTest, TheFirstSaveCreatesTheFile)
{
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    // Over an empty directory the first load gives the empty snapshot and creates no file.
    EXPECT_EQ(test::runTask(store.load()), ReadingRibbonSnapshot::empty());
    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 7)));
    // The written layout is schema_version, then last_opened_book_id, then reading_ribbons keyed
    // by book, then language_ribbons keyed by book and language. A saved ribbon appears in both
    // maps.
    EXPECT_EQ(fileText(),
              QString::fromUtf8(R"({"schema_version":1,"last_opened_book_id":"b1","reading_ribbons":{"b1":)" +
                                ribbonText("en", 7) + R"(},"language_ribbons":{"b1":{"en":)" +
                                ribbonText("en", 7) + "}}}"));
    // A finished save leaves neither the temporary file nor the backup behind.
    EXPECT_FALSE(exists(ribbonsFile + ".tmp"));
    EXPECT_FALSE(exists(ribbonsFile + ".previous"));
}

TEST_F(ReadingRibbonStoreTest, KeepsBooksAndLanguagesInTheirOrder)
{
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 1)));
    test::runTask(store.save(ribbon(QStringLiteral("b2"), QStringLiteral("de"), 2)));
    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("fr"), 3)));
    // Saving b1 in "en" again updates its entries in place. b1 stays before b2 and "en" stays
    // before "fr". reading_ribbons keeps only the latest ribbon per book, so b1 holds en at 4
    // rather than fr at 3.
    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 4)));
    EXPECT_EQ(fileText(),
              QString::fromUtf8(R"({"schema_version":1,"last_opened_book_id":"b1","reading_ribbons":{"b1":)" +
                                ribbonText("en", 4) + R"(,"b2":)" + ribbonText("de", 2) +
                                R"(},"language_ribbons":{"b1":{"en":)" + ribbonText("en", 4) + R"(,"fr":)" +
                                ribbonText("fr", 3) + R"(},"b2":{"de":)" + ribbonText("de", 2) + "}}}"));
}

TEST_F(ReadingRibbonStoreTest, ReadsTheLegacyFileAndLeavesIt)
{
    // Legacy layout: ribbons under "publications" and no language map.
    const QByteArray legacy = R"({"schema_version":1,"last_opened_book_id":"old","publications":{"old":)" +
                              ribbonText("en", 3) + "}}";
    writeFile(legacyFile, legacy);
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    // With no new file, load falls back to the legacy file, and last_opened_book_id picks the
    // ribbon lastOpenedRibbon returns.
    EXPECT_EQ(test::runTask(store.load()).lastOpenedRibbon(), ReadingRibbon(ribbon("old", "en", 3)));

    test::runTask(store.save(ribbon(QStringLiteral("new"), QStringLiteral("de"), 5)));
    // The first save writes the new file with the legacy ribbon first and the new one after it.
    // Each of the two also gets a language entry built from its ribbon.
    EXPECT_EQ(fileText(), QString::fromUtf8(
                              R"({"schema_version":1,"last_opened_book_id":"new","reading_ribbons":{"old":)" +
                              ribbonText("en", 3) + R"(,"new":)" + ribbonText("de", 5) +
                              R"(},"language_ribbons":{"old":{"en":)" + ribbonText("en", 3) +
                              R"(},"new":{"de":)" + ribbonText("de", 5) + "}}}"));
    // The legacy file is left byte for byte as it was.
    EXPECT_EQ(QString::fromUtf8(readFile(legacyFile)), QString::fromUtf8(legacy));
}

TEST_F(ReadingRibbonStoreTest, TheNewFileWinsOverTheLegacyOne)
{
    writeFile(legacyFile, R"({"schema_version":1,"publications":{"old":)" + ribbonText("en", 3) + "}}");
    writeFile(ribbonsFile, R"({"schema_version":1,"reading_ribbons":{}})");
    // Once the new file exists, even with no ribbons, the legacy file is not read at all.
    EXPECT_TRUE(test::runTask(store().load()).ribbons().isEmpty());
}

TEST_F(ReadingRibbonStoreTest, RestoresALeftOverBackupBeforeReading)
{
    // A backup left by an interrupted write. It wins over both the missing ribbon file and the
    // legacy file.
    const QByteArray previous =
        R"({"schema_version":1,"reading_ribbons":{"b1":)" + ribbonText("en", 9) + "}}";
    writeFile(ribbonsFile + ".previous", previous);
    writeFile(legacyFile, R"({"schema_version":1,"publications":{"old":)" + ribbonText("en", 3) + "}}");
    const ReadingRibbonSnapshot snapshot = test::runTask(store().load());
    EXPECT_EQ(snapshot.ribbonFor(u"b1"), ribbon("b1", "en", 9));
    EXPECT_FALSE(snapshot.ribbonFor(u"old"));
    // Load moves the backup back into place as the ribbon file, unchanged, and then reads it, so
    // the legacy "old" ribbon never appears.
    EXPECT_EQ(fileText(), QString::fromUtf8(previous));
    EXPECT_FALSE(exists(ribbonsFile + ".previous"));
}

TEST_F(ReadingRibbonStoreTest, LeavesOutInvalidEntriesOneByOne)
{
    // Mixes good and bad entries: "bad" has a numeric content_anchor, last_opened_book_id names no
    // kept book, "it" holds a Spanish ribbon, b2's language map is an array, and "only" has
    // language ribbons but no latest ribbon.
    writeFile(
        ribbonsFile,
        R"({"schema_version":1,"last_opened_book_id":"gone","reading_ribbons":{"b1":)" + ribbonText("en", 1) +
            R"(,"bad":{"selected_language":"en","chapter_id":"c1","content_anchor":12,"character_offset":1,)"
            R"("scroll_fraction":0.0},"b2":)" +
            ribbonText("de", 2) + R"(},"language_ribbons":{"b1":{"fr":)" + ribbonText("fr", 5) + R"(,"it":)" +
            ribbonText("es", 6) + R"(},"b2":[],"only":{"pt":)" + ribbonText("pt", 8) + "}}}");
    const ReadingRibbonSnapshot snapshot = test::runTask(store().load());
    // Only the bad entry is dropped. The others keep their file order.
    ASSERT_EQ(snapshot.ribbons().size(), 2);
    EXPECT_EQ(snapshot.ribbons().at(0), ribbon("b1", "en", 1));
    EXPECT_EQ(snapshot.ribbons().at(1), ribbon("b2", "de", 2));
    // A last-opened id that matches no kept ribbon reads as no id.
    EXPECT_EQ(snapshot.lastOpenedBookId(), std::nullopt);
    // The file's map for b1 lacks "en", yet load supplies it from b1's latest ribbon.
    EXPECT_EQ(snapshot.languageRibbonFor(u"b1", u"en"), ribbon("b1", "en", 1));
    EXPECT_EQ(snapshot.languageRibbonFor(u"b1", u"fr"), ribbon("b1", "fr", 5));
    // Stored under "it" but read in Spanish: ignored.
    EXPECT_FALSE(snapshot.languageRibbonFor(u"b1", u"it"));
    // The ribbon is not filed under its own language "es" either.
    EXPECT_FALSE(snapshot.languageRibbonFor(u"b1", u"es"));
    // b2's map was not an object, so "de" comes only from b2's latest ribbon.
    EXPECT_EQ(snapshot.languageRibbonFor(u"b2", u"de"), ribbon("b2", "de", 2));
    EXPECT_EQ(snapshot.languageRibbonFor(u"only", u"pt"), ribbon("only", "pt", 8));
    // Language ribbons stand alone. ribbonFor looks only at latest ribbons, so "only" has none.
    EXPECT_FALSE(snapshot.ribbonFor(u"only"));
}

// A book's languages start with its latest ribbon's, whatever order the file holds them in, and the
// next save writes them back in that order.
TEST_F(ReadingRibbonStoreTest, TheLatestRibbonsLanguageComesFirst)
{
    // The file lists b1's languages as en, de, fr, and the latest ribbon is in fr.
    writeFile(ribbonsFile, R"({"schema_version":1,"last_opened_book_id":"b1","reading_ribbons":{"b1":)" +
                               ribbonText("fr", 3) + R"(},"language_ribbons":{"b1":{"en":)" +
                               ribbonText("en", 1) + R"(,"de":)" + ribbonText("de", 2) + R"(,"fr":)" +
                               ribbonText("fr", 3) + "}}}");
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    const ReadingRibbonSnapshot snapshot = test::runTask(store.load());
    ASSERT_EQ(snapshot.languageRibbons().size(), 1);
    // Loaded order is fr first, then the others in file order: fr, en, de.
    EXPECT_EQ(snapshot.languageRibbons().at(0).second,
              ReadingRibbonSnapshot::LanguageRibbons(
                  {ribbon("b1", "fr", 3), ribbon("b1", "en", 1), ribbon("b1", "de", 2)}));

    // Saving another book rewrites b1's languages in the loaded order and moves
    // last_opened_book_id to b2.
    test::runTask(store.save(ribbon(QStringLiteral("b2"), QStringLiteral("it"), 4)));
    EXPECT_EQ(fileText(),
              QString::fromUtf8(R"({"schema_version":1,"last_opened_book_id":"b2","reading_ribbons":{"b1":)" +
                                ribbonText("fr", 3) + R"(,"b2":)" + ribbonText("it", 4) +
                                R"(},"language_ribbons":{"b1":{"fr":)" + ribbonText("fr", 3) + R"(,"en":)" +
                                ribbonText("en", 1) + R"(,"de":)" + ribbonText("de", 2) + R"(},"b2":{"it":)" +
                                ribbonText("it", 4) + "}}}"));
}

// A file content that does not read as a ribbon file of schema 1 or higher.
struct UnreadableCase {
    const char *name;
    QByteArray text;
};

class ReadingRibbonStoreUnreadableTest : public test::TemporaryDirectoryTest,
                                         public testing::WithParamInterface<UnreadableCase> {};

TEST_P(ReadingRibbonStoreUnreadableTest, ReadsAsEmptyAndIsOverwritten)
{
    writeFile(ribbonsFile, GetParam().text);
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    // Unreadable content is no error: load gives the empty snapshot.
    EXPECT_EQ(test::runTask(store.load()), ReadingRibbonSnapshot::empty());
    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 7)));
    // The save then replaces the content instead of failing. Only the start is checked, since the
    // rest matches the first-save test.
    EXPECT_TRUE(readFile(ribbonsFile).startsWith(R"({"schema_version":1,"last_opened_book_id":"b1")"));
}

// Cases: cut-off JSON, empty file, array at the top, no schema_version, reading_ribbons not an
// object, and the same valid document after a byte order mark, which does not read either.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRibbonStoreUnreadableTest,
    testing::Values(UnreadableCase{"NotJson", "{"}, UnreadableCase{"Empty", ""},
                    UnreadableCase{"NotAnObject", "[1]"},
                    UnreadableCase{"NoVersion", R"({"reading_ribbons":{}})"},
                    UnreadableCase{"RibbonsNotAnObject", R"({"schema_version":1,"reading_ribbons":[]})"},
                    UnreadableCase{"ByteOrderMark",
                                   "\xEF\xBB\xBF{\"schema_version\":1,\"reading_ribbons\":{}}"}),
    [](const testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

// A file written by a newer reader must survive this one.
TEST_F(ReadingRibbonStoreTest, AFileOfANewerFormatReadsAsEmptyAndIsKept)
{
    // schema_version 2 is above what this store writes, so the file counts as another reader's.
    const QByteArray newer = R"({"schema_version":2,"reading_ribbons":{"b1":)" + ribbonText("en", 1) + "}}";
    writeFile(ribbonsFile, newer);
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), ReadingRibbonSnapshot::empty());
    // Save fails with NewerReadingStateFormatError instead of replacing the file.
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.save(ribbon("b2", "en", 2))),
              QStringLiteral("A reading state file of a newer format is kept."));
    // removeBookIds is refused the same way, even for a book the file holds.
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.removeBookIds({QStringLiteral("b1")})),
              QStringLiteral("A reading state file of a newer format is kept."));
    // After both refusals the file is still byte for byte what was written.
    EXPECT_EQ(fileText(), QString::fromUtf8(newer));
}

// One instance per document from test::newerStateDocuments, built around a reading_ribbons member.
class ReadingRibbonStoreNewerFormatTest : public test::TemporaryDirectoryTest,
                                          public testing::WithParamInterface<test::NewerStateDocument> {};

// A newer reader's file survives this one even when this reader cannot parse what else it holds.
TEST_P(ReadingRibbonStoreNewerFormatTest, ReadsAsEmptyAndIsKept)
{
    writeFile(ribbonsFile, GetParam().text);
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), ReadingRibbonSnapshot::empty());
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.save(ribbon("b1", "en", 1))),
              QStringLiteral("A reading state file of a newer format is kept."));
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.removeBookIds({QStringLiteral("b1")})),
              QStringLiteral("A reading state file of a newer format is kept."));
    // The document's bytes survive the load and both refused changes.
    EXPECT_EQ(readFile(ribbonsFile), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Documents, ReadingRibbonStoreNewerFormatTest,
                         testing::ValuesIn(test::newerStateDocuments("reading_ribbons", "{}")),
                         [](const auto &info) { return test::newerStateDocumentName(info.param); });

// A way of making the legacy path unreadable, named for the test suffix.
struct UnreadableLegacyCase {
    const char *name;
    /// Puts the unreadable legacy file in place; the injected failure, if any, goes to operations.
    void (*make)(const QString &legacy, test::FailingFileOperations &operations);
};

class ReadingRibbonStoreUnreadableLegacyTest : public test::TemporaryDirectoryTest,
                                               public testing::WithParamInterface<UnreadableLegacyCase> {};

// The legacy file is never written, so one that cannot be read must not stop every save beside it.
TEST_P(ReadingRibbonStoreUnreadableLegacyTest, ReadsAsEmptyAndTheFirstSaveWritesTheNewFile)
{
    test::FailingFileOperations operations;
    const QString legacy = path(legacyFile);
    GetParam().make(legacy, operations);
    // The store gets the failing operations so that the injected read failures reach it.
    ReadingRibbonStore store(fixedDirectoryResolver(root()), operations);
    // An unreadable legacy file reads as an empty snapshot rather than an error.
    EXPECT_EQ(test::runTask(store.load()), ReadingRibbonSnapshot::empty());
    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 7)));
    EXPECT_EQ(QString::fromUtf8(readFile(ribbonsFile)),
              QString::fromUtf8(R"({"schema_version":1,"last_opened_book_id":"b1","reading_ribbons":{"b1":)" +
                                ribbonText("en", 7) + R"(},"language_ribbons":{"b1":{"en":)" +
                                ribbonText("en", 7) + "}}}"));
    // The save succeeds with only the new ribbon, and whatever sits at the legacy path is left
    // there.
    EXPECT_NE(entryType(legacy), FileEntryType::missing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingRibbonStoreUnreadableLegacyTest,
    testing::Values(UnreadableLegacyCase{"Folder",
                                         [](const QString &legacy, test::FailingFileOperations &) {
                                             // A directory where the legacy file would be.
                                             ASSERT_TRUE(QDir().mkpath(legacy));
                                         }},
                    UnreadableLegacyCase{"Fifo",
                                         [](const QString &legacy, test::FailingFileOperations &) {
                                             // A named pipe at the legacy path, mode 0600, which
                                             // is not a regular file.
                                             ASSERT_EQ(::mkfifo(QFile::encodeName(legacy).constData(), 0600),
                                                       0);
                                         }},
                    UnreadableLegacyCase{"LargerThanTheCap",
                                         [](const QString &legacy, test::FailingFileOperations &) {
                                             // Sparse: no disk space is taken.
                                             QFile file(legacy);
                                             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                             // One byte over ReadingStateFile::maximumFileBytes,
                                             // the size the cap in the case's name refers to.
                                             ASSERT_TRUE(file.resize(ReadingStateFile::maximumFileBytes + 1));
                                         }},
                    UnreadableLegacyCase{"ReadRefused",
                                         [](const QString &legacy, test::FailingFileOperations &operations) {
                                             QFile file(legacy);
                                             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                             // Well-formed legacy content, so only the injected
                                             // read failures make it unreadable.
                                             file.write(R"({"schema_version":1,"publications":{}})");
                                             // The first four read calls on the legacy path fail.
                                             for (int occurrence = 1; occurrence <= 4; ++occurrence) {
                                                 operations.failOn(test::FileOperation::read, legacy,
                                                                   occurrence);
                                             }
                                         }}),
    [](const testing::TestParamInfo<UnreadableLegacyCase> &info) { return std::string(info.param.name); });

// A file operation that fails beside the ribbon file: an empty suffix means the ribbon file
// itself, ".tmp" the temporary file.
struct UnwrittenChangeCase {
    const char *name;
    test::FileOperation operation;
    /// The failing file beside the ribbon file, and the calls on it that fail.
    const char *suffix;
    // Which calls of operation on that file fail, counted from 1.
    QList<int> occurrences;
};

class ReadingRibbonStoreUnwrittenChangeTest : public test::TemporaryDirectoryTest,
                                              public testing::WithParamInterface<UnwrittenChangeCase> {};

// A position saved while the file could not be written must reach the file with the next write.
TEST_P(ReadingRibbonStoreUnwrittenChangeTest, TheNextWriteAppliesItAgain)
{
    // b0 is on disk before the store exists, so each change must be applied on top of it.
    writeFile(ribbonsFile, R"({"schema_version":1,"reading_ribbons":{"b0":)" + ribbonText("en", 0) + "}}");
    test::FailingFileOperations operations;
    const QString failing = path(ribbonsFile) + QString::fromLatin1(GetParam().suffix);
    for (const int occurrence : GetParam().occurrences) {
        // Each listed call of the operation on that path fails once, with a message
        // injectedMessage can predict.
        operations.failOn(GetParam().operation, failing, occurrence);
    }
    ReadingRibbonStore store(fixedDirectoryResolver(root()), operations);
    // The first load reads the file once; each change reads it again.
    for (qsizetype failed = 0; failed < GetParam().occurrences.size(); ++failed) {
        // The first failed save puts b1 in "en" at offset 10, and each later one puts it in "fr"
        // at 10 plus its index. Every failure reports the injected message.
        EXPECT_EQ(test::failureOf<IoError>(store.save(ribbon("b1", failed == 0 ? "en" : "fr", 10 + failed))),
                  test::FailingFileOperations::injectedMessage(GetParam().operation, failing));
    }
    // This save finds the file writable and writes the unwritten changes together with its own.
    test::runTask(store.save(ribbon(QStringLiteral("b2"), QStringLiteral("de"), 2)));

    // Index of the last failed save. In TwoInARow it is 1, so b1 must be "fr" at 11 on disk.
    const qsizetype last = GetParam().occurrences.size() - 1;
    // A fresh store reads the disk, not the first store's cache.
    const ReadingRibbonSnapshot onDisk =
        test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).load());
    // b1 holds the last failed save's ribbon, between b0 from the file and b2 from the succeeding
    // save.
    EXPECT_EQ(onDisk.ribbons(),
              QList<ReadingRibbon>({ribbon("b0", "en", 0), ribbon("b1", last == 0 ? "en" : "fr", 10 + last),
                                    ribbon("b2", "de", 2)}));
    // The "en" ribbon from the first failed save survives in the language map even when a later
    // "fr" ribbon replaced it as b1's latest.
    EXPECT_EQ(onDisk.languageRibbonFor(u"b1", u"en"), ribbon("b1", "en", 10));
    EXPECT_EQ(onDisk.lastOpenedBookId(), QStringLiteral("b2"));
    // The store's cached snapshot serialises to exactly what is on disk.
    EXPECT_EQ(test::runTask(store.load()).toFileText(), readFile(ribbonsFile));

    // Written once, they are not applied again over a change another store makes meanwhile.
    test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).removeBookIds({QStringLiteral("b1")}));
    test::runTask(store.save(ribbon(QStringLiteral("b3"), QStringLiteral("en"), 3)));
    // The second store removed b1, and the first store's next save does not bring it back. So
    // changes already written are not kept for reapplying.
    EXPECT_FALSE(test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).load()).ribbonFor(u"b1"));
}

// Cases: the temporary write fails, the rename of the temporary file fails, the second read of the
// ribbon file fails, two temporary writes in a row fail, and its second and third reads fail.
INSTANTIATE_TEST_SUITE_P(
    Failures, ReadingRibbonStoreUnwrittenChangeTest,
    testing::Values(UnwrittenChangeCase{"TemporaryWrite", test::FileOperation::write, ".tmp", {1}},
                    UnwrittenChangeCase{"Rename", test::FileOperation::rename, ".tmp", {1}},
                    UnwrittenChangeCase{"Read", test::FileOperation::read, "", {2}},
                    UnwrittenChangeCase{"TwoInARow", test::FileOperation::write, ".tmp", {1, 2}},
                    UnwrittenChangeCase{"TwoReadsInARow", test::FileOperation::read, "", {2, 3}}),
    [](const testing::TestParamInfo<UnwrittenChangeCase> &info) { return std::string(info.param.name); });

TEST_F(ReadingRibbonStoreTest, LoadsARibbonByLanguage)
{
    // The file's language map lacks "en", which the latest ribbon supplies.
    writeFile(ribbonsFile, R"({"schema_version":1,"reading_ribbons":{"b1":)" + ribbonText("en", 1) +
                               R"(},"language_ribbons":{"b1":{"fr":)" + ribbonText("fr", 5) + "}}}");
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    // Without a language, loadRibbon gives the book's latest ribbon.
    EXPECT_EQ(test::runTask(store.loadRibbon(QStringLiteral("b1"))), ribbon("b1", "en", 1));
    EXPECT_EQ(test::runTask(store.loadRibbon(QStringLiteral("b1"), QStringLiteral("fr"))),
              ribbon("b1", "fr", 5));
    // "en" is found through the latest ribbon, which fills the gap in the language map.
    EXPECT_EQ(test::runTask(store.loadRibbon(QStringLiteral("b1"), QStringLiteral("en"))),
              ribbon("b1", "en", 1));
    // A language the book was never read in gives nothing, and so does an unknown book.
    EXPECT_EQ(test::runTask(store.loadRibbon(QStringLiteral("b1"), QStringLiteral("de"))), std::nullopt);
    EXPECT_EQ(test::runTask(store.loadRibbon(QStringLiteral("b9"))), std::nullopt);
}

TEST_F(ReadingRibbonStoreTest, RemovingBooksRewritesTheFile)
{
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    // An empty removal list changes nothing, so no file is created.
    test::runTask(store.removeBookIds({}));
    EXPECT_FALSE(exists(ribbonsFile));

    test::runTask(store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 1)));
    test::runTask(store.save(ribbon(QStringLiteral("b2"), QStringLiteral("en"), 2)));
    // b9 is not stored and is ignored. b2 was last opened, so removing it clears
    // last_opened_book_id.
    test::runTask(store.removeBookIds({QStringLiteral("b2"), QStringLiteral("b9")}));
    EXPECT_EQ(fileText(),
              QString::fromUtf8(R"({"schema_version":1,"last_opened_book_id":null,"reading_ribbons":{"b1":)" +
                                ribbonText("en", 1) + R"(},"language_ribbons":{"b1":{"en":)" +
                                ribbonText("en", 1) + "}}}"));
    // The null id leaves no last-opened ribbon, although b1 remains.
    EXPECT_EQ(test::runTask(store.load()).lastOpenedRibbon(), std::nullopt);

    // Nothing matches, the file is written all the same.
    removeFile(path(ribbonsFile));
    // With the file deleted, the removal starts from an empty file rather than from the cache, so
    // b1 is not written back. A non-empty list writes even when nothing matches.
    test::runTask(store.removeBookIds({QStringLiteral("b9")}));
    EXPECT_EQ(
        readFile(ribbonsFile),
        R"({"schema_version":1,"last_opened_book_id":null,"reading_ribbons":{},"language_ribbons":{}})");
}

TEST_F(ReadingRibbonStoreTest, AFailedWriteFailsTheSaveButTheRibbonStaysVisible)
{
    test::FailingFileOperations operations;
    const QString file = path(ribbonsFile);
    // The rename of the temporary file onto the ribbon file is made to fail.
    operations.failOn(test::FileOperation::rename, file + ".tmp");
    ReadingRibbonStore store(fixedDirectoryResolver(root()), operations);
    EXPECT_EQ(test::failureOf<IoError>(store.save(ribbon("b1", "en", 1))),
              test::FailingFileOperations::injectedMessage(test::FileOperation::rename, file + ".tmp"));
    // The save's task failed, yet the store's cache already holds b1.
    EXPECT_EQ(test::runTask(store.load()).lastOpenedRibbon(), ribbon("b1", "en", 1));
    // A failed rename leaves no ribbon file and no temporary file behind.
    EXPECT_FALSE(exists(ribbonsFile));
    EXPECT_FALSE(exists(ribbonsFile + ".tmp"));

    // The queue goes on with the next write, which applies the unwritten ribbon and its own to the file.
    test::runTask(store.save(ribbon(QStringLiteral("b2"), QStringLiteral("en"), 2)));
    const ReadingRibbonSnapshot onDisk =
        test::runTask(ReadingRibbonStore(fixedDirectoryResolver(root())).load());
    // The fresh store finds b1 from the failed save and b2 from this one, in save order.
    EXPECT_EQ(onDisk.ribbons(), QList<ReadingRibbon>({ribbon("b1", "en", 1), ribbon("b2", "en", 2)}));
    // The first store's cache now matches the disk.
    EXPECT_EQ(test::runTask(store.load()), onDisk);
}

TEST_F(ReadingRibbonStoreTest, ALoadAfterASaveSeesItBeforeTheWrite)
{
    ReadingRibbonStore store(fixedDirectoryResolver(root()));
    // The save's task is created but not yet run.
    auto saving = store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 1));
    // The cache was updated when save was called, so the load sees b1 before any write happens.
    EXPECT_EQ(test::runTask(store.loadRibbon(QStringLiteral("b1"))), ribbon("b1", "en", 1));
    test::runTask(std::move(saving));
}

// Two stores over one file (the application's and a reader page's, or the cleaner's) must not undo
// each other: each change applies itself to the file as it finds it.
TEST_F(ReadingRibbonStoreTest, TwoStoresOverOneFileKeepEachOthersChanges)
{
    // Both stores resolve to the same directory and keep separate caches.
    ReadingRibbonStore first(fixedDirectoryResolver(root()));
    ReadingRibbonStore second(fixedDirectoryResolver(root()));
    test::runTask(first.save(ribbon(QStringLiteral("gone"), QStringLiteral("en"), 1)));
    EXPECT_TRUE(test::runTask(second.load()).ribbonFor(u"gone"));

    auto one = first.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 2));
    auto two = second.save(ribbon(QStringLiteral("b2"), QStringLiteral("de"), 3));
    auto removal = first.removeBookIds({QStringLiteral("gone")});
    // Four changes are queued across the two stores before any of them runs, and then they run in
    // creation order.
    auto three = second.save(ribbon(QStringLiteral("b3"), QStringLiteral("fr"), 4));
    test::runTask(std::move(one));
    test::runTask(std::move(two));
    test::runTask(std::move(removal));
    test::runTask(std::move(three));

    const ReadingRibbonSnapshot onDisk = test::runTask(store().load());
    QStringList keys;
    for (const ReadingRibbon &entry : onDisk.ribbons()) {
        keys.append(entry.key);
    }
    // Every save survives the other store's changes, and the removal of "gone" holds.
    EXPECT_EQ(keys, QStringList({QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}));
    EXPECT_EQ(onDisk.lastOpenedBookId(), QStringLiteral("b3"));
    // The second store's cache follows the file it wrote last, without the removed book.
    EXPECT_FALSE(test::runTask(second.load()).ribbonFor(u"gone"));
}

TEST_F(ReadingRibbonStoreTest, WaitingForPendingWritesIgnoresTheirFailures)
{
    test::FailingFileOperations operations;
    // The write of the temporary file fails.
    operations.failOn(test::FileOperation::write, path(ribbonsFile) + ".tmp");
    ReadingRibbonStore store(fixedDirectoryResolver(root()), operations);
    auto failing = store.save(ribbon(QStringLiteral("b1"), QStringLiteral("en"), 1));
    // Waiting finishes although the pending write fails.
    test::runTask(store.waitForPendingWrites());
    // The save's own task still reports the failure after the wait.
    EXPECT_EQ(
        test::failureOf<IoError>(std::move(failing)),
        test::FailingFileOperations::injectedMessage(test::FileOperation::write, path(ribbonsFile) + ".tmp"));
}

} // namespace
} // namespace lunveris
