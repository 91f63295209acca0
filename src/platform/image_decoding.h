#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace lunveris {

/// What one image decode may cost. Image files come from packages, so their headers are not trusted to
/// be modest: the size a header claims is checked before anything is allocated for it.
struct ImageDecodeLimits {
    /// Images whose header claims more pixels than this are not decoded.
    qint64 maximumSourcePixels = 0;
    /// When not empty, a larger image is decoded scaled down to fit within it, keeping its aspect ratio,
    /// so that only the pixels that are shown are kept.
    QSize fitWithin;
    /// The decoded result may have at most this many pixels; a larger one is refused before it is
    /// decoded. Negative for no limit beyond the source's.
    qint64 maximumResultPixels = -1;
};

/// The size decodeLimitedImage gives an image whose header claims source: scaled down to fit within
/// fitWithin when it is larger and fitWithin is not empty, at least one pixel each way.
QSize limitedImageSize(QSize source, QSize fitWithin);

/// Decodes image bytes of any format Qt reads within limits, with Qt's allocation limit set to the
/// source limit at 32 bits a pixel; a null image for anything else, never a failure. sourceSize, when
/// given, receives the size the header claims (an invalid size when it has none).
QImage decodeLimitedImage(const QByteArray &bytes, const ImageDecodeLimits &limits,
                          QSize *sourceSize = nullptr);

} // namespace lunveris
