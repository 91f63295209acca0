#pragma once

#include "updates/windows_installer_launcher.h"

namespace lunveris {

/// Starts the installer as a program of its own, with no arguments. On Windows it goes through the
/// shell, since CreateProcess refuses a program that asks for elevation; elsewhere no Windows installer
/// can run, and launch fails with the StateError "Windows installers cannot be started on this
/// platform.". A missing file is the StateError "Verified Windows installer is unavailable.".
class ProcessWindowsInstallerLauncher final : public WindowsInstallerLauncher {
public:
    QCoro::Task<void> launch(QString file) override;
};

} // namespace lunveris
