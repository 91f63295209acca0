/*
 * Tests the Base64 codec in its three variants. Each valid row must decode to its bytes both from
 * a byte view and from a QString, and encoding those bytes must give back the row's text exactly,
 * so that table holds only the canonical padding and alphabet of each variant. Each invalid row
 * must be refused by both decode overloads with a FormatError carrying one fixed message. Two
 * plain tests cover non-ASCII QString input and a round trip over every byte value.
 */
#include "platform/base64.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// One table row. name becomes the generated test name, so it must be unique within its suite and
// usable as a gtest name. bytes stays empty in the reject rows, which never read it.
struct Base64Case {
    const char *name;
    Base64Variant variant;
    QByteArray text;
    QByteArray bytes;
};

// gtest calls this to label each instantiated row, so a failure reads as, for example,
// Valid/Base64Test.DecodesAndEncodesCanonicalText/OneByte.
std::string base64CaseName(const testing::TestParamInfo<Base64Case> &info)
{
    return info.param.name;
}

// Short names keep each table row on one line; unpadded is the URL-safe alphabet without padding.
constexpr auto standard = Base64Variant::standard;
constexpr auto urlSafe = Base64Variant::urlSafe;
constexpr auto unpadded = Base64Variant::urlSafeUnpadded;

class Base64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, DecodesAndEncodesCanonicalText)
{
    const Base64Case &row = GetParam();
    EXPECT_EQ(decodeBase64(QByteArrayView(row.text), row.variant), row.bytes);
    EXPECT_EQ(decodeBase64(QString::fromLatin1(row.text), row.variant), row.bytes);
    // The encoder must add exactly the padding the row shows, e.g. "Zg==" for "f" in the standard
    // variant and "Zg" for it unpadded.
    EXPECT_EQ(encodeBase64(row.bytes, row.variant), QString::fromLatin1(row.text));
}

// The RFC 4648 section 10 vectors, then the bytes where the alphabets differ.
INSTANTIATE_TEST_SUITE_P(
    Valid, Base64Test,
    testing::Values(Base64Case{"Empty", standard, "", ""}, Base64Case{"OneByte", standard, "Zg==", "f"},
                    Base64Case{"TwoBytes", standard, "Zm8=", "fo"},
                    Base64Case{"ThreeBytes", standard, "Zm9v", "foo"},
                    Base64Case{"FourBytes", standard, "Zm9vYg==", "foob"},
                    Base64Case{"FiveBytes", standard, "Zm9vYmE=", "fooba"},
                    Base64Case{"SixBytes", standard, "Zm9vYmFy", "foobar"},
                    Base64Case{"StandardAlphabet", standard, "+/8=", "\xFB\xFF"},
                    Base64Case{"UrlSafeEmpty", urlSafe, "", ""},
                    Base64Case{"UrlSafeAlphabet", urlSafe, "-_8=", "\xFB\xFF"},
                    Base64Case{"UrlSafeOneByte", urlSafe, "Zg==", "f"},
                    Base64Case{"UnpaddedEmpty", unpadded, "", ""},
                    Base64Case{"UnpaddedAlphabet", unpadded, "-_8", "\xFB\xFF"},
                    Base64Case{"UnpaddedOneByte", unpadded, "Zg", "f"},
                    Base64Case{"UnpaddedThreeBytes", unpadded, "Zm9v", "foo"},
                    Base64Case{"UnpaddedJwtHeader", unpadded, "eyJhbGciOiJFZERTQSJ9", "{\"alg\":\"EdDSA\"}"}),
    base64CaseName);

class Base64RejectTest : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64RejectTest, ThrowsAFormatError)
{
    const Base64Case &row = GetParam();
    // Each row goes through both overloads; the label in a failure message tells which one
    // accepted the text.
    for (const bool asString : {false, true}) {
        try {
            asString ? decodeBase64(QString::fromLatin1(row.text), row.variant)
                     : decodeBase64(QByteArrayView(row.text), row.variant);
            // Reached only when decoding returned instead of throwing.
            ADD_FAILURE() << (asString ? "string" : "bytes") << " accepted";
        } catch (const FormatError &error) {
            // Only FormatError is caught here, so any other exception type escapes and fails the
            // test on its own.
            EXPECT_EQ(error.message(), QStringLiteral("Invalid Base64 text."));
        }
    }
}

// Padding depends on the variant: "Zg" is refused here in the standard variant yet accepted
// unpadded, and "Zg==" is the reverse. "Zm9vY" has five characters, one past a full group of four,
// and a lone character carries six bits, too few for a byte.
INSTANTIATE_TEST_SUITE_P(Invalid, Base64RejectTest,
                         testing::Values(Base64Case{"MissingPadding", standard, "Zg", ""},
                                         Base64Case{"ShortPadding", standard, "Zg=", ""},
                                         Base64Case{"ExtraPadding", standard, "Zg===", ""},
                                         Base64Case{"PaddingAfterFullGroup", standard, "Zm9v=", ""},
                                         Base64Case{"PaddingInside", standard, "Zg==Zg==", ""},
                                         Base64Case{"SingleCharacter", standard, "Z", ""},
                                         Base64Case{"DanglingCharacter", standard, "Zm9vZ", ""},
                                         // "h" leaves a set bit below the last whole byte.
                                         Base64Case{"StrayBits", standard, "Zh==", ""},
                                         Base64Case{"TrailingNewline", standard, "Zm9v\n", ""},
                                         Base64Case{"LeadingSpace", standard, " Zm9v", ""},
                                         Base64Case{"InnerSpace", standard, "Zm 9v", ""},
                                         Base64Case{"TrailingGarbage", standard, "Zm9v!", ""},
                                         Base64Case{"EmbeddedNul", standard, QByteArray("Zm9v\0", 5), ""},
                                         Base64Case{"UrlSafeCharactersInStandard", standard, "-_8=", ""},
                                         Base64Case{"StandardCharactersInUrlSafe", urlSafe, "+/8=", ""},
                                         Base64Case{"UrlSafeMissingPadding", urlSafe, "-_8", ""},
                                         Base64Case{"UnpaddedWithPadding", unpadded, "Zg==", ""},
                                         Base64Case{"UnpaddedWithOnePad", unpadded, "-_8=", ""},
                                         Base64Case{"UnpaddedStandardCharacters", unpadded, "+/8", ""},
                                         Base64Case{"UnpaddedStrayBits", unpadded, "Zh", ""},
                                         Base64Case{"UnpaddedSingleCharacter", unpadded, "Zm9vY", ""}),
                         base64CaseName);

TEST(Base64StringTest, RefusesCharactersOutsideAscii)
{
    // A plain Latin-1 conversion would turn these into bytes that might look valid.
    for (const QString &text :
         {QStringLiteral("Zm9v\u00E9"), QStringLiteral("Zm9\uFF56"), QStringLiteral("Zg\u203D=")}) {
        // The text is printed with the failure, so the report shows which string slipped through.
        EXPECT_THROW(decodeBase64(text, standard), FormatError) << text.toStdString();
    }
}

TEST(Base64StringTest, RoundTripsEveryByteValue)
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.append(static_cast<char>(value));
    }
    for (const Base64Variant variant : {standard, urlSafe, unpadded}) {
        for (qsizetype length = 0; length <= 5; ++length) {
            // right(256 - length) drops the first length bytes, giving sizes 256 down to 251.
            // Their remainders mod 3 are 1, 0, 2, 1, 0, 2, so both padded endings and the unpadded
            // one occur for each variant.
            const QByteArray part = bytes.right(256 - length);
            EXPECT_EQ(decodeBase64(encodeBase64(part, variant), variant), part);
        }
    }
}

} // namespace
} // namespace lunveris
