#pragma once

#include "platform/errors.h"

#include <QString>

namespace lunveris {

/// The library folder or its quarantine folder cannot be used: the one condition that ends every library
/// load, since no single item is to blame. Carries the folder's absolute path, so that the user can be
/// told which folder to repair; the message is the fixed one of the check that failed.
class PublicationStorageError : public IoError {
public:
    enum class Folder {
        library,    ///< the folder "Library" in the application directory
        quarantine, ///< its entry ".quarantine"
    };

    PublicationStorageError(Folder folder, QString path, QString message)
        : IoError(std::move(message)), _folder(folder), _path(std::move(path))
    {
    }

    Folder folder() const noexcept { return _folder; }
    const QString &path() const noexcept { return _path; }

private:
    Folder _folder;
    QString _path;
};

} // namespace lunveris
