#pragma once

#include <QCoroTask>
#include <QString>

namespace lunveris {

/// Starts a verified installer.
class WindowsInstallerLauncher {
public:
    virtual ~WindowsInstallerLauncher() = default;

    /// Starts the installer at file (an absolute path) without waiting for it.
    virtual QCoro::Task<void> launch(QString file) = 0;
};

} // namespace lunveris
