#pragma once

#include "platform/asset_reader.h"

namespace lunveris {

/// Reads the assets compiled into the executable as Qt resources: "assets/x" is ":/assets/x".
class ResourceAssetReader final : public AssetReader {
protected:
    std::optional<QByteArray> findAsset(const QString &path) const override;
};

} // namespace lunveris
