#pragma once

#include <QString>

namespace lunveris {

/// What validating a package establishes: the identity facts that installation, receipts and the
/// catalog binding rely on.
struct ValidatedPublicationPackage {
    /// metadata.json "book_id"; names the installed folder.
    QString bookId;
    /// 1 or 2.
    int packageSchemaVersion = 0;
    /// The signed manifest's "publication_version".
    QString publicationVersion;
    /// The signed manifest's "package_identity".
    QString packageIdentity;
    /// The "key_id" of the package signature.
    QString signingKeyId;
    /// Lowercase hexadecimal SHA-256 of the validated file; for an installed folder, of the temporary
    /// archive built from it.
    QString packageSha256;
    QString publicationId;
    QString workId;
    QString languageCode;

    friend bool operator==(const ValidatedPublicationPackage &,
                           const ValidatedPublicationPackage &) = default;
};

} // namespace lunveris
