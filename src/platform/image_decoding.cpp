/*
 * Decodes image bytes from memory through QImageReader, reading only the header's size before
 * deciding whether to decode. The allocation limit is set before the size is read and the scaled
 * size before read(), since the reader applies both when it decodes. Every refusal returns a null
 * image rather than throwing.
 */
#include "platform/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <limits>

namespace lunveris {

QSize limitedImageSize(QSize source, QSize fitWithin)
{
    // An empty fitWithin turns scaling off. A source already inside the box is returned as it is,
    // so small images are never enlarged.
    if (fitWithin.isEmpty() ||
        (source.width() <= fitWithin.width() && source.height() <= fitWithin.height())) {
        return source;
    }
    // For example, 4000x3000 into 800x800 gives 800x600, and 10000x1 into 100x100 gives 100x0,
    // which is raised to 100x1.
    return source.scaled(fitWithin, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage decodeLimitedImage(const QByteArray &bytes, const ImageDecodeLimits &limits, QSize *sourceSize)
{
    if (sourceSize != nullptr) {
        *sourceSize = QSize();
    }
    // The default maximumSourcePixels of zero therefore refuses every image.
    if (bytes.isEmpty() || limits.maximumSourcePixels <= 0) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt's own limit, in whole megabytes of decoded image, also guards what a header does not tell up
    // front, such as the frames of an animation.
    constexpr qint64 megabyte = 1024 * 1024;
    // Four bytes a pixel, rounded up to whole megabytes: 1,000,000 pixels make 4,000,000 bytes,
    // which is 3.8 megabytes and becomes 4.
    const qint64 allocationMegabytes = (limits.maximumSourcePixels * 4 + megabyte - 1) / megabyte;
    reader.setAllocationLimit(
        static_cast<int>(std::min<qint64>(allocationMegabytes, std::numeric_limits<int>::max())));
    const QSize source = reader.size();
    if (sourceSize != nullptr) {
        *sourceSize = source;
    }
    if (!source.isValid() || source.isEmpty() ||
        qint64(source.width()) * source.height() > limits.maximumSourcePixels) {
        return {};
    }
    const QSize result = limitedImageSize(source, limits.fitWithin);
    if (result != source) {
        reader.setScaledSize(result);
    }
    // This is checked against the scaled result before read(), so an image that is too large is
    // never decoded at all.
    if (limits.maximumResultPixels >= 0 &&
        qint64(result.width()) * result.height() > limits.maximumResultPixels) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

} // namespace lunveris
