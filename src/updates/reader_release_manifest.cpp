/*
 * Parses the vendor's release manifest into an immutable ReaderReleaseManifest, checks the public
 * channel's release identity, and compares a release with the installed build. parse reads the
 * JSON, finds the website_public channel, hashes the canonical manifest without its runtime
 * policy, and only then checks the release members before copying them out. The installer address
 * is rebuilt on the given host, not read from the document. fromPolicy builds the same type from a
 * verified policy's values, with no digest or envelope, so a release can be offered when no
 * manifest was fetched.
 */
#include "updates/reader_release_manifest.h"

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/sha256_hasher.h"
#include "platform/whole_pattern.h"
#include "updates/canonical_json.h"
#include "updates/reader_canonical_version.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

/// The value of a run of ASCII digits, or nothing for any other text or one beyond 64 bits.
std::optional<qint64> decimalValue(QStringView digits)
{
    // An empty run is no number, not zero.
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar character : digits) {
        const int digit = character.unicode() - u'0';
        // The bound keeps value * 10 + digit within qint64, so the loop stops before an overflow
        // instead of after. Any character outside '0' to '9' also ends it.
        if (digit < 0 || digit > 9 || value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

/// Every rule of the manifest's release members and of its public channel.
bool releaseIdentityHolds(const JsonObject &manifest, const JsonObject &channel)
{
    static const WholePattern versionPattern(QStringLiteral("\\d+\\.\\d+\\.\\d+\\.[1-9]\\d*"));
    static const WholePattern filenamePattern(
        QStringLiteral("\\d+\\.\\d+\\.\\d+\\.[1-9]\\d*/"
                       "LunverisReader-\\d+\\.\\d+\\.\\d+\\.[1-9]\\d*-windows-x64-setup\\.exe"));
    // Uppercase hexadecimal passes here; parse lowers the digest when it copies it.
    static const WholePattern sha256Pattern(QStringLiteral("[a-fA-F0-9]{64}"));

    // Product, release status and user approval must hold exactly these values.
    if (!json::isString(manifest, "product"_L1, u"Lunveris Reader") ||
        !json::isString(manifest, "release_status"_L1, u"public") ||
        !json::isTrue(manifest, "user_approved"_L1)) {
        return false;
    }
    const QString *latestVersion = json::findString(manifest, "latest_version"_L1);
    const std::optional<qint64> buildNumber = json::findInteger(manifest, "latest_build_number"_L1);
    if (latestVersion == nullptr || !buildNumber || !versionPattern.matches(*latestVersion) ||
        decimalValue(QStringView(*latestVersion).mid(latestVersion->lastIndexOf(u'.') + 1)) != buildNumber) {
        return false;
    }
    const QString expectedFilename = *latestVersion + QStringLiteral("/LunverisReader-") + *latestVersion +
                                     QStringLiteral("-windows-x64-setup.exe");
    const QString *filename = json::findString(channel, "filename"_L1);
    const std::optional<qint64> sizeBytes = json::findInteger(channel, "size_bytes"_L1);
    const QString *sha256 = json::findString(channel, "sha256"_L1);
    return json::isString(channel, "status"_L1, u"public") &&
           json::isTrue(channel, "distribution_ready"_L1) &&
           json::isTrue(channel, "website_download_available"_L1) &&
           json::isString(channel, "version"_L1, *latestVersion) &&
           json::findInteger(channel, "build_number"_L1) == buildNumber && filename != nullptr &&
           *filename == expectedFilename && filenamePattern.matches(*filename) && sizeBytes &&
           *sizeBytes > 0 && sha256 != nullptr && sha256Pattern.matches(*sha256);
}

QUrl installerUrl(const QString &vendorHost, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(vendorHost);
    url.setPath(QStringLiteral("/downloads/reader/") + path);
    return url;
}

} // namespace

ReaderReleaseManifest ReaderReleaseManifest::parse(const QString &text, const QString &vendorHost)
{
    // A JSON syntax error is thrown from parseJson before any of the messages below.
    const JsonValue document = parseJson(text.toUtf8());
    if (!document.isObject()) {
        throw FormatError(QStringLiteral("Invalid release manifest."));
    }
    const JsonObject &manifest = document.toObject();
    const JsonObject *channels = json::findObject(manifest, "distribution_channels"_L1);
    const JsonObject *channel =
        channels != nullptr ? json::findObject(*channels, "website_public"_L1) : nullptr;
    if (channel == nullptr) {
        throw FormatError(QStringLiteral("Missing public release channel."));
    }
    // A null projection counts as no policy. Only a present value that is neither null nor an
    // object is refused.
    const JsonValue *policy = manifest.value("runtime_policy");
    if (policy != nullptr && !policy->isNull() && !policy->isObject()) {
        throw FormatError(QStringLiteral("Invalid Reader runtime policy projection."));
    }

    // The digest covers every member but the policy, unknown members included, in canonical form, so
    // neither white space nor member order of the document changes it.
    JsonObject withoutPolicy = manifest;
    withoutPolicy.remove("runtime_policy");
    // The digest is taken before the identity checks and covers the manifest exactly as parsed. A
    // later failure in those checks discards it.
    QString manifestSha256 = encodeLowerHex(lunveris::sha256(encodeCanonicalJson(withoutPolicy)));

    if (!releaseIdentityHolds(manifest, *channel)) {
        throw FormatError(QStringLiteral("Invalid public release identity."));
    }

    Fields fields;
    // These members exist with these types because releaseIdentityHolds checked them just above.
    fields.latestVersion = manifest.value("latest_version")->toString();
    fields.path = channel->value("filename")->toString();
    fields.sizeBytes = channel->value("size_bytes")->toInteger();
    fields.sha256 = channel->value("sha256")->toString().toLower();
    if (policy != nullptr && policy->isObject()) {
        // The policy is kept as canonical JSON text, so its envelope text does not depend on the
        // document's formatting.
        fields.runtimePolicyEnvelope = QString::fromUtf8(encodeCanonicalJson(*policy));
    }
    fields.manifestSha256 = std::move(manifestSha256);
    // Only the path comes from the manifest. The scheme is always https and the host is
    // vendorHost.
    fields.url = installerUrl(vendorHost, fields.path);
    return ReaderReleaseManifest(std::move(fields));
}

// The path is rebuilt as version, "/" and file name to match parsed manifests. The envelope and
// manifest digest stay empty.
ReaderReleaseManifest ReaderReleaseManifest::fromPolicy(QUrl url, const QString &filename, QString sha256,
                                                        qint64 sizeBytes, QString latestVersion)
{
    Fields fields;
    fields.path = latestVersion + u'/' + filename;
    fields.latestVersion = std::move(latestVersion);
    fields.sizeBytes = sizeBytes;
    fields.sha256 = std::move(sha256);
    fields.url = std::move(url);
    return ReaderReleaseManifest(std::move(fields));
}

bool ReaderReleaseManifest::isNewerThan(QStringView installedVersion, QStringView installedBuildNumber) const
{
    const auto canonical = [](QString text) -> std::optional<ReaderCanonicalVersion> {
        try {
            return ReaderCanonicalVersion::parse(JsonValue(std::move(text)));
        } catch (const FormatError &) {
            return std::nullopt;
        }
    };
    // The manifest's pattern lets the first three parts of a release carry leading zeros ("01.1.25.3"),
    // which say nothing about its value; the build number never has one. Anything else, a sign, a letter
    // or a missing part, is no version, and comparing part by part would let it decide before the rest
    // is even looked at.
    static const WholePattern releasePattern(u"[0-9]+\\.[0-9]+\\.[0-9]+\\.(0|[1-9][0-9]*)"_s);
    // Checked before anything is split, so a malformed release never reaches the part-by-part
    // comparison.
    if (!releasePattern.matches(_fields.latestVersion)) {
        return false;
    }
    QStringList parts = _fields.latestVersion.split(u'.');
    for (QString &part : parts) {
        const qsizetype zeros =
            std::find_if(part.cbegin(), part.cend(), [](QChar digit) { return digit != u'0'; }) -
            part.cbegin();
        // At least one digit always stays. "007" loses two zeros and becomes "7"; "000" finds
        // three but loses only two and becomes "0".
        part.remove(0, std::min(zeros, part.size() - 1));
    }
    const std::optional<ReaderCanonicalVersion> installed =
        canonical(installedVersion.toString() + u'.' + installedBuildNumber.toString());
    const std::optional<ReaderCanonicalVersion> release = canonical(parts.join(u'.'));
    // An installed build number of 0 never counts as older than a release.
    if (!installed || !release || installed->parts()[3] == 0) {
        return false;
    }
    return release->compareTo(*installed) > 0;
}

bool operator==(const ReaderReleaseManifest &left, const ReaderReleaseManifest &right)
{
    const ReaderReleaseManifest::Fields &a = left._fields;
    const ReaderReleaseManifest::Fields &b = right._fields;
    return a.latestVersion == b.latestVersion && a.path == b.path && a.sizeBytes == b.sizeBytes &&
           a.sha256 == b.sha256 && a.runtimePolicyEnvelope == b.runtimePolicyEnvelope &&
           a.manifestSha256 == b.manifestSha256 && a.url == b.url;
}

QUrl readerReleaseManifestUri(const ReaderVendorEndpoint &endpoint)
{
    return readerVendorUrl(endpoint, u"/downloads/reader/release-manifest.v1.json");
}

bool sameReaderInstallerUrl(const QUrl &left, const QUrl &right)
{
    const auto normalised = [](QUrl url) {
        // QUrl reports -1 when no port is set, so an explicit 443 on https is cleared to compare
        // equal to an address with no port.
        if (url.scheme() == u"https" && url.port() == 443) {
            url.setPort(-1);
        }
        return url;
    };
    return normalised(left) == normalised(right);
}

} // namespace lunveris
