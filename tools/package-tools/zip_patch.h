#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Byte-level edits of a written ZIP archive, for damage that no well-behaved writer produces: a name
// given twice, an entry made on DOS, a false size, a broken CRC. Each edit finds the entry through the
// archive's central directory and changes the central record and the local header alike, so that the
// archive stays consistent apart from the one thing edited.

namespace lunveris::test {

/// Gives the entry at index (directory order) another name of the same length.
void renameZipEntry(QByteArray &archive, qsizetype index, QByteArrayView name);

/// Sets the "version made by" of the entry at index; a high byte of 0 says it was made on DOS.
void setZipEntryVersionMadeBy(QByteArray &archive, qsizetype index, quint16 versionMadeBy);

/// Sets the external attributes of the entry at index (the Unix mode lives in the high 16 bits).
void setZipEntryExternalAttributes(QByteArray &archive, qsizetype index, quint32 attributes);

/// Sets the declared uncompressed size of the entry at index.
void setZipEntryDeclaredSize(QByteArray &archive, qsizetype index, quint32 size);

/// Inverts the last byte of the entry's stored data, so that its CRC no longer matches.
void corruptZipEntryData(QByteArray &archive, qsizetype index);

/// Sets the compression method of the entry's local header only, so that it disagrees with the directory.
void setZipLocalHeaderMethod(QByteArray &archive, qsizetype index, quint16 method);

/// Gives the entry's local header only another name of the same length.
void renameZipLocalHeader(QByteArray &archive, qsizetype index, QByteArrayView name);

/// Sets the compressed size that the directory records for the entry, leaving its data where it is.
void setZipEntryCompressedSize(QByteArray &archive, qsizetype index, quint32 size);

/// Points the directory record of the entry at another local header position.
void setZipEntryLocalHeaderOffset(QByteArray &archive, qsizetype index, quint32 offset);

/// The archive as streaming writers lay it out (bsdtar --format zip; Info-ZIP zip writing to a pipe):
/// every entry has the data-descriptor flag, a local header whose CRC is zero and which keeps the
/// compressed size only for stored entries, and a signed data descriptor after its data. Expects an
/// archive without ZIP64 records whose entries lie in directory order, as the project's writer makes.
QByteArray asStreamedZip(const QByteArray &archive);

/// Appends an archive comment (it follows the end record; its length is recorded there).
void setZipArchiveComment(QByteArray &archive, QByteArrayView comment);

/// The archive with a ZIP64 end record and locator before its end record, whose own fields then say
/// "see the ZIP64 record", as writers do for archives beyond the classic limits.
QByteArray withZip64EndRecord(QByteArray archive);

} // namespace lunveris::test
