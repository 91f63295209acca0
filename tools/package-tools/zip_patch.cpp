/*
 * Edits a finished ZIP archive in place or rebuilds it to produce layouts a test needs. Every edit
 * finds its entry by reading the central directory again, then writes little-endian fields at the
 * fixed offsets the ZIP format defines for central records, local headers and the end record.
 * Because of that fresh lookup, edits can be chained in any order, provided earlier edits leave
 * the directory readable. `asStreamedZip` and `withZip64EndRecord` build new byte arrays instead
 * of patching.
 */
#include "package-tools/zip_patch.h"

#include "platform/errors.h"
#include "platform/zip_central_directory.h"

#include <QtEndian>

namespace lunveris::test {

namespace {

// The fixed part of a local header; its variable-length name starts right after it.
constexpr qint64 localHeaderSize = 30;

// Throws `StateError` both when the directory cannot be read and when `index` is out of range, so
// callers never see a missing record.
ZipDirectoryRecord recordAt(const QByteArray &archive, qsizetype index)
{
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    if (!records || index < 0 || index >= records->size()) {
        throw StateError(QStringLiteral("The archive has no entry at that position."));
    }
    return records->at(index);
}

quint16 read16(const QByteArray &archive, qint64 at)
{
    // Neither helper checks bounds; callers must pass offsets that lie inside the archive.
    return qFromLittleEndian<quint16>(archive.constData() + at);
}

void write16(QByteArray &archive, qint64 at, quint16 value)
{
    qToLittleEndian(value, archive.data() + at);
}

void write32(QByteArray &archive, qint64 at, quint32 value)
{
    qToLittleEndian(value, archive.data() + at);
}

} // namespace

void renameZipEntry(QByteArray &archive, qsizetype index, QByteArrayView name)
{
    const ZipDirectoryRecord record = recordAt(archive, index);
    if (name.size() != record.rawName.size()) {
        throw StateError(QStringLiteral("A ZIP entry can only be renamed to a name of the same length."));
    }
    // The name starts after the 46-byte fixed central record and after the 30-byte local header.
    // Because the length is unchanged, no length field or later offset has to move.
    std::copy(name.begin(), name.end(), archive.begin() + record.recordOffset + 46);
    std::copy(name.begin(), name.end(), archive.begin() + record.localHeaderOffset + localHeaderSize);
}

void setZipEntryVersionMadeBy(QByteArray &archive, qsizetype index, quint16 versionMadeBy)
{
    write16(archive, recordAt(archive, index).recordOffset + 4, versionMadeBy);
}

void setZipEntryExternalAttributes(QByteArray &archive, qsizetype index, quint32 attributes)
{
    // The external attributes field sits at offset 38 of the central record; no local-header
    // counterpart exists.
    write32(archive, recordAt(archive, index).recordOffset + 38, attributes);
}

void setZipEntryDeclaredSize(QByteArray &archive, qsizetype index, quint32 size)
{
    const ZipDirectoryRecord record = recordAt(archive, index);
    // Offset 24 of the central record and offset 22 of the local header both hold the uncompressed
    // size.
    write32(archive, record.recordOffset + 24, size);
    write32(archive, record.localHeaderOffset + 22, size);
}

void corruptZipEntryData(QByteArray &archive, qsizetype index)
{
    const ZipDirectoryRecord record = recordAt(archive, index);
    const qint64 header = record.localHeaderOffset;
    // The data starts after the local header's own name and extra fields, whose lengths sit at
    // offsets 26 and 28. These can differ from the central record's lengths, so the local ones are
    // used.
    const qint64 data =
        header + localHeaderSize + read16(archive, header + 26) + read16(archive, header + 28);
    const qint64 compressedSize = qFromLittleEndian<quint32>(archive.constData() + record.recordOffset + 20);
    if (compressedSize == 0) {
        throw StateError(QStringLiteral("An empty ZIP entry has no data to damage."));
    }
    // Flips every bit of the last stored byte. For a stored entry this changes the content, so the
    // CRC check fails.
    archive[data + compressedSize - 1] = char(~archive[data + compressedSize - 1]);
}

void setZipLocalHeaderMethod(QByteArray &archive, qsizetype index, quint16 method)
{
    write16(archive, recordAt(archive, index).localHeaderOffset + 8, method);
}

void renameZipLocalHeader(QByteArray &archive, qsizetype index, QByteArrayView name)
{
    const ZipDirectoryRecord record = recordAt(archive, index);
    if (name.size() != record.rawName.size()) {
        throw StateError(QStringLiteral("A ZIP entry can only be renamed to a name of the same length."));
    }
    std::copy(name.begin(), name.end(), archive.begin() + record.localHeaderOffset + localHeaderSize);
}

void setZipEntryCompressedSize(QByteArray &archive, qsizetype index, quint32 size)
{
    // Only the central record changes. The local header and the data keep their old size.
    write32(archive, recordAt(archive, index).recordOffset + 20, size);
}

void setZipEntryLocalHeaderOffset(QByteArray &archive, qsizetype index, quint32 offset)
{
    // Offset 42 of the central record holds the local header position.
    write32(archive, recordAt(archive, index).recordOffset + 42, offset);
}

QByteArray asStreamedZip(const QByteArray &archive)
{
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    if (!records || records->isEmpty()) {
        throw StateError(QStringLiteral("The archive has no entries to stream."));
    }
    // Assumes the first central record starts the directory, so everything from here to the end is
    // copied as one block.
    const qint64 directoryStart = records->front().recordOffset;
    // Searches backwards for the end-of-directory signature so that the last occurrence is found.
    const qint64 endRecord = archive.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    QByteArray streamed;
    QList<qint64> headers;
    for (const ZipDirectoryRecord &record : *records) {
        const qint64 header = record.localHeaderOffset;
        const qint64 data =
            header + localHeaderSize + read16(archive, header + 26) + read16(archive, header + 28);
        // Copies the local header, name, extra field and data, but not any existing descriptor.
        QByteArray local = archive.mid(header, data - header + record.compressedSize);
        const quint32 crc = qFromLittleEndian<quint32>(archive.constData() + record.recordOffset + 16);
        const quint32 size = qFromLittleEndian<quint32>(archive.constData() + record.recordOffset + 24);
        // Sets general-purpose flag bit 3, which says that CRC and sizes follow the data. The CRC
        // at offset 14 is cleared. The compressed size at 18 is cleared only for compressed
        // entries, so stored entries keep a size a reader can use to find the data's end.
        write16(local, 6, read16(local, 6) | 0x0008);
        write32(local, 14, 0);
        if (record.compressionMethod != 0) {
            write32(local, 18, 0);
        }
        // The descriptor carries the signature, then the CRC, compressed size and uncompressed
        // size copied from the central record.
        QByteArray descriptor(16, '\0');
        write32(descriptor, 0, 0x08074b50);
        write32(descriptor, 4, crc);
        write32(descriptor, 8, quint32(record.compressedSize));
        write32(descriptor, 12, size);
        // Records each entry's new local header position before appending, in directory order, for
        // the rewrite below.
        headers.append(streamed.size());
        streamed += local + descriptor;
    }
    const qint64 newDirectoryStart = streamed.size();
    QByteArray directory = archive.mid(directoryStart);
    for (qsizetype index = 0; index < records->size(); ++index) {
        const qint64 at = records->at(index).recordOffset - directoryStart;
        // Sets bit 3 in the central flags too, so the two copies of the flags agree.
        write16(directory, at + 8, read16(directory, at + 8) | 0x0008);
        write32(directory, at + 42, quint32(headers[index]));
    }
    // Offset 16 of the end record holds the directory start. Here it becomes the length of the
    // streamed entry data.
    write32(directory, endRecord - directoryStart + 16, quint32(newDirectoryStart));
    return streamed + directory;
}

void setZipArchiveComment(QByteArray &archive, QByteArrayView comment)
{
    const qsizetype endRecord = archive.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    // Refuses when the comment-length field is nonzero or anything follows the 22-byte end record,
    // so there is exactly one comment.
    if (endRecord < 0 || read16(archive, endRecord + 20) != 0 || endRecord + 22 != archive.size()) {
        throw StateError(QStringLiteral("The archive already has a comment or no end record."));
    }
    // The length is truncated to 16 bits, the field's width.
    write16(archive, endRecord + 20, quint16(comment.size()));
    archive.append(comment);
}

QByteArray withZip64EndRecord(QByteArray archive)
{
    const qsizetype end = archive.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + 22 != archive.size()) {
        throw StateError(QStringLiteral("The archive already has a comment or no end record."));
    }
    // Entry count, directory size and directory offset are widened to 64 bits in the new record.
    const quint16 count = qFromLittleEndian<quint16>(archive.constData() + end + 10);
    const quint32 size = qFromLittleEndian<quint32>(archive.constData() + end + 12);
    const quint32 offset = qFromLittleEndian<quint32>(archive.constData() + end + 16);

    // The 56-byte ZIP64 end record stores its size excluding the 12 bytes of signature and size
    // field, which gives 44. Version needed is 45, the value the format requires for ZIP64.
    QByteArray record(56, '\0');
    qToLittleEndian<quint32>(0x06064b50, record.data());
    qToLittleEndian<quint64>(44, record.data() + 4);
    qToLittleEndian<quint16>(0x031E, record.data() + 12);
    qToLittleEndian<quint16>(45, record.data() + 14);
    qToLittleEndian<quint64>(count, record.data() + 24);
    qToLittleEndian<quint64>(count, record.data() + 32);
    qToLittleEndian<quint64>(size, record.data() + 40);
    qToLittleEndian<quint64>(offset, record.data() + 48);
    // The locator names the ZIP64 record's position, which equals `end` because the record is
    // inserted exactly there. It also gives a total of one disk.
    QByteArray locator(20, '\0');
    qToLittleEndian<quint32>(0x07064b50, locator.data());
    qToLittleEndian<quint64>(quint64(end), locator.data() + 8);
    qToLittleEndian<quint32>(1, locator.data() + 16);

    // The classic fields are set to all-ones, which tells readers to take these values from the
    // ZIP64 record.
    QByteArray endRecord = archive.mid(end);
    qToLittleEndian<quint16>(0xFFFF, endRecord.data() + 8);
    qToLittleEndian<quint16>(0xFFFF, endRecord.data() + 10);
    qToLittleEndian<quint32>(0xFFFFFFFF, endRecord.data() + 12);
    qToLittleEndian<quint32>(0xFFFFFFFF, endRecord.data() + 16);
    // The new records go between the directory and the end record, so the directory offset stays
    // valid.
    return archive.first(end) + record + locator + endRecord;
}

} // namespace lunveris::test
