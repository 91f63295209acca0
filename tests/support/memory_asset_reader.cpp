/*
 * Serves bytes that a test stores by path, and counts each successful lookup per path, so a test
 * can tell how often an asset was really read.
 */
#include "support/memory_asset_reader.h"

namespace lunveris::test {

void MemoryAssetReader::setBytes(const QString &path, const QByteArray &bytes)
{
    _assets.insert(path, bytes);
}

void MemoryAssetReader::setText(const QString &path, const QString &text)
{
    _assets.insert(path, text.toUtf8());
}

void MemoryAssetReader::remove(const QString &path)
{
    _assets.remove(path);
}

int MemoryAssetReader::readCount(const QString &path) const
{
    return _readCounts.value(path);
}

std::optional<QByteArray> MemoryAssetReader::findAsset(const QString &path) const
{
    const auto asset = _assets.constFind(path);
    if (asset == _assets.cend()) {
        return std::nullopt;
    }
    // Only hits are counted, so a missing asset leaves the count untouched, and readCount gives 0
    // for a path never found.
    ++_readCounts[path];
    return *asset;
}

} // namespace lunveris::test
