/*
 * Checks that ProcessWindowsInstallerLauncher refuses a path that is missing or is a folder,
 * reporting a StateError. On platforms other than Windows, it also refuses an existing file, with
 * a separate platform message. Each test creates its files inside the fixture's temporary
 * directory and resolves names through path().
 */
#include "updates/process_windows_installer_launcher.h"

#include "platform/errors.h"

#include "support/failure_of.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

class ProcessWindowsInstallerLauncherTest : public test::TemporaryDirectoryTest {};

TEST_F(ProcessWindowsInstallerLauncherTest, AMissingInstallerIsUnavailable)
{
    ProcessWindowsInstallerLauncher launcher;

    EXPECT_EQ(test::failureOf<StateError>(launcher.launch(path(u"setup.exe"_s))),
              u"Verified Windows installer is unavailable."_s);
}

TEST_F(ProcessWindowsInstallerLauncherTest, AFolderIsNoInstaller)
{
    // Writing a file beneath setup.exe turns setup.exe itself into a directory, so something
    // exists at the path but it is not a file; the expected message is the same as for a missing
    // path.
    writeFile(u"setup.exe/inside"_s, "x");
    ProcessWindowsInstallerLauncher launcher;

    EXPECT_EQ(test::failureOf<StateError>(launcher.launch(path(u"setup.exe"_s))),
              u"Verified Windows installer is unavailable."_s);
}

#ifndef Q_OS_WIN
// Nothing here runs a Windows program: the update ends as a failure and the reader stays open.
TEST_F(ProcessWindowsInstallerLauncherTest, NoWindowsInstallerStartsOnThisPlatform)
{
    // The file exists here, so the expected failure comes from the platform check rather than from
    // the unavailable check.
    writeFile(u"setup.exe"_s, "MZ");
    ProcessWindowsInstallerLauncher launcher;

    EXPECT_EQ(test::failureOf<StateError>(launcher.launch(path(u"setup.exe"_s))),
              u"Windows installers cannot be started on this platform."_s);
}
#endif

} // namespace
} // namespace lunveris
