/*
 * Validates asset paths before delegating to the subclass's findAsset, then decodes the bytes as
 * strict UTF-8 text or as an image, rewording decoder errors to name the path.
 */
#include "platform/asset_reader.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <QImage>

namespace lunveris {

namespace {

bool isAssetPath(const QString &path)
{
    // For example "assets/icons/x.png" passes, while "assets//x.png" (empty segment), "/assets/x"
    // (empty first segment) and "assets/../y" fail.
    const QStringList segments = path.split(u'/');
    if (segments.size() < 2 || (segments.front() != u"assets" && segments.front() != u"releases")) {
        return false;
    }
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u".." || segment.contains(u'\\') ||
            segment.contains(QChar(u'\0'))) {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray AssetReader::readBytes(const QString &path) const
{
    std::optional<QByteArray> bytes;
    // A rejected path leaves bytes empty, so it reports the same IoError as a missing asset and
    // findAsset never sees it.
    if (isAssetPath(path)) {
        bytes = findAsset(path);
    }
    if (!bytes) {
        throw IoError(QStringLiteral("The asset \"%1\" does not exist.").arg(path));
    }
    return *std::move(bytes);
}

QString AssetReader::readText(const QString &path) const
{
    const QByteArray bytes = readBytes(path);
    try {
        return decodeUtf8Strict(bytes);
    } catch (const FormatError &) {
        throw FormatError(QStringLiteral("The asset \"%1\" is not valid UTF-8 text.").arg(path));
    }
}

QImage AssetReader::readImage(const QString &path) const
{
    QImage image = QImage::fromData(readBytes(path));
    if (image.isNull()) {
        throw FormatError(QStringLiteral("The asset \"%1\" is not a readable image.").arg(path));
    }
    return image;
}

} // namespace lunveris
