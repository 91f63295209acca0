#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace lunveris {

/// One record of a ZIP archive's central directory, with the fields as stored.
struct ZipDirectoryRecord {
    /// Where the record starts in the archive.
    qint64 recordOffset = 0;
    /// The name's bytes exactly as stored: not decoded, NUL bytes kept.
    QByteArray rawName;
    /// The "version made by" field; its high byte names the system the entry was made on.
    quint16 versionMadeBy = 0;
    quint32 externalAttributes = 0;
    /// The general purpose bit flags; bit 3 says sizes and CRC follow the data in a descriptor.
    quint16 flags = 0;
    quint16 compressionMethod = 0;
    /// The size of the stored data (the ZIP64 value when the record has one).
    qint64 compressedSize = 0;
    /// Where the entry's local header starts (the ZIP64 value when the record has one).
    qint64 localHeaderOffset = 0;
};

/// The records of the central directory that the archive's end-of-central-directory record (or its
/// ZIP64 successor) names, in directory order.
///
/// Only the directory itself is walked, never the entries' data: compressed bytes may hold anything,
/// a record's signature included. Nothing when the archive's trailing 64 KiB hold no end record (the
/// bytes are not a ZIP archive). FormatError "Invalid ZIP directory." when they hold more than one
/// (readers could disagree about which one counts) or when the directory does not fit the archive.
std::optional<QList<ZipDirectoryRecord>> readZipCentralDirectory(QByteArrayView archive);

} // namespace lunveris
