/*
 * Tests verifyEd25519 with three published vectors decoded from lowercase hex. The published
 * signature must verify. A flipped bit in the signature or key, an extra message byte, or a
 * signature or key one byte short or long must give false rather than throw.
 */
#include "platform/ed25519.h"

#include "platform/hex.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace lunveris {
namespace {

// Each field is hex text; an empty string stands for an empty message.
struct Ed25519Vector {
    const char *name;
    const char16_t *publicKey;
    const char16_t *message;
    const char16_t *signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Ed25519Vector rfc8032Vectors[] = {
    {"Test1", u"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", u"",
     u"e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5"
     u"f0595bb"
     u"e24655141438e7a100b"},
    {"Test2", u"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", u"72",
     u"92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2e"
     u"aeb43"
     u"02aeeb00d291612bb0c00"},
    {"Test3", u"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", u"af82",
     u"6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15"
     u"e9716"
     u"ed28dc027beceea1ec40a"},
};

class Ed25519Test : public testing::TestWithParam<Ed25519Vector> {
protected:
    // Decoded afresh on every call, so each test edits its own copy.
    QByteArray publicKey() const { return decodeLowerHex(GetParam().publicKey); }
    QByteArray message() const { return decodeLowerHex(GetParam().message); }
    QByteArray signature() const { return decodeLowerHex(GetParam().signature); }
};

TEST_P(Ed25519Test, AcceptsThePublishedSignature)
{
    EXPECT_TRUE(verifyEd25519(message(), signature(), publicKey()));
}

TEST_P(Ed25519Test, RejectsAnyFlippedBit)
{
    // Bits 0 and 7 are the two ends of byte 0, and 255 and 256 sit on either side of the boundary
    // between bytes 31 and 32. Bit 511 is the last bit of byte 63, so both 32-byte halves of the
    // 64-byte signature are touched.
    for (const int bit : {0, 7, 255, 256, 511}) {
        QByteArray flipped = signature();
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(verifyEd25519(message(), flipped, publicKey())) << "signature bit " << bit;
    }
    QByteArray otherKey = publicKey();
    otherKey[0] = static_cast<char>(otherKey[0] ^ 1);
    EXPECT_FALSE(verifyEd25519(message(), signature(), otherKey));
    // One appended byte must be enough to break the signature.
    EXPECT_FALSE(verifyEd25519(message() + "x", signature(), publicKey()));
}

TEST_P(Ed25519Test, ReturnsFalseForWrongLengths)
{
    EXPECT_FALSE(verifyEd25519(message(), signature().chopped(1), publicKey()));
    EXPECT_FALSE(verifyEd25519(message(), signature() + '\0', publicKey()));
    EXPECT_FALSE(verifyEd25519(message(), signature(), publicKey().chopped(1)));
    EXPECT_FALSE(verifyEd25519(message(), signature(), publicKey() + '\0'));
    // An empty signature and an empty key together must still give false.
    EXPECT_FALSE(verifyEd25519(message(), QByteArray(), QByteArray()));
}

INSTANTIATE_TEST_SUITE_P(Rfc8032, Ed25519Test, testing::ValuesIn(rfc8032Vectors),
                         [](const testing::TestParamInfo<Ed25519Vector> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lunveris
