#include "platform/sha256_hasher.h"

#include "platform/errors.h"
#include "platform/hex.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

const QString emptyDigest =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const QString abcDigest = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QString millionADigest =
    QStringLiteral("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

TEST(Sha256Test, HashesThePublishedVectors)
{
    EXPECT_EQ(encodeLowerHex(sha256(QByteArray())), emptyDigest);
    EXPECT_EQ(encodeLowerHex(sha256("abc")), abcDigest);
    EXPECT_EQ(encodeLowerHex(sha256(QByteArray(1'000'000, 'a'))), millionADigest);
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
    EXPECT_EQ(encodeLowerHex(hasher.finish()), millionADigest);
}

TEST(Sha256HasherTest, HashesNothingAndOneUpdate)
{
    Sha256Hasher empty;
    EXPECT_EQ(encodeLowerHex(empty.finish()), emptyDigest);
    Sha256Hasher abc;
    abc.update("a");
    abc.update("bc");
    EXPECT_EQ(encodeLowerHex(abc.finish()), abcDigest);
}

TEST(Sha256HasherTest, RefusesUseAfterFinishOrMove)
{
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
