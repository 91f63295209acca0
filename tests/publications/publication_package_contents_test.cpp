/*
 * Tests PublicationPackageContents, which ofEntries builds as a task from named byte entries. It
 * hashes each entry with SHA-256, possibly on worker threads, and keeps the entries in the order
 * given. When given an earlier contents it may reuse digests from it, but only for entries with
 * the same name and the same bytes. A name given twice fails the task with a StateError.
 */
#include "publications/publication_package_contents.h"

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/sha256_hasher.h"
#include "support/failure_of.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using Entries = QList<std::pair<QString, QByteArray>>;

// Enough bytes for several workers, in entries of unequal sizes, so that runs split the list unevenly.
TEST(PublicationPackageContentsTest, EntriesHashedOnWorkersKeepTheirOrderAndDigests)
{
    // Forty entries: every third one holds 3 MiB (3 << 20 bytes), the others 1000 + index bytes;
    // for example entry 0 holds 3145728 bytes of 'a' and entry 1 holds 1001 bytes of 'b'.
    Entries entries;
    for (int index = 0; index < 40; ++index) {
        entries.append({u"figures/"_s + QString::number(index) + u".png"_s,
                        QByteArray(index % 3 == 0 ? 3 << 20 : 1000 + index, char('a' + index % 26))});
    }
    // An empty entry must still get its content and a digest.
    entries.append({u"empty.json"_s, QByteArray()});

    const PublicationPackageContents contents = test::runTask(PublicationPackageContents::ofEntries(entries));

    QStringList names;
    for (const auto &[name, content] : entries) {
        names.append(name);
        // Asserted first so that the dereference below never meets a null pointer.
        ASSERT_NE(contents.content(name), nullptr);
        EXPECT_EQ(*contents.content(name), content);
        EXPECT_EQ(*contents.sha256Hex(name), encodeLowerHex(sha256(content))) << name.toStdString();
    }
    // The archive order is the order of the entries as given, however the hashing was split.
    EXPECT_EQ(contents.namesInArchiveOrder(), names);
    // An empty list gives contents with no names.
    EXPECT_TRUE(test::runTask(PublicationPackageContents::ofEntries({})).namesInArchiveOrder().isEmpty());
}

// Known entries lend their digests only to entries of the same name and the same bytes.
TEST(PublicationPackageContentsTest, AnEntryTakesAKnownDigestOnlyForTheSameNameAndBytes)
{
    PublicationPackageContents known;
    known.append(u"figures/a.png"_s, "figure");
    // The known bytes are all 'p' while the new entry of the same name and size is all 'q', so a
    // digest reused by name or size alone would be wrong.
    known.append(u"publication.json"_s, QByteArray(3 << 20, 'p'));
    // metadata.json has the same bytes as figures/a.png under another name.
    const Entries entries{{u"figures/a.png"_s, "figure"},
                          {u"publication.json"_s, QByteArray(3 << 20, 'q')},
                          {u"metadata.json"_s, "figure"}};

    const PublicationPackageContents contents = test::runTask(PublicationPackageContents::ofEntries(
        entries, std::make_shared<const PublicationPackageContents>(known)));

    // Every digest must equal a fresh hash of its own bytes, whether it was reused or not.
    for (const auto &[name, content] : entries) {
        EXPECT_EQ(*contents.sha256Hex(name), encodeLowerHex(sha256(content))) << name.toStdString();
    }
}

TEST(PublicationPackageContentsTest, ANameGivenTwiceIsAStateError)
{
    EXPECT_EQ(test::failureOf<StateError>(
                  PublicationPackageContents::ofEntries(Entries{{u"a.json"_s, "1"}, {u"a.json"_s, "2"}})),
              u"Package entries must have distinct names."_s);
}

} // namespace
} // namespace lunveris
