/*
 * Tests readZipCentralDirectory, which finds a ZIP archive's end record and returns the
 * central-directory records in directory order, each with its raw name, offsets and attributes.
 * Archives come from writeZipArchive with stored entries. Tests then alter them with helpers or by
 * writing little-endian fields straight into the bytes. Input with no end record in reach yields
 * no value. An archive whose end record is found but whose directory is damaged throws a
 * FormatError with a fixed message.
 */
#include "platform/zip_central_directory.h"

#include "package-tools/zip_patch.h"
#include "platform/errors.h"
#include "platform/zip_reader.h"
#include "platform/zip_writer.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

QByteArray twoEntryArchive()
{
    // Stored entries keep their data bytes as given, so the byte positions the tests rely on stay
    // predictable.
    return writeZipArchive({{u"publication.json"_s, QByteArray("{}")}, {u"cover.png"_s, QByteArray("image")}},
                           ZipCompression::stored);
}

qsizetype endRecordOffset(const QByteArray &archive)
{
    // Offset of the last end-record signature in the archive, or -1 when there is none.
    return archive.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
}

// Decodes each raw name as UTF-8 only for comparison; the records themselves keep names as bytes.
QStringList namesOf(const QList<ZipDirectoryRecord> &records)
{
    QStringList names;
    for (const ZipDirectoryRecord &record : records) {
        names.append(QString::fromUtf8(record.rawName));
    }
    return names;
}

TEST(ZipCentralDirectoryTest, ListsTheRecordsInDirectoryOrder)
{
    const QByteArray archive = twoEntryArchive();
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(namesOf(*records), (QStringList{u"publication.json"_s, u"cover.png"_s}));
    // The first local header starts the file. The second entry's localHeaderOffset must land on a
    // local-header signature and its recordOffset on a directory-record signature.
    EXPECT_EQ(records->at(0).localHeaderOffset, 0);
    EXPECT_EQ(archive.mid(records->at(1).localHeaderOffset, 4), QByteArray("PK\x03\x04"));
    EXPECT_EQ(archive.mid(records->at(1).recordOffset, 4), QByteArray("PK\x01\x02"));
    EXPECT_EQ(records->at(0).versionMadeBy >> 8, 3); // made on Unix
    // 0100644 octal is the mode of a regular file, readable by all and writable by its owner.
    EXPECT_EQ(records->at(0).externalAttributes >> 16, 0100644u);
}

// A large package's compressed data holds the bytes of a directory record by chance now and then; a
// scan over the whole file would read them as a second record of some name and refuse the package.
TEST(ZipCentralDirectoryTest, NeverReadsEntryDataAsRecords)
{
    // The fake is a 46-byte directory-record header whose name-length field at offset 28 holds 16,
    // the length of "publication.json". That name and an empty end record follow it.
    QByteArray fake("PK\x01\x02", 4);
    fake += QByteArray(24, '\0');
    fake += char(16);
    fake += QByteArray(17, '\0');
    fake += "publication.json";
    fake += QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    // The 70000 bytes after the fake put its end-record signature farther from the archive's end
    // than a 65'535-byte comment could reach, so only the real end record can be found.
    const QByteArray archive = writeZipArchive(
        {{u"publication.json"_s, QByteArray("{}")}, {u"figure.png"_s, fake + QByteArray(70000, 'x')}},
        ZipCompression::stored);
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(namesOf(*records), (QStringList{u"publication.json"_s, u"figure.png"_s}));
}

TEST(ZipCentralDirectoryTest, KeepsNamesAsStored)
{
    QByteArray archive = twoEntryArchive();
    // The new name holds a NUL and a byte that is invalid in UTF-8; rawName must keep all nine
    // bytes unchanged.
    test::renameZipEntry(archive, 1, QByteArrayView("cov\0r.\xFFng", 9));
    EXPECT_EQ(readZipCentralDirectory(archive)->at(1).rawName, QByteArray("cov\0r.\xFFng", 9));
}

TEST(ZipCentralDirectoryTest, FollowsAZip64EndRecord)
{
    const std::optional<QList<ZipDirectoryRecord>> records =
        readZipCentralDirectory(test::withZip64EndRecord(twoEntryArchive()));
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(namesOf(*records), (QStringList{u"publication.json"_s, u"cover.png"_s}));
}

TEST(ZipCentralDirectoryTest, BytesWithoutAnEndRecordAreNoArchive)
{
    EXPECT_FALSE(readZipCentralDirectory(QByteArray()).has_value());
    // Four bytes of signature are shorter than the 22-byte end record, so nothing is found.
    EXPECT_FALSE(readZipCentralDirectory(QByteArray("PK\x05\x06", 4)).has_value());
    EXPECT_FALSE(readZipCentralDirectory(QByteArray(100000, 'z')).has_value());
    // An end record further from the end than any comment could reach is not one.
    EXPECT_FALSE(readZipCentralDirectory(twoEntryArchive() + QByteArray(70000, '\0')).has_value());
}

struct DamageCase {
    const char *name;
    std::function<void(QByteArray &)> damage;
};

class ZipCentralDirectoryDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(ZipCentralDirectoryDamageTest, FailsWithInvalidDirectory)
{
    QByteArray archive = twoEntryArchive();
    GetParam().damage(archive);
    // Each case damages one field of an otherwise valid archive. The end record is still found, so
    // the reader throws instead of returning no value.
    EXPECT_EQ(test::failureOf<FormatError>([&] { readZipCentralDirectory(archive); }),
              u"Invalid ZIP directory."_s);
}

void setField32(QByteArray &archive, qsizetype at, quint32 value)
{
    // Writes the value in little-endian order, the byte order of ZIP fields; at + 4 must stay
    // within the array.
    qToLittleEndian(value, archive.data() + at);
}

void setField16(QByteArray &archive, qsizetype at, quint16 value)
{
    qToLittleEndian(value, archive.data() + at);
}

// End-record fields sit at fixed offsets: entry count at +10, directory size at +12, directory
// offset at +16 and comment length at +20. A directory record holds its name length at +28 and its
// local-header offset at +42. Pointing the directory offset at the end record makes the directory
// run into it. A local-header offset of 0xFFFFFFFF defers to a Zip64 extra field the record does
// not have.
INSTANTIATE_TEST_SUITE_P(
    Damage, ZipCentralDirectoryDamageTest,
    testing::Values(
        // Readers could disagree about which end record counts.
        DamageCase{"SecondEndRecordInComment",
                   [](QByteArray &archive) {
                       test::setZipArchiveComment(archive,
                                                  QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
                   }},
        DamageCase{"CommentPastTheEnd",
                   [](QByteArray &archive) { setField16(archive, endRecordOffset(archive) + 20, 1); }},
        DamageCase{"DirectoryPastTheEndRecord",
                   [](QByteArray &archive) {
                       setField32(archive, endRecordOffset(archive) + 16, quint32(endRecordOffset(archive)));
                   }},
        DamageCase{
            "DirectorySizePastTheEndRecord",
            [](QByteArray &archive) { setField32(archive, endRecordOffset(archive) + 12, 0xFFFFFFF0); }},
        DamageCase{"MoreEntriesThanTheDirectoryHolds",
                   [](QByteArray &archive) { setField16(archive, endRecordOffset(archive) + 10, 3); }},
        DamageCase{
            "RecordWithoutSignature",
            [](QByteArray &archive) { archive[readZipCentralDirectory(archive)->at(1).recordOffset] = 'Q'; }},
        DamageCase{"NamePastTheDirectory",
                   [](QByteArray &archive) {
                       setField16(archive, readZipCentralDirectory(archive)->at(1).recordOffset + 28, 200);
                   }},
        DamageCase{"Zip64RecordMissing",
                   [](QByteArray &archive) {
                       archive = test::withZip64EndRecord(archive);
                       // Breaking the Zip64 end record's signature leaves the archive referring to
                       // a Zip64 record that can no longer be found.
                       archive[archive.indexOf(QByteArrayView("PK\x06\x06", 4))] = 'Q';
                   }},
        DamageCase{"Zip64LocalHeaderOffsetWithoutExtraField",
                   [](QByteArray &archive) {
                       setField32(archive, readZipCentralDirectory(archive)->at(1).recordOffset + 42,
                                  0xFFFFFFFF);
                   }}),
    [](const testing::TestParamInfo<DamageCase> &info) { return info.param.name; });

} // namespace
} // namespace lunveris
