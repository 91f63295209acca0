/*
 * Checks ResourceAssetReader against an image compiled into the program: readBytes hands back the
 * raw file, readImage decodes it, and readText refuses bytes that are not UTF-8. Missing files and
 * folders both fail with an IoError whose message quotes the path exactly as it was passed.
 * failureOf runs the lambda and yields the message of the error of the named type for comparison.
 */
#include "platform/resource_asset_reader.h"

#include "platform/errors.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <QImage>

namespace lunveris {
namespace {

const QString brandMark = QStringLiteral("assets/branding/lunveris-navigation-head.png");

TEST(ResourceAssetReaderTest, ReadsTheCompiledInBrandMark)
{
    const ResourceAssetReader assets;
    // The file must begin with the standard PNG signature, which shows the bytes are returned
    // undecoded.
    EXPECT_TRUE(assets.readBytes(brandMark).startsWith("\x89PNG\r\n\x1A\n"));

    const QImage image = assets.readImage(brandMark);
    // Shown at 32 by 44 on the dark navigation background: same aspect, drawn at four times that.
    EXPECT_EQ(image.size(), QSize(128, 176));
    EXPECT_TRUE(image.hasAlphaChannel());
    // The top-left and bottom-right corners are fully transparent.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            opaque += image.pixelColor(x, y).alpha() == 255 ? 1 : 0;
        }
    }
    // More than a fifth of the pixels must be fully opaque: 128 × 176 = 22'528, so over 4'505.
    EXPECT_GT(opaque, image.width() * image.height() / 5);
}

TEST(ResourceAssetReaderTest, MissingAssetsAndFoldersAreIoErrorsNamingThePath)
{
    const ResourceAssetReader assets;
    EXPECT_EQ(test::failureOf<IoError>([&] { assets.readBytes(QStringLiteral("assets/branding/none.png")); }),
              QStringLiteral("The asset \"assets/branding/none.png\" does not exist."));
    // A folder is reported the same way as a missing file.
    EXPECT_EQ(test::failureOf<IoError>([&] { assets.readBytes(QStringLiteral("assets/branding")); }),
              QStringLiteral("The asset \"assets/branding\" does not exist."));
    // The message repeats the path with its ".." as given.
    EXPECT_EQ(
        test::failureOf<IoError>([&] { assets.readBytes(QStringLiteral("assets/branding/../branding")); }),
        QStringLiteral("The asset \"assets/branding/../branding\" does not exist."));
}

TEST(ResourceAssetReaderTest, ABinaryAssetIsNotText)
{
    const ResourceAssetReader assets;
    // The PNG bytes are not valid UTF-8, so reading them as text is a FormatError rather than an
    // IoError.
    EXPECT_EQ(test::failureOf<FormatError>([&] { assets.readText(brandMark); }),
              QStringLiteral(
                  "The asset \"assets/branding/lunveris-navigation-head.png\" is not valid UTF-8 text."));
}

} // namespace
} // namespace lunveris
