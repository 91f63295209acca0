#include "platform/sha256_hasher.h"

#include "platform/errors.h"
#include "platform/hex.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

struct Sha256Case {
    const char *name;
    QByteArray input;
    QString digest;
};

// The published vectors (FIPS 180-2 and NIST's examples): the empty text, one block, texts that end at
// and just past the padding boundary of a block, and a million bytes.
const Sha256Case sha256Cases[] = {
    {"Empty", QByteArray(),
     QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
    {"Abc", "abc", QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
    {"FiftySixBytes", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     QStringLiteral("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")},
    {"OneHundredTwelveBytes",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrs"
     "tnopqrstu",
     QStringLiteral("cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1")},
    {"MillionA", QByteArray(1'000'000, 'a'),
     QStringLiteral("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")},
};

class Sha256VectorTest : public testing::TestWithParam<Sha256Case> {};

TEST_P(Sha256VectorTest, HashesAtOnceAndInOneUpdate)
{
    const Sha256Case &row = GetParam();
    EXPECT_EQ(encodeLowerHex(sha256(row.input)), row.digest);
    Sha256Hasher hasher;
    hasher.update(row.input);
    EXPECT_EQ(encodeLowerHex(hasher.finish()), row.digest);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Sha256VectorTest, testing::ValuesIn(sha256Cases),
                         [](const testing::TestParamInfo<Sha256Case> &info) {
                             return std::string(info.param.name);
                         });

// Every way of cutting each short vector into three parts, empty ones included, so that the part
// boundaries fall at every position of a block and of its padding (the million bytes are cut unevenly
// below instead).
TEST(Sha256HasherTest, HashesEverySplitOfTheShortVectors)
{
    for (const Sha256Case &row : sha256Cases) {
        const QByteArrayView input(row.input);
        if (input.size() > 128) {
            continue;
        }
        for (qsizetype first = 0; first <= input.size(); ++first) {
            for (qsizetype second = first; second <= input.size(); ++second) {
                Sha256Hasher hasher;
                hasher.update(input.first(first));
                hasher.update(input.sliced(first, second - first));
                hasher.update(input.sliced(second));
                ASSERT_EQ(encodeLowerHex(hasher.finish()), row.digest)
                    << row.name << " " << first << " " << second;
            }
        }
    }
}

TEST(Sha256HasherTest, HashesAMillionAInUnevenChunks)
{
    const QByteArray data(1'000'000, 'a');
    Sha256Hasher hasher;
    qsizetype offset = 0;
    // Chunk sizes that straddle the 64-byte block boundary in every way, including empty updates.
    for (qsizetype step = 0; offset < data.size(); step = (step * 7 + 13) % 997) {
        const qsizetype length = std::min(step, data.size() - offset);
        hasher.update(QByteArrayView(data).sliced(offset, length));
        offset += length;
    }
    EXPECT_EQ(encodeLowerHex(hasher.finish()), sha256Cases[4].digest);
}

TEST(Sha256HasherTest, RefusesUseAfterFinishOrMove)
{
    const QString abcDigest = sha256Cases[1].digest;
    Sha256Hasher hasher;
    hasher.update("abc");
    Sha256Hasher moved = std::move(hasher);
    EXPECT_THROW(hasher.update("abc"), StateError); // NOLINT(bugprone-use-after-move): the case under test
    EXPECT_EQ(encodeLowerHex(moved.finish()), abcDigest);
    try {
        moved.update("d");
        FAIL();
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The SHA-256 hasher has already finished."));
    }
    EXPECT_THROW(moved.finish(), StateError);
}

} // namespace
} // namespace lunveris
