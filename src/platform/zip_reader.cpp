#include "platform/zip_reader.h"

#include "platform/errors.h"
#include "platform/zip_central_directory.h"

#include <QtEndian>

#include <zip.h>

#include <algorithm>
#include <limits>
#include <new>

namespace lunveris {

namespace {

constexpr quint32 fileTypeMask = 0xF000;
constexpr quint32 directoryType = 0x4000;

[[noreturn]] void failArchive()
{
    throw FormatError(QStringLiteral("Invalid ZIP archive."));
}

// libzip's names are C strings, so it hands out a stored NUL byte as a space.
QByteArray asLibzipNames(const QByteArray &name)
{
    QByteArray seen = name;
    seen.replace('\0', ' ');
    return seen;
}

constexpr quint32 localHeaderSignature = 0x04034b50;
constexpr qint64 localHeaderSize = 30;

struct EntrySpan {
    qint64 start = 0;
    qint64 end = 0;
};

// What libzip's consistency check would test, without refusing what common writers do: with the
// data-descriptor flag, a local header may hold zeros or only some of the sizes, and the CRC and sizes
// that count are the directory's (each read compares them with the data). Every local header must name
// the entry, use its method and lie before the directory, and no two entries' data may overlap.
void checkLocalHeaders(QByteArrayView archive, const QList<ZipDirectoryRecord> &directory)
{
    if (directory.isEmpty()) {
        return;
    }
    const qint64 directoryStart = directory.front().recordOffset;
    QList<EntrySpan> spans;
    spans.reserve(directory.size());
    for (const ZipDirectoryRecord &record : directory) {
        const qint64 header = record.localHeaderOffset;
        if (header > directoryStart - localHeaderSize ||
            qFromLittleEndian<quint32>(archive.data() + header) != localHeaderSignature) {
            failArchive();
        }
        const qint64 nameLength = qFromLittleEndian<quint16>(archive.data() + header + 26);
        const qint64 extraLength = qFromLittleEndian<quint16>(archive.data() + header + 28);
        const qint64 data = header + localHeaderSize + nameLength + extraLength;
        if (data > directoryStart || record.compressedSize > directoryStart - data ||
            nameLength != record.rawName.size() ||
            archive.sliced(header + localHeaderSize, nameLength) != QByteArrayView(record.rawName) ||
            qFromLittleEndian<quint16>(archive.data() + header + 8) != record.compressionMethod) {
            failArchive();
        }
        spans.append(EntrySpan{header, data + record.compressedSize});
    }
    std::sort(spans.begin(), spans.end(),
              [](const EntrySpan &left, const EntrySpan &right) { return left.start < right.start; });
    for (qsizetype index = 1; index < spans.size(); ++index) {
        if (spans[index].start < spans[index - 1].end) {
            failArchive();
        }
    }
}

} // namespace

struct ZipReader::Archive {
    zip_t *zip = nullptr;
    ~Archive()
    {
        if (zip != nullptr) {
            zip_discard(zip);
        }
    }
};

ZipReader::ZipReader(QByteArray archive, ZipReadLimits limits) : _bytes(std::move(archive)), _limits(limits)
{
    // The directory is walked first, for the exact names (libzip's are C strings) and as the test of what
    // counts as a ZIP archive at all, so that libzip never sees bytes that have no directory; the local
    // headers are checked against it here rather than by libzip, whose check refuses archives that
    // common tools write. libzip's own reading must then agree with it entry by entry.
    const std::optional<QList<ZipDirectoryRecord>> directory = readZipCentralDirectory(_bytes);
    if (!directory) {
        return;
    }
    checkLocalHeaders(_bytes, *directory);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(_bytes.constData(), zip_uint64_t(_bytes.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    _archive = std::make_unique<Archive>();
    _archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (_archive->zip == nullptr) {
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        if (code == ZIP_ER_MEMORY) {
            throw std::bad_alloc();
        }
        failArchive();
    }
    zip_error_fini(&error);

    if (zip_get_num_entries(_archive->zip, 0) != directory->size()) {
        failArchive();
    }
    _entries.reserve(directory->size());
    for (qsizetype index = 0; index < directory->size(); ++index) {
        const ZipDirectoryRecord &record = directory->at(index);
        const char *name = zip_get_name(_archive->zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (name == nullptr || QByteArrayView(name) != asLibzipNames(record.rawName) ||
            zip_stat_index(_archive->zip, zip_uint64_t(index), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            failArchive();
        }
        ZipEntry entry;
        entry.rawName = record.rawName;
        const bool madeOnDos = (record.versionMadeBy >> 8) == ZIP_OPSYS_DOS;
        entry.unixMode = madeOnDos ? 0 : record.externalAttributes >> 16;
        entry.isFile = !entry.rawName.endsWith('/') && (entry.unixMode & fileTypeMask) != directoryType;
        entry.declaredSize = stat.size > quint64(std::numeric_limits<qint64>::max())
                                 ? std::numeric_limits<qint64>::max()
                                 : qint64(stat.size);
        _entries.append(std::move(entry));
    }
}

ZipReader::~ZipReader() = default;

std::optional<QByteArray> ZipReader::readContent(qsizetype index)
{
    if (index < 0 || index >= _entries.size()) {
        throw StateError(QStringLiteral("There is no ZIP entry at that position."));
    }
    const qint64 declared = _entries[index].declaredSize;
    if (declared > _limits.maximumEntryBytes || declared > _limits.maximumTotalBytes - _declaredBytesRead) {
        return std::nullopt;
    }
    _declaredBytesRead += declared;

    zip_file_t *file = zip_fopen_index(_archive->zip, zip_uint64_t(index), 0);
    if (file == nullptr) {
        return std::nullopt;
    }
    // Each entry has a buffer of its own, so that a part kept from a package (a figure) keeps nothing
    // else alive. Uninitialized memory costs nothing until it is written, so a false declared size
    // within the limits only costs what the data really inflates to.
    QByteArray content(declared, Qt::Uninitialized);
    char *const target = content.data();
    qint64 filled = 0;
    bool intact = true;
    while (filled < declared) {
        const zip_int64_t read = zip_fread(file, target + filled, zip_uint64_t(declared - filled));
        if (read <= 0) {
            intact = false;
            break;
        }
        filled += read;
    }
    // libzip compares the CRC and the size only when a read reaches the end of the data.
    char extra = 0;
    if (intact && zip_fread(file, &extra, 1) != 0) {
        intact = false;
    }
    zip_fclose(file);
    if (!intact) {
        return std::nullopt;
    }
    return content;
}

} // namespace lunveris
