#pragma once

#include "platform/zip_reader.h"
#include "publications/validated_package_contents.h"
#include "publications/validated_publication_package.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace lunveris {

class PublicationPackageContents;
class PublicationPackageSignatureVerifier;

/// Decides whether a publication package file may be installed, and whether an installed publication
/// folder is still exactly what a valid package produces.
///
/// Nothing is repaired: the first rule that fails ends the validation with a FormatError whose fixed
/// message the library turns into a quarantine reason. A package that passes also passes the
/// publication.json reader, so that whatever is installed loads. Stateless apart from the verifier's
/// registry memo, so validations of different files may run at the same time; unpacking and hashing
/// run on worker threads. A running validation holds what it needs, so the validator may go first.
class PublicationPackageValidator {
public:
    explicit PublicationPackageValidator(
        std::shared_ptr<PublicationPackageSignatureVerifier> signatureVerifier, ZipReadLimits limits = {});

    /// The validated package file (its name must end in ".lunverisbook", in any letter case).
    QCoro::Task<ValidatedPublicationPackage> validate(QString file) const;

    /// validate, also giving the entries it validated.
    QCoro::Task<ValidatedPackageContents> validateContents(QString file) const;

    /// validate, for the bytes archive already read from file (whose name is checked all the same), with
    /// their lowercase hexadecimal SHA-256 sha256 as the caller took it while they arrived: the package
    /// checked is exactly the bytes hashed, and nothing is read or hashed again.
    QCoro::Task<ValidatedPackageContents> validateBytes(QString file, QByteArray archive,
                                                        QString sha256) const;

    /// The validation of the package an installed folder (or a staging folder) was extracted from, in
    /// its signed order; the installation receipt is left aside. The folder's files are checked as the
    /// entries of that package without packing them into an archive, so nothing is written, and the
    /// result's packageSha256 is empty: there is no package file. A folder that cannot be read in full
    /// (an entry without permission, a name that is not valid text, folders nested deeper than any
    /// package makes) fails with "Installed publication cannot be read."; failures of the reader's own
    /// circumstances (no descriptors or memory left, a failing disk) pass unchanged.
    QCoro::Task<ValidatedPublicationPackage> validateInstalledDirectory(QString directory) const;

    /// validateInstalledDirectory, also giving the entries it read and checked. A file whose bytes equal
    /// those of the entry of its name in known (the entries a validation checked before) takes that
    /// entry's digest instead of being hashed again; every rule still runs on the files as read here.
    QCoro::Task<ValidatedPackageContents>
    validateInstalledContents(QString directory,
                              std::shared_ptr<const PublicationPackageContents> known = nullptr) const;

    /// Deletes the folders that earlier versions left in temporaryRoot (the system's temporary location)
    /// when a validation of an installed folder was interrupted: only folders whose names begin with
    /// their prefix, each deleted inside temporaryRoot without following links. Never fails.
    static void removeLeftOverTemporaryFolders(const QString &temporaryRoot);

private:
    std::shared_ptr<PublicationPackageSignatureVerifier> _signatureVerifier;
    ZipReadLimits _limits;
};

} // namespace lunveris
