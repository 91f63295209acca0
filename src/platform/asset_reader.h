#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QImage;

namespace lunveris {

/// Reads the application's own assets by their path, "assets/…" or "releases/…".
///
/// A path is relative, "/"-separated, starts with "assets" or "releases" and has no empty, "." or
/// ".." segment; paths may come from package metadata, so any other path fails like a missing asset,
/// with an IoError naming it.
class AssetReader {
public:
    virtual ~AssetReader() = default;

    /// The asset's bytes.
    QByteArray readBytes(const QString &path) const;
    /// The asset decoded as strict UTF-8; a FormatError naming the path when it is not.
    QString readText(const QString &path) const;
    /// The asset decoded as an image of any format Qt reads; a FormatError naming the path when it
    /// is not one.
    QImage readImage(const QString &path) const;

protected:
    /// The bytes of the asset at a checked path, or nothing when there is none.
    virtual std::optional<QByteArray> findAsset(const QString &path) const = 0;
};

} // namespace lunveris
