/*
 * Finds the single end-of-central-directory record in the archive's trailing bytes and reads the
 * directory's offset, size and entry count from it, or from the ZIP64 end record that a locator
 * just before it points to. It then walks that many records, each a fixed 46-byte part followed by
 * its name, extra field and comment. Every stage checks bounds against the archive before the next
 * one reads, so the little-endian readers can skip their own checks. Any inconsistency throws
 * FormatError through failDirectory, and bytes with no end record give nothing.
 */
#include "platform/zip_central_directory.h"

#include "platform/errors.h"

#include <QtEndian>

namespace lunveris {

namespace {

constexpr quint32 endRecordSignature = 0x06054b50;
constexpr quint32 zip64LocatorSignature = 0x07064b50;
constexpr quint32 zip64EndRecordSignature = 0x06064b50;
constexpr quint32 directoryRecordSignature = 0x02014b50;

// The fixed part of the end record; its 16-bit comment length sits at offset 20 and the comment
// follows these 22 bytes.
constexpr qint64 endRecordSize = 22;
constexpr qint64 maximumCommentSize = 0xFFFF;
constexpr qint64 zip64LocatorSize = 20;
constexpr qint64 zip64EndRecordSize = 56;
constexpr qint64 directoryRecordSize = 46;
constexpr quint16 zip64ExtraFieldId = 0x0001;

[[noreturn]] void failDirectory()
{
    throw FormatError(QStringLiteral("Invalid ZIP directory."));
}

// Little-endian readers; every caller has checked that the bytes lie inside the archive.
quint16 read16(QByteArrayView bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 read32(QByteArrayView bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint64 read64(QByteArrayView bytes, qint64 at)
{
    return qFromLittleEndian<quint64>(bytes.data() + at);
}

// The position is checked before reading, so callers may pass a negative one, such as a locator
// position computed before the archive's start.
bool hasSignature(QByteArrayView bytes, qint64 at, quint32 signature)
{
    return at >= 0 && at + 4 <= bytes.size() && read32(bytes, at) == signature;
}

struct DirectoryBounds {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 entryCount = 0;
    // The directory must end before this position: the ZIP64 end record or the end record.
    qint64 limit = 0;
};

// The one end record in the trailing region, where a comment of at most 64 KiB may follow it.
std::optional<qint64> findEndRecord(QByteArrayView archive)
{
    if (archive.size() < endRecordSize) {
        return std::nullopt;
    }
    // For a 100-byte archive, last is 78 and the scan starts at max(0, 78 - 65535) = 0, so every
    // candidate start is tried.
    const qint64 last = archive.size() - endRecordSize;
    std::optional<qint64> found;
    for (qint64 at = std::max<qint64>(0, last - maximumCommentSize); at <= last; ++at) {
        // The 'P' test is a cheap filter before the 32-bit read. The scan does not stop at the
        // first hit, so a second signature, even inside a comment, fails.
        if (archive[at] == 'P' && hasSignature(archive, at, endRecordSignature)) {
            if (found) {
                failDirectory();
            }
            found = at;
        }
    }
    return found;
}

DirectoryBounds boundsFrom(QByteArrayView archive, qint64 endRecord)
{
    // The declared comment must end within the archive; findEndRecord already keeps offset 20
    // readable.
    if (endRecord + endRecordSize + read16(archive, endRecord + 20) > archive.size()) {
        failDirectory();
    }
    DirectoryBounds bounds;
    // The locator directly precedes the end record, so it is negative when the end record starts
    // within its first 20 bytes.
    const qint64 locator = endRecord - zip64LocatorSize;
    if (hasSignature(archive, locator, zip64LocatorSignature)) {
        const quint64 record = read64(archive, locator + 8);
        // The ZIP64 end record must end at or before the locator so that its reads up to offset 56
        // stay inside. Testing locator < 56 first keeps the subtraction from going negative.
        if (locator < zip64EndRecordSize || record > quint64(locator - zip64EndRecordSize) ||
            !hasSignature(archive, qint64(record), zip64EndRecordSignature)) {
            failDirectory();
        }
        const qint64 at = qint64(record);
        bounds.entryCount = read64(archive, at + 32);
        bounds.size = read64(archive, at + 40);
        bounds.offset = read64(archive, at + 48);
        bounds.limit = at;
    } else {
        bounds.entryCount = read16(archive, endRecord + 10);
        bounds.size = read32(archive, endRecord + 12);
        bounds.offset = read32(archive, endRecord + 16);
        bounds.limit = endRecord;
    }
    // Compared before adding, so that no field can overflow; each record takes at least 46 bytes.
    if (bounds.offset > quint64(bounds.limit) || bounds.size > quint64(bounds.limit) - bounds.offset ||
        bounds.entryCount > bounds.size / directoryRecordSize) {
        failDirectory();
    }
    return bounds;
}

struct Zip64Values {
    quint64 compressedSize = 0;
    quint64 localHeaderOffset = 0;
};

// A size or offset of 0xFFFFFFFF stands for the value in the record's ZIP64 extra field, which holds, in
// this order, only the fields whose 32-bit (or 16-bit) value is saturated.
Zip64Values zip64Values(QByteArrayView archive, qint64 record, qint64 extraStart, qint64 extraEnd)
{
    // The uncompressed size is only consulted because, when saturated, it takes the first 8 bytes
    // of the ZIP64 field.
    const bool uncompressedSaturated = read32(archive, record + 24) == 0xFFFFFFFF;
    const bool compressedSaturated = read32(archive, record + 20) == 0xFFFFFFFF;
    const bool offsetSaturated = read32(archive, record + 42) == 0xFFFFFFFF;
    Zip64Values values{read32(archive, record + 20), read32(archive, record + 42)};
    if (!compressedSaturated && !offsetSaturated) {
        return values;
    }
    qint64 at = extraStart;
    // Each extra block has a 4-byte header of id and size. A block that overruns the extra area
    // ends the walk, and that falls through to failure.
    while (at + 4 <= extraEnd) {
        const quint16 id = read16(archive, at);
        const qint64 size = read16(archive, at + 2);
        const qint64 data = at + 4;
        if (data + size > extraEnd) {
            break;
        }
        if (id == zip64ExtraFieldId) {
            qint64 field = data + (uncompressedSaturated ? 8 : 0);
            const qint64 end = data + size;
            if (compressedSaturated) {
                if (field + 8 > end) {
                    break;
                }
                values.compressedSize = read64(archive, field);
                // Any break, like a missing ZIP64 field, ends at failDirectory, so no out-of-range
                // value is returned.
                if (values.compressedSize > quint64(archive.size())) {
                    break;
                }
                field += 8;
            }
            if (offsetSaturated) {
                if (field + 8 > end) {
                    break;
                }
                values.localHeaderOffset = read64(archive, field);
                if (values.localHeaderOffset > quint64(archive.size())) {
                    break;
                }
            }
            return values;
        }
        at = data + size;
    }
    failDirectory();
}

} // namespace

std::optional<QList<ZipDirectoryRecord>> readZipCentralDirectory(QByteArrayView archive)
{
    const std::optional<qint64> endRecord = findEndRecord(archive);
    if (!endRecord) {
        return std::nullopt;
    }
    const DirectoryBounds bounds = boundsFrom(archive, *endRecord);
    // boundsFrom guarantees offset + size is at most limit, so this sum cannot overflow.
    const qint64 end = qint64(bounds.offset + bounds.size);

    QList<ZipDirectoryRecord> records;
    // entryCount is at most size / 46, so the reservation is bounded by the archive's length.
    records.reserve(qsizetype(bounds.entryCount));
    qint64 at = qint64(bounds.offset);
    for (quint64 index = 0; index < bounds.entryCount; ++index) {
        if (at + directoryRecordSize > end || read32(archive, at) != directoryRecordSignature) {
            failDirectory();
        }
        const qint64 nameLength = read16(archive, at + 28);
        const qint64 extraLength = read16(archive, at + 30);
        const qint64 commentLength = read16(archive, at + 32);
        const qint64 nameStart = at + directoryRecordSize;
        const qint64 next = nameStart + nameLength + extraLength + commentLength;
        // This makes the name slice and the extra-field range passed to zip64Values lie within the
        // directory.
        if (next > end) {
            failDirectory();
        }
        ZipDirectoryRecord record;
        record.recordOffset = at;
        record.rawName = archive.sliced(nameStart, nameLength).toByteArray();
        record.versionMadeBy = read16(archive, at + 4);
        record.externalAttributes = read32(archive, at + 38);
        record.flags = read16(archive, at + 8);
        record.compressionMethod = read16(archive, at + 10);
        const Zip64Values values =
            zip64Values(archive, at, nameStart + nameLength, nameStart + nameLength + extraLength);
        record.compressedSize = qint64(values.compressedSize);
        record.localHeaderOffset = qint64(values.localHeaderOffset);
        records.append(std::move(record));
        // The next record starts right after this one's comment, with no gap allowed.
        at = next;
    }
    return records;
}

} // namespace lunveris
