#include "platform/zip_reader.h"

#include "platform/errors.h"
#include "platform/zip_writer.h"
#include "support/failure_of.h"
#include "support/zip_patch.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

QByteArray archiveOf(const QList<ZipWriterEntry> &entries,
                     ZipCompression compression = ZipCompression::stored)
{
    return writeZipArchive(entries, compression);
}

TEST(ZipReaderTest, BytesThatAreNoArchiveHaveNoEntries)
{
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("not a zip archive"), QByteArray(5000, '\x50')}) {
        ZipReader reader(bytes, ZipReadLimits{});
        EXPECT_TRUE(reader.entries().isEmpty());
        EXPECT_THROW(reader.readContent(0), StateError);
    }
}

TEST(ZipReaderTest, TellsFilesFromFolders)
{
    ZipReader reader(archiveOf({{u"figures/"_s, {}, 040755},
                                {u"folder"_s, {}, 040755},
                                {u"cover.png"_s, "image", 0120777},
                                {u"metadata.json"_s, "{}", 0100400}}),
                     ZipReadLimits{});
    ASSERT_EQ(reader.entries().size(), 4);
    EXPECT_FALSE(reader.entries()[0].isFile);
    EXPECT_FALSE(reader.entries()[1].isFile);
    // A symbolic link is not a folder; telling it apart is the caller's rule.
    EXPECT_TRUE(reader.entries()[2].isFile);
    EXPECT_EQ(reader.entries()[2].unixMode, 0120777u);
    EXPECT_TRUE(reader.entries()[3].isFile);
}

// Entries made on DOS carry DOS attributes in the low bits and no Unix mode at all.
TEST(ZipReaderTest, EntriesMadeOnDosHaveNoModeAndAreFiles)
{
    QByteArray archive = archiveOf({{u"publication.json"_s, "{}", 0120777}, {u"figures/"_s, {}, 040755}});
    for (qsizetype index : {0, 1}) {
        test::setZipEntryVersionMadeBy(archive, index, 0x0014);
        test::setZipEntryExternalAttributes(archive, index, 0x00A00020);
    }
    ZipReader reader(archive, ZipReadLimits{});
    EXPECT_EQ(reader.entries()[0].unixMode, 0u);
    EXPECT_TRUE(reader.entries()[0].isFile);
    // A name ending in "/" is a folder whatever its system.
    EXPECT_FALSE(reader.entries()[1].isFile);
}

TEST(ZipReaderTest, GivesNamesAsStored)
{
    QByteArray archive = archiveOf({{u"cover.png"_s, "image"}});
    test::renameZipEntry(archive, 0, QByteArrayView("cover\0png", 9));
    ZipReader reader(archive, ZipReadLimits{});
    EXPECT_EQ(reader.entries()[0].rawName, QByteArray("cover\0png", 9));
    EXPECT_EQ(reader.readContent(0), QByteArray("image"));
}

struct CompressionCase {
    const char *name;
    ZipCompression compression;
};

class ZipReaderDamageTest : public testing::TestWithParam<CompressionCase> {
protected:
    QByteArray archive() const
    {
        return archiveOf({{u"a.txt"_s, QByteArray("first entry ").repeated(100)},
                          {u"b.txt"_s, QByteArray("second entry ").repeated(100)}},
                         GetParam().compression);
    }
};

// libzip finds a bad CRC only when a read reaches the end of the data, so the reader reads to the end.
TEST_P(ZipReaderDamageTest, DamagedDataReadsAsNothing)
{
    QByteArray damaged = archive();
    test::corruptZipEntryData(damaged, 0);
    ZipReader reader(damaged, ZipReadLimits{});
    EXPECT_FALSE(reader.readContent(0).has_value());
    EXPECT_EQ(reader.readContent(1), QByteArray("second entry ").repeated(100));
}

TEST_P(ZipReaderDamageTest, ADeclaredSizeThatIsNotTheDataReadsAsNothing)
{
    for (const quint32 size : {quint32(1199), quint32(1201), quint32(1u << 20)}) {
        QByteArray damaged = archive();
        test::setZipEntryDeclaredSize(damaged, 0, size);
        ZipReader reader(damaged, ZipReadLimits{});
        EXPECT_EQ(reader.entries()[0].declaredSize, size);
        EXPECT_FALSE(reader.readContent(0).has_value()) << size;
        EXPECT_TRUE(reader.readContent(1).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Compressions, ZipReaderDamageTest,
                         testing::Values(CompressionCase{"Stored", ZipCompression::stored},
                                         CompressionCase{"Deflated", ZipCompression::deflated}),
                         [](const testing::TestParamInfo<CompressionCase> &info) { return info.param.name; });

// A small download could otherwise declare gigabytes; the limits are tested before anything is inflated.
TEST(ZipReaderTest, RefusesEntriesBeyondItsLimits)
{
    const QByteArray archive = archiveOf(
        {{u"a"_s, QByteArray(600, 'a')}, {u"b"_s, QByteArray(500, 'b')}, {u"c"_s, QByteArray(1001, 'c')}},
        ZipCompression::deflated);

    ZipReader perEntry(archive, ZipReadLimits{1000, 100000});
    EXPECT_TRUE(perEntry.readContent(0).has_value());
    EXPECT_FALSE(perEntry.readContent(2).has_value());

    ZipReader total(archive, ZipReadLimits{1000, 1000});
    EXPECT_TRUE(total.readContent(0).has_value());
    EXPECT_FALSE(total.readContent(1).has_value());

    // A false declared size within the limits costs only what the data really holds.
    QByteArray lying = archive;
    test::setZipEntryDeclaredSize(lying, 0, 0xFFFFFF00);
    ZipReader huge(lying, ZipReadLimits{});
    EXPECT_FALSE(huge.readContent(0).has_value());
}

TEST(ZipReaderTest, ReadsAZip64EndRecord)
{
    ZipReader reader(test::withZip64EndRecord(archiveOf({{u"a.txt"_s, "first"}, {u"b.txt"_s, "second"}})),
                     ZipReadLimits{});
    ASSERT_EQ(reader.entries().size(), 2);
    EXPECT_EQ(reader.entries()[1].rawName, QByteArray("b.txt"));
    EXPECT_EQ(reader.readContent(1), QByteArray("second"));
}

TEST(ZipReaderTest, DamagedArchivesFail)
{
    QByteArray archive = archiveOf({{u"a.txt"_s, "a"}, {u"b.txt"_s, "b"}});
    archive[0] = 'Q'; // the first local header's signature
    EXPECT_EQ(test::failureOf<FormatError>([&] { ZipReader(archive, ZipReadLimits{}); }),
              u"Invalid ZIP archive."_s);

    QByteArray comment = archiveOf({{u"a.txt"_s, "a"}});
    test::setZipArchiveComment(comment, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    EXPECT_EQ(test::failureOf<FormatError>([&] { ZipReader(comment, ZipReadLimits{}); }),
              u"Invalid ZIP directory."_s);
}

} // namespace
} // namespace lunveris
