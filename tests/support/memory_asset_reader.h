#pragma once

#include "platform/asset_reader.h"

#include <QHash>

namespace lunveris::test {

/// An asset reader over assets a test puts in, counting how often each is read.
class MemoryAssetReader final : public AssetReader {
public:
    void setBytes(const QString &path, const QByteArray &bytes);
    /// Stores text as UTF-8.
    void setText(const QString &path, const QString &text);
    void remove(const QString &path);

    /// How often the asset at path was found and read, so tests can tell that a load was shared.
    int readCount(const QString &path) const;

protected:
    std::optional<QByteArray> findAsset(const QString &path) const override;

private:
    QHash<QString, QByteArray> _assets;
    mutable QHash<QString, int> _readCounts;
};

} // namespace lunveris::test
