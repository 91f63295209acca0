/*
 * Produces on disk what an installation leaves, without running one. writeInstalledPublication
 * builds and signs the package, unpacks it into root/bookId, fills a validated-package record by
 * hand from the description, key and built package, derives the installation receipt from it and
 * writes the receipt into the same folder. The package must be built first because the extraction,
 * the identity and the digest all come from its bytes. catalogPublicationFor gives a catalog entry
 * whose hash and size match a built package.
 */
#include "package-tools/installed_publication.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/zip_reader.h"
#include "publications/validated_publication_package.h"

#include <QDir>
#include <QFileInfo>

namespace lunveris::test {

void extractPackageArchive(const QByteArray &archive, const QString &folder)
{
    // mkpath also succeeds when the folder already exists, so re-extracting into an existing
    // folder is allowed.
    if (!QDir().mkpath(folder)) {
        throw IoError(QStringLiteral("The installed folder cannot be created."));
    }
    // Default read limits apply, so an archive exceeding them fails here just as a real read
    // would.
    ZipReader reader(archive, ZipReadLimits{});
    for (qsizetype index = 0; index < reader.entries().size(); ++index) {
        const ZipEntry &entry = reader.entries().at(index);
        // Directory entries are skipped; folders are instead created below from each file's own
        // path.
        if (!entry.isFile) {
            continue;
        }
        const QString name = QString::fromUtf8(entry.rawName);
        // An empty optional means the entry's content could not be read, and it is turned into an
        // IoError so no partial file is written.
        const std::optional<QByteArray> content = reader.readContent(index);
        if (!content) {
            throw IoError(QStringLiteral("A package entry cannot be read."));
        }
        const QString path = joinPath(folder, name);
        // Creates the parent of nested entries such as figures/<digest>.png before the file is
        // written.
        if (!QDir().mkpath(QFileInfo(path).path())) {
            throw IoError(QStringLiteral("The installed folder cannot be created."));
        }
        writeFileFlushed(path, *content);
    }
}

InstalledPublication writeInstalledPublication(const QString &root, const PackageDescription &description,
                                               const PublisherKey &key,
                                               const std::optional<PublicationModel> &catalogPublication)
{
    InstalledPublication installed;
    installed.package = buildPackage(description, key);
    installed.folder = joinPath(root, description.bookId);
    extractPackageArchive(installed.package.archive, installed.folder);

    // The record is filled from the description and the build result, not by validating the
    // extracted files, so hooks that break the package still yield a receipt.
    ValidatedPublicationPackage validated;
    validated.bookId = description.bookId;
    validated.packageSchemaVersion = description.schemaVersion;
    validated.publicationVersion = description.publicationVersion;
    validated.packageIdentity = installed.package.packageIdentity;
    validated.signingKeyId = key.keyId;
    validated.packageSha256 = installed.package.archiveSha256;
    validated.publicationId = description.publicationId;
    validated.workId = description.workId;
    validated.languageCode = description.languageCode;
    // With catalogPublication empty, the receipt describes only the package itself.
    installed.receipt = PublicationInstallationReceipt::forInstallation(validated, catalogPublication);
    // The receipt is written after extraction, so the folder already exists beside the package
    // files.
    writeFileFlushed(joinPath(installed.folder, PublicationInstallationReceipt::fileName.toString()),
                     installed.receipt.toJsonText());
    return installed;
}

PublicationModel catalogPublicationFor(const PackageDescription &description, const BuiltPackage &package)
{
    PublicationModel model;
    model.publicationId = description.publicationId;
    model.workId = description.workId;
    model.languageCode = description.languageCode;
    model.title = QStringLiteral("Sample");
    model.version = description.publicationVersion;
    model.status = PublicationStatus::available;
    // A bare file name built from the publication id, not a full address.
    model.downloadUrl = description.publicationId + QStringLiteral(".lunverisbook");
    // Hash and size are taken from the final archive bytes (after editArchive), so the entry
    // matches exactly that package.
    model.fileHash = package.archiveSha256;
    model.fileSize = package.archive.size();
    model.manifestVersion = description.schemaVersion;
    return model;
}

} // namespace lunveris::test
