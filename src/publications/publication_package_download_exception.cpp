/*
 * Stores the message in the Error base and the code beside it; toString adds the class name but
 * not the code.
 */
#include "publications/publication_package_download_exception.h"

namespace lunveris {

PublicationPackageDownloadException::PublicationPackageDownloadException(QString message, QString code)
    : Error(std::move(message)), _code(std::move(code))
{
}

QString PublicationPackageDownloadException::toString() const
{
    return QStringLiteral("PublicationPackageDownloadException: ") + message();
}

} // namespace lunveris
