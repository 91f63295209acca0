/*
 * Checks ZipReader against archives built in memory by writeZipArchive, then altered byte by byte
 * through the test helpers. Each test builds a reader over a whole archive and a ZipReadLimits,
 * lists entries() and reads contents by index with readContent. Damage to one entry's data or size
 * is expected to make only that entry read as nullopt. Damage to the archive's structure is
 * expected to throw FormatError from the constructor. Parameterised suites repeat the checks for
 * stored and deflated data, for archives written by streaming tools, and for each local-header
 * edit with and without the streamed layout.
 */
#include "platform/zip_reader.h"

#include "package-tools/zip_patch.h"
#include "platform/errors.h"
#include "platform/zip_writer.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <tuple>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Stored is the default so that the tests that alter data bytes in place find the entry's bytes
// unchanged in the archive.
QByteArray archiveOf(const QList<ZipWriterEntry> &entries,
                     ZipCompression compression = ZipCompression::stored)
{
    return writeZipArchive(entries, compression);
}

TEST(ZipReaderTest, BytesThatAreNoArchiveHaveNoEntries)
{
    // The three inputs are empty, short plain text, and a 5000-byte run of one byte value. None of
    // them may throw from the constructor; each must give an empty list.
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("not a zip archive"), QByteArray(5000, '\x50')}) {
        // Default-constructed limits are used throughout wherever a test is not about the limits
        // themselves.
        ZipReader reader(bytes, ZipReadLimits{});
        EXPECT_TRUE(reader.entries().isEmpty());
        // With no entries, index 0 is out of range, and asking for it is a StateError rather than
        // an empty result.
        EXPECT_THROW(reader.readContent(0), StateError);
    }
}

TEST(ZipReaderTest, TellsFilesFromFolders)
{
    // The first two entries are folders, one by a trailing "/" and one only by its directory mode.
    // The symlink mode and the read-only file mode must both count as files.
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
    // The mode is passed through as written, so a caller can still see the link type bits.
    EXPECT_EQ(reader.entries()[2].unixMode, 0120777u);
    EXPECT_TRUE(reader.entries()[3].isFile);
}

// Entries made on DOS carry DOS attributes in the low bits and no Unix mode at all.
TEST(ZipReaderTest, EntriesMadeOnDosHaveNoModeAndAreFiles)
{
    // The file entry is written with a symlink mode so that the test can show the DOS edit drops
    // that mode rather than keeping it.
    QByteArray archive = archiveOf({{u"publication.json"_s, "{}", 0120777}, {u"figures/"_s, {}, 040755}});
    for (qsizetype index : {0, 1}) {
        test::setZipEntryVersionMadeBy(archive, index, 0x0014);
        test::setZipEntryExternalAttributes(archive, index, 0x00A00020);
    }
    ZipReader reader(archive, ZipReadLimits{});
    // Once the entry is marked as made on DOS, its attributes no longer count as a Unix mode, so
    // the reported mode is zero.
    EXPECT_EQ(reader.entries()[0].unixMode, 0u);
    EXPECT_TRUE(reader.entries()[0].isFile);
    // A name ending in "/" is a folder whatever its system.
    EXPECT_FALSE(reader.entries()[1].isFile);
}

TEST(ZipReaderTest, GivesNamesAsStored)
{
    QByteArray archive = archiveOf({{u"cover.png"_s, "image"}});
    // The new name is 9 bytes with a NUL in the middle. The reader must neither cut the name at
    // the NUL nor refuse it, and the entry's content must still be found by its index.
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
    // The two entries are 1200 bytes ("first entry " is 12 characters, repeated 100 times) and
    // 1300 bytes, compressed as the suite parameter says.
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
    // Only entry 0 is damaged. Reading it gives nullopt rather than throwing, and entry 1 still
    // reads in full afterwards.
    test::corruptZipEntryData(damaged, 0);
    ZipReader reader(damaged, ZipReadLimits{});
    EXPECT_FALSE(reader.readContent(0).has_value());
    EXPECT_EQ(reader.readContent(1), QByteArray("second entry ").repeated(100));
}

TEST_P(ZipReaderDamageTest, ADeclaredSizeThatIsNotTheDataReadsAsNothing)
{
    // The true size of entry 0 is 1200. The three false sizes are one short, one over, and 1 MiB,
    // and all three must be refused.
    for (const quint32 size : {quint32(1199), quint32(1201), quint32(1u << 20)}) {
        QByteArray damaged = archive();
        test::setZipEntryDeclaredSize(damaged, 0, size);
        ZipReader reader(damaged, ZipReadLimits{});
        // The listing reports the declared size as stored; the disagreement only shows when the
        // data is read.
        EXPECT_EQ(reader.entries()[0].declaredSize, size);
        EXPECT_FALSE(reader.readContent(0).has_value()) << size;
        // A bad size on entry 0 must not spoil the read of entry 1.
        EXPECT_TRUE(reader.readContent(1).has_value());
    }
}

// Every TEST_P of the damage fixture runs twice, once stored and once deflated, with the names
// "Stored" and "Deflated".
INSTANTIATE_TEST_SUITE_P(Compressions, ZipReaderDamageTest,
                         testing::Values(CompressionCase{"Stored", ZipCompression::stored},
                                         CompressionCase{"Deflated", ZipCompression::deflated}),
                         [](const testing::TestParamInfo<CompressionCase> &info) { return info.param.name; });

// Large entries, damaged ones among them: each keeps its own bytes after the reader is gone, in an
// allocation of its own (a figure kept from a package must not keep the rest alive), and a change to
// one leaves the others alone.
TEST_P(ZipReaderDamageTest, LargeEntriesKeepOnlyTheirOwnBytes)
{
    // The sizes are 640000 bytes for the first entry and 600000 for the second. The damaged entry
    // is 350000 bytes and comes first, so the good reads follow a failed one.
    const QByteArray first = QByteArray("0123456789abcdef").repeated(40000);
    const QByteArray second = QByteArray("second").repeated(100000);
    QByteArray archive = archiveOf({{u"damaged.bin"_s, QByteArray("damaged").repeated(50000)},
                                    {u"a.bin"_s, first},
                                    {u"small.txt"_s, "small"},
                                    {u"b.bin"_s, second}},
                                   GetParam().compression);
    test::corruptZipEntryData(archive, 0);
    // These are declared outside the block so that the contents outlive the reader destroyed at
    // its closing brace.
    std::optional<QByteArray> a;
    std::optional<QByteArray> b;
    {
        ZipReader reader(archive, ZipReadLimits{});
        EXPECT_FALSE(reader.readContent(0).has_value());
        a = reader.readContent(1);
        EXPECT_EQ(reader.readContent(2), QByteArray("small"));
        b = reader.readContent(3);
    }
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, first);
    EXPECT_EQ(*b, second);
    // isDetached shows that each buffer is not shared with the archive or with the other result. A
    // capacity under size + 64 shows each buffer is sized to its own content, not a slice of a
    // larger one.
    for (const QByteArray *content : {&*a, &*b}) {
        EXPECT_TRUE(content->isDetached());
        EXPECT_LT(content->capacity(), content->size() + 64);
    }
    // Writing to a must change only a. Its first byte '0' becomes 'x' and '!' is added at the end,
    // while b must still equal second.
    a->append('!');
    a->replace(0, 1, "x");
    EXPECT_TRUE(a->startsWith("x123"));
    EXPECT_TRUE(a->endsWith("cdef!"));
    EXPECT_EQ(*b, second);
}

// A small download could otherwise declare gigabytes; the limits are tested before anything is inflated.
TEST(ZipReaderTest, RefusesEntriesBeyondItsLimits)
{
    const QByteArray archive = archiveOf(
        {{u"a"_s, QByteArray(600, 'a')}, {u"b"_s, QByteArray(500, 'b')}, {u"c"_s, QByteArray(1001, 'c')}},
        ZipCompression::deflated);

    // Here the first limit, 1000, bounds each entry. Entry a (600 bytes) reads, but entry c (1001
    // bytes) is one byte over and is refused.
    ZipReader perEntry(archive, ZipReadLimits{1000, 100000});
    EXPECT_TRUE(perEntry.readContent(0).has_value());
    EXPECT_FALSE(perEntry.readContent(2).has_value());

    // Here the second limit, 1000, bounds what the reader hands out in all. After a's 600 bytes,
    // b's 500 would bring the total to 1100, so b is refused even though it fits the per-entry
    // limit.
    ZipReader total(archive, ZipReadLimits{1000, 1000});
    EXPECT_TRUE(total.readContent(0).has_value());
    EXPECT_FALSE(total.readContent(1).has_value());

    // A false declared size within the limits costs only what the data really holds.
    QByteArray lying = archive;
    // With the default limits this size is allowed, but it does not match the 600 bytes the data
    // holds, so the read still fails.
    test::setZipEntryDeclaredSize(lying, 0, 0xFFFFFF00);
    ZipReader huge(lying, ZipReadLimits{});
    EXPECT_FALSE(huge.readContent(0).has_value());
}

TEST(ZipReaderTest, ReadsAZip64EndRecord)
{
    // The archive carries a Zip64 end record, and the entries must still be found through it.
    ZipReader reader(test::withZip64EndRecord(archiveOf({{u"a.txt"_s, "first"}, {u"b.txt"_s, "second"}})),
                     ZipReadLimits{});
    ASSERT_EQ(reader.entries().size(), 2);
    EXPECT_EQ(reader.entries()[1].rawName, QByteArray("b.txt"));
    EXPECT_EQ(reader.readContent(1), QByteArray("second"));
}

TEST(ZipReaderTest, DamagedArchivesFail)
{
    QByteArray archive = archiveOf({{u"a.txt"_s, "a"}, {u"b.txt"_s, "b"}});
    // Breaking the signature of the first local header must be reported as a FormatError at
    // construction, not at the first read.
    archive[0] = 'Q'; // the first local header's signature
    EXPECT_EQ(test::failureOf<FormatError>([&] { ZipReader(archive, ZipReadLimits{}); }),
              u"Invalid ZIP archive."_s);

    QByteArray comment = archiveOf({{u"a.txt"_s, "a"}});
    // The comment holds 22 bytes shaped like an end-of-central-directory record with every field
    // zero. The archive then ends with a second end record that disagrees with the real directory,
    // and this is reported as a directory error.
    test::setZipArchiveComment(comment, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    EXPECT_EQ(test::failureOf<FormatError>([&] { ZipReader(comment, ZipReadLimits{}); }),
              u"Invalid ZIP directory."_s);
}

// ---------------------------------------------------------------------------------------------------------
// Archives of streaming writers: the data-descriptor flag, and local headers without the CRC and with only
// some sizes. The first three are the bytes the tools wrote for a.txt and b.txt ("bsdtar --format zip",
// with and without "--options zip:compression=store", and "zip -q - a.txt b.txt | cat").

const QByteArray bsdtarStored = QByteArray::fromHex(
    "504b03040a0008000000fd7c8f5d00000000110000001100000005002000612e74787455540d00074f5f216b4f5f216b"
    "4f5f216b75780b000104000000000400000000666972737420656e74727920746578740a504b0708d215a98111000000"
    "11000000504b03040a0008000000fd7c8f5d000000005a0000005a00000005002000622e74787455540d00074f5f216b"
    "4f5f216b4f5f216b75780b0001040000000004000000007365636f6e6420656e74727920746578742c206c6f6e676572"
    "20736f206465666c6174652068617320736f6d657468696e673a20616161616161616161616161616161616161616161"
    "616161616161616161616161616161610a504b0708b9b04ce75a0000005a000000504b01020a030a0008000000fd7c8f"
    "5dd215a9811100000011000000050020000000000000000000a48100000000612e74787455540d00074f5f216b4f5f21"
    "6b4f5f216b75780b000104000000000400000000504b01020a030a0008000000fd7c8f5db9b04ce75a0000005a000000"
    "050020000000000000000000a48164000000622e74787455540d00074f5f216b4f5f216b4f5f216b75780b0001040000"
    "00000400000000504b05060000000002000200a6000000110100000000");
const QByteArray bsdtarDeflated = QByteArray::fromHex(
    "504b0304140008000800fd7c8f5d00000000000000001100000005002000612e74787455540d00074f5f216b4f5f216b"
    "4f5f216b75780b0001040000000004000000004bcb2c2a2e5148cd2b29aa542849ad28e10200504b0708d215a9811300"
    "000011000000504b0304140008000800fd7c8f5d00000000000000005a00000005002000622e74787455540d00074f5f"
    "216b4f5f216b4f5f216b75780b0001040000000004000000002b4e4dcecf4b5148cd2b29aa542849ad28d151c8c9cf4b"
    "4f2d5228ce5748494dcb492c4955c8482c067273534b3232f3d2ad141289015c00504b0708b9b04ce7380000005a0000"
    "00504b01021403140008000800fd7c8f5dd215a9811300000011000000050020000000000000000000a4810000000061"
    "2e74787455540d00074f5f216b4f5f216b4f5f216b75780b000104000000000400000000504b01021403140008000800"
    "fd7c8f5db9b04ce7380000005a000000050020000000000000000000a48166000000622e74787455540d00074f5f216b"
    "4f5f216b4f5f216b75780b000104000000000400000000504b05060000000002000200a6000000f10000000000");
const QByteArray infoZipPipe = QByteArray::fromHex(
    "504b0304140008000800007d8f5d00000000000000001100000005001c00612e74787455540900034f5f216b4f5f216b"
    "75780b0001040000000004000000004bcb2c2a2e5148cd2b29aa542849ad28e10200504b0708d215a981130000001100"
    "0000504b0304140008000800007d8f5d00000000000000005a00000005001c00622e74787455540900034f5f216b4f5f"
    "216b75780b0001040000000004000000002b4e4dcecf4b5148cd2b29aa542849ad28d151c8c9cf4b4f2d5228ce574849"
    "4dcb492c4955c8482c067273534b3232f3d2ad141289015c00504b0708b9b04ce7380000005a000000504b01021e0314"
    "0008000800007d8f5dd215a9811300000011000000050018000000000001000000a48100000000612e74787455540500"
    "034f5f216b75780b000104000000000400000000504b01021e03140008000800007d8f5db9b04ce7380000005a000000"
    "050018000000000001000000a48162000000622e74787455540500034f5f216b75780b00010400000000040000000050"
    "4b0506000000000200020096000000e90000000000");

// These are the contents stored in every archive of the streamed suite, both the tool-written ones
// and the rewritten ones.
const QByteArray firstText = "first entry text\n";
const QByteArray secondText =
    "second entry text, longer so deflate has something: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n";

struct StreamedCase {
    const char *name;
    QByteArray archive;
};

// googletest uses this to show the row's name in failure output instead of dumping the archive
// bytes.
void PrintTo(const StreamedCase &row, std::ostream *out)
{
    *out << row.name;
}

class ZipReaderStreamedTest : public testing::TestWithParam<StreamedCase> {};

TEST_P(ZipReaderStreamedTest, ReadsEveryEntry)
{
    // The archive comes from the row, so one body covers every writer.
    ZipReader reader(GetParam().archive, ZipReadLimits{});
    ASSERT_EQ(reader.entries().size(), 2);
    EXPECT_EQ(reader.entries()[0].rawName, QByteArray("a.txt"));
    EXPECT_EQ(reader.entries()[1].rawName, QByteArray("b.txt"));
    // The mode of a.txt is checked as well, so Unix modes must also be read from these writers'
    // records.
    EXPECT_EQ(reader.entries()[0].unixMode, 0100644u);
    EXPECT_EQ(reader.readContent(0), firstText);
    EXPECT_EQ(reader.readContent(1), secondText);
}

// The archive is rewritten into the streamed layout by test::asStreamedZip, so stored and deflated
// data are both covered besides the tools' own bytes.
QByteArray streamedOf(ZipCompression compression)
{
    return test::asStreamedZip(archiveOf({{u"a.txt"_s, firstText}, {u"b.txt"_s, secondText}}, compression));
}

// The suite has five rows: three archives as written by tools and two rewritten by the helper.
INSTANTIATE_TEST_SUITE_P(Writers, ZipReaderStreamedTest,
                         testing::Values(StreamedCase{"BsdtarStored", bsdtarStored},
                                         StreamedCase{"BsdtarDeflated", bsdtarDeflated},
                                         StreamedCase{"InfoZipToAPipe", infoZipPipe},
                                         StreamedCase{"RewrittenStored", streamedOf(ZipCompression::stored)},
                                         StreamedCase{"RewrittenDeflated",
                                                      streamedOf(ZipCompression::deflated)}),
                         [](const testing::TestParamInfo<StreamedCase> &info) { return info.param.name; });

TEST(ZipReaderTest, AStreamedEntryWithDamagedDataReadsAsNothing)
{
    QByteArray archive = bsdtarStored;
    // The damaged entry is the second one, so the data descriptor of a damaged streamed entry must
    // not stop entry 0 from reading.
    test::corruptZipEntryData(archive, 1);
    ZipReader reader(archive, ZipReadLimits{});
    EXPECT_EQ(reader.readContent(0), firstText);
    EXPECT_EQ(reader.readContent(1), std::nullopt);
}

// Local headers that disagree with the directory ------------------------------------------------------

struct InconsistentCase {
    const char *name;
    std::function<void(QByteArray &)> edit;
};

void PrintTo(const InconsistentCase &row, std::ostream *out)
{
    *out << row.name;
}

// The bool chooses whether the archive is first rewritten in the streamed layout, so each edit is
// tried on both layouts.
class ZipReaderInconsistentTest : public testing::TestWithParam<std::tuple<InconsistentCase, bool>> {};

TEST_P(ZipReaderInconsistentTest, FailsAsAnInvalidArchive)
{
    const auto &[row, streamed] = GetParam();
    QByteArray archive = archiveOf({{u"a.txt"_s, firstText}, {u"b.txt"_s, secondText}});
    if (streamed) {
        archive = test::asStreamedZip(archive);
    }
    // The edit is made after the optional rewrite, so the helpers change the bytes of the final
    // layout.
    row.edit(archive);
    EXPECT_EQ(test::failureOf<FormatError>([&] { ZipReader(archive, ZipReadLimits{}); }),
              u"Invalid ZIP archive."_s);
}

// Combine pairs each of the six edits with both layouts, which gives twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Damage, ZipReaderInconsistentTest,
    testing::Combine(
        testing::Values(
            InconsistentCase{"OtherLocalName",
                             [](QByteArray &archive) { test::renameZipLocalHeader(archive, 1, "c.txt"); }},
            InconsistentCase{"OtherLocalMethod",
                             [](QByteArray &archive) { test::setZipLocalHeaderMethod(archive, 0, 8); }},
            // The first entry's data then runs into the second entry's header.
            InconsistentCase{"OverlappingData",
                             [](QByteArray &archive) { test::setZipEntryCompressedSize(archive, 0, 60); }},
            // Both records name the first local header; their names differ, so the name check fires.
            InconsistentCase{"SharedLocalHeader",
                             [](QByteArray &archive) { test::setZipEntryLocalHeaderOffset(archive, 1, 0); }},
            InconsistentCase{"LocalHeaderInsideTheDirectory",
                             [](QByteArray &archive) {
                                 // The last central-directory signature is the record of b.txt, so
                                 // entry 1's local header is made to point inside the directory
                                 // itself.
                                 const qsizetype directory =
                                     archive.lastIndexOf(QByteArrayView("PK\x01\x02", 4));
                                 test::setZipEntryLocalHeaderOffset(archive, 1, quint32(directory));
                             }},
            InconsistentCase{"DataPastTheDirectory",
                             [](QByteArray &archive) {
                                 // A compressed size as large as the whole archive makes entry 1's
                                 // data run past the start of the directory.
                                 test::setZipEntryCompressedSize(archive, 1, quint32(archive.size()));
                             }}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<InconsistentCase, bool>> &info) {
        // For example, OverlappingData on the streamed layout is named "OverlappingDataStreamed".
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Streamed" : "");
    });

} // namespace
} // namespace lunveris
