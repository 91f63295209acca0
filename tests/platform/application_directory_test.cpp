/*
 * Checks that the reader's application folder is resolved below the XDG data location and created
 * on demand. The fixture points XDG_DATA_HOME into a temporary directory for each test and puts
 * the previous value back afterwards, so resolution stays inside that directory.
 */
#include "platform/application_directory.h"

#include "support/run_task.h"
#include "support/temporary_directory.h"

#include <QDir>
#include <QFileInfo>

namespace lunveris {
namespace {

class ApplicationDirectoryTest : public test::TemporaryDirectoryTest {
protected:
    void SetUp() override
    {
        TemporaryDirectoryTest::SetUp();
        _previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", _previous); }

    QByteArray _previous;
};

TEST_F(ApplicationDirectoryTest, CreatesTheFolderBelowTheDataLocation)
{
    // Resolving creates the folder, not only its path.
    const QString directory = test::runTask(resolveReaderApplicationDirectory());
    EXPECT_EQ(directory, path(QStringLiteral("data/LunverisReader")));
    EXPECT_TRUE(QFileInfo(directory).isDir());
}

TEST_F(ApplicationDirectoryTest, RecreatesAFolderRemovedWhileRunning)
{
    const QString first = test::runTask(resolveReaderApplicationDirectory());
    // Leaves a file in the folder so the removal below has contents to take away.
    writeFile(QStringLiteral("data/LunverisReader/state.json"), "{}");
    ASSERT_TRUE(QDir(first).removeRecursively());

    // Each call checks the folder again rather than reusing the first result, so a removed folder
    // comes back, and comes back empty.
    const QString second = test::runTask(resolveReaderApplicationDirectory());
    EXPECT_EQ(second, first);
    EXPECT_TRUE(QFileInfo(second).isDir());
    EXPECT_TRUE(QDir(second).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(ApplicationDirectoryTest, ConcurrentResolutionsAgree)
{
    // Both tasks are created before either is run, so two resolutions are pending at once.
    auto first = resolveReaderApplicationDirectory();
    auto second = resolveReaderApplicationDirectory();
    EXPECT_EQ(test::runTask(std::move(first)), test::runTask(std::move(second)));
}

TEST_F(ApplicationDirectoryTest, FixedResolverCreatesItsFolder)
{
    const auto resolver = fixedDirectoryResolver(path(QStringLiteral("a/b")));
    EXPECT_EQ(test::runTask(resolver()), path(QStringLiteral("a/b")));
    EXPECT_TRUE(exists(QStringLiteral("a/b")));
}

} // namespace
} // namespace lunveris
