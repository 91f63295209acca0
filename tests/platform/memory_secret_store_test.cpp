/*
 * Tests MemorySecretStore through the same read, write and remove tasks a platform store offers,
 * and through its test hooks. peek and plant inspect or seed an entry directly, and writeCount
 * counts writes that took effect. failNextRead, failNextWrite and failNextRemove arm one failure
 * for the next operation of that kind. Tasks run through test::runTask, and test::failureOf gives
 * the message of the error a task ends with.
 */
#include "platform/memory_secret_store.h"

#include "support/failure_of.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// The message of the SecretStoreError that an armed failure raises when no exception of its own is
// given.
const QString unavailable = QStringLiteral("The secret store is unavailable.");

TEST(MemorySecretStoreTest, WritesReadsOverwritesAndRemoves)
{
    MemorySecretStore store;
    const QString key = QStringLiteral("lunveris.reader.access-token");
    // A key never written reads as nullopt rather than failing.
    EXPECT_EQ(test::runTask(store.read(key)), std::nullopt);

    test::runTask(store.write(key, QStringLiteral("first")));
    test::runTask(store.write(key, QStringLiteral("second")));
    EXPECT_EQ(test::runTask(store.read(key)), QStringLiteral("second"));
    // Both writes are counted, although the second replaced the first.
    EXPECT_EQ(store.writeCount(), 2);

    test::runTask(store.remove(key));
    EXPECT_EQ(test::runTask(store.read(key)), std::nullopt);
    // Removing a key that is already gone completes without error.
    test::runTask(store.remove(key));
}

// Callers such as the policy store must meet the interleavings of a platform store, so no
// operation may take effect before the event loop has had a turn.
TEST(MemorySecretStoreTest, OperationsTakeEffectLaterInTheOrderStarted)
{
    MemorySecretStore store;
    const QString key = QStringLiteral("k");
    auto write = store.write(key, QStringLiteral("a"));
    auto overwrite = store.write(key, QStringLiteral("b"));
    auto read = store.read(key);
    auto remove = store.remove(key);
    // No task has run yet, so nothing is stored and no write is counted.
    EXPECT_EQ(store.peek(key), std::nullopt);
    EXPECT_EQ(store.writeCount(), 0);

    test::runTask(std::move(write));
    test::runTask(std::move(overwrite));
    // The read was started after both writes, so it sees the overwrite.
    EXPECT_EQ(test::runTask(std::move(read)), QStringLiteral("b"));
    test::runTask(std::move(remove));
    EXPECT_EQ(store.peek(key), std::nullopt);
}

TEST(MemorySecretStoreTest, PlannedFailuresHitOnlyTheNextOperationAndChangeNothing)
{
    MemorySecretStore store;
    const QString key = QStringLiteral("k");
    store.plant(key, QStringLiteral("kept"));

    // Each armed failure hits one operation of its own kind, then is used up.
    store.failNextRead();
    store.failNextWrite();
    store.failNextRemove();
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.read(key)), unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.write(key, QStringLiteral("lost"))), unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.remove(key)), unavailable);
    // The failed write and removal left the planted value and writeCount untouched.
    EXPECT_EQ(store.peek(key), QStringLiteral("kept"));
    EXPECT_EQ(store.writeCount(), 0);

    // With the failures used up, the same three operations succeed.
    EXPECT_EQ(test::runTask(store.read(key)), QStringLiteral("kept"));
    test::runTask(store.write(key, QStringLiteral("new")));
    test::runTask(store.remove(key));
    EXPECT_EQ(store.peek(key), std::nullopt);
}

TEST(MemorySecretStoreTest, APlannedFailureBelongsToTheOperationStartedNext)
{
    MemorySecretStore store;
    // A supplied exception replaces the default SecretStoreError.
    store.failNextWrite(std::make_exception_ptr(IoError(QStringLiteral("disk full"))));
    auto failing = store.write(QStringLiteral("a"), QStringLiteral("1"));
    auto succeeding = store.write(QStringLiteral("b"), QStringLiteral("2"));

    // The failure was armed before either write started, so it belongs to the one started first,
    // even though both were pending.
    EXPECT_EQ(test::failureOf<IoError>(std::move(failing)), QStringLiteral("disk full"));
    test::runTask(std::move(succeeding));
    EXPECT_EQ(store.peek(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(store.peek(QStringLiteral("b")), QStringLiteral("2"));
}

} // namespace
} // namespace lunveris
