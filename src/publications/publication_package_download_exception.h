#pragma once

#include "platform/errors.h"

#include <QString>

namespace lunveris {

/// A package download or the checks around it failed: a fixed English message and a stable snake_case
/// code that the download state reports.
class PublicationPackageDownloadException : public Error {
public:
    PublicationPackageDownloadException(QString message, QString code);

    const QString &code() const noexcept { return _code; }
    /// "PublicationPackageDownloadException: " followed by the message.
    QString toString() const;

private:
    QString _code;
};

} // namespace lunveris
