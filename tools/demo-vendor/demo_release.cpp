/*
 * Builds the demo release manifest and the signed runtime policy bound to it, and serves the
 * manifest through the demo server. build fills the manifest, hashes its canonical JSON, puts that
 * hash into the policy payload and signs the payload. Only after signing does it embed the
 * envelope in the manifest, so the hash covers the manifest without its policy. The served text is
 * fixed at the moment serveRelease registers the route.
 */
#include "demo_release.h"

#include "demo_vendor_server.h"

#include "package-tools/reader_policy_envelope_signer.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "updates/canonical_json.h"

namespace lunveris::demo {

DemoRelease DemoRelease::build(const test::ReaderPolicyEnvelopeSigner &signer,
                               const DemoReleaseOptions &options)
{
    const QString &version = options.latestVersion;
    const QString filename = QStringLiteral("LunverisReader-%1-windows-x64-setup.exe").arg(version);
    const qint64 buildNumber = version.mid(version.lastIndexOf(u'.') + 1).toLongLong();

    DemoRelease release;
    release._manifest = JsonObject{
        {QStringLiteral("product"), "Lunveris Reader"},
        {QStringLiteral("release_status"), "public"},
        {QStringLiteral("user_approved"), true},
        {QStringLiteral("latest_version"), version},
        {QStringLiteral("latest_build_number"), buildNumber},
        {QStringLiteral("distribution_channels"),
         JsonObject{{QStringLiteral("website_public"),
                     JsonObject{
                         {QStringLiteral("status"), "public"},
                         {QStringLiteral("distribution_ready"), true},
                         {QStringLiteral("website_download_available"), true},
                         {QStringLiteral("version"), version},
                         {QStringLiteral("build_number"), buildNumber},
                         {QStringLiteral("filename"), version + u'/' + filename},
                         {QStringLiteral("size_bytes"), options.installerSizeBytes},
                         {QStringLiteral("sha256"), options.installerSha256},
                     }}}},
    };
    // Hashed before runtime_policy is inserted; inserting the policy first would make the hash
    // depend on the policy that carries it.
    release._manifestSha256 = encodeLowerHex(sha256(encodeCanonicalJson(release._manifest)));

    JsonObject payload = signer.payload(options.policySequence, options.issuedAt);
    // Expiry is issuedAt plus validity, 14 days by default.
    payload.insert(QStringLiteral("expires_at_utc"), (options.issuedAt + options.validity).toIso8601());
    payload.insert(QStringLiteral("enforce_after_utc"),
                   options.enforceAfter ? JsonValue(options.enforceAfter->toIso8601()) : JsonValue(nullptr));
    payload.insert(QStringLiteral("latest_version"), version);
    payload.insert(QStringLiteral("minimum_supported_version"), options.minimumSupportedVersion);
    JsonArray revoked;
    for (const QString &entry : options.revokedVersions) {
        revoked.append(entry);
    }
    payload.insert(QStringLiteral("revoked_versions"), revoked);
    payload.insert(QStringLiteral("update_classification"), options.classification);
    // The installer address is built from vendorHost, a folder named after the version and the
    // filename; the policy lowercases the hash, while the manifest keeps it as given.
    payload.insert(
        QStringLiteral("installer"),
        JsonObject{
            {QStringLiteral("url"),
             QStringLiteral("https://%1/downloads/reader/%2/%3").arg(options.vendorHost, version, filename)},
            {QStringLiteral("filename"), filename},
            {QStringLiteral("size_bytes"), options.installerSizeBytes},
            {QStringLiteral("sha256"), options.installerSha256.toLower()},
        });
    payload.insert(QStringLiteral("release_manifest_sha256"), release._manifestSha256);
    release._envelopeText = signer.envelopeText(payload);
    // The envelope text is parsed back so that the manifest embeds it as a JSON object and not as
    // a string.
    release._manifest.insert(QStringLiteral("runtime_policy"), parseJson(release._envelopeText.toUtf8()));
    return release;
}

QByteArray DemoRelease::text() const
{
    // The served text is the JSON followed by a newline.
    return writeJson(_manifest) + '\n';
}

QString DemoRelease::installerPath() const
{
    const QString version = _manifest.value("latest_version")->toString();
    // The version names both the folder and the filename.
    return QStringLiteral("%1/LunverisReader-%1-windows-x64-setup.exe").arg(version);
}

void serveRelease(DemoVendorServer &server, const DemoRelease &release)
{
    // The text is captured when the route is registered, and every GET returns those bytes with
    // status 200.
    server.route(QByteArrayLiteral("GET"), QByteArray(demoReleaseManifestPath),
                 [text = release.text()](const DemoRequest &) { return DemoResponse::withBody(200, text); });
}

} // namespace lunveris::demo
