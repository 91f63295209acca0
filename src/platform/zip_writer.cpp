#include "platform/zip_writer.h"

#include "platform/errors.h"

#include <zip.h>

#include <new>

namespace lunveris {

namespace {

// Fixed words only: libzip's and the system's own texts vary and may name things (a "link") that a later
// reader of these messages must not misread.
[[noreturn]] void failWrite(int zipCode)
{
    if (zipCode == ZIP_ER_MEMORY) {
        throw std::bad_alloc();
    }
    if (zipCode == ZIP_ER_EXISTS) {
        throw StateError(QStringLiteral("A ZIP entry name is given twice."));
    }
    throw IoError(QStringLiteral("The ZIP archive cannot be written (libzip error %1).").arg(zipCode));
}

[[noreturn]] void failWrite(zip_error_t *error)
{
    failWrite(zip_error_code_zip(error));
}

// Discards an archive that failed and throws its error.
[[noreturn]] void failArchive(zip_t *zip)
{
    const int zipCode = zip_error_code_zip(zip_get_error(zip));
    zip_discard(zip);
    failWrite(zipCode);
}

// The target buffer outlives zip_close (it is kept), so it is freed here whatever happens.
struct TargetSource {
    zip_source_t *source = nullptr;
    ~TargetSource() { zip_source_free(source); }
};

QByteArray readBack(zip_source_t *source)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_open(source) != 0) {
        failWrite(zip_source_error(source));
    }
    QByteArray bytes;
    if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        zip_source_close(source);
        failWrite(zip_source_error(source));
    }
    bytes.resize(qsizetype(stat.size));
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const zip_int64_t read =
            zip_source_read(source, bytes.data() + filled, zip_uint64_t(bytes.size() - filled));
        if (read <= 0) {
            zip_source_close(source);
            failWrite(zip_source_error(source));
        }
        filled += read;
    }
    zip_source_close(source);
    return bytes;
}

} // namespace

QByteArray writeZipArchive(const QList<ZipWriterEntry> &entries, ZipCompression compression,
                           const QDateTime &modified)
{
    for (const ZipWriterEntry &entry : entries) {
        if (entry.name.isEmpty() || entry.name.contains(QChar(u'\0'))) {
            throw StateError(QStringLiteral("A ZIP entry needs a name without NUL characters."));
        }
    }
    if (entries.isEmpty()) {
        // libzip writes nothing at all for an archive without entries; this is its end record alone.
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }

    zip_error_t error;
    zip_error_init(&error);
    TargetSource target{zip_source_buffer_create(nullptr, 0, 0, &error)};
    if (target.source == nullptr) {
        zip_error_fini(&error);
        throw std::bad_alloc();
    }
    zip_source_keep(target.source);
    zip_t *zip = zip_open_from_source(target.source, ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        // libzip did not take the source over, so the reference from zip_source_keep is ours as well.
        zip_source_free(target.source);
        const int zipCode = zip_error_code_zip(&error);
        zip_error_fini(&error);
        failWrite(zipCode);
    }
    zip_error_fini(&error);

    const time_t modifiedSeconds = time_t(modified.toSecsSinceEpoch());
    const zip_int32_t method = compression == ZipCompression::stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    for (const ZipWriterEntry &entry : entries) {
        // The entry list outlives zip_close, which is when libzip reads the contents.
        zip_source_t *content =
            zip_source_buffer(zip, entry.content.constData(), zip_uint64_t(entry.content.size()), 0);
        if (content == nullptr) {
            zip_discard(zip);
            throw std::bad_alloc();
        }
        const zip_int64_t index =
            zip_file_add(zip, entry.name.toUtf8().constData(), content, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(content);
            failArchive(zip);
        }
        if (zip_set_file_compression(zip, zip_uint64_t(index), method, 0) != 0 ||
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             entry.unixMode << 16) != 0 ||
            zip_file_set_mtime(zip, zip_uint64_t(index), modifiedSeconds, 0) != 0) {
            failArchive(zip);
        }
    }
    if (zip_close(zip) != 0) {
        failArchive(zip);
    }
    return readBack(target.source);
}

} // namespace lunveris
