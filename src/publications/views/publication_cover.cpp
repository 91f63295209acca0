#include "publications/views/publication_cover.h"

#include "platform/file_system.h"
#include "platform/image_decoding.h"
#include "platform/resource_asset_reader.h"
#include "publications/publication.h"
#include "publications/views/lunveris_book_cover_placeholder.h"
#include "ui/accessible_presentation.h"

#include <QDir>
#include <QPainter>

namespace lunveris {

namespace {

const AssetReader &compiledInAssets()
{
    static const ResourceAssetReader assets;
    return assets;
}

/// The bytes of the package's cover file up to the limit, or nothing when it is missing, too large, a link
/// or not a regular file, or reached through a link. The cover lies at <package>/cover.<extension>:
/// reading starts from the folder that holds the package folder, so that a package folder swapped for a
/// link after validation is refused too.
std::optional<QByteArray> readCoverFile(const QString &path)
{
    try {
        return readFileBytesInsideRoot(QDir::cleanPath(path + QStringLiteral("/../..")), path,
                                       PublicationCover::maximumFileBytes);
    } catch (const IoError &) {
        return std::nullopt;
    }
}

} // namespace

PublicationCover::PublicationCover(const Publication &publication,
                                   const std::optional<QString> &selectedLanguageCode,
                                   const AssetReader *assets, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publication-cover"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessiblePresentation(this, {QAccessible::Graphic, false, true});
    std::optional<QByteArray> bytes;
    if (const std::optional<QString> asset = publication.coverAssetPathForLanguage(selectedLanguageCode)) {
        _source = Source::asset;
        try {
            bytes = (assets != nullptr ? *assets : compiledInAssets()).readBytes(*asset);
        } catch (const std::exception &) {
            // A missing asset shows the placeholder like any unreadable image.
        }
    } else if (publication.coverPath()) {
        _source = Source::file;
        bytes = readCoverFile(*publication.coverPath());
    }
    if (_source == Source::none) {
        return;
    }
    if (bytes && bytes->size() <= maximumFileBytes) {
        _image = decodeLimitedImage(*bytes, {maximumPixels, {}, -1});
    }
    if (_image.isNull()) {
        _placeholder = new LunverisBookCoverPlaceholder(this);
        _placeholder->setGeometry(rect());
    }
}

QSize PublicationCover::sizeHint() const
{
    if (_source == Source::none) {
        return {0, 0};
    }
    if (_image.isNull()) {
        return {LunverisBookCoverPlaceholder::glyphSize * 3, boxHeight};
    }
    const QSize scaled = _image.size().scaled(QSize(_image.width(), boxHeight), Qt::KeepAspectRatio);
    return {std::min(_image.width(), scaled.width()), boxHeight};
}

QSize PublicationCover::minimumSizeHint() const
{
    return {0, 0};
}

void PublicationCover::resizeEvent(QResizeEvent *)
{
    if (_placeholder != nullptr) {
        _placeholder->setGeometry(rect());
    }
}

void PublicationCover::paintEvent(QPaintEvent *)
{
    if (_image.isNull()) {
        return;
    }
    const QSize box(width(), std::min(height(), boxHeight));
    QSize shown = _image.size();
    if (shown.width() > box.width() || shown.height() > box.height()) {
        shown = shown.scaled(box, Qt::KeepAspectRatio);
    }
    const QRect target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                       shown.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, _image);
}

} // namespace lunveris
