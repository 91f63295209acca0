/*
 * Checks writeZipArchive by reading its output back with ZipReader and readZipCentralDirectory.
 * The tests cover both compressions, an archive without entries, and the names the writer refuses
 * with a StateError.
 */
#include "platform/zip_writer.h"

#include "platform/errors.h"
#include "platform/zip_central_directory.h"
#include "platform/zip_reader.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

struct WriterCompressionCase {
    const char *name;
    ZipCompression compression;
};

class ZipWriterRoundTripTest : public testing::TestWithParam<WriterCompressionCase> {};

// Whatever the writer takes comes back from the reader unchanged: order, exact names, modes, contents.
TEST_P(ZipWriterRoundTripTest, ReadsBackEveryEntryInOrder)
{
    // This 8-byte pattern holds a zero byte, high bytes and a local-header signature, repeated
    // 5000 times into 40000 bytes. The data itself therefore looks like ZIP structure, and must
    // still come back exactly.
    const QByteArray binary = QByteArray("\x00\x01\xFF\xFEPK\x03\x04", 8).repeated(5000);
    // One name is non-ASCII and must be stored as its UTF-8 bytes, one content is empty, and two
    // entries are given explicit modes. The others keep ZipWriterEntry's default mode.
    const QList<ZipWriterEntry> written{
        {u"publication.json"_s, QByteArray("{\"read_only\":true}")},
        {u"figures/\u00E9t\u00E9.png"_s, binary, 0100600},
        {u"empty.txt"_s, QByteArray()},
        {u"link"_s, QByteArray("target"), 0120777},
    };
    const QByteArray archive = writeZipArchive(written, GetParam().compression);

    ZipReader reader(archive, ZipReadLimits{});
    ASSERT_EQ(reader.entries().size(), written.size());
    for (qsizetype index = 0; index < written.size(); ++index) {
        const ZipEntry &entry = reader.entries().at(index);
        EXPECT_EQ(entry.rawName, written[index].name.toUtf8());
        EXPECT_EQ(entry.unixMode, written[index].unixMode);
        // The entry given a symlink mode also reads back as a file, since only a folder mode or a
        // trailing "/" makes a folder.
        EXPECT_TRUE(entry.isFile);
        // For the empty entry this is 0, and the read must give an empty array rather than
        // nullopt.
        EXPECT_EQ(entry.declaredSize, written[index].content.size());
        EXPECT_EQ(reader.readContent(index), written[index].content);
    }
}

INSTANTIATE_TEST_SUITE_P(Compressions, ZipWriterRoundTripTest,
                         testing::Values(WriterCompressionCase{"Stored", ZipCompression::stored},
                                         WriterCompressionCase{"Deflated", ZipCompression::deflated}),
                         [](const testing::TestParamInfo<WriterCompressionCase> &info) {
                             return info.param.name;
                         });

TEST(ZipWriterTest, DeflatesWhenAsked)
{
    const QList<ZipWriterEntry> entries{{u"a.txt"_s, QByteArray(100000, 'a')}};
    // The 100000 repeated bytes deflate to under 10000. Stored, the archive exceeds 100000 because
    // the headers come on top of the data.
    EXPECT_LT(writeZipArchive(entries, ZipCompression::deflated).size(), 10000);
    EXPECT_GT(writeZipArchive(entries, ZipCompression::stored).size(), 100000);
}

TEST(ZipWriterTest, WritesAnArchiveWithoutEntries)
{
    const QByteArray archive = writeZipArchive({}, ZipCompression::stored);
    // An archive with no entries still has a directory that parses; the result is an empty list,
    // not nullopt.
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->isEmpty());
    EXPECT_TRUE(ZipReader(archive, ZipReadLimits{}).entries().isEmpty());
}

TEST(ZipWriterTest, RefusesNamesItCannotWrite)
{
    // This collects the StateError message of writing the given entries.
    const auto failure = [](QList<ZipWriterEntry> entries) {
        return test::failureOf<StateError>([&] { writeZipArchive(entries, ZipCompression::stored); });
    };
    // The duplicate is refused even though both entries are empty.
    EXPECT_EQ(failure({{u"a"_s, {}}, {u"a"_s, {}}}), u"A ZIP entry name is given twice."_s);
    // An empty name gets the same message as a name containing a NUL.
    EXPECT_EQ(failure({{QString(), {}}}), u"A ZIP entry needs a name without NUL characters."_s);
    EXPECT_EQ(failure({{u"a\0b"_s, {}}}), u"A ZIP entry needs a name without NUL characters."_s);
}

} // namespace
} // namespace lunveris
