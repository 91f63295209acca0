/*
 * Tests PathLockRegistry, which gives out a SerialQueue per file so that writers over the same
 * file run one at a time. FakeStore takes its queue from the registry. gatedWrite logs its start,
 * waits on a ManualGate, then logs its end, so the log shows whether writes overlapped. The tests
 * check that different spellings of one file share an entry, that entries go once no queue or
 * running job holds them, that queues may outlive the registry, and how keyFor turns a path into a
 * cleaned absolute key.
 */
#include "platform/path_lock_registry.h"

#include "platform/errors.h"
#include "support/manual_gate.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <string>

namespace lunveris {
namespace {

using test::ManualGate;

// Logs the start, stays suspended until the gate opens, then logs the end; another entry between
// the two means writes overlapped.
QCoro::Task<void> gatedWrite(ManualGate &gate, QStringList *log, QString name)
{
    log->append(name + QStringLiteral(" starts"));
    co_await gate;
    log->append(name + QStringLiteral(" ends"));
}

// Stands for a store: each instance asks the registry for its file's queue and writes through it.
class FakeStore {
public:
    // Taking the queue at construction creates the registry entry for the path's key, or joins an
    // existing one.
    FakeStore(PathLockRegistry &registry, const QString &path) : _writes(registry.queueFor(path)) {}

    QCoro::Task<void> write(ManualGate &gate, QStringList *log, QString name)
    {
        // enqueue receives a factory, so gatedWrite starts only when the queue reaches this job;
        // the gate is captured by reference and must outlive the task.
        return _writes.enqueue([&gate, log, name] { return gatedWrite(gate, log, name); });
    }

private:
    SerialQueue _writes;
};

class PathLockRegistryTest : public test::TemporaryDirectoryTest {};

TEST_F(PathLockRegistryTest, TwoInstancesOverOneFileNeverWriteAtTheSameTime)
{
    PathLockRegistry registry;
    FakeStore first(registry, path(QStringLiteral("state/ribbons.json")));
    // Another spelling of the same file.
    FakeStore second(registry, root() + QStringLiteral("/state/./extra/../ribbons.json"));
    ManualGate firstGate;
    ManualGate secondGate;
    QStringList log;

    auto firstWrite = first.write(firstGate, &log, QStringLiteral("first"));
    auto secondWrite = second.write(secondGate, &log, QStringLiteral("second"));
    // Both spellings clean to the same key, so there is one entry.
    EXPECT_EQ(registry.entryCount(), 1u);
    // Opening the second gate first shows the second write has not even started, since its
    // "starts" is absent.
    secondGate.open();
    EXPECT_EQ(log, QStringList({QStringLiteral("first starts")}));
    // Once the first write ends, the queue starts the second; its gate is already open, so it runs
    // straight through.
    firstGate.open();

    EXPECT_EQ(log, QStringList({QStringLiteral("first starts"), QStringLiteral("first ends"),
                                QStringLiteral("second starts"), QStringLiteral("second ends")}));
}

TEST_F(PathLockRegistryTest, DifferentFilesDoNotWaitForEachOther)
{
    PathLockRegistry registry;
    FakeStore ribbons(registry, path(QStringLiteral("ribbons.json")));
    FakeStore markers(registry, path(QStringLiteral("markers.json")));
    ManualGate gate;
    QStringList log;

    auto ribbonWrite = ribbons.write(gate, &log, QStringLiteral("ribbons"));
    auto markerWrite = markers.write(gate, &log, QStringLiteral("markers"));

    // Separate queues let both writes start at once, even while waiting on one shared gate.
    EXPECT_EQ(log, QStringList({QStringLiteral("ribbons starts"), QStringLiteral("markers starts")}));
    EXPECT_EQ(registry.entryCount(), 2u);
    // Opened at the end so that neither task is left suspended.
    gate.open();
}

TEST_F(PathLockRegistryTest, AnEntryIsReleasedWhenNoOneHoldsItsQueue)
{
    PathLockRegistry registry;
    {
        FakeStore first(registry, path(QStringLiteral("a.json")));
        FakeStore second(registry, path(QStringLiteral("a.json")));
        FakeStore other(registry, path(QStringLiteral("b.json")));
        // The two stores over a.json share one entry, so two exist in all.
        EXPECT_EQ(registry.entryCount(), 2u);
    }
    // Leaving the scope drops all three queues, and with them both entries.
    EXPECT_EQ(registry.entryCount(), 0u);

    // A hundred distinct files, each queue dropped at once, leave no entries behind.
    for (int i = 0; i < 100; ++i) {
        FakeStore store(registry, path(QStringLiteral("file-%1.json").arg(i)));
    }
    EXPECT_EQ(registry.entryCount(), 0u);
}

// Guards against a gap in the lock: the entry of a store that is gone stays while its write runs, so a
// new instance over the same file waits for that write instead of starting beside it.
TEST_F(PathLockRegistryTest, AnEntryStaysWhileAJobOfAnInstanceThatIsGoneStillRuns)
{
    PathLockRegistry registry;
    const QString file = path(QStringLiteral("recent.json"));
    ManualGate oldGate;
    ManualGate newGate;
    QStringList log;
    std::optional<FakeStore> old(std::in_place, registry, file);
    auto oldWrite = old->write(oldGate, &log, QStringLiteral("old"));
    old.reset();
    // The store is gone, but its pending write still holds the entry.
    EXPECT_EQ(registry.entryCount(), 1u);

    std::optional<FakeStore> replacement(std::in_place, registry, file);
    auto newWrite = replacement->write(newGate, &log, QStringLiteral("new"));
    newGate.open();
    // The replacement's write waits behind the old one, although its own gate is open.
    EXPECT_EQ(log, QStringList({QStringLiteral("old starts")}));
    oldGate.open();
    EXPECT_EQ(log, QStringList({QStringLiteral("old starts"), QStringLiteral("old ends"),
                                QStringLiteral("new starts"), QStringLiteral("new ends")}));

    replacement.reset();
    // With the replacement dropped and both writes finished, nothing holds the entry any more.
    EXPECT_EQ(registry.entryCount(), 0u);
}

TEST_F(PathLockRegistryTest, QueuesMayOutliveTheirRegistry)
{
    // The registry is destroyed before the queue it gave out; the test passes if both resets
    // complete.
    std::optional<PathLockRegistry> registry(std::in_place);
    std::optional<SerialQueue> queue = registry->queueFor(path(QStringLiteral("a.json")));
    registry.reset();
    queue.reset();
}

TEST(PathLockRegistryProcessTest, TheProcessHasOneRegistry)
{
    // instance() returns the same object on every call.
    EXPECT_EQ(&PathLockRegistry::instance(), &PathLockRegistry::instance());
}

struct KeyCase {
    std::string name;
    QString path;
    QString expected; // relative to the working directory when not absolute

    friend void PrintTo(const KeyCase &row, std::ostream *out) { *out << row.name; }
};

class PathLockRegistryKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PathLockRegistryKeyTest, NamesAFileByItsCleanedAbsolutePath)
{
    // Relative expectations are resolved against the current directory at run time, so the table
    // need not know where the test runs.
    const QString expected =
        QDir::isAbsolutePath(GetParam().expected)
            ? GetParam().expected
            : QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + GetParam().expected);
    EXPECT_EQ(PathLockRegistry::keyFor(GetParam().path), expected);
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
// Each row shows one cleaning rule: dropping . and .. segments, collapsing repeated separators,
// removing a trailing separator, resolving a relative path, and keeping letter case. The rows use
// POSIX absolute paths, so the table is left out on Windows and macOS.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathLockRegistryKeyTest,
    ::testing::Values(
        KeyCase{"Absolute", QStringLiteral("/var/lib/reader/ribbons.json"),
                QStringLiteral("/var/lib/reader/ribbons.json")},
        KeyCase{"DotSegments", QStringLiteral("/var/lib/./reader/../reader/ribbons.json"),
                QStringLiteral("/var/lib/reader/ribbons.json")},
        KeyCase{"RepeatedSeparators", QStringLiteral("/var//lib///ribbons.json"),
                QStringLiteral("/var/lib/ribbons.json")},
        KeyCase{"TrailingSeparator", QStringLiteral("/var/lib/reader/"), QStringLiteral("/var/lib/reader")},
        KeyCase{"Relative", QStringLiteral("state/ribbons.json"), QStringLiteral("state/ribbons.json")},
        KeyCase{"CaseIsKept", QStringLiteral("/var/Lib/Ribbons.json"),
                QStringLiteral("/var/Lib/Ribbons.json")}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return info.param.name; });
#endif

TEST(PathLockRegistryKeyErrorTest, AnEmptyPathIsRefused)
{
    PathLockRegistry registry;
    try {
        registry.queueFor(QString());
        FAIL() << "an empty path was accepted";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("A file lock needs a path."));
    }
    // The refused path created no entry.
    EXPECT_EQ(registry.entryCount(), 0u);
}

} // namespace
} // namespace lunveris
