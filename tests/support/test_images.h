#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace lunveris::test {

/// A PNG of one colour.
inline QByteArray png(QSize size, QColor colour = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A 2 x 2 PNG whose header claims 60000 x 60000 pixels, with nothing behind it.
inline QByteArray hugePngHeader()
{
    QByteArray bytes = png(QSize(2, 2));
    // The IHDR width and height, big-endian, right after the 8-byte signature and the chunk's 8-byte head.
    const char huge[] = {0, 0, char(0xEA), 0x60};
    bytes.replace(16, 4, huge, 4);
    bytes.replace(20, 4, huge, 4);
    return bytes;
}

} // namespace lunveris::test
