/*
 * Checks decodeLimitedImage against generated PNG data. A parameterised suite runs a table of byte
 * arrays and limits through the decoder and compares the resulting size. A separate test checks
 * the size reported through the optional out parameter. As the rows use them, the three limit
 * fields are a source pixel limit, a box to shrink into and a result pixel limit.
 */
#include "platform/image_decoding.h"

#include "support/test_images.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <ostream>
#include <string>

namespace lunveris {
namespace {

using test::hugePngHeader;
using test::png;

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
    // A null image is mapped to an empty QSize, so one comparison covers both the refusals and the
    // decoded sizes.
    EXPECT_EQ(image.isNull() ? QSize() : image.size(), GetParam().expected);
}

TEST(DecodeLimitedImage, TellsTheSizeTheHeaderClaims)
{
    // Starts invalid. After the first call it must hold the header's 400×200, even though the 10×5
    // result (50 pixels) is over the result limit of 0 and the image comes back null.
    QSize source(-5, -5);
    // Refused by its result limit, yet its size is known.
    EXPECT_TRUE(decodeLimitedImage(png(QSize(400, 200)), {80'000, QSize(10, 10), 0}, &source).isNull());
    EXPECT_EQ(source, QSize(400, 200));
    EXPECT_TRUE(decodeLimitedImage(QByteArray("not an image"), {800, {}, -1}, &source).isNull());
    // The earlier call left 400×200 here, so this shows that an unreadable input resets the size
    // rather than keeping the old one.
    EXPECT_FALSE(source.isValid());
}

// 400×200 in a 100×100 box scales by a quarter to 100×50, which is exactly the 5000-pixel result
// limit of one row and one over the 4999 of the next. 1000×1 in a 10×10 box would shrink to a
// hundredth of a row, yet one row is kept. Source limits count the undecoded image, so 80,000
// pixels fail a 79,999 limit even when shown at 10×5.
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
