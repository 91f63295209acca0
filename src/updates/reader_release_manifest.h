#pragma once

#include "updates/reader_build_info.h"
#include "updates/reader_vendor_endpoint.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace lunveris {

/// The vendor's release manifest: the latest public release of the reader, its installer and the
/// signed runtime policy it carries. Immutable.
class ReaderReleaseManifest {
public:
    /// The values of a release, in the order of its accessors.
    struct Fields {
        QString latestVersion;
        QString path;
        qint64 sizeBytes = 0;
        QString sha256;
        std::optional<QString> runtimePolicyEnvelope;
        std::optional<QString> manifestSha256;
        QUrl url;
    };

    /// Reads a manifest document strictly, in a fixed order, throwing a FormatError at the first
    /// violation: a JSON syntax error with the JSON reader's message, then "Invalid release manifest.",
    /// "Missing public release channel.", "Invalid Reader runtime policy projection." and "Invalid
    /// public release identity.". The installer address is rebuilt on vendorHost.
    static ReaderReleaseManifest parse(const QString &text,
                                       const QString &vendorHost = readerVendorEndpoint().host);

    /// The release a runtime policy names, without policy envelope or manifest digest.
    static ReaderReleaseManifest fromPolicy(QUrl url, const QString &filename, QString sha256,
                                            qint64 sizeBytes, QString latestVersion);

    explicit ReaderReleaseManifest(Fields fields) : _fields(std::move(fields)) {}

    /// Every value, for a copy with some of them changed.
    const Fields &fields() const { return _fields; }

    /// A four-part version as in 1.1.25.3.
    const QString &latestVersion() const { return _fields.latestVersion; }
    /// The installer below the downloads folder: the version, "/" and the installer's file name.
    const QString &path() const { return _fields.path; }
    qint64 sizeBytes() const { return _fields.sizeBytes; }
    /// The installer's SHA-256, lowercase hexadecimal.
    const QString &sha256() const { return _fields.sha256; }
    /// The canonical JSON text of the embedded runtime policy envelope, when the manifest has one.
    const std::optional<QString> &runtimePolicyEnvelope() const { return _fields.runtimePolicyEnvelope; }
    /// Lowercase hexadecimal SHA-256 of the manifest's canonical form without its runtime policy.
    const std::optional<QString> &manifestSha256() const { return _fields.manifestSha256; }
    /// Where the installer is fetched.
    const QUrl &url() const { return _fields.url; }

    /// Whether this release is newer than the installed build, comparing the four parts as integers. The
    /// release's first three parts may have leading zeros, as the manifest's pattern allows; a release
    /// that is not four such parts, an installed build that is not canonical, or a part beyond
    /// 2,147,483,647, is not newer.
    bool isNewerThan(QStringView installedVersion = ReaderBuildInfo::version,
                     QStringView installedBuildNumber = ReaderBuildInfo::buildNumber) const;

    friend bool operator==(const ReaderReleaseManifest &left, const ReaderReleaseManifest &right);

private:
    Fields _fields;
};

/// The manifest's address: https on the vendor endpoint, path "/downloads/reader/release-manifest.v1.json".
QUrl readerReleaseManifestUri(const ReaderVendorEndpoint &endpoint = readerVendorEndpoint());

/// Whether two installer addresses are the same, an explicit port 443 of https counting as none.
bool sameReaderInstallerUrl(const QUrl &left, const QUrl &right);

} // namespace lunveris
