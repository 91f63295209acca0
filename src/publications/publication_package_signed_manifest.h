#pragma once

#include <QString>

namespace lunveris {

/// The identity a package's verified manifest states, with the id of the key that signed it.
struct PublicationPackageSignedManifest {
    QString workId;
    QString publicationId;
    QString languageCode;
    /// Such as "de-DE".
    QString locale;
    /// Such as "3.1".
    QString publicationVersion;
    /// Above 0; kept at full width so that no large value can pass for a small one.
    qint64 packageSchemaVersion = 0;
    /// 64 lowercase hexadecimal digits: the digest over the manifest's file list.
    QString packageIdentity;
    QString keyId;

    friend bool operator==(const PublicationPackageSignedManifest &,
                           const PublicationPackageSignedManifest &) = default;
};

} // namespace lunveris
