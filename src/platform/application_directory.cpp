/*
 * Resolves and creates the folders stores keep files in: the per-user data location plus
 * "LunverisReader", or a fixed folder wrapped as a DirectoryResolver.
 */
#include "platform/application_directory.h"

#include "platform/errors.h"

#include <QDir>
#include <QStandardPaths>

namespace lunveris {

namespace {

QString createDirectory(const QString &path)
{
    if (!QDir().mkpath(path)) {
        throw IoError(QStringLiteral("The application directory cannot be created."));
    }
    // Returns an absolute, cleaned path, so relative or dotted input yields one stable string;
    // mkpath also succeeds on an existing folder, so repeated calls are harmless.
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Takes its folder by value: a coroutine's parameters live in its frame, a lambda's captures do not.
QCoro::Task<QString> resolveFixedDirectory(QString directory)
{
    co_return createDirectory(directory);
}

} // namespace

QCoro::Task<QString> resolveReaderApplicationDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        throw IoError(QStringLiteral("The per-user application data location is unknown."));
    }
    co_return createDirectory(base + QDir::separator() + QStringLiteral("LunverisReader"));
}

DirectoryResolver fixedDirectoryResolver(QString directory)
{
    return [directory = std::move(directory)] { return resolveFixedDirectory(directory); };
}

} // namespace lunveris
