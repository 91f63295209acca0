#pragma once

#include "platform/json_value.h"
#include "platform/utc_instant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace lunveris::test {
class ReaderPolicyEnvelopeSigner;
}

namespace lunveris::demo {

class DemoVendorServer;

/// What the demo vendor publishes: the release and the runtime policy signed for it.
struct DemoReleaseOptions {
    QString latestVersion = QStringLiteral("1.1.24.27");
    qint64 installerSizeBytes = 52'428'800;
    /// Lowercase or upper-case hexadecimal; the policy carries it lowercased.
    QString installerSha256 =
        QStringLiteral("5f0c2b8e7a1d4c3b9e6f8a2d1c4b7e9f0a3d6c8b2e5f7a1c4d9b3e6f8a2c5d7e");
    /// The host the installer addresses name.
    QString vendorHost = QStringLiteral("localhost");

    qint64 policySequence = 1;
    UtcInstant issuedAt = UtcInstant::now();
    /// At most 31 days.
    std::chrono::seconds validity = std::chrono::days(14);
    /// Only for the "mandatory" classification.
    std::optional<UtcInstant> enforceAfter;
    QString minimumSupportedVersion = QStringLiteral("1.1.0.0");
    QStringList revokedVersions;
    QString classification = QStringLiteral("optional");
};

/// A release manifest with its embedded, signed runtime policy, bound to the manifest's digest.
class DemoRelease {
public:
    static DemoRelease build(const test::ReaderPolicyEnvelopeSigner &signer,
                             const DemoReleaseOptions &options);

    /// The manifest document, members in publishing order (not canonical).
    const JsonObject &manifest() const { return _manifest; }
    /// The served text of manifest().
    QByteArray text() const;
    /// The policy envelope's canonical text.
    const QString &envelopeText() const { return _envelopeText; }
    /// The SHA-256 of the manifest's canonical form without its policy, which the policy names.
    const QString &manifestSha256() const { return _manifestSha256; }
    /// "<version>/LunverisReader-<version>-windows-x64-setup.exe".
    QString installerPath() const;

private:
    JsonObject _manifest;
    QString _envelopeText;
    QString _manifestSha256;
};

/// Where the release manifest is served.
inline constexpr const char *demoReleaseManifestPath = "/downloads/reader/release-manifest.v1.json";

/// Serves release at demoReleaseManifestPath.
void serveRelease(DemoVendorServer &server, const DemoRelease &release);

} // namespace lunveris::demo
