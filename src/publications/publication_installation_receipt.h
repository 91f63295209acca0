#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

struct PublicationModel;
struct ValidatedPublicationPackage;

/// What an installed folder was installed from, as its "installation-receipt.v1.json" records it: every
/// load and opening compares it with the re-validated folder and, given a catalog, with the catalog
/// entry. An immutable record; both digests are kept lower-cased.
struct PublicationInstallationReceipt {
    static constexpr QStringView fileName = u"installation-receipt.v1.json";

    QString publicationId;
    QString workId;
    QString languageCode;
    QString catalogVersion;
    QString catalogFileHash;
    QString packageIdentity;
    QString signingKeyId;

    /// The receipt of an installation of package, for the catalog publication it was downloaded for or
    /// for none: the catalog's version and file hash (normalised) when it has them, else the package's
    /// own signed version and file digest.
    static PublicationInstallationReceipt
    forInstallation(const ValidatedPublicationPackage &package,
                    const std::optional<PublicationModel> &catalogPublication);

    /// The receipt a file's bytes hold, or nothing when they break any rule of the format.
    static std::optional<PublicationInstallationReceipt> fromJsonText(QByteArrayView bytes);

    /// The file's bytes: the compact object, members in their fixed order, and a line feed.
    QByteArray toJsonText() const;

    friend bool operator==(const PublicationInstallationReceipt &,
                           const PublicationInstallationReceipt &) = default;
};

} // namespace lunveris
