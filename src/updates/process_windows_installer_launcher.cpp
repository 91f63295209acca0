/*
 * Checks that the path names a regular file, then on Windows hands it to the shell to start; on
 * other platforms launch always throws after that check.
 */
#include "updates/process_windows_installer_launcher.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace lunveris {

QCoro::Task<void> ProcessWindowsInstallerLauncher::launch(QString file)
{
    if (entryType(file) != FileEntryType::file) {
        throw StateError(QStringLiteral("Verified Windows installer is unavailable."));
    }
#ifdef Q_OS_WIN
    const std::wstring path = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOASYNC makes ShellExecuteExW finish starting the program before it returns, so the
    // task never completes with the launch still pending.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Every failure of the shell call becomes the same IoError, whatever the cause.
    if (!ShellExecuteExW(&info)) {
        throw IoError(QStringLiteral("The installer could not be started."));
    }
#else
    throw StateError(QStringLiteral("Windows installers cannot be started on this platform."));
#endif
    co_return;
}

} // namespace lunveris
