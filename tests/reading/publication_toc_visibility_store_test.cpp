/*
 * Checks a store that keeps a per-work boolean visibility map in a versioned JSON file under the
 * directory its resolver gives. Each test runs the store's coroutine tasks (load, isVisible, save,
 * removeWorkIds) to completion with runTask, then compares the file's exact text, so key order and
 * compact formatting are checked too. Snapshot parsing is tested on its own through fromFileText.
 * The rest covers writes that go through a temporary file, restoring a leftover backup, keeping
 * files of a newer schema untouched, and two stores over one file not undoing each other's
 * changes.
 */
#include "reading/publication_toc_visibility_store.h"

#include "reading/fixtures/newer_state_documents.h"
#include "reading/reading_state_file.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

const QString visibilityFile = QStringLiteral("publication_toc_visibility.json");

class PublicationTocVisibilityStoreTest : public test::TemporaryDirectoryTest {
protected:
    // Reads the file as UTF-8, so whole-document comparisons against literals show exactly what
    // the store wrote.
    QString fileText() const { return QString::fromUtf8(readFile(visibilityFile)); }
};

// Only entries with a non-empty key and a boolean value are kept: "b" (a string), "" (an empty
// key) and "d" (null) are dropped, while "a" and "c" stay. A dropped or absent id reads as not
// visible, so "b" and "x" both give false.
TEST_F(PublicationTocVisibilityStoreTest, TakesOnlyNamedFlags)
{
    writeFile(visibilityFile,
              R"({"schema_version":1,"work_visibility":{"a":true,"b":"yes","":true,"c":false,"d":null}})");
    PublicationTocVisibilityStore store(fixedDirectoryResolver(root()));
    const auto snapshot = test::runTask(store.load());
    EXPECT_EQ(snapshot.workVisibility(),
              (QList<std::pair<QString, bool>>{{QStringLiteral("a"), true}, {QStringLiteral("c"), false}}));
    EXPECT_TRUE(test::runTask(store.isVisible(QStringLiteral("a"))));
    EXPECT_FALSE(test::runTask(store.isVisible(QStringLiteral("b"))));
    EXPECT_FALSE(test::runTask(store.isVisible(QStringLiteral("x"))));
}

struct VisibilityUnreadableCase {
    const char *name;
    QByteArray text;
};

class PublicationTocVisibilityUnreadableTest : public testing::TestWithParam<VisibilityUnreadableCase> {};

TEST_P(PublicationTocVisibilityUnreadableTest, ReadsAsEmpty)
{
    // fromFileText never fails on bad input; each case below gives an empty map instead of an
    // error.
    EXPECT_TRUE(PublicationTocVisibilitySnapshot::fromFileText(GetParam().text).workVisibility().isEmpty());
}

// Schema version 2 also reads as empty here; the store tests below show that the store also
// refuses to overwrite such a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationTocVisibilityUnreadableTest,
    testing::Values(
        VisibilityUnreadableCase{"NotJson", "{"}, VisibilityUnreadableCase{"NotAnObject", "true"},
        VisibilityUnreadableCase{"NoVersion", R"({"work_visibility":{"a":true}})"},
        VisibilityUnreadableCase{"OtherVersion", R"({"schema_version":2,"work_visibility":{"a":true}})"},
        VisibilityUnreadableCase{"MapNotAnObject", R"({"schema_version":1,"work_visibility":[]})"}),
    [](const testing::TestParamInfo<VisibilityUnreadableCase> &info) {
        // The case name becomes the test name suffix, so it must stay a valid gtest identifier.
        return std::string(info.param.name);
    });

TEST_F(PublicationTocVisibilityStoreTest, WritesOnlyWhatChanges)
{
    PublicationTocVisibilityStore store(fixedDirectoryResolver(root()));
    // No entry differs from both values: false is written explicitly.
    test::runTask(store.save(QStringLiteral("a"), false));
    // The output is compact JSON, with schema_version ahead of the map.
    EXPECT_EQ(fileText(), QStringLiteral(R"({"schema_version":1,"work_visibility":{"a":false}})"));
    test::runTask(store.save(QStringLiteral("b"), true));
    // Changing "a" from false to true updates it in place, so the map still holds two entries, "a"
    // before "b".
    test::runTask(store.save(QStringLiteral("a"), true));
    EXPECT_EQ(fileText(), QStringLiteral(R"({"schema_version":1,"work_visibility":{"a":true,"b":true}})"));

    // The file is replaced behind the store's back while the store still remembers "a" as true.
    removeFile(path(visibilityFile));
    writeFile(visibilityFile, R"({"schema_version":1,"work_visibility":{"b":true}})");
    test::runTask(store.save(QStringLiteral("b"), true));
    // Saving a value the file already holds leaves only "b": the store's earlier "a" is not
    // written back over the file as it now stands, and the load below agrees.
    EXPECT_EQ(fileText(), QStringLiteral(R"({"schema_version":1,"work_visibility":{"b":true}})"));
    EXPECT_EQ(test::runTask(store.load()).workVisibility(),
              (QList<std::pair<QString, bool>>{{QStringLiteral("b"), true}}));
}

TEST_F(PublicationTocVisibilityStoreTest, RemovingIdsRewritesTheFile)
{
    PublicationTocVisibilityStore store(fixedDirectoryResolver(root()));
    // An empty id list creates no file at all.
    test::runTask(store.removeWorkIds({}));
    EXPECT_FALSE(exists(visibilityFile));
    test::runTask(store.removeWorkIds({QStringLiteral("x")}));
    // Any non-empty removal writes the file, even when the id was never stored, which gives an
    // empty map.
    EXPECT_EQ(fileText(), QStringLiteral(R"({"schema_version":1,"work_visibility":{}})"));
    test::runTask(store.save(QStringLiteral("a"), true));
    test::runTask(store.save(QStringLiteral("b"), false));
    test::runTask(store.removeWorkIds({QStringLiteral("a")}));
    // Removing "a" keeps "b" with its false value, because false entries are stored explicitly.
    EXPECT_EQ(fileText(), QStringLiteral(R"({"schema_version":1,"work_visibility":{"b":false}})"));
}

TEST_F(PublicationTocVisibilityStoreTest, AFailedWriteKeepsThePreviousSnapshotAndNoTemporaryFile)
{
    test::FailingFileOperations operations;
    // Saves write the new text to this temporary name first, so failing the write there stops the
    // save before the real file is touched.
    const QString temporary = path(visibilityFile) + ".tmp";
    operations.failOn(test::FileOperation::write, temporary);
    PublicationTocVisibilityStore store(fixedDirectoryResolver(root()), operations);
    // failureOf runs the task, expects an IoError and returns its message; the injected message
    // comes through unchanged.
    EXPECT_EQ(test::failureOf<IoError>(store.save(QStringLiteral("a"), true)),
              test::FailingFileOperations::injectedMessage(test::FileOperation::write, temporary));
    // The failed save did not change the in-memory map either.
    EXPECT_FALSE(test::runTask(store.isVisible(QStringLiteral("a"))));
    // The temporary file is removed after the failure.
    EXPECT_FALSE(exists(visibilityFile + ".tmp"));
}

TEST_F(PublicationTocVisibilityStoreTest, RestoresALeftOverBackupAndKeepsANewerFormat)
{
    // Only the backup exists, as after an interrupted replacement.
    writeFile(visibilityFile + ".previous", R"({"schema_version":1,"work_visibility":{"a":true}})");
    // A throwaway store sees the backup's contents on first use.
    EXPECT_TRUE(test::runTask(
        PublicationTocVisibilityStore(fixedDirectoryResolver(root())).isVisible(QStringLiteral("a"))));
    // No backup file remains once it has been restored.
    EXPECT_FALSE(exists(visibilityFile + ".previous"));

    const QByteArray newer = R"({"schema_version":2,"work_visibility":{"a":true}})";
    writeFile(visibilityFile, newer);
    PublicationTocVisibilityStore store(fixedDirectoryResolver(root()));
    // Version 2 reads as empty, so "a" is not visible even though the file says true.
    EXPECT_FALSE(test::runTask(store.isVisible(QStringLiteral("a"))));
    // The save is refused with NewerReadingStateFormatError, and the next check shows the file
    // kept byte for byte.
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.save(QStringLiteral("b"), true)),
              QStringLiteral("A reading state file of a newer format is kept."));
    EXPECT_EQ(readFile(visibilityFile), newer);
}

// Runs once for each document that test::newerStateDocuments returns, as instantiated below.
class PublicationTocVisibilityNewerFormatTest : public test::TemporaryDirectoryTest,
                                                public testing::WithParamInterface<test::NewerStateDocument> {
};

// A newer reader's file survives this one even when this reader cannot parse what else it holds.
TEST_P(PublicationTocVisibilityNewerFormatTest, ReadsAsEmptyAndIsKept)
{
    writeFile(visibilityFile, GetParam().text);
    PublicationTocVisibilityStore store(fixedDirectoryResolver(root()));
    EXPECT_FALSE(test::runTask(store.isVisible(QStringLiteral("a"))));
    // Both writing operations, save and removeWorkIds, are refused, and the file text is compared
    // afterwards to show that neither touched it.
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.save(QStringLiteral("a"), true)),
              QStringLiteral("A reading state file of a newer format is kept."));
    EXPECT_EQ(test::failureOf<NewerReadingStateFormatError>(store.removeWorkIds({QStringLiteral("a")})),
              QStringLiteral("A reading state file of a newer format is kept."));
    EXPECT_EQ(readFile(visibilityFile), GetParam().text);
}

// Each document gets its own test name from newerStateDocumentName.
INSTANTIATE_TEST_SUITE_P(Documents, PublicationTocVisibilityNewerFormatTest,
                         testing::ValuesIn(test::newerStateDocuments("work_visibility", "{}")),
                         [](const auto &info) { return test::newerStateDocumentName(info.param); });

// A reader page's store, loaded before the cleaner removed an entry, must not put it back.
TEST_F(PublicationTocVisibilityStoreTest, AStaleStoreDoesNotPutBackARemovedEntry)
{
    writeFile(visibilityFile, R"({"schema_version":1,"work_visibility":{"gone":true}})");
    PublicationTocVisibilityStore reader(fixedDirectoryResolver(root()));
    PublicationTocVisibilityStore cleaner(fixedDirectoryResolver(root()));
    // The reader has now loaded "gone" as visible, so its in-memory view goes stale once the
    // cleaner runs.
    EXPECT_TRUE(test::runTask(reader.isVisible(QStringLiteral("gone"))));

    // Both tasks are created before either is run to completion; the removal finishes first, then
    // the reader's save.
    auto removal = cleaner.removeWorkIds({QStringLiteral("gone")});
    auto saving = reader.save(QStringLiteral("kept"), true);
    test::runTask(std::move(removal));
    test::runTask(std::move(saving));
    // The reader's save adds "kept" without restoring "gone", so it builds on the file's current
    // contents rather than on what the reader loaded.
    EXPECT_EQ(fileText(), QStringLiteral(R"({"schema_version":1,"work_visibility":{"kept":true}})"));
    // The reader's own view also drops "gone" after its save.
    EXPECT_FALSE(test::runTask(reader.isVisible(QStringLiteral("gone"))));
}

} // namespace
} // namespace lunveris
