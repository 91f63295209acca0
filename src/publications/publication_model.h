#pragma once

#include "publications/publication_status.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace lunveris {

/// One language publication of a catalog work, as the catalog describes it: an immutable record.
struct PublicationModel {
    /// Unique in the whole catalog; installed catalog publications are named by it.
    QString publicationId;
    /// The id of the work that lists it.
    QString workId;
    QString languageCode;
    QString title;
    /// The current version, ordered by comparePublicationVersions.
    QString version;
    PublicationStatus status = PublicationStatus::unavailable;
    /// A reference that the downloads resolve against the catalog's address.
    std::optional<QString> downloadUrl;
    /// The package's SHA-256 as the catalog writes it; the downloads check its form.
    std::optional<QString> fileHash;
    /// The package's size in bytes.
    std::optional<qint64> fileSize;
    /// The package schema version the publication is built for, above 0.
    qint64 manifestVersion = 0;

    /// The file hash as every comparison reads it: trimmed and lower-cased; nothing when there is none.
    std::optional<QString> normalizedFileHash() const;
    /// The version as every comparison reads it: trimmed.
    QString normalizedVersion() const;

    /// The same normalisations for a hash or version recorded elsewhere (an installation, an anchor).
    static QString normalizeFileHash(QStringView fileHash);
    static QString normalizeVersion(QStringView version);

    friend bool operator==(const PublicationModel &, const PublicationModel &) = default;
};

} // namespace lunveris
