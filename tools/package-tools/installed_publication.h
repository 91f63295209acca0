#pragma once

#include "package-tools/package_builder.h"
#include "publications/publication_installation_receipt.h"
#include "publications/publication_model.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Writes what an installation leaves in a library: the package's files extracted into a folder named by
// its book id and the installation receipt beside them, without going through the installation.

namespace lunveris::test {

/// One installed folder written by writeInstalledPublication.
struct InstalledPublication {
    /// The folder: the root joined with the book id.
    QString folder;
    BuiltPackage package;
    PublicationInstallationReceipt receipt;
};

/// Extracts every file entry of archive into folder (created, with "figures"), in archive order.
void extractPackageArchive(const QByteArray &archive, const QString &folder);

/// Builds the package description describes, signed with key, and writes it into root as an
/// installation would: the extracted folder named by the book id and the receipt for catalogPublication
/// (or for none: the package's own version and file digest).
InstalledPublication
writeInstalledPublication(const QString &root, const PackageDescription &description, const PublisherKey &key,
                          const std::optional<PublicationModel> &catalogPublication = std::nullopt);

/// The catalog publication that describes exactly the package of description (status available).
PublicationModel catalogPublicationFor(const PackageDescription &description, const BuiltPackage &package);

} // namespace lunveris::test
