/*
 * Verifies a signed reader runtime policy in a fixed order: the trimmed envelope must be a
 * canonical object with exactly its three members, its base64 payload must match the stated
 * SHA-256 and itself be canonical JSON, the payload fields are checked against the clock, version
 * rules and installer rules, and only then is the trust registry loaded and the single key it
 * lists under the payload's key id used to check the Ed25519 signature over the payload bytes.
 * Every refusal goes through failFormat with a short message; the result carries the digest of the
 * envelope bytes.
 */
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include "platform/asset_reader.h"
#include "platform/base64.h"
#include "platform/ed25519.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "updates/canonical_json.h"

#include <initializer_list>

namespace lunveris {

namespace {

QString lowerHexSha256(QByteArrayView bytes)
{
    // Lowercase hex of the 32-byte digest, 64 characters, the form every sha256 field here is
    // compared with as text.
    return encodeLowerHex(sha256(bytes));
}

// Only called after a member-set check, so the member is there.
const JsonValue &member(const JsonObject &object, QLatin1StringView name)
{
    return *object.value(name);
}

bool matches(const JsonValue &value, const WholePattern &pattern)
{
    return value.isString() && pattern.matches(value.toString());
}

const WholePattern &tokenPattern()
{
    // Key ids and reason codes: a lowercase letter or digit first, then lowercase letters, digits,
    // '.', '_' or '-'; upper case and spaces fail.
    static const WholePattern pattern(QStringLiteral("[a-z0-9][a-z0-9._-]*"));
    return pattern;
}

const WholePattern &installerFilenamePattern()
{
    // The one accepted installer name form: a four-part numeric version and the Windows x64 setup
    // suffix, with escaped dots that match only dots.
    static const WholePattern pattern(
        QStringLiteral(R"(LunverisReader-\d+\.\d+\.\d+\.\d+-windows-x64-setup\.exe)"));
    return pattern;
}

// A text ending in "Z" that reads as an ISO-8601 date and time in UTC, a fraction of seconds allowed.
std::optional<UtcInstant> readTimestamp(const JsonValue &value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    // Parsing is left to UtcInstant; a non-string or unreadable text gives nullopt and the caller
    // picks the message.
    return UtcInstant::tryParseIso8601(value.toString());
}

// A text without a UTF-8 form (a lone surrogate) cannot be the JSON text it claims to be.
std::optional<QByteArray> toUtf8(const QString &text)
{
    if (!text.isValidUtf16()) {
        return std::nullopt;
    }
    return text.toUtf8();
}

// The signed parts of an envelope whose structure has been checked.
struct SignedPayload {
    // The decoded payload bytes, exactly those the signature covers.
    QByteArray payload;
    // The raw signature bytes, 64 once the binding check has passed.
    QByteArray signature;
    // The key id as the envelope states it, later required to equal the payload's.
    QString keyId;
};

SignedPayload readEnvelope(const QByteArray &envelopeUtf8)
{
    // Canonical parsing refuses white space, reordered members and repeated keys, so equal content
    // has one byte form and the envelope digest is stable.
    const JsonObject envelope =
        parseCanonicalJsonObject(envelopeUtf8, QStringLiteral("Invalid Reader policy envelope."),
                                 QStringLiteral("Reader policy envelope is not canonical."));
    if (!json::hasExactMembers(envelope,
                               {QLatin1StringView("schema_version"), QLatin1StringView("payload_base64"),
                                QLatin1StringView("signature")})) {
        failFormat("Unexpected Reader policy field.");
    }
    const JsonValue &payloadBase64 = member(envelope, QLatin1StringView("payload_base64"));
    // schema_version must be the integer 1; payload_base64 is only type-checked here and decoded
    // below.
    if (!json::isInteger(envelope, QLatin1StringView("schema_version"), 1) || !payloadBase64.isString()) {
        failFormat("Invalid Reader policy envelope.");
    }

    const JsonValue &signatureValue = member(envelope, QLatin1StringView("signature"));
    if (!signatureValue.isObject()) {
        failFormat("Invalid Reader policy signature.");
    }
    const JsonObject &signature = signatureValue.toObject();
    if (!json::hasExactMembers(signature,
                               {QLatin1StringView("algorithm"), QLatin1StringView("key_id"),
                                QLatin1StringView("payload_sha256"), QLatin1StringView("value")})) {
        failFormat("Unexpected Reader policy field.");
    }
    const JsonValue &keyId = member(signature, QLatin1StringView("key_id"));
    const JsonValue &payloadSha256 = member(signature, QLatin1StringView("payload_sha256"));
    const JsonValue &value = member(signature, QLatin1StringView("value"));
    // algorithm must be exactly "Ed25519"; the other three members only need to be strings at this
    // stage.
    if (!json::isString(signature, QLatin1StringView("algorithm"), u"Ed25519") || !keyId.isString() ||
        !payloadSha256.isString() || !value.isString()) {
        failFormat("Invalid Reader policy signature.");
    }

    SignedPayload result;
    // A decoding failure in either field becomes one encoding message in place of the base64
    // reader's own.
    try {
        result.payload = decodeBase64(QStringView(payloadBase64.toString()), Base64Variant::standard);
        result.signature = decodeBase64(QStringView(value.toString()), Base64Variant::standard);
    } catch (const FormatError &) {
        failFormat("Invalid Reader policy encoding.");
    }
    // Ed25519 signatures are 64 bytes; the stated digest must equal the lowercase hex SHA-256 of
    // the decoded payload, so an uppercase spelling of the right digest fails too.
    if (result.signature.size() != 64 || payloadSha256.toString() != lowerHexSha256(result.payload)) {
        failFormat("Invalid Reader policy signature binding.");
    }
    result.keyId = keyId.toString();
    return result;
}

JsonObject readPayload(const QByteArray &payload)
{
    try {
        // The decoded text is discarded: the call only proves the payload is valid UTF-8 before it
        // is parsed as JSON.
        decodeUtf8Strict(payload);
    } catch (const FormatError &) {
        failFormat("Invalid Reader policy payload encoding.");
    }
    // Not trimmed: the signed bytes themselves must be canonical.
    return parseCanonicalJsonObject(payload, QStringLiteral("Invalid Reader policy payload."),
                                    QStringLiteral("Reader policy payload is not canonical."));
}

std::optional<ReaderUpdateClassification> readClassification(const JsonObject &payload)
{
    const QLatin1StringView key("update_classification");
    // Only these three exact strings are accepted; any other text or type gives nullopt.
    if (json::isString(payload, key, u"optional")) {
        return ReaderUpdateClassification::optional;
    }
    if (json::isString(payload, key, u"mandatory")) {
        return ReaderUpdateClassification::mandatory;
    }
    if (json::isString(payload, key, u"revoked")) {
        return ReaderUpdateClassification::revoked;
    }
    return std::nullopt;
}

QStringList readRevokedVersions(const JsonValue &value)
{
    if (!value.isArray()) {
        failFormat("Invalid Reader policy revocations.");
    }
    const JsonArray &items = value.toArray();
    // Every item is type-checked before any is parsed, so a non-string anywhere gives the
    // revocations message, not a version error; an empty array gives an empty list.
    for (const JsonValue &item : items) {
        if (!item.isString()) {
            failFormat("Invalid Reader policy revocations.");
        }
    }
    QList<ReaderCanonicalVersion> versions;
    versions.reserve(items.size());
    for (const JsonValue &item : items) {
        versions.append(ReaderCanonicalVersion::parse(item));
    }
    // Strictly ascending: equal versions have equal texts, so this also refuses a repeated text.
    QStringList texts;
    texts.reserve(versions.size());
    for (qsizetype i = 0; i < versions.size(); ++i) {
        // Each version must compare above the one before it: [A, B] passes only when A is below B,
        // while [B, A] or [A, A] fails.
        if (i > 0 && versions[i - 1].compareTo(versions[i]) >= 0) {
            failFormat("Reader policy revocations are not canonical.");
        }
        texts.append(versions[i].text());
    }
    return texts;
}

// The installer address: https on the vendor host, no port but 443, no query or fragment, and the
// file name as its last path segment.
std::optional<QUrl> readInstallerUrl(const JsonValue &value, const QString &filename,
                                     const QString &vendorHost)
{
    // A non-string becomes an empty URL, which fails the checks below; StrictMode makes malformed
    // text invalid instead of repairing it.
    const QUrl url(value.isString() ? value.toString() : QString(), QUrl::StrictMode);
    // The host is compared in its fully encoded form against vendorHost exactly; port -1 means
    // none was written, and an explicit 443 is also allowed.
    if (!url.isValid() || url.scheme() != QLatin1StringView("https") ||
        url.host(QUrl::FullyEncoded) != vendorHost || (url.port() != -1 && url.port() != 443) ||
        !url.query().isEmpty() || !url.fragment().isEmpty()) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyEncoded);
    // The text after the final '/' is percent-decoded before comparison, so an encoded spelling of
    // filename also matches.
    const QString lastSegment = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8());
    // An empty path has no file segment at all.
    if (path.isEmpty() || lastSegment != filename) {
        return std::nullopt;
    }
    return url;
}

ReaderRuntimePolicy::Fields readPolicyFields(const JsonObject &payload, UtcInstant now,
                                             ReaderPolicyExpiry expiry, const QString &vendorHost,
                                             QString envelopeSha256)
{
    using Verifier = Ed25519ReaderRuntimePolicyVerifier;
    // Looks a member up by name; valid only after the member-set check below.
    const auto field = [&payload](const char *name) -> const JsonValue & {
        return member(payload, QLatin1StringView(name));
    };

    // The member set.
    if (!json::hasExactMembers(
            payload, {QLatin1StringView("schema_version"), QLatin1StringView("policy_sequence"),
                      QLatin1StringView("policy_id"), QLatin1StringView("key_id"),
                      QLatin1StringView("issued_at_utc"), QLatin1StringView("expires_at_utc"),
                      QLatin1StringView("enforce_after_utc"), QLatin1StringView("latest_version"),
                      QLatin1StringView("minimum_supported_version"), QLatin1StringView("revoked_versions"),
                      QLatin1StringView("update_classification"), QLatin1StringView("update_reason_code"),
                      QLatin1StringView("installer"), QLatin1StringView("release_manifest_sha256")})) {
        failFormat("Unexpected Reader policy field.");
    }

    // Identity: schema, sequence, policy id and key id.
    const JsonValue &sequenceValue = field("policy_sequence");
    if (!json::isInteger(payload, QLatin1StringView("schema_version"), 1) || !sequenceValue.isInteger()) {
        failFormat("Invalid Reader policy identity.");
    }
    const qint64 sequence = sequenceValue.toInteger();
    const JsonValue &policyId = field("policy_id");
    const JsonValue &keyId = field("key_id");
    // The policy id must spell the sequence: sequence 42 needs "reader-runtime-policy-42", and
    // "reader-runtime-policy-042" fails because QString::number writes no leading zero.
    if (sequence <= 0 || !policyId.isString() ||
        policyId.toString() != QLatin1StringView("reader-runtime-policy-") + QString::number(sequence) ||
        !matches(keyId, tokenPattern())) {
        failFormat("Invalid Reader policy identity.");
    }

    // The validity window, against the clock with its skew.
    const std::optional<UtcInstant> issuedAt = readTimestamp(field("issued_at_utc"));
    if (!issuedAt) {
        failFormat("Invalid Reader policy timestamp.");
    }
    const std::optional<UtcInstant> expiresAt = readTimestamp(field("expires_at_utc"));
    if (!expiresAt) {
        failFormat("Invalid Reader policy timestamp.");
    }
    // The window must be non-empty and no longer than maximumValidity: issued and expiring at the
    // same instant fails.
    if (*expiresAt <= *issuedAt || *expiresAt - *issuedAt > Verifier::maximumValidity) {
        failFormat("Invalid Reader policy validity window.");
    }
    // A policy may be issued at most clockSkew after now; anything later is refused.
    if (*issuedAt > now + Verifier::clockSkew) {
        failFormat("Reader policy is outside its validity window.");
    }
    // Expiry is checked only in the refused mode, with clockSkew of grace past the expiry time; in
    // any other mode an expired policy passes this step.
    if (expiry == ReaderPolicyExpiry::refused && *expiresAt < now - Verifier::clockSkew) {
        failFormat("Reader policy is outside its validity window.");
    }

    // Versions: the boundary and the revocations.
    ReaderCanonicalVersion latestVersion = ReaderCanonicalVersion::parse(field("latest_version"));
    ReaderCanonicalVersion minimumVersion = ReaderCanonicalVersion::parse(field("minimum_supported_version"));
    // The minimum supported version may equal the latest version but not exceed it.
    if (minimumVersion.compareTo(latestVersion) > 0) {
        failFormat("Invalid Reader policy version boundary.");
    }
    QStringList revokedVersions = readRevokedVersions(field("revoked_versions"));

    // Classification, reason and enforcement time.
    const std::optional<ReaderUpdateClassification> classification = readClassification(payload);
    if (!classification || !matches(field("update_reason_code"), tokenPattern())) {
        failFormat("Invalid Reader policy classification.");
    }
    const JsonValue &enforceValue = field("enforce_after_utc");
    std::optional<UtcInstant> enforceAfter;
    // enforce_after_utc is null or a timestamp; any other value fails because readTimestamp gives
    // nullopt.
    if (!enforceValue.isNull()) {
        enforceAfter = readTimestamp(enforceValue);
        if (!enforceAfter) {
            failFormat("Invalid Reader policy timestamp.");
        }
    }
    // An enforcement time goes with the mandatory classification and no other: mandatory with null
    // fails, as does optional or revoked with a time; the time must lie from issue to expiry, both
    // ends included.
    if ((*classification == ReaderUpdateClassification::mandatory) != enforceAfter.has_value() ||
        (enforceAfter && (*enforceAfter < *issuedAt || *enforceAfter > *expiresAt))) {
        failFormat("Invalid Reader policy enforcement boundary.");
    }

    // The installer.
    const JsonValue &installerValue = field("installer");
    if (!installerValue.isObject()) {
        failFormat("Invalid Reader policy installer.");
    }
    const JsonObject &installer = installerValue.toObject();
    if (!json::hasExactMembers(installer, {QLatin1StringView("url"), QLatin1StringView("filename"),
                                           QLatin1StringView("size_bytes"), QLatin1StringView("sha256")})) {
        failFormat("Unexpected Reader policy field.");
    }
    const JsonValue &filename = member(installer, QLatin1StringView("filename"));
    const JsonValue &sizeBytes = member(installer, QLatin1StringView("size_bytes"));
    const JsonValue &installerSha256 = member(installer, QLatin1StringView("sha256"));
    // size_bytes must be a positive integer and sha256 a lowercase hex digest; the file name is
    // validated here before the URL check relies on it.
    if (!matches(filename, installerFilenamePattern()) || !sizeBytes.isInteger() ||
        sizeBytes.toInteger() <= 0 || !installerSha256.isString() ||
        !isLowerHexSha256(installerSha256.toString())) {
        failFormat("Invalid Reader policy installer.");
    }
    std::optional<QUrl> installerUrl =
        readInstallerUrl(member(installer, QLatin1StringView("url")), filename.toString(), vendorHost);
    if (!installerUrl) {
        failFormat("Invalid Reader policy installer.");
    }

    // The release-manifest binding.
    const JsonValue &releaseManifestSha256 = field("release_manifest_sha256");
    if (!releaseManifestSha256.isString() || !isLowerHexSha256(releaseManifestSha256.toString())) {
        failFormat("Invalid Reader release-manifest binding.");
    }

    // The policy id, issue time and reason code are checked but not carried into the fields.
    return ReaderRuntimePolicy::Fields{
        .policySequence = sequence,
        .keyId = keyId.toString(),
        .expiresAtUtc = *expiresAt,
        .enforceAfterUtc = enforceAfter,
        .latestVersion = std::move(latestVersion),
        .minimumSupportedVersion = std::move(minimumVersion),
        .revokedVersions = std::move(revokedVersions),
        .updateClassification = *classification,
        .installerUrl = std::move(*installerUrl),
        .installerFilename = filename.toString(),
        .installerSizeBytes = sizeBytes.toInteger(),
        .installerSha256 = installerSha256.toString(),
        .releaseManifestSha256 = releaseManifestSha256.toString(),
        .envelopeSha256 = std::move(envelopeSha256),
    };
}

// The Ed25519 public key that the registry trusts to sign policy `sequence` under keyId.
QByteArray selectTrustedKey(const QString &registryText, const QString &keyId, qint64 sequence)
{
    // The registry document.
    JsonValue registryValue;
    try {
        // A registry text with a lone surrogate leaves registryValue null, like a parse failure,
        // so both reach the same registry message.
        const std::optional<QByteArray> utf8 = toUtf8(registryText);
        if (utf8) {
            registryValue = parseJson(*utf8);
        }
    } catch (const FormatError &) {
        registryValue = JsonValue();
    }
    if (!registryValue.isObject()) {
        failFormat("Invalid Reader policy trust registry.");
    }
    const JsonObject &registry = registryValue.toObject();
    if (!json::hasExactMembers(registry,
                               {QLatin1StringView("schema_version"), QLatin1StringView("trusted_keys")})) {
        failFormat("Unexpected Reader policy field.");
    }
    const JsonValue &trustedKeys = member(registry, QLatin1StringView("trusted_keys"));
    if (!json::isInteger(registry, QLatin1StringView("schema_version"), 1) || !trustedKeys.isArray()) {
        failFormat("Invalid Reader policy trust registry.");
    }

    // The key entry: items that are not objects are no entries at all; a key id listed twice is ambiguous.
    const JsonObject *entry = nullptr;
    int matchCount = 0;
    // Non-object items are skipped rather than refused; every matching object is counted, so no
    // match and two matches both fail.
    for (const JsonValue &item : trustedKeys.toArray()) {
        if (!item.isObject()) {
            continue;
        }
        if (json::isString(item.toObject(), QLatin1StringView("key_id"), keyId)) {
            entry = &item.toObject();
            ++matchCount;
        }
    }
    if (matchCount != 1) {
        failFormat("Unknown Reader policy signing key.");
    }

    // The entry's member set.
    if (!json::hasExactMembers(
            *entry,
            {QLatin1StringView("key_id"), QLatin1StringView("algorithm"), QLatin1StringView("public_key"),
             QLatin1StringView("environment"), QLatin1StringView("status"), QLatin1StringView("purpose"),
             QLatin1StringView("fingerprint_sha256"), QLatin1StringView("valid_from_sequence"),
             QLatin1StringView("valid_until_sequence"), QLatin1StringView("created_at_utc"),
             QLatin1StringView("activated_at_utc"), QLatin1StringView("retired_at_utc"),
             QLatin1StringView("compromised_at_utc")})) {
        failFormat("Unexpected Reader policy field.");
    }

    // Trust: test and fixture keys never sign a policy a released reader obeys.
    const auto field = [entry](const char *name) -> const JsonValue & {
        return member(*entry, QLatin1StringView(name));
    };
    const JsonValue &validFrom = field("valid_from_sequence");
    const JsonValue &validUntil = field("valid_until_sequence");
    const JsonValue &publicKey = field("public_key");
    const JsonValue &fingerprint = field("fingerprint_sha256");
    // Every condition must hold: a production Ed25519 key for policy signing, active and never
    // compromised, whose sequence range covers this policy; valid_from 3 with valid_until null
    // trusts sequences 3 and up. A key id containing "test" or "fixture" fails whatever its entry
    // says.
    const bool trusted =
        json::isString(*entry, QLatin1StringView("algorithm"), u"Ed25519") &&
        json::isString(*entry, QLatin1StringView("purpose"), u"reader-runtime-policy-signing") &&
        json::isString(*entry, QLatin1StringView("environment"), u"production") &&
        !keyId.contains(QLatin1StringView("test")) && !keyId.contains(QLatin1StringView("fixture")) &&
        json::isString(*entry, QLatin1StringView("status"), u"active") &&
        field("compromised_at_utc").isNull() && validFrom.isInteger() && validFrom.toInteger() > 0 &&
        validFrom.toInteger() <= sequence &&
        (validUntil.isNull() || (validUntil.isInteger() && validUntil.toInteger() >= sequence)) &&
        publicKey.isString() && fingerprint.isString();
    if (!trusted) {
        failFormat("Untrusted Reader policy signing key.");
    }

    // The public key and its fingerprint.
    QByteArray key;
    try {
        key = decodeBase64(QStringView(publicKey.toString()), Base64Variant::standard);
    } catch (const FormatError &) {
        failFormat("Invalid Reader policy public key.");
    }
    // An Ed25519 public key is 32 bytes, and its lowercase hex SHA-256 must equal the listed
    // fingerprint.
    if (key.size() != 32 || lowerHexSha256(key) != fingerprint.toString()) {
        failFormat("Invalid Reader policy public key.");
    }
    return key;
}

QCoro::Task<QString> readTrustRegistryAsset(std::shared_ptr<const AssetReader> assets)
{
    // The read completes inside the coroutine, with no suspension.
    co_return assets->readText(QString(readerPolicyTrustRegistryAsset));
}

} // namespace

ReaderPolicyTrustRegistryLoader loadReaderPolicyTrustRegistryAsset(std::shared_ptr<const AssetReader> assets)
{
    // The loader keeps its own share of the asset reader, and each call reads the registry asset
    // again.
    return [assets = std::move(assets)] { return readTrustRegistryAsset(assets); };
}

Ed25519ReaderRuntimePolicyVerifier::Ed25519ReaderRuntimePolicyVerifier(
    ReaderPolicyTrustRegistryLoader loadTrustRegistry, QString vendorHost)
    : _loadTrustRegistry(std::move(loadTrustRegistry)), _vendorHost(std::move(vendorHost))
{
    // An empty loader is refused here, so verifyEnvelope calls it without a check.
    if (!_loadTrustRegistry) {
        throw StateError(QStringLiteral("A policy verifier needs a trust registry loader."));
    }
}

QCoro::Task<ReaderRuntimePolicy>
Ed25519ReaderRuntimePolicyVerifier::verifyEnvelope(QString envelopeText, UtcInstant now,
                                                   ReaderPolicyExpiry expiry) const
{
    // The digest stored later is of these trimmed UTF-8 bytes, not of the text as received.
    const std::optional<QByteArray> envelopeUtf8 = toUtf8(trimReaderPolicyEnvelope(envelopeText));
    if (!envelopeUtf8) {
        failFormat("Invalid Reader policy envelope.");
    }
    const SignedPayload signedPayload = readEnvelope(*envelopeUtf8);
    const JsonObject payload = readPayload(signedPayload.payload);
    ReaderRuntimePolicy::Fields fields =
        readPolicyFields(payload, now, expiry, _vendorHost, lowerHexSha256(*envelopeUtf8));
    // The envelope's key id lies outside the signed bytes, so it must equal the signed one in the
    // payload.
    if (fields.keyId != signedPayload.keyId) {
        failFormat("Reader policy key binding mismatch.");
    }

    // The one wait; nothing after it touches this verifier.
    QCoro::Task<QString> loadingRegistry = _loadTrustRegistry();
    const QString registry = co_await std::move(loadingRegistry);
    // The registry is read only after every payload check, so a malformed policy fails without
    // loading it; the key is chosen by the signed key id and sequence.
    const QByteArray publicKey = selectTrustedKey(registry, fields.keyId, fields.policySequence);
    // The signature covers the decoded payload bytes, not the envelope or its base64 text.
    if (!verifyEd25519(signedPayload.payload, signedPayload.signature, publicKey)) {
        failFormat("Invalid Reader policy signature.");
    }
    co_return ReaderRuntimePolicy(std::move(fields));
}

} // namespace lunveris
