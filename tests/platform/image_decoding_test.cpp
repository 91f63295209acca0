#include "platform/image_decoding.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <ostream>
#include <string>

namespace lunveris {
namespace {

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A 2 x 2 PNG whose header claims 60000 x 60000 pixels, with nothing behind it.
QByteArray hugePngHeader()
{
    QByteArray bytes = png(QSize(2, 2));
    // The IHDR width and height, big-endian, right after the signature and the chunk's head.
    const char huge[] = {0, 0, char(0xEA), 0x60};
    bytes.replace(16, 4, huge, 4);
    bytes.replace(20, 4, huge, 4);
    return bytes;
}

struct DecodeCase {
    const char *name;
    QByteArray bytes;
    ImageDecodeLimits limits;
    /// The decoded size; empty for a null image.
    QSize expected;
};

void PrintTo(const DecodeCase &row, std::ostream *out)
{
    *out << row.name;
}

class DecodeLimitedImageTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeLimitedImageTest, DecodesWithinTheLimitsOnly)
{
    const QImage image = decodeLimitedImage(GetParam().bytes, GetParam().limits);
    EXPECT_EQ(image.isNull() ? QSize() : image.size(), GetParam().expected);
}

TEST(DecodeLimitedImage, TellsTheSizeTheHeaderClaims)
{
    QSize source(-5, -5);
    // Refused by its result limit, yet its size is known.
    EXPECT_TRUE(decodeLimitedImage(png(QSize(400, 200)), {80'000, QSize(10, 10), 0}, &source).isNull());
    EXPECT_EQ(source, QSize(400, 200));
    EXPECT_TRUE(decodeLimitedImage(QByteArray("not an image"), {800, {}, -1}, &source).isNull());
    EXPECT_FALSE(source.isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeLimitedImageTest,
    ::testing::Values(
        DecodeCase{"Whole", png(QSize(40, 20)), {800, {}, -1}, QSize(40, 20)},
        DecodeCase{
            "ScaledDownToFitTheBox", png(QSize(400, 200)), {80'000, QSize(100, 100), -1}, QSize(100, 50)},
        DecodeCase{"ScaledDownToTheNarrowerSide",
                   png(QSize(200, 400)),
                   {80'000, QSize(100, 100), -1},
                   QSize(50, 100)},
        DecodeCase{"NeverScaledUp", png(QSize(40, 20)), {800, QSize(100, 100), -1}, QSize(40, 20)},
        DecodeCase{"ALongThinImageKeepsAPixel", png(QSize(1000, 1)), {1000, QSize(10, 10), -1}, QSize(10, 1)},
        DecodeCase{"ResultAtItsLimit", png(QSize(400, 200)), {80'000, QSize(100, 100), 5000}, QSize(100, 50)},
        DecodeCase{"ResultBeyondItsLimit", png(QSize(400, 200)), {80'000, QSize(100, 100), 4999}, QSize()},
        DecodeCase{"SourceBeyondItsLimit", png(QSize(40, 20)), {799, {}, -1}, QSize()},
        DecodeCase{"SourceBeyondItsLimitEvenWhenShownSmaller",
                   png(QSize(400, 200)),
                   {79'999, QSize(10, 10), -1},
                   QSize()},
        DecodeCase{"AHeaderClaimingTooMuch", hugePngHeader(), {40'000'000, QSize(100, 100), -1}, QSize()},
        DecodeCase{"NotAnImage", QByteArray("not an image"), {800, {}, -1}, QSize()},
        DecodeCase{"NoBytes", QByteArray(), {800, {}, -1}, QSize()},
        DecodeCase{"NoPixelsAllowed", png(QSize(1, 1)), {0, {}, -1}, QSize()}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
