/*
 * Maps an asset path into the ":/" resource tree and returns its decompressed bytes, or nothing
 * when no resource file lies there.
 */
#include "platform/resource_asset_reader.h"

#include <QFileInfo>
#include <QResource>

namespace lunveris {

std::optional<QByteArray> ResourceAssetReader::findAsset(const QString &path) const
{
    const QString resourcePath = QStringLiteral(":/") + path;
    if (!QFileInfo(resourcePath).isFile()) {
        return std::nullopt;
    }
    return QResource(resourcePath).uncompressedData();
}

} // namespace lunveris
