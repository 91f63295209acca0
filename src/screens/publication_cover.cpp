/*
 * Loads a publication's cover and paints it centred, scaled down to fit a box no taller than
 * boxHeight. A cover asset for the selected language is read through the given asset reader or the
 * compiled-in one; without one, the publication's cover file is read. Byte count and
 * header-declared pixel count are both capped before decoding. When a source exists but yields no
 * image, a placeholder child fills the widget and follows its size; with no source the widget asks
 * for no room.
 */
#include "screens/publication_cover.h"

#include "platform/file_system.h"
#include "platform/resource_asset_reader.h"
#include "publications/publication.h"
#include "screens/lunveris_book_cover_placeholder.h"
#include "ui/accessible_presentation.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace lunveris {

namespace {

// Built once on first use and used whenever the caller passes no reader.
const AssetReader &compiledInAssets()
{
    static const ResourceAssetReader assets;
    return assets;
}

/// The bytes of a file up to the limit, or nothing when it is missing, unreadable, a link or too large.
std::optional<QByteArray> readCoverFile(const QString &path)
{
    // Only regular files pass, so links and directories are refused before being opened.
    if (entryType(path) != FileEntryType::file) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > PublicationCover::maximumFileBytes) {
        return std::nullopt;
    }
    // One byte past the limit is requested because the file may have grown after the size check; a
    // longer result means it did.
    QByteArray bytes = file.read(PublicationCover::maximumFileBytes + 1);
    if (bytes.size() > PublicationCover::maximumFileBytes) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QImage PublicationCover::decodeLimited(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > maximumFileBytes) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header: an image that claims more pixels than a cover needs is refused
    // before anything is allocated for it.
    const QSize size = reader.size();
    // The product is taken in qint64 so that large sides, such as 50000 by 50000, cannot overflow
    // int.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maximumPixels) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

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
    // No cover source: no placeholder is made and sizeHint stays zero.
    if (_source == Source::none) {
        return;
    }
    if (bytes) {
        _image = decodeLimited(*bytes);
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
    // The width follows boxHeight at the image's aspect ratio but never exceeds its natural width:
    // 400x800 with boxHeight 200 gives 100; 50x100 stays 50.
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
    // Images are only scaled down; a smaller one is drawn at its own size.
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
