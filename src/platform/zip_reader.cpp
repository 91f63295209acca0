#include "platform/zip_reader.h"

#include "platform/errors.h"
#include "platform/zip_central_directory.h"

#include <zip.h>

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
    // counts as a ZIP archive at all, so that libzip never sees bytes that have no directory. libzip's
    // own reading must then agree with it entry by entry.
    const std::optional<QList<ZipDirectoryRecord>> directory = readZipCentralDirectory(_bytes);
    if (!directory) {
        return;
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(_bytes.constData(), zip_uint64_t(_bytes.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    _archive = std::make_unique<Archive>();
    _archive->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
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
    // Uninitialized memory costs nothing until it is written, so a false declared size within the
    // limits only costs what the data really inflates to.
    QByteArray content(declared, Qt::Uninitialized);
    qint64 filled = 0;
    bool intact = true;
    while (filled < declared) {
        const zip_int64_t read = zip_fread(file, content.data() + filled, zip_uint64_t(declared - filled));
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
