/*
 * Exercises the asset reader's contract through an in-memory reader. A missing asset and a refused
 * path both give the same IoError message, while bad text and undecodable image bytes give a
 * FormatError. Parameterised suites run each bad byte sequence, and each path that lies outside
 * the asset roots or is not written in plain form. The case name becomes the test name and is what
 * PrintTo prints.
 */
#include "platform/asset_reader.h"

#include "platform/errors.h"
#include "support/failure_of.h"
#include "support/memory_asset_reader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace lunveris {
namespace {

TEST(AssetReaderTest, ReadsBytesAndStrictText)
{
    test::MemoryAssetReader assets;
    // Non-ASCII letters and a character from a \U escape need multi-byte UTF-8, so the text and
    // byte checks round-trip more than plain ASCII.
    const QString text = QStringLiteral("{\"name\":\"Grüße \U0001F4D6\"}\n");
    assets.setText(QStringLiteral("assets/a.json"), text);
    EXPECT_EQ(assets.readText(QStringLiteral("assets/a.json")), text);
    EXPECT_EQ(assets.readBytes(QStringLiteral("assets/a.json")), text.toUtf8());
    assets.setBytes(QStringLiteral("releases/empty"), QByteArray());
    // Zero bytes are valid text and read as an empty string, not as an error.
    EXPECT_EQ(assets.readText(QStringLiteral("releases/empty")), QString());
}

struct BadTextCase {
    const char *name;
    QByteArray bytes;
};

// Prints only the case name, so a failure report names the case rather than dumping raw bytes.
void PrintTo(const BadTextCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class AssetReaderBadTextTest : public ::testing::TestWithParam<BadTextCase> {};

TEST_P(AssetReaderBadTextTest, IsAFormatErrorNamingThePath)
{
    test::MemoryAssetReader assets;
    assets.setBytes(QStringLiteral("assets/bad.json"), GetParam().bytes);
    // The message names only the path, whatever the bytes, so one expected string serves every
    // case.
    EXPECT_EQ(test::failureOf<FormatError>([&] { assets.readText(QStringLiteral("assets/bad.json")); }),
              QStringLiteral("The asset \"assets/bad.json\" is not valid UTF-8 text."));
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetReaderBadTextTest,
                         ::testing::Values(BadTextCase{"ByteOrderMark", QByteArray("\xEF\xBB\xBF{}")},
                                           BadTextCase{"InvalidByte", QByteArray("{\"a\":\"\xFF\"}")},
                                           BadTextCase{"Overlong", QByteArray("\xC0\xAF")},
                                           BadTextCase{"EncodedSurrogate", QByteArray("\xED\xA0\x80")},
                                           BadTextCase{"Truncated", QByteArray("ab\xE2\x82")}),
                         [](const ::testing::TestParamInfo<BadTextCase> &info) {
                             // The case name becomes part of the test name, so it must be letters
                             // and digits only.
                             return std::string(info.param.name);
                         });

struct PathCase {
    const char *name;
    QString path;
};

void PrintTo(const PathCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Paths may come from package metadata; none outside the two asset roots may reach the reader.
class AssetReaderPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(AssetReaderPathTest, IsRefusedLikeAMissingAsset)
{
    test::MemoryAssetReader assets;
    // Plants bytes under the refused path, so a refusal cannot come from the asset simply being
    // absent from the store.
    assets.setBytes(GetParam().path, "planted");
    EXPECT_EQ(test::failureOf<IoError>([&] { assets.readBytes(GetParam().path); }),
              QStringLiteral("The asset \"%1\" does not exist.").arg(GetParam().path));
    // A count of zero shows the path was refused before the store was consulted.
    EXPECT_EQ(assets.readCount(GetParam().path), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetReaderPathTest,
                         ::testing::Values(PathCase{"Empty", QString()},
                                           PathCase{"RootOnly", QStringLiteral("assets")},
                                           PathCase{"RootWithSlash", QStringLiteral("assets/")},
                                           PathCase{"OtherRoot", QStringLiteral("qt-project.org/x")},
                                           PathCase{"Absolute", QStringLiteral("/assets/x")},
                                           PathCase{"ResourcePrefix", QStringLiteral(":/assets/x")},
                                           PathCase{"ParentSegment", QStringLiteral("assets/../releases/x")},
                                           PathCase{"DotSegment", QStringLiteral("assets/./x")},
                                           PathCase{"EmptySegment", QStringLiteral("assets//x")},
                                           PathCase{"Backslash", QStringLiteral("assets\\x")},
                                           PathCase{"RootCase", QStringLiteral("Assets/x")}),
                         [](const ::testing::TestParamInfo<PathCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(AssetReaderTest, AMissingAssetIsAnIoErrorNamingThePath)
{
    test::MemoryAssetReader assets;
    EXPECT_EQ(test::failureOf<IoError>([&] { assets.readText(QStringLiteral("assets/none.json")); }),
              QStringLiteral("The asset \"assets/none.json\" does not exist."));
    // readText and readImage fail the same way when an asset is absent, under either root.
    EXPECT_EQ(test::failureOf<IoError>([&] { assets.readImage(QStringLiteral("releases/none.png")); }),
              QStringLiteral("The asset \"releases/none.png\" does not exist."));
}

TEST(AssetReaderTest, DecodesImagesAndRefusesOtherBytes)
{
    // ARGB with a partial alpha, so decoding must keep the alpha as well as the colour.
    QImage original(3, 2, QImage::Format_ARGB32);
    original.fill(QColor(10, 20, 30, 40));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(original.save(&buffer, "PNG"));

    test::MemoryAssetReader assets;
    assets.setBytes(QStringLiteral("assets/i.png"), png);
    const QImage image = assets.readImage(QStringLiteral("assets/i.png"));
    EXPECT_EQ(image.size(), QSize(3, 2));
    // PNG is lossless, so the bottom-right pixel comes back exactly.
    EXPECT_EQ(image.pixelColor(2, 1), QColor(10, 20, 30, 40));

    // Half of a valid PNG, under another path, must fail as an unreadable image rather than decode
    // in part.
    assets.setBytes(QStringLiteral("assets/t.png"), png.left(png.size() / 2));
    EXPECT_EQ(test::failureOf<FormatError>([&] { assets.readImage(QStringLiteral("assets/t.png")); }),
              QStringLiteral("The asset \"assets/t.png\" is not a readable image."));
}

} // namespace
} // namespace lunveris
