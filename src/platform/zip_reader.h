#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

namespace lunveris {

/// How much reading one archive may inflate: what a small hostile file could otherwise demand.
struct ZipReadLimits {
    /// The largest declared size of one entry that is read.
    qint64 maximumEntryBytes = qint64(1) << 30;
    /// The largest sum of the declared sizes of every entry read from one archive.
    qint64 maximumTotalBytes = qint64(2) << 30;
};

/// One entry of a ZIP archive, in central-directory order.
struct ZipEntry {
    /// The name's bytes exactly as stored.
    QByteArray rawName;
    /// The Unix mode bits (st_mode) of the external attributes; 0 for an entry made on DOS, which
    /// has none.
    quint32 unixMode = 0;
    /// Neither a name ending in "/" nor a directory mode.
    bool isFile = false;
    /// The uncompressed size the directory declares.
    qint64 declaredSize = 0;
};

/// A ZIP archive held in memory, read with libzip; one thread at a time.
class ZipReader {
public:
    /// Opens archive. Bytes without an end-of-central-directory record are no ZIP archive and read as
    /// one without entries; damage fails with FormatError "Invalid ZIP directory." (see
    /// readZipCentralDirectory) or "Invalid ZIP archive." (a local header whose name, method or place
    /// disagrees with the directory, entries whose data overlap, anything else libzip refuses). A
    /// data-descriptor flag is accepted: the directory's sizes and CRC are the ones each read checks.
    ZipReader(QByteArray archive, ZipReadLimits limits);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    const QList<ZipEntry> &entries() const { return _entries; }

    /// The decompressed content of the entry at index. Nothing when it cannot be read: it is
    /// encrypted or uses an unknown method, its data is damaged, its CRC or size differs from the
    /// directory's, or its declared size would pass the limits (tested before anything is inflated;
    /// every read counts towards the total). Each content is an array of its own.
    std::optional<QByteArray> readContent(qsizetype index);

private:
    struct Archive;

    QByteArray _bytes;
    ZipReadLimits _limits;
    qint64 _declaredBytesRead = 0;
    QList<ZipEntry> _entries;
    std::unique_ptr<Archive> _archive;
};

} // namespace lunveris
