/*
 * Tests constantTimeEquals on byte arrays and on UTF-16 string views. Equal lengths and contents
 * give true, while any differing byte or code unit, letter case or length gives false; an embedded
 * NUL counts as ordinary data.
 */
#include "platform/constant_time.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace lunveris {
namespace {

TEST(ConstantTimeEqualsTest, ComparesBytesAndLengths)
{
    EXPECT_TRUE(constantTimeEquals(QByteArray(), QByteArray()));
    EXPECT_TRUE(constantTimeEquals(QByteArray("digest"), QByteArray("digest")));
    // The NUL in the middle is compared like any other byte, not taken as the end.
    EXPECT_TRUE(constantTimeEquals(QByteArray("a\0b", 3), QByteArray("a\0b", 3)));
    EXPECT_FALSE(constantTimeEquals(QByteArray("digest"), QByteArray("digesT")));
    EXPECT_FALSE(constantTimeEquals(QByteArray("digest"), QByteArray("Digest")));
    // A shared prefix must not make different lengths equal.
    EXPECT_FALSE(constantTimeEquals(QByteArray("digest"), QByteArray("diges")));
    // "a\0" has length 2 and "a" has length 1, so the trailing NUL alone must make them differ.
    EXPECT_FALSE(constantTimeEquals(QByteArray("a\0", 2), QByteArray("a")));
    EXPECT_FALSE(constantTimeEquals(QByteArray(), QByteArray("a")));
}

TEST(ConstantTimeEqualsTest, ComparesTextByCodeUnits)
{
    const QString digest = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(constantTimeEquals(QStringView(digest), QStringView(QString(digest))));
    // A null view and an empty literal view both have length 0 and compare equal.
    EXPECT_TRUE(constantTimeEquals(QStringView(), QStringView(u"")));
    EXPECT_FALSE(constantTimeEquals(QStringView(digest), QStringView(digest).chopped(1)));
    EXPECT_FALSE(constantTimeEquals(QStringView(digest), QStringView(digest.toUpper())));
    // Equal low bytes must not be enough: every byte of each UTF-16 code unit takes part.
    EXPECT_FALSE(constantTimeEquals(QStringView(u"\u0141"), QStringView(u"A")));
    // This character is two UTF-16 code units, compared unit by unit.
    EXPECT_TRUE(constantTimeEquals(QStringView(u"\U0001F600"), QStringView(u"\U0001F600")));
}

} // namespace
} // namespace lunveris
