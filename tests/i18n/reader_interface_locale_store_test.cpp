/*
 * Tests the store that keeps the interface language preference in interface_locale.json, inside a
 * directory given by an asynchronous resolver. load reads the file once per store, maps anything
 * unreadable or unusable to "system" and remembers the answer. save changes the remembered value
 * first, then writes a compact schema 2 object through the file's serial queue, first to a .tmp
 * file, so a failed write leaves the old file in place. A resolver that throws makes load answer
 * "system" but makes save throw. Each test runs in its own temporary directory from
 * TemporaryDirectoryTest.
 */
#include "i18n/reader_interface_locale_store.h"

#include "platform/errors.h"
#include "platform/path_lock_registry.h"
#include "support/failing_file_operations.h"
#include "support/failure_of.h"
#include "support/manual_gate.h"
#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <QDir>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// Name of the preference file inside the resolved directory; the .tmp and .previous names used
// below are built from it.
const QString fileName = QStringLiteral("interface_locale.json");

struct StoredFileCase {
    const char *name;
    QByteArray content;
    // The preference load must return: a code or "system".
    const char16_t *expected;
};

class ReaderInterfaceLocaleStoreFileTest : public test::TemporaryDirectoryTest,
                                           public testing::WithParamInterface<StoredFileCase> {};

TEST_P(ReaderInterfaceLocaleStoreFileTest, ReadsThePreference)
{
    // Raw bytes are written, so invalid UTF-8 and a byte order mark reach the reader unchanged.
    writeFile(fileName, GetParam().content);
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), QString::fromUtf16(GetParam().expected));
}

// Only mode and locale are read, in any order. A locale alone counts as explicit, mode "system"
// wins over a locale, and any other mode text, a non-text or null mode, or explicit mode without a
// locale gives "system". The locale must be an exact code, so fa and zh-CN give "system". Content
// that is not JSON, an empty file, a leading byte order mark and invalid UTF-8 also give "system"
// instead of an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderInterfaceLocaleStoreFileTest,
    testing::Values(
        StoredFileCase{"Explicit", R"({"schema_version":2,"mode":"explicit","locale":"de"})", u"de"},
        StoredFileCase{"ExplicitSpecialForm", R"({"schema_version":2,"mode":"explicit","locale":"zh_CN"})",
                       u"zh_CN"},
        StoredFileCase{"System", R"({"schema_version":2,"mode":"system"})", u"system"},
        StoredFileCase{"MembersInAnyOrder", R"({"locale":"fr","mode":"explicit","schema_version":2})", u"fr"},
        StoredFileCase{"SchemaVersionIsNotRead",
                       R"({"schema_version":"two","mode":"explicit","locale":"it"})", u"it"},
        StoredFileCase{"LocaleWithoutModeIsExplicit", R"({"locale":"sr-Latn"})", u"sr-Latn"},
        StoredFileCase{"WhiteSpaceIsAllowed", "{ \"mode\" : \"explicit\",\n \"locale\" : \"ja\" }\n", u"ja"},
        StoredFileCase{"SystemModeWinsOverLocale", R"({"schema_version":2,"mode":"system","locale":"de"})",
                       u"system"},
        StoredFileCase{"OtherModeText", R"({"schema_version":2,"mode":"manual","locale":"de"})", u"system"},
        StoredFileCase{"ModeNotText", R"({"schema_version":2,"mode":1,"locale":"de"})", u"system"},
        StoredFileCase{"ModeNull", R"({"schema_version":2,"mode":null,"locale":"de"})", u"system"},
        StoredFileCase{"LocaleNotACode", R"({"schema_version":2,"mode":"explicit","locale":"fa"})",
                       u"system"},
        StoredFileCase{"LocaleInAnotherForm", R"({"schema_version":2,"mode":"explicit","locale":"zh-CN"})",
                       u"system"},
        StoredFileCase{"LocaleNotText", R"({"schema_version":2,"mode":"explicit","locale":["de"]})",
                       u"system"},
        StoredFileCase{"ExplicitWithoutLocale", R"({"schema_version":2,"mode":"explicit"})", u"system"},
        StoredFileCase{"NotAnObject", R"(["explicit","de"])", u"system"},
        StoredFileCase{"NotJson", "mode=explicit", u"system"}, StoredFileCase{"Empty", "", u"system"},
        StoredFileCase{"ByteOrderMark", "\xEF\xBB\xBF{\"locale\":\"de\"}", u"system"},
        StoredFileCase{"InvalidUtf8", "{\"locale\":\"d\xFF\"}", u"system"}),
    [](const testing::TestParamInfo<StoredFileCase> &info) { return std::string(info.param.name); });

class ReaderInterfaceLocaleStoreTest : public test::TemporaryDirectoryTest {};

TEST_F(ReaderInterfaceLocaleStoreTest, AMissingFileReadsAsSystem)
{
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("system"));
    // load on a missing file answers "system" without creating the file.
    EXPECT_FALSE(exists(fileName));
}

TEST_F(ReaderInterfaceLocaleStoreTest, AFailingDirectoryReadsAsSystem)
{
    ReaderInterfaceLocaleStore store([]() -> QCoro::Task<QString> {
        throw IoError(QStringLiteral("The application directory cannot be created."));
        // The co_return makes the lambda a coroutine, so its throw surfaces through the returned
        // task rather than at the call; load still answers "system".
        co_return QString();
    });
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("system"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, WritesTheMembersInOrderWithoutWhiteSpace)
{
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));
    test::runTask(store.save(QStringLiteral("sr-Latn")));
    // Bytes are compared exactly: the members come as schema_version, mode, locale with no white
    // space, and system mode leaves out locale.
    EXPECT_EQ(readFile(fileName), QByteArray(R"({"schema_version":2,"mode":"explicit","locale":"sr-Latn"})"));

    test::runTask(store.save(QStringLiteral("system")));
    EXPECT_EQ(readFile(fileName), QByteArray(R"({"schema_version":2,"mode":"system"})"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, AnUnknownPreferenceIsSavedAsSystem)
{
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));
    // fa is no code, so it is normalized before writing and then read back as "system".
    test::runTask(store.save(QStringLiteral("fa")));
    EXPECT_EQ(readFile(fileName), QByteArray(R"({"schema_version":2,"mode":"system"})"));
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("system"));
}

// Regression: the save relied on the resolver having made the folder and failed without it.
TEST_F(ReaderInterfaceLocaleStoreTest, CreatesAMissingDirectory)
{
    // The directory a/b does not exist beforehand, so save has to create both levels itself.
    ReaderInterfaceLocaleStore store(test::namingDirectoryResolver(path(QStringLiteral("a/b"))));
    test::runTask(store.save(QStringLiteral("de")));
    EXPECT_EQ(readFile(QStringLiteral("a/b/") + fileName),
              QByteArray(R"({"schema_version":2,"mode":"explicit","locale":"de"})"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, WritesThroughTheFilesQueue)
{
    test::ManualGate gate;
    // Another task takes the file's queue from PathLockRegistry first and blocks on the gate; the
    // save is queued behind it.
    SerialQueue queue = PathLockRegistry::instance().queueFor(path(fileName));
    QCoro::Task<void> other = queue.enqueue([&gate]() -> QCoro::Task<void> { co_await gate; });
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));

    QCoro::Task<void> saving = store.save(QStringLiteral("de"));
    // While the gate is closed the file stays absent, so the save has not jumped the queue.
    EXPECT_FALSE(exists(fileName));

    gate.open();
    // The blocking task is finished first so that the queue is free when the save is driven.
    test::runTask(std::move(other));
    test::runTask(std::move(saving));
    EXPECT_EQ(readFile(fileName), QByteArray(R"({"schema_version":2,"mode":"explicit","locale":"de"})"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, TheFirstLoadIsKeptForTheRun)
{
    writeFile(fileName, R"({"mode":"explicit","locale":"de"})");
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("de"));

    writeFile(fileName, R"({"mode":"explicit","locale":"fr"})");
    // The first load's answer is kept in the store, so rewriting the file does not change the
    // second answer.
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("de"));
    // A second store reads the file again.
    ReaderInterfaceLocaleStore other(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(other.load()), QStringLiteral("fr"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, ASaveIsRememberedBeforeAnythingIsWritten)
{
    test::ManualGate gate;
    const QString directory = root();
    ReaderInterfaceLocaleStore store([&gate, directory]() -> QCoro::Task<QString> {
        return [](test::ManualGate *gate, QString directory) -> QCoro::Task<QString> {
            co_await *gate;
            co_return directory;
        }(&gate, directory);
    });
    // The resolver waits on the gate, so this save cannot reach the disk yet; load already returns
    // "ar" without waiting for the write.
    auto saving = store.save(QStringLiteral("ar"));
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("ar"));
    EXPECT_FALSE(exists(fileName));

    gate.open();
    test::runTask(std::move(saving));
    EXPECT_EQ(readFile(fileName), QByteArray(R"({"schema_version":2,"mode":"explicit","locale":"ar"})"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, AFailedSaveStillChangesTheRememberedPreference)
{
    ReaderInterfaceLocaleStore store([]() -> QCoro::Task<QString> {
        throw IoError(QStringLiteral("The application directory cannot be created."));
        co_return QString();
    });
    EXPECT_EQ(test::failureOf<IoError>(store.save(QStringLiteral("uk"))),
              QStringLiteral("The application directory cannot be created."));
    // The remembered value changed although save threw, so later loads return "uk" even though
    // nothing was written.
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("uk"));
}

// Guards against writing in place: a write that fails half-way must leave the previous choice.
TEST_F(ReaderInterfaceLocaleStoreTest, AFailedWriteKeepsThePreviousFile)
{
    writeFile(fileName, R"({"schema_version":2,"mode":"explicit","locale":"de"})");
    test::FailingFileOperations operations;
    // Only the write to the .tmp file fails, so save throws before the real file is touched: "de"
    // stays on disk while the store remembers "fr".
    operations.failOn(test::FileOperation::write, path(fileName + QStringLiteral(".tmp")));
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()), operations);

    EXPECT_THROW(test::runTask(store.save(QStringLiteral("fr"))), IoError);
    EXPECT_EQ(readFile(fileName), QByteArray(R"({"schema_version":2,"mode":"explicit","locale":"de"})"));
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("fr"));
}

TEST_F(ReaderInterfaceLocaleStoreTest, AnInterruptedReplacementIsRecoveredAtTheNextLoad)
{
    // Only the .previous copy exists; load takes the preference from it and puts
    // interface_locale.json back.
    writeFile(fileName + QStringLiteral(".previous"),
              R"({"schema_version":2,"mode":"explicit","locale":"pl"})");
    ReaderInterfaceLocaleStore store(fixedDirectoryResolver(root()));
    EXPECT_EQ(test::runTask(store.load()), QStringLiteral("pl"));
    EXPECT_TRUE(exists(fileName));
}

} // namespace
} // namespace lunveris
