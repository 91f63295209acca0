#pragma once

#include "platform/utc_instant.h"
#include "updates/reader_canonical_version.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace lunveris {

/// How urgently a policy asks for an update. Only a mandatory policy has an enforcement time; "revoked"
/// has no effect of its own, only the revoked-version list revokes.
enum class ReaderUpdateClassification {
    optional,
    mandatory,
    revoked,
};

/// A verified runtime policy: the reader versions it names, the installer to fetch and the window in
/// which it is valid. Immutable; only the policy verifier builds one.
class ReaderRuntimePolicy {
public:
    /// The values of a policy, in the order of its accessors.
    struct Fields {
        qint64 policySequence;
        QString keyId;
        UtcInstant expiresAtUtc;
        std::optional<UtcInstant> enforceAfterUtc;
        ReaderCanonicalVersion latestVersion;
        ReaderCanonicalVersion minimumSupportedVersion;
        QStringList revokedVersions;
        ReaderUpdateClassification updateClassification;
        QUrl installerUrl;
        QString installerFilename;
        qint64 installerSizeBytes;
        QString installerSha256;
        QString releaseManifestSha256;
        QString envelopeSha256;
    };

    /// Greater than 0; a newer policy has a higher one.
    qint64 policySequence() const { return _fields.policySequence; }
    /// The id of the registry key that signed the policy.
    const QString &keyId() const { return _fields.keyId; }
    const UtcInstant &expiresAtUtc() const { return _fields.expiresAtUtc; }
    /// From when a mandatory policy refuses the installed version; none for the other classifications.
    const std::optional<UtcInstant> &enforceAfterUtc() const { return _fields.enforceAfterUtc; }
    const ReaderCanonicalVersion &latestVersion() const { return _fields.latestVersion; }
    /// Not greater than the latest version.
    const ReaderCanonicalVersion &minimumSupportedVersion() const { return _fields.minimumSupportedVersion; }
    /// The texts of the revoked versions, ascending by version, each once.
    const QStringList &revokedVersions() const { return _fields.revokedVersions; }
    ReaderUpdateClassification updateClassification() const { return _fields.updateClassification; }
    /// An https address on the vendor host whose last path segment is the installer file name.
    const QUrl &installerUrl() const { return _fields.installerUrl; }
    const QString &installerFilename() const { return _fields.installerFilename; }
    qint64 installerSizeBytes() const { return _fields.installerSizeBytes; }
    /// Lowercase hexadecimal SHA-256 of the installer.
    const QString &installerSha256() const { return _fields.installerSha256; }
    /// Lowercase hexadecimal SHA-256 of the release manifest the policy belongs to.
    const QString &releaseManifestSha256() const { return _fields.releaseManifestSha256; }
    /// Lowercase hexadecimal SHA-256 of the UTF-8 envelope text without its trailing white space.
    const QString &envelopeSha256() const { return _fields.envelopeSha256; }

private:
    friend class Ed25519ReaderRuntimePolicyVerifier;

    explicit ReaderRuntimePolicy(Fields fields) : _fields(std::move(fields)) {}

    Fields _fields;
};

} // namespace lunveris
