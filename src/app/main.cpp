#include "app/reader_app_window.h"
#include "platform/desktop_motion_preference.h"
#include "platform/errors.h"
#include "publications/publication_package_validator.h"
#include "ui/reduced_motion.h"
#include "updates/reader_build_info.h"
#include "updates/reader_update_service.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A malformed build identity must stop the reader before anything is shown.
    try {
        lunveris::ReaderBuildInfo::validateProduction();
    } catch (const lunveris::StateError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LunverisReader"));
    QApplication::setApplicationVersion(lunveris::ReaderBuildInfo::canonicalVersion());
    // Earlier versions validated installed publications through copies in the system's temporary
    // location, and a run that ended meanwhile left its copy there; installer downloads and their
    // signature checks keep private folders there, which a run killed meanwhile, or the installer a
    // run launched, leaves behind. Nothing of this run exists yet.
    lunveris::PublicationPackageValidator::removeLeftOverTemporaryFolders(QDir::tempPath());
    lunveris::ReaderUpdateService::removeLeftOverTemporaryFolders(QDir::tempPath());
#ifndef Q_OS_WIN
    // Windows answers through a system call; elsewhere the desktop is asked now and on every activation.
    lunveris::ReducedMotion::followDesktop(lunveris::desktop_motion::readDesktopAsksToReduce);
#endif
    lunveris::ReaderAppWindow window(lunveris::ReaderAppEnvironment::production());
    window.resize(1024, 720);
    window.show();
    return QApplication::exec();
}
