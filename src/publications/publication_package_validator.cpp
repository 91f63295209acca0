#include "publications/publication_package_validator.h"
#include "publications/publication_package_file_names.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/worker.h"
#include "platform/zip_central_directory.h"
#include "publications/legacy_cover_block.h"
#include "publications/publication_content_identity.h"
#include "publications/publication_figure_placement.h"
#include "publications/publication_loader.h"
#include "publications/publication_package_contents.h"
#include "publications/publication_package_fields.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_signed_manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;
using json::findString;

const QString receiptName = u"installation-receipt.v1.json"_s;
/// The prefix of the folders that earlier versions packed installed publications into for validation.
const QString leftOverFolderPrefix = u"lunveris-installed-package-validation-"_s;

/// The least a worker inflates: below it, handing the work over costs more than it saves.
constexpr qint64 bytesPerUnpackingWorker = qint64(2) << 20;

/// Far above any real manifest or signature document.
constexpr qint64 signedDocumentLimit = qint64(16) << 20;

constexpr quint32 unixFileTypeMask = 0xF000;
constexpr quint32 symbolicLinkType = 0xA000;
constexpr quint32 regularFileType = 0x8000;

[[noreturn]] void failUnreadableEntry()
{
    failFormat(u"Package entry cannot be read."_s);
}

// ---------------------------------------------------------------------------------------------------------
// Reading the archive.

// The file itself may hold slightly more than its entries: headers, and deflate's small overhead on data
// that does not compress.
qint64 packageFileLimit(const ZipReadLimits &limits)
{
    const qint64 allowance = limits.maximumTotalBytes / 8;
    return limits.maximumTotalBytes > std::numeric_limits<qint64>::max() - allowance
               ? std::numeric_limits<qint64>::max()
               : limits.maximumTotalBytes + allowance;
}

QByteArray readWithin(const QString &path, qint64 limit)
{
    try {
        return readFileBytes(path, limit);
    } catch (const FileTooLargeError &) {
        failUnreadableEntry();
    }
}

// A name given twice in the central directory, found before the archive is read, since readers disagree
// about which of the two entries a name stands for. Only the directory's own records are walked: the
// compressed data of a large package holds a record signature by chance often enough to matter.
void checkDuplicateDirectoryNames(const QByteArray &archive)
{
    const std::optional<QList<ZipDirectoryRecord>> records = readZipCentralDirectory(archive);
    if (!records) {
        return;
    }
    QSet<QString> seen;
    for (const ZipDirectoryRecord &record : *records) {
        const QString name = decodeUtf8Strict(record.rawName);
        if (seen.contains(name)) {
            failFormat(u"Duplicate package entry."_s);
        }
        seen.insert(name);
    }
}

bool isFixedEntryName(const QString &name)
{
    return name == publicationFileName || name == metadataFileName || name == "cover.webp"_L1 ||
           name == "cover.png"_L1 || name == "cover.jpg"_L1 || name == "cover.jpeg"_L1 ||
           name == manifestFileName || name == signatureFileName;
}

bool isAllowedEntryName(const QString &name)
{
    return !name.startsWith(u'/') && !name.contains(u'\\') && !name.contains(".."_L1) &&
           (isFixedEntryName(name) || isPublicationFigureAssetPath(name));
}

// Read as JSON before the signature proves anything, so an unsigned package must not make them inflate
// towards the limit of an entry.
void checkSignedDocumentSize(const QString &name, qint64 size)
{
    if ((name == manifestFileName || name == signatureFileName) && size > signedDocumentLimit) {
        failUnreadableEntry();
    }
}

/// What the entry rules and the read limits decide about an archive before any entry is inflated: the
/// names in archive order of the entries that are read, and why the unpacking stops after them, if it
/// does.
struct UnpackPlan {
    QStringList names;
    /// The rule that fails at the entry after the named ones; none when every entry is read, or when that
    /// entry's content is beyond the limits (then it cannot be read).
    std::exception_ptr ruleFailure;
    bool beyondLimits = false;
};

// The rules of each entry in archive order, as if each entry's content were read right after its rules:
// the limits count the declared sizes of the entries before it, which were all read when it is reached.
UnpackPlan planUnpack(const QByteArray &archive, const ZipReadLimits &limits)
{
    checkDuplicateDirectoryNames(archive);
    const ZipReader reader(archive, limits);
    UnpackPlan plan;
    plan.names.reserve(reader.entries().size());
    QSet<QString> names;
    qint64 declared = 0;
    try {
        for (const ZipEntry &entry : reader.entries()) {
            const QString name = decodeUtf8Strict(entry.rawName);
            if (!entry.isFile || !isAllowedEntryName(name)) {
                failFormat(u"Unsafe or unexpected package entry."_s);
            }
            if (names.contains(name)) {
                failFormat(u"Duplicate package entry."_s);
            }
            const quint32 type = entry.unixMode & unixFileTypeMask;
            if (type == symbolicLinkType) {
                failFormat(u"Symbolic links are not allowed."_s);
            }
            // An entry without type bits (made on DOS, or by a writer that records permissions only) is a
            // file.
            if (type != 0 && type != regularFileType) {
                failFormat(u"Unsafe or unexpected package entry."_s);
            }
            checkSignedDocumentSize(name, entry.declaredSize);
            if (entry.declaredSize > limits.maximumEntryBytes ||
                entry.declaredSize > limits.maximumTotalBytes - declared) {
                plan.beyondLimits = true;
                break;
            }
            declared += entry.declaredSize;
            names.insert(name);
            plan.names.append(name);
        }
    } catch (const FormatError &) {
        plan.ruleFailure = std::current_exception();
    }
    return plan;
}

// The contents of the entries from first to end, inflated by a reader of this worker's own; stops at the
// first that cannot be read, leaving it out.
QList<QByteArray> readEntryContents(const QByteArray &archive, const ZipReadLimits &limits, qsizetype first,
                                    qsizetype end)
{
    ZipReader reader(archive, limits);
    QList<QByteArray> contents;
    contents.reserve(end - first);
    for (qsizetype index = first; index < end; ++index) {
        std::optional<QByteArray> content = reader.readContent(index);
        if (!content) {
            break;
        }
        contents.append(std::move(*content));
    }
    return contents;
}

// ---------------------------------------------------------------------------------------------------------
// metadata.json and publication.json.

JsonObject packageDocument(const PublicationPackageContents &contents, const QString &name)
{
    const QByteArray *bytes = contents.content(name);
    if (bytes == nullptr) {
        failFormat(u"Missing "_s + name + u'.');
    }
    return json::parseObject(*bytes, u"Invalid "_s + name + u'.');
}

// metadata.json names the member in its messages.
constexpr json::MemberMessage missingMember{"Missing "_L1, "."_L1};
constexpr json::MemberMessage invalidMember{"Invalid "_L1, "."_L1};

const JsonObject *onlyObject(const JsonValue *list)
{
    if (list == nullptr || !list->isArray() || list->toArray().size() != 1 ||
        !list->toArray().front().isObject()) {
        return nullptr;
    }
    return &list->toArray().front().toObject();
}

void checkPublicationBookId(const JsonObject &publicationDocument, const QString &bookId)
{
    const JsonObject *publication = onlyObject(publicationDocument.value("publications"_L1));
    const QString *publicationBookId =
        publication == nullptr ? nullptr : findString(*publication, "book_id"_L1);
    if (publicationBookId == nullptr || *publicationBookId != bookId) {
        failFormat(u"Package and publication identity mismatch."_s);
    }
}

void validateIntegrity(const JsonObject &metadata, const PublicationPackageContents &contents,
                       const QString &contentVersion)
{
    const JsonValue *integrity = metadata.value("integrity"_L1);
    if (integrity == nullptr || integrity->isNull()) {
        return;
    }
    const JsonObject *object = integrity->isObject() ? &integrity->toObject() : nullptr;
    const QString *algorithm = object == nullptr ? nullptr : findString(*object, "algorithm"_L1);
    const JsonValue *files = object == nullptr ? nullptr : object->value("files"_L1);
    if (algorithm == nullptr || *algorithm != "SHA-256"_L1 || files == nullptr || !files->isArray()) {
        failFormat(u"Invalid package integrity manifest."_s);
    }

    QSet<QString> listed;
    for (const JsonValue &element : files->toArray()) {
        if (!element.isObject()) {
            failFormat(u"Invalid package integrity entry."_s);
        }
        const JsonObject &file = element.toObject();
        const QString *path = findString(file, "path"_L1);
        if (path == nullptr || !isNonEmptyText(*path)) {
            failFormat(u"Missing path."_s);
        }
        const QString *digest = findString(file, "sha256"_L1);
        if (digest == nullptr || !isNonEmptyText(*digest)) {
            failFormat(u"Missing sha256."_s);
        }
        const QByteArray *content = contents.content(*path);
        const JsonValue *size = file.value("file_size"_L1);
        const QString lowered = digest->toLower();
        if (listed.contains(*path) || *path == metadataFileName || content == nullptr || size == nullptr ||
            !size->isInteger() || size->toInteger() != content->size() || !isLowerHexSha256(lowered) ||
            lowered != *contents.sha256Hex(*path)) {
            failFormat(u"Package integrity validation failed."_s);
        }
        listed.insert(*path);
    }

    QSet<QString> expected;
    for (const QString &name : contents.namesInArchiveOrder()) {
        if (name != metadataFileName && name != manifestFileName && name != signatureFileName) {
            expected.insert(name);
        }
    }
    if (listed != expected) {
        failFormat(u"Incomplete package integrity manifest."_s);
    }
    if (*contents.sha256Hex(publicationFileName) != contentVersion.toLower()) {
        failFormat(u"Package content identity mismatch."_s);
    }
}

// Blocks may touch but not overlap; the end is compared before it is computed, so no offset overflows.
// Their offsets count in the text without its legacy cover block, as everywhere the reader uses them:
// against the raw text, a package whose chapters open with a cover notice could pass here and then fail
// every load.
void validateTextBlocks(const JsonObject &languageEntry)
{
    const JsonValue *blocks = languageEntry.value("blocks"_L1);
    if (blocks == nullptr || blocks->isNull()) {
        return;
    }
    const QString *raw = findString(languageEntry, "content"_L1);
    if (!blocks->isArray() || raw == nullptr) {
        failFormat(u"Invalid publication text blocks."_s);
    }
    const QStringView content = QStringView(*raw).sliced(legacyCoverBlockLength(*raw));
    qint64 previousEnd = 0;
    for (const JsonValue &element : blocks->toArray()) {
        const JsonObject *block = element.isObject() ? &element.toObject() : nullptr;
        const JsonValue *offset = block == nullptr ? nullptr : block->value("content_offset"_L1);
        const QString *text = block == nullptr ? nullptr : findString(*block, "text"_L1);
        const JsonValue *level = block == nullptr ? nullptr : block->value("heading_level"_L1);
        const bool valid = offset != nullptr && offset->isInteger() && offset->toInteger() >= previousEnd &&
                           text != nullptr && isNonEmptyText(*text) &&
                           offset->toInteger() <= content.size() - text->size() &&
                           content.sliced(offset->toInteger(), text->size()) == *text &&
                           (level == nullptr || level->isNull() ||
                            (level->isInteger() && level->toInteger() >= 1 && level->toInteger() <= 9));
        if (!valid) {
            failFormat(u"Invalid publication text block."_s);
        }
        previousEnd = offset->toInteger() + text->size();
    }
}

// One figure placement; the asset path it references.
QString validateFigure(const JsonValue &element, const QString *content,
                       const PublicationPackageContents &contents, QSet<QString> &stableIds)
{
    const JsonObject *figure = element.isObject() ? &element.toObject() : nullptr;
    const QString *assetPath = figure == nullptr ? nullptr : findString(*figure, "asset_path"_L1);
    const QString *digest = figure == nullptr ? nullptr : findString(*figure, "sha256"_L1);
    const QString *stableId = figure == nullptr ? nullptr : findString(*figure, "stable_id"_L1);
    const JsonValue *offset = figure == nullptr ? nullptr : figure->value("content_offset"_L1);
    const bool valid = assetPath != nullptr && isPublicationFigureAssetPath(*assetPath) &&
                       digest != nullptr && isLowerHexSha256(*digest) && stableId != nullptr &&
                       isNonEmptyText(*stableId) && !stableIds.contains(*stableId) && offset != nullptr &&
                       offset->isInteger() && offset->toInteger() >= 0 && content != nullptr &&
                       offset->toInteger() <= content->size() && assetPath->contains(*digest) &&
                       contents.contains(*assetPath);
    if (!valid) {
        failFormat(u"Invalid publication figure."_s);
    }
    stableIds.insert(*stableId);
    return *assetPath;
}

void validateFigureReferences(const JsonObject &publicationDocument,
                              const PublicationPackageContents &contents, int schemaVersion)
{
    const auto failFigures = [] { failFormat(u"Invalid publication figures."_s); };
    const JsonValue *publications = publicationDocument.value("publications"_L1);
    if (publications == nullptr || !publications->isArray()) {
        failFigures();
    }
    QSet<QString> referenced;
    for (const JsonValue &publication : publications->toArray()) {
        if (!publication.isObject()) {
            failFigures();
        }
        // Left to the publication reader, which refuses it.
        const JsonValue *chapters = publication.toObject().value("chapters"_L1);
        if (chapters == nullptr || !chapters->isArray()) {
            continue;
        }
        for (const JsonValue &chapter : chapters->toArray()) {
            const JsonValue *languages =
                chapter.isObject() ? chapter.toObject().value("languages"_L1) : nullptr;
            if (languages == nullptr || !languages->isArray()) {
                failFigures();
            }
            for (const JsonValue &language : languages->toArray()) {
                if (!language.isObject()) {
                    failFigures();
                }
                const JsonObject &entry = language.toObject();
                validateTextBlocks(entry);
                const JsonValue *figures = entry.value("figures"_L1);
                if (schemaVersion == 1 && (figures == nullptr || figures->isNull())) {
                    continue;
                }
                if (figures == nullptr || !figures->isArray()) {
                    failFigures();
                }
                const QString *content = findString(entry, "content"_L1);
                QSet<QString> stableIds;
                for (const JsonValue &figure : figures->toArray()) {
                    referenced.insert(validateFigure(figure, content, contents, stableIds));
                }
            }
        }
    }
    if (schemaVersion == 2) {
        QSet<QString> figureEntries;
        for (const QString &name : contents.namesInArchiveOrder()) {
            if (name.startsWith("figures/"_L1)) {
                figureEntries.insert(name);
            }
        }
        if (figureEntries != referenced) {
            failFormat(u"Unreferenced publication figure asset."_s);
        }
    }
}

bool isInLanguage(const JsonObject *object, QLatin1StringView key, const QString &languageCode)
{
    const JsonObject *only = object == nullptr ? nullptr : onlyObject(object->value(key));
    const QString *code = only == nullptr ? nullptr : findString(*only, "language_code"_L1);
    return code != nullptr && *code == languageCode;
}

// Schema 2 packages hold one language: the publication offers only it, and every chapter has only it.
void validateLanguageBinding(const JsonObject &publicationDocument, const QString &languageCode)
{
    const JsonObject *publication = onlyObject(publicationDocument.value("publications"_L1));
    const JsonValue *chapters = publication == nullptr ? nullptr : publication->value("chapters"_L1);
    bool bound = isInLanguage(publication, "available_languages"_L1, languageCode) && chapters != nullptr &&
                 chapters->isArray();
    if (bound) {
        for (const JsonValue &chapter : chapters->toArray()) {
            if (!chapter.isObject() || !isInLanguage(&chapter.toObject(), "languages"_L1, languageCode)) {
                bound = false;
                break;
            }
        }
    }
    if (!bound) {
        failFormat(u"Package language identity mismatch."_s);
    }
}

// Whatever the validator accepts must also load: the publication reader checks what the package rules do
// not (figure placements against the text without its legacy cover block, figure files against their
// digests, the chapter shapes). It takes the figure entries' digests, taken when they were unpacked or
// read: for a package, of the files an installation would write; for an installed folder, of the folder's
// own files exactly as this validation read them, so that every rule judges the same bytes and none of
// the files is read or hashed a second time.
void checkWithPublicationReader(const PublicationPackageContents &contents,
                                const std::optional<QString> &figureFolder)
{
    const QByteArray &publication = *contents.content(publicationFileName);
    PublicationLoader::FigureDigests figures;
    for (const QString &name : contents.namesInArchiveOrder()) {
        if (name.startsWith("figures/"_L1)) {
            figures.insert(name, *contents.sha256Hex(name));
        }
    }
    PublicationLoader::loadDocument(publication, figureFolder.value_or(QDir::tempPath()), figures);
}

// Everything but the file's digest that the signature leaves open, checked once it has verified: the
// two documents, metadata.json's book id, schema and content version, the integrity list, the figure
// references, metadata.json's identity against the signed one, the language binding, the content
// identity and, last, the publication reader itself.
ValidatedPublicationPackage checkDocuments(const PublicationPackageContents &contents,
                                           const PublicationPackageSignedManifest &signedManifest,
                                           const std::optional<QString> &figureFolder)
{
    const JsonObject publication = packageDocument(contents, publicationFileName);
    const JsonObject metadata = packageDocument(contents, metadataFileName);
    const QString bookId = json::requiredText(metadata, "book_id"_L1, missingMember);
    const JsonValue *schema = metadata.value("package_schema_version"_L1);
    if (schema == nullptr || !schema->isInteger() || schema->toInteger() < 1 || schema->toInteger() > 2) {
        failFormat(u"Unsupported package schema."_s);
    }
    const int schemaVersion = int(schema->toInteger());
    const QString contentVersion = json::requiredText(metadata, "content_version"_L1, missingMember);
    checkPublicationBookId(publication, bookId);
    validateIntegrity(metadata, contents, contentVersion);
    validateFigureReferences(publication, contents, schemaVersion);

    const std::optional<QString> publicationId =
        json::optionalText(metadata, "publication_id"_L1, invalidMember);
    const std::optional<QString> workId = json::optionalText(metadata, "work_id"_L1, invalidMember);
    const std::optional<QString> languageCode =
        json::optionalText(metadata, "language_code"_L1, invalidMember);
    const std::optional<QString> locale = json::optionalText(metadata, "locale"_L1, invalidMember);
    if (publicationId != signedManifest.publicationId || workId != signedManifest.workId ||
        languageCode != signedManifest.languageCode || (locale && *locale != signedManifest.locale) ||
        signedManifest.packageSchemaVersion != schemaVersion) {
        failFormat(u"Signed package identity mismatch."_s);
    }
    if (schemaVersion == 2) {
        validateLanguageBinding(publication, signedManifest.languageCode);
    }
    const RawChapterTexts rawTexts =
        publicationChapterContentsForLanguage(publication, signedManifest.languageCode);
    parseOptionalPublicationContentIdentity(publication, rawTexts, signedManifest.languageCode);
    checkWithPublicationReader(contents, figureFolder);

    ValidatedPublicationPackage package;
    package.bookId = bookId;
    package.packageSchemaVersion = schemaVersion;
    package.publicationVersion = signedManifest.publicationVersion;
    package.packageIdentity = signedManifest.packageIdentity;
    package.signingKeyId = signedManifest.keyId;
    package.publicationId = *publicationId;
    package.workId = *workId;
    package.languageCode = *languageCode;
    return package;
}

// ---------------------------------------------------------------------------------------------------------
// Installed folders.

struct InstalledFiles {
    /// Relative paths in listing order.
    QStringList names;
    QHash<QString, QByteArray> bytes;
};

// A folder nested deeper than a package could ever have made it is not listed further: the walk stays
// bounded in its paths, its descriptors and its stack.
constexpr int maximumInstalledDepth = 16;

[[noreturn]] void failUnreadableFolder()
{
    failFormat(u"Installed publication cannot be read."_s);
}

// Whether a file-system failure inside an installed folder says something about the folder's entries
// (their permissions, names, kinds or depth) rather than about the reader's own circumstances (open
// files, memory, a failing disk), which must never cost the user a publication.
bool isEntryFailure(const FileSystemError &error)
{
    switch (error.systemError()) {
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case EILSEQ:
    case ENXIO:
    case EISDIR:
    case ENOTDIR:
        return true;
    default:
        return false;
    }
}

/// A file of an installed folder, in listing order.
struct ListedFile {
    QString relative;
    QString path;
};

/// The files of an installed folder in listing order, and the failure that stopped the listing, if any: it
/// counts only once every file listed before it has been read, as when each file is read where it is found.
struct InstalledListing {
    QList<ListedFile> files;
    std::exception_ptr failure;
};

void listInstalledFolder(const QString &folder, const QString &prefix, int depth, QList<ListedFile> &files)
{
    if (depth > maximumInstalledDepth) {
        failUnreadableFolder();
    }
    for (const FileEntry &entry : listChildren(folder)) {
        if (entry.type == FileEntryType::link) {
            failFormat(u"Symbolic links are not allowed."_s);
        }
        if (entry.type == FileEntryType::directory) {
            listInstalledFolder(entry.path, prefix, depth + 1, files);
            continue;
        }
        if (entry.type != FileEntryType::file) {
            // A device, pipe or socket is in no package: it makes the folder invalid without being opened,
            // and the quarantine unlinks it.
            failFormat(u"Invalid installed publication contents."_s);
        }
        // The separator is "/" here; a "\" inside a name is a character of the name, and never a safe one.
        const QString relative = QDir::fromNativeSeparators(entry.path.mid(prefix.size()));
        if (relative == receiptName) {
            continue;
        }
        if (relative.startsWith(u'/') || relative.contains(u'\\') || relative.contains(".."_L1)) {
            failFormat(u"Unsafe installed package entry."_s);
        }
        files.append(ListedFile{relative, entry.path});
    }
}

InstalledListing listInstalledFiles(const QString &directory)
{
    InstalledListing listing;
    try {
        listInstalledFolder(directory, joinPath(directory, QString()), 0, listing.files);
    } catch (...) {
        listing.failure = std::current_exception();
    }
    return listing;
}

/// One listed file's bytes, or the failure of its read; neither when it was not read.
struct FileRead {
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
};

// Reads files in order until one fails, or until the reads of every worker together pass the total limit:
// the files after either are read, if at all, only once everything before them has been judged.
QList<FileRead> readListedFiles(const QList<ListedFile> &files, const ZipReadLimits &limits,
                                std::atomic<qint64> &readBytes)
{
    QList<FileRead> reads;
    reads.reserve(files.size());
    for (const ListedFile &file : files) {
        // The size is reserved before the read, so that all workers together never hold more than the total
        // limit and one entry, as one reader in listing order would.
        const qint64 expected =
            std::clamp<qint64>(QFileInfo(file.path).size(), 0, limits.maximumEntryBytes + 1);
        if (readBytes.fetch_add(expected) > limits.maximumTotalBytes) {
            break;
        }
        try {
            QByteArray bytes = readWithin(file.path, limits.maximumEntryBytes);
            readBytes += bytes.size() - expected;
            reads.append(FileRead{std::move(bytes), nullptr});
        } catch (...) {
            reads.append(FileRead{std::nullopt, std::current_exception()});
            break;
        }
    }
    return reads;
}

// Every file of an installed folder, each folder listed before its contents, judged in listing order as if
// each had been read where the listing found it. A folder that cannot be read in full fails as a format
// error, so that it is judged like any other invalid folder.
InstalledFiles installedFilesOf(const InstalledListing &listing, QList<FileRead> reads,
                                const ZipReadLimits &limits)
{
    InstalledFiles files;
    qint64 total = 0;
    try {
        for (qsizetype index = 0; index < listing.files.size(); ++index) {
            const ListedFile &file = listing.files.at(index);
            FileRead read = index < reads.size() ? std::move(reads[index]) : FileRead{};
            if (read.failure) {
                std::rethrow_exception(read.failure);
            }
            QByteArray bytes =
                read.bytes ? std::move(*read.bytes) : readWithin(file.path, limits.maximumEntryBytes);
            total += bytes.size();
            if (total > limits.maximumTotalBytes) {
                failUnreadableEntry();
            }
            files.names.append(file.relative);
            files.bytes.insert(file.relative, std::move(bytes));
        }
        if (listing.failure) {
            std::rethrow_exception(listing.failure);
        }
    } catch (const FileSystemError &error) {
        if (!isEntryFailure(error)) {
            throw;
        }
        failUnreadableFolder();
    }
    return files;
}

// The signed order when the folder has a manifest, else the reader's usual order.
QStringList installedOrder(const InstalledFiles &files)
{
    QStringList order;
    const auto manifest = files.bytes.constFind(manifestFileName);
    if (manifest != files.bytes.constEnd()) {
        const JsonValue document = parseJson(*manifest);
        const JsonValue *list = document.isObject() ? document.toObject().value("files"_L1) : nullptr;
        if (list == nullptr || !list->isArray()) {
            failFormat(u"Invalid installed publication manifest."_s);
        }
        for (const JsonValue &element : list->toArray()) {
            const QString *path = element.isObject() ? findString(element.toObject(), "path"_L1) : nullptr;
            if (path != nullptr) {
                order.append(*path);
            }
        }
        order << manifestFileName << signatureFileName;
        return order;
    }
    for (const QString &name : {publicationFileName, metadataFileName}) {
        if (files.bytes.contains(name)) {
            order.append(name);
        }
    }
    for (const QString &name : files.names) {
        if (name != publicationFileName && name != metadataFileName) {
            order.append(name);
        }
    }
    return order;
}

// The entries of the package the folder was extracted from, in its signed order: exactly what
// unpacking that package would give, so its checks run on them without packing them into an archive.
QList<std::pair<QString, QByteArray>> installedEntries(InstalledFiles files)
{
    const QStringList order = installedOrder(files);
    const QSet<QString> ordered(order.cbegin(), order.cend());
    bool complete = order.size() == files.names.size();
    for (const QString &name : files.names) {
        complete = complete && ordered.contains(name);
    }
    for (const QString &name : order) {
        complete = complete && files.bytes.contains(name);
    }
    if (!complete) {
        failFormat(u"Invalid installed publication contents."_s);
    }
    QList<std::pair<QString, QByteArray>> entries;
    entries.reserve(order.size());
    for (const QString &name : order) {
        if (!isAllowedEntryName(name)) {
            failFormat(u"Unsafe or unexpected package entry."_s);
        }
        QByteArray bytes = files.bytes.take(name);
        checkSignedDocumentSize(name, bytes.size());
        entries.append({name, std::move(bytes)});
    }
    return entries;
}

// Everything after unpacking: the entries' digests, the signature and the documents, for entries in
// archive order that have passed the entry rules. Everything it needs is passed by value, so nothing
// refers to the validator after the first suspension. Each worker task is made in a statement of its
// own: GCC 12 destroys temporaries of a co_await expression that hold closures twice.
QCoro::Task<ValidatedPackageContents>
validateEntries(QList<std::pair<QString, QByteArray>> entries, QString sha256,
                std::optional<QString> figureFolder,
                std::shared_ptr<PublicationPackageSignatureVerifier> verifier,
                std::shared_ptr<const PublicationPackageContents> known = nullptr)
{
    QCoro::Task<PublicationPackageContents> hashing =
        PublicationPackageContents::ofEntries(std::move(entries), std::move(known));
    PublicationPackageContents contents = co_await std::move(hashing);
    // The signature is verified on the worker too; only the shared registry load runs here.
    QCoro::Task<PublicationPackageSignatureClaim> claiming =
        onWorker([contents] { return PublicationPackageSignatureVerifier::readClaim(contents); });
    const PublicationPackageSignatureClaim claim = co_await std::move(claiming);
    QCoro::Task<PublicationTrustRegistry> loadingKeys = verifier->trustedKeys();
    const PublicationTrustRegistry registry = co_await std::move(loadingKeys);
    QCoro::Task<PublicationPackageSignedManifest> verification = onWorker([claim, contents, registry] {
        return PublicationPackageSignatureVerifier::verifyClaim(claim, contents, registry);
    });
    const PublicationPackageSignedManifest signedManifest = co_await std::move(verification);
    QCoro::Task<ValidatedPublicationPackage> checking = onWorker([contents, signedManifest, figureFolder] {
        return checkDocuments(contents, signedManifest, figureFolder);
    });
    ValidatedPackageContents validated;
    validated.package = co_await std::move(checking);
    validated.package.packageSha256 = std::move(sha256);
    validated.contents = std::make_shared<const PublicationPackageContents>(std::move(contents));
    co_return validated;
}

// The whole validation of the bytes of an archive file whose name has been checked, given their digest.
QCoro::Task<ValidatedPackageContents>
validateArchiveBytes(QByteArray bytes, QString sha256, std::optional<QString> figureFolder,
                     std::shared_ptr<PublicationPackageSignatureVerifier> verifier, ZipReadLimits limits)
{
    if (bytes.size() > packageFileLimit(limits)) {
        failUnreadableEntry();
    }
    QCoro::Task<UnpackPlan> planning = onWorker([bytes, limits] { return planUnpack(bytes, limits); });
    const UnpackPlan plan = co_await std::move(planning);
    // The entries are inflated on several workers at once, in consecutive runs of the archive order, each
    // with a reader of its own over the shared bytes, which nothing changes meanwhile.
    const qsizetype count = plan.names.size();
    const qint64 total = bytes.size();
    const qsizetype workers =
        std::clamp<qsizetype>(qsizetype(total / bytesPerUnpackingWorker), 1,
                              std::clamp<qsizetype>(count, 1, QThread::idealThreadCount()));
    std::vector<QCoro::Task<QList<QByteArray>>> runs;
    std::vector<qsizetype> runEnds;
    for (qsizetype worker = 0; worker < workers; ++worker) {
        const qsizetype first = count * worker / workers;
        const qsizetype end = count * (worker + 1) / workers;
        runs.push_back(
            onWorker([bytes, limits, first, end] { return readEntryContents(bytes, limits, first, end); }));
        runEnds.push_back(end);
    }
    QList<std::pair<QString, QByteArray>> entries;
    entries.reserve(count);
    bool unreadable = false;
    for (size_t run = 0; run < runs.size(); ++run) {
        QList<QByteArray> contents = co_await std::move(runs[run]);
        for (QByteArray &content : contents) {
            if (!unreadable) {
                const qsizetype index = entries.size();
                entries.append({plan.names.at(index), std::move(content)});
            }
        }
        // An entry that cannot be read ends the unpacking where it stands in the archive.
        unreadable = unreadable || entries.size() < runEnds[run];
    }
    if (unreadable || (!plan.ruleFailure && plan.beyondLimits)) {
        failUnreadableEntry();
    }
    if (plan.ruleFailure) {
        std::rethrow_exception(plan.ruleFailure);
    }
    bytes.clear();
    QCoro::Task<ValidatedPackageContents> validation =
        validateEntries(std::move(entries), std::move(sha256), std::move(figureFolder), std::move(verifier));
    co_return co_await std::move(validation);
}

// validateArchiveBytes for an archive file.
QCoro::Task<ValidatedPackageContents>
validateArchive(QString file, std::optional<QString> figureFolder,
                std::shared_ptr<PublicationPackageSignatureVerifier> verifier, ZipReadLimits limits)
{
    QCoro::Task<QByteArray> reading =
        onWorker([file, limits] { return readWithin(file, packageFileLimit(limits)); });
    QByteArray bytes = co_await std::move(reading);
    // The file's digest is needed only at the end; it is taken while the archive is unpacked.
    QCoro::Task<QString> digest = onWorker([bytes] { return encodeLowerHex(sha256(bytes)); });
    QCoro::Task<ValidatedPackageContents> validation = validateArchiveBytes(
        std::move(bytes), QString(), std::move(figureFolder), std::move(verifier), limits);
    ValidatedPackageContents validated = co_await std::move(validation);
    validated.package.packageSha256 = co_await std::move(digest);
    co_return validated;
}

void checkPackageName(const QString &file)
{
    if (!file.toLower().endsWith(".lunverisbook"_L1)) {
        failFormat(u"Unsupported publication package extension."_s);
    }
}

} // namespace

PublicationPackageValidator::PublicationPackageValidator(
    std::shared_ptr<PublicationPackageSignatureVerifier> signatureVerifier, ZipReadLimits limits)
    : _signatureVerifier(std::move(signatureVerifier)), _limits(limits)
{
}

QCoro::Task<ValidatedPublicationPackage> PublicationPackageValidator::validate(QString file) const
{
    QCoro::Task<ValidatedPackageContents> validation = validateContents(std::move(file));
    co_return (co_await std::move(validation)).package;
}

QCoro::Task<ValidatedPackageContents> PublicationPackageValidator::validateContents(QString file) const
{
    checkPackageName(file);
    QCoro::Task<ValidatedPackageContents> validation =
        validateArchive(std::move(file), std::nullopt, _signatureVerifier, _limits);
    co_return co_await std::move(validation);
}

QCoro::Task<ValidatedPackageContents>
PublicationPackageValidator::validateBytes(QString file, QByteArray archive, QString sha256) const
{
    checkPackageName(file);
    QCoro::Task<ValidatedPackageContents> validation = validateArchiveBytes(
        std::move(archive), std::move(sha256), std::nullopt, _signatureVerifier, _limits);
    co_return co_await std::move(validation);
}

QCoro::Task<ValidatedPublicationPackage>
PublicationPackageValidator::validateInstalledDirectory(QString directory) const
{
    QCoro::Task<ValidatedPackageContents> validation = validateInstalledContents(std::move(directory));
    co_return (co_await std::move(validation)).package;
}

QCoro::Task<ValidatedPackageContents> PublicationPackageValidator::validateInstalledContents(
    QString directory, std::shared_ptr<const PublicationPackageContents> known) const
{
    // Copied into the frame: nothing below touches the validator after its first suspension.
    const ZipReadLimits limits = _limits;
    const std::shared_ptr<PublicationPackageSignatureVerifier> verifier = _signatureVerifier;

    QCoro::Task<InstalledListing> listing = onWorker([directory] { return listInstalledFiles(directory); });
    const InstalledListing listed = co_await std::move(listing);
    // The files are read on several workers at once, in consecutive runs of the listing, each run into a
    // list of its own; what they read is judged in listing order afterwards.
    const qsizetype workers = std::clamp<qsizetype>(listed.files.size(), 1, QThread::idealThreadCount());
    const auto readBytes = std::make_shared<std::atomic<qint64>>(0);
    std::vector<QCoro::Task<QList<FileRead>>> runs;
    for (qsizetype worker = 0; worker < workers; ++worker) {
        const qsizetype first = listed.files.size() * worker / workers;
        const qsizetype end = listed.files.size() * (worker + 1) / workers;
        runs.push_back(onWorker([run = listed.files.sliced(first, end - first), limits, readBytes] {
            return readListedFiles(run, limits, *readBytes);
        }));
    }
    QList<FileRead> reads;
    reads.reserve(listed.files.size());
    bool complete = true;
    for (qsizetype worker = 0; worker < workers; ++worker) {
        QList<FileRead> run = co_await std::move(runs[size_t(worker)]);
        const qsizetype wanted =
            listed.files.size() * (worker + 1) / workers - listed.files.size() * worker / workers;
        // A run that stopped early leaves the files after it to be read in order.
        if (complete) {
            complete = run.size() == wanted;
            reads.append(std::move(run));
        }
    }
    QCoro::Task<QList<std::pair<QString, QByteArray>>> reading =
        onWorker([listed, reads = std::move(reads), limits]() mutable {
            return installedEntries(installedFilesOf(listed, std::move(reads), limits));
        });
    QList<std::pair<QString, QByteArray>> entries = co_await std::move(reading);
    // The figures the reader checks are the folder's own files, as read here.
    QCoro::Task<ValidatedPackageContents> validation =
        validateEntries(std::move(entries), QString(), directory, verifier, std::move(known));
    co_return co_await std::move(validation);
}

void PublicationPackageValidator::removeLeftOverTemporaryFolders(const QString &temporaryRoot)
{
    lunveris::removeLeftOverTemporaryFolders(temporaryRoot, {leftOverFolderPrefix});
}

} // namespace lunveris
