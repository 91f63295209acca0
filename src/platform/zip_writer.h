#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace lunveris {

/// How the writer stores entry data.
enum class ZipCompression {
    stored,   ///< as it is: fastest, for archives that are only read back
    deflated, ///< deflate at libzip's default level
};

/// One entry to write: its name, its content and its Unix mode bits.
struct ZipWriterEntry {
    /// Stored as UTF-8.
    QString name;
    QByteArray content;
    /// The Unix mode bits (st_mode) stored in the external attributes; a regular file readable by all.
    quint32 unixMode = 0100644;
};

/// Writes a ZIP archive in memory with libzip: entries in the given order, made on Unix, each
/// modified at `modified`. A name that is empty, holds a NUL or is given twice is a StateError;
/// libzip's own failures are an IoError.
QByteArray writeZipArchive(const QList<ZipWriterEntry> &entries, ZipCompression compression,
                           const QDateTime &modified = QDateTime::currentDateTimeUtc());

} // namespace lunveris
