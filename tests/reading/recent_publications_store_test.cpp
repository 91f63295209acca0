/*
 * Exercises RecentPublicationsStore over recent_publications.json, a version 1 document listing
 * book ids with the time each was last opened. Loading sorts entries newest first, leaves out
 * invalid ones, keeps one entry per book and reads damaged or foreign documents as empty.
 * recordOpened stamps a book with the shared fake clock and puts it first, and removeBookIds
 * rewrites the list. The tests also cover a leftover .previous backup, a newer-format file that
 * writes must leave untouched, openings whose write failed and must reach the next successful
 * write, and two stores sharing one file.
 */
#include "reading/recent_publications_store.h"

#include "platform/file_system.h"
#include "reading/fixtures/newer_state_documents.h"
#include "reading/reading_state_file.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <chrono>

namespace lunveris {
namespace {

using namespace std::chrono_literals;

const QString recentsFile = QStringLiteral("recent_publications.json");

// The id and time are inserted without JSON escaping, so they must be plain text without quotes or
// backslashes.
QString entry(const char *bookId, const char *time)
{
    return QStringLiteral(R"({"book_id":"%1","last_opened_at_utc":"%2"})").arg(bookId, time);
}

QString document(const QStringList &entries)
{
    return QStringLiteral(R"({"schema_version":1,"recent_publications":[%1]})").arg(entries.join(u','));
}

// Keeps the store's order, which the expectations compare.
QStringList booksOf(const QList<RecentPublication> &publications)
{
    QStringList books;
    for (const RecentPublication &publication : publications) {
        books.append(publication.bookId);
    }
    return books;
}

class RecentPublicationsStoreTest : public test::TemporaryDirectoryTest {
protected:
    QString fileText() const { return QString::fromUtf8(readFile(recentsFile)); }

    // Shared with the store so a test can move time with advance; every opening recorded before an
    // advance is stamped 08:15:30.250Z, as the written documents below show.
    std::shared_ptr<test::FakeClock> clock =
        std::make_shared<test::FakeClock>(UtcInstant::parseIso8601(u"2025-03-01T08:15:30.250Z"));
};

TEST_F(RecentPublicationsStoreTest, LoadsNewestFirstAndLeavesOutInvalidEntries)
{
    // Of the seven entries four are left out: the empty book id, the unparsable time, the numeric
    // book_id and the bare string. The rest sort by instant: c at 10:00+02:00 is 08:00Z on January
    // 3, newer than e on January 2 and a on January 1.
    writeFile(recentsFile,
              document({entry("a", "2025-01-01T10:00:00.000Z"), entry("", "2025-01-05T10:00:00.000Z"),
                        entry("b", "not a date"), entry("c", "2025-01-03T10:00:00+02:00"),
                        QStringLiteral(R"({"book_id":4,"last_opened_at_utc":"2025-01-01T10:00:00Z"})"),
                        QStringLiteral(R"("d")"), entry("e", "2025-01-02T10:00:00.5Z")})
                  .toUtf8());
    const auto recents = test::runTask(RecentPublicationsStore(fixedDirectoryResolver(root()), clock).load());
    EXPECT_EQ(booksOf(recents), QStringList({"c", "e", "a"}));
    EXPECT_EQ(recents.at(0).lastOpenedAtUtc, UtcInstant::parseIso8601(u"2025-01-03T08:00:00Z"));
}

TEST(RecentPublicationsFileTest, KeepsTheLaterEntryOfABookInItsFirstPlace)
{
    // Book a appears at 10:00, 09:00 and 11:00, so it stays in its first place with the latest
    // time, 11:00; b's two entries name the same instant written two ways and collapse into one.
    const auto recents = RecentPublicationsStore::fromFileText(
        document({entry("a", "2025-01-01T10:00:00Z"), entry("b", "2025-01-01T10:00:00Z"),
                  entry("a", "2025-01-01T09:00:00Z"), entry("b", "2025-01-01T10:00:00.000Z"),
                  entry("a", "2025-01-01T11:00:00Z")})
            .toUtf8());
    ASSERT_EQ(booksOf(recents), QStringList({"a", "b"}));
    EXPECT_EQ(recents.at(0).lastOpenedAtUtc, UtcInstant::parseIso8601(u"2025-01-01T11:00:00Z"));
}

TEST(RecentPublicationsFileTest, ReadsALocalTimeAsLocal)
{
    const auto recents =
        RecentPublicationsStore::fromFileText(document({entry("a", "2025-01-01T10:00:00")}).toUtf8());
    ASSERT_EQ(recents.size(), 1);
    Iso8601Grammar local;
    local.zone = Iso8601Grammar::Zone::utcOffsetOrLocal;
    EXPECT_EQ(recents.at(0).lastOpenedAtUtc, UtcInstant::parseIso8601(u"2025-01-01T10:00:00", local));
}

struct RecentUnreadableCase {
    const char *name;
    QByteArray text;
};

class RecentPublicationsUnreadableTest : public testing::TestWithParam<RecentUnreadableCase> {};

// Each text is refused as a whole: invalid JSON, a top-level array, a version other than 1, the
// version written as 1.0, and a list that is an object.
TEST_P(RecentPublicationsUnreadableTest, ReadsAsEmpty)
{
    EXPECT_TRUE(RecentPublicationsStore::fromFileText(GetParam().text).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecentPublicationsUnreadableTest,
    testing::Values(
        RecentUnreadableCase{"NotJson", "{"}, RecentUnreadableCase{"NotAnObject", "[]"},
        RecentUnreadableCase{"OtherVersion", R"({"schema_version":2,"recent_publications":[]})"},
        RecentUnreadableCase{"VersionWithFraction", R"({"schema_version":1.0,"recent_publications":[]})"},
        RecentUnreadableCase{"ListNotAnArray", R"({"schema_version":1,"recent_publications":{}})"}),
    [](const testing::TestParamInfo<RecentUnreadableCase> &info) { return std::string(info.param.name); });

TEST_F(RecentPublicationsStoreTest, RecordingAnOpeningMovesTheBookToTheFront)
{
    writeFile(
        recentsFile,
        document({entry("a", "2025-01-02T00:00:00.000Z"), entry("b", "2025-01-01T00:00:00.000Z")}).toUtf8());
    RecentPublicationsStore store(fixedDirectoryResolver(root()), clock);
    test::runTask(store.recordOpened(QStringLiteral("b")));
    EXPECT_EQ(fileText(),
              document({entry("b", "2025-03-01T08:15:30.250Z"), entry("a", "2025-01-02T00:00:00.000Z")}));

    clock->advance(1500us);
    test::runTask(store.recordOpened(QStringLiteral("c")));
    EXPECT_EQ(fileText(),
              document({entry("c", "2025-03-01T08:15:30.251500Z"), entry("b", "2025-03-01T08:15:30.250Z"),
                        entry("a", "2025-01-02T00:00:00.000Z")}));
    EXPECT_EQ(booksOf(test::runTask(store.load())), QStringList({"c", "b", "a"}));
}

// Removing nothing leaves the directory without a file, while removing an absent id still writes
// an empty version 1 document. The two openings share one clock time because the clock is not
// advanced.
TEST_F(RecentPublicationsStoreTest, RemovingBooksRewritesTheFile)
{
    RecentPublicationsStore store(fixedDirectoryResolver(root()), clock);
    test::runTask(store.removeBookIds({}));
    EXPECT_FALSE(exists(recentsFile));
    test::runTask(store.removeBookIds({QStringLiteral("x")}));
    EXPECT_EQ(fileText(), document({}));

    test::runTask(store.recordOpened(QStringLiteral("a")));
    test::runTask(store.recordOpened(QStringLiteral("b")));
    test::runTask(store.removeBookIds({QStringLiteral("a"), QStringLiteral("z")}));
    EXPECT_EQ(fileText(), document({entry("b", "2025-03-01T08:15:30.250Z")}));
    EXPECT_EQ(booksOf(test::runTask(store.load())), QStringList({"b"}));
}

// Only the backup exists, as after an interrupted replacement; loading reads it, puts it back as
// the main file and deletes it.
TEST_F(RecentPublicationsStoreTest, RestoresALeftOverBackup)
{
    writeFile(recentsFile + ".previous", document({entry("a", "2025-01-02T00:00:00.000Z")}).toUtf8());
    RecentPublicationsStore store(fixedDirectoryResolver(root()), clock);
    EXPECT_EQ(booksOf(test::runTask(store.load())), QStringList({"a"}));
    EXPECT_EQ(fileText(), document({entry("a", "2025-01-02T00:00:00.000Z")}));
    EXPECT_FALSE(exists(recentsFile + ".previous"));
}

// Version 3 counts as newer: loading yields nothing, and recordOpened fails instead of replacing
// the file, whose bytes stay as written.
TEST_F(RecentPublicationsStoreTest, AFileOfANewerFormatIsKept)
{
    const QByteArray newer = R"({"schema_version":3,"recent_publications":[]})";
    writeFile(recentsFile, newer);
    RecentPublicationsStore store(fixedDirectoryResolver(root()), clock);
    EXPECT_TRUE(test::runTask(store.load()).isEmpty());
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.recordOpened(QStringLiteral("a"))),
              QStringLiteral("A reading state file of a newer format is kept."));
    EXPECT_EQ(readFile(recentsFile), newer);
}

class RecentPublicationsStoreNewerFormatTest : public test::TemporaryDirectoryTest,
                                               public testing::WithParamInterface<test::NewerStateDocument> {
};

// A newer reader's file survives this one even when this reader cannot parse what else it holds.
TEST_P(RecentPublicationsStoreNewerFormatTest, ReadsAsEmptyAndIsKept)
{
    writeFile(recentsFile, GetParam().text);
    // A fresh clock is enough because nothing is meant to be written.
    RecentPublicationsStore store(fixedDirectoryResolver(root()), std::make_shared<test::FakeClock>());
    EXPECT_TRUE(test::runTask(store.load()).isEmpty());
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.recordOpened(QStringLiteral("a"))),
              QStringLiteral("A reading state file of a newer format is kept."));
    // removeBookIds refuses the newer file in the same way as recordOpened.
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.removeBookIds({QStringLiteral("a")})),
              QStringLiteral("A reading state file of a newer format is kept."));
    EXPECT_EQ(readFile(recentsFile), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Documents, RecentPublicationsStoreNewerFormatTest,
                         testing::ValuesIn(test::newerStateDocuments("recent_publications", "[]")),
                         [](const auto &info) { return test::newerStateDocumentName(info.param); });

struct UnwrittenOpeningCase {
    const char *name;
    test::FileOperation operation;
    /// The failing file beside the recent file, and the calls on it that fail.
    const char *suffix;
    QList<int> occurrences;
};

class RecentPublicationsStoreUnwrittenTest : public RecentPublicationsStoreTest,
                                             public testing::WithParamInterface<UnwrittenOpeningCase> {};

// An opening recorded while the file could not be written must reach the file with the next write.
TEST_P(RecentPublicationsStoreUnwrittenTest, TheNextWriteAppliesItAgain)
{
    writeFile(recentsFile, document({entry("old", "2025-01-01T00:00:00.000Z")}).toUtf8());
    test::FailingFileOperations operations;
    // An empty suffix names the recent file itself, which is how the Read case fails a read rather
    // than a write.
    const QString failing = path(recentsFile) + QString::fromLatin1(GetParam().suffix);
    // Each occurrence fails that numbered call of the operation on the failing path, so TwoInARow
    // fails the first two temporary writes.
    for (const int occurrence : GetParam().occurrences) {
        operations.failOn(GetParam().operation, failing, occurrence);
    }
    RecentPublicationsStore store(fixedDirectoryResolver(root()), clock, operations);
    // The first load reads the file once; each change reads it again.
    for (qsizetype failed = 0; failed < GetParam().occurrences.size(); ++failed) {
        // One second per attempt makes b newer than a, so the merged list puts b first.
        clock->advance(1s);
        EXPECT_EQ(test::failureOf<IoError>(
                      store.recordOpened(failed == 0 ? QStringLiteral("a") : QStringLiteral("b"))),
                  test::FailingFileOperations::injectedMessage(GetParam().operation, failing));
    }
    clock->advance(1s);
    // This is the first successful write; it must carry the openings that failed as well as the
    // removal of old.
    test::runTask(store.removeBookIds({QStringLiteral("old")}));

    // Two failures leave a and b pending; one failure leaves only a.
    QStringList expected = GetParam().occurrences.size() > 1 ? QStringList({"b", "a"}) : QStringList({"a"});
    EXPECT_EQ(booksOf(RecentPublicationsStore::fromFileText(readFile(recentsFile))), expected);
    EXPECT_EQ(booksOf(test::runTask(store.load())), expected);

    // Written once, they are not applied again over a change another store makes meanwhile.
    test::runTask(
        RecentPublicationsStore(fixedDirectoryResolver(root()), clock).removeBookIds({QStringLiteral("a")}));
    test::runTask(store.recordOpened(QStringLiteral("c")));
    expected.removeAll(QStringLiteral("a"));
    expected.prepend(QStringLiteral("c"));
    EXPECT_EQ(booksOf(RecentPublicationsStore::fromFileText(readFile(recentsFile))), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RecentPublicationsStoreUnwrittenTest,
    testing::Values(UnwrittenOpeningCase{"TemporaryWrite", test::FileOperation::write, ".tmp", {1}},
                    UnwrittenOpeningCase{"Rename", test::FileOperation::rename, ".tmp", {1}},
                    UnwrittenOpeningCase{"Read", test::FileOperation::read, "", {2}},
                    UnwrittenOpeningCase{"TwoInARow", test::FileOperation::write, ".tmp", {1, 2}}),
    [](const testing::TestParamInfo<UnwrittenOpeningCase> &info) { return std::string(info.param.name); });

// The failed rename loses the write, yet the same store still lists a afterwards, and the
// temporary file is not left behind.
TEST_F(RecentPublicationsStoreTest, AFailedWriteFailsButTheEntryStaysVisible)
{
    test::FailingFileOperations operations;
    operations.failOn(test::FileOperation::rename, path(recentsFile) + ".tmp");
    RecentPublicationsStore store(fixedDirectoryResolver(root()), clock, operations);
    EXPECT_EQ(test::failureOf<IoError>(store.recordOpened(QStringLiteral("a"))),
              test::FailingFileOperations::injectedMessage(test::FileOperation::rename,
                                                           path(recentsFile) + ".tmp"));
    EXPECT_EQ(booksOf(test::runTask(store.load())), QStringList({"a"}));
    EXPECT_FALSE(exists(recentsFile + ".tmp"));
}

TEST_F(RecentPublicationsStoreTest, TwoStoresOverOneFileKeepEachOthersEntries)
{
    RecentPublicationsStore first(fixedDirectoryResolver(root()), clock);
    RecentPublicationsStore second(fixedDirectoryResolver(root()), clock);
    EXPECT_TRUE(test::runTask(second.load()).isEmpty());
    // Both tasks exist before either runs; the second opening is one second later, so after both
    // run the shared file holds b before a.
    auto one = first.recordOpened(QStringLiteral("a"));
    clock->advance(1s);
    auto two = second.recordOpened(QStringLiteral("b"));
    test::runTask(std::move(one));
    test::runTask(std::move(two));
    EXPECT_EQ(booksOf(RecentPublicationsStore::fromFileText(readFile(recentsFile))), QStringList({"b", "a"}));
    EXPECT_EQ(booksOf(test::runTask(second.load())), QStringList({"b", "a"}));
}

} // namespace
} // namespace lunveris
