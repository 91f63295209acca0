/*
 * Tests the lowercase hexadecimal helpers. Encoding gives two lowercase digits per byte, and
 * decoding reverses it. Decoding throws FormatError on odd lengths, uppercase letters, non-hex
 * characters, spaces or non-ASCII digits. The SHA-256 check accepts only exactly 64 lowercase hex
 * digits.
 */
#include "platform/hex.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

TEST(HexTest, EncodesLowercaseAndDecodesBack)
{
    const QByteArray bytes("\x00\x01\x7F\x80\xAB\xFF", 6);
    // Bytes 0x00 and 0xFF show that zero padding and the top value both survive, and 0x7F/0x80
    // straddle the sign bit of char.
    EXPECT_EQ(encodeLowerHex(bytes), QStringLiteral("00017f80abff"));
    EXPECT_EQ(decodeLowerHex(u"00017f80abff"), bytes);
    EXPECT_EQ(encodeLowerHex(QByteArray()), QString());
    EXPECT_EQ(decodeLowerHex(u""), QByteArray());
}

TEST(HexTest, RefusesAnythingButEvenLengthLowercaseDigits)
{
    // u0660 is a digit outside ASCII, so a check that accepts any Unicode digit would let it
    // through.
    for (const char16_t *text : {u"0", u"abc", u"AB", u"0X", u"g0", u" 00", u"00 ", u"0\u0660"}) {
        try {
            decodeLowerHex(text);
            ADD_FAILURE() << QStringView(text).toString().toStdString();
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid hexadecimal text."));
        }
    }
}

TEST(HexTest, ASha256DigestIsExactlySixtyFourLowercaseDigits)
{
    // Sixteen distinct digits repeated four times give 64 characters, with every lowercase digit
    // present.
    const QString digest = QStringLiteral("0123456789abcdef").repeated(4);
    EXPECT_TRUE(isLowerHexSha256(digest));
    const QString others[] = {
        QString(),
        digest.left(63),
        digest + u'0',
        digest.left(63) + u'A',
        digest.left(63) + u'g',
        digest.left(63) + QChar(0xFF10), // a full-width zero
        digest.left(63) + u' ',
    };
    for (const QString &text : others) {
        EXPECT_FALSE(isLowerHexSha256(text)) << text.toStdString();
    }
}

} // namespace
} // namespace lunveris
