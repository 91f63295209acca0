/*
 * Builds signed runtime-policy envelopes and the key registry that trusts their signer, so tests
 * can produce inputs for the policy verifier. Each signer holds a key id and one Ed25519 key pair.
 * `payload` builds the policy object. `envelopeText` canonically encodes it, signs those exact
 * bytes through `envelope`, and encodes the result canonically again. `registryEntry` and
 * `registryText` publish the same key id and public key. `makeTestPolicyVerifier` connects a
 * verifier to a shared registry text.
 */
#include "package-tools/reader_policy_envelope_signer.h"

#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "updates/canonical_json.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include <chrono>

namespace lunveris::test {

namespace {

// Finishes at once with a copy of the text the pointer refers to when the coroutine runs.
QCoro::Task<QString> deliverRegistry(std::shared_ptr<const QString> registryText)
{
    co_return *registryText;
}

} // namespace

ReaderPolicyEnvelopeSigner::ReaderPolicyEnvelopeSigner(QString keyId)
    : _keyId(std::move(keyId)), _keys(Ed25519KeyPair::generate())
{
}

// The same seed always yields the same key pair, so signatures made by this signer are
// reproducible.
ReaderPolicyEnvelopeSigner::ReaderPolicyEnvelopeSigner(QByteArrayView seed, QString keyId)
    : _keyId(std::move(keyId)), _keys(Ed25519KeyPair::fromSeed(seed))
{
}

QByteArray ReaderPolicyEnvelopeSigner::sign(QByteArrayView message) const
{
    return _keys.sign(message);
}

JsonObject ReaderPolicyEnvelopeSigner::payload(qint64 sequence, UtcInstant issuedAt) const
{
    // The filename appears both in the installer URL path and in the `filename` field, so the two
    // always agree.
    const QString filename = QStringLiteral("LunverisReader-1.1.24.27-windows-x64-setup.exe");
    // The sequence is written into both `policy_sequence` and `policy_id`; for example, sequence 3
    // gives "reader-runtime-policy-3". The expiry is `issuedAt` plus seven days.
    return JsonObject{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("policy_sequence"), sequence},
        {QStringLiteral("policy_id"), QStringLiteral("reader-runtime-policy-%1").arg(sequence)},
        {QStringLiteral("key_id"), _keyId},
        {QStringLiteral("issued_at_utc"), issuedAt.toIso8601()},
        {QStringLiteral("expires_at_utc"), (issuedAt + std::chrono::days(7)).toIso8601()},
        {QStringLiteral("enforce_after_utc"), nullptr},
        {QStringLiteral("latest_version"), "1.1.24.27"},
        {QStringLiteral("minimum_supported_version"), "1.1.0.0"},
        {QStringLiteral("revoked_versions"), JsonArray{}},
        {QStringLiteral("update_classification"), "optional"},
        {QStringLiteral("update_reason_code"), "routine-release"},
        {QStringLiteral("installer"),
         JsonObject{
             {QStringLiteral("url"),
              QStringLiteral("https://%1/downloads/reader/1.1.24.27/%2").arg(vendorHost, filename)},
             {QStringLiteral("filename"), filename},
             {QStringLiteral("size_bytes"), 104'857'600},
             {QStringLiteral("sha256"), QString(64, u'a')},
         }},
        {QStringLiteral("release_manifest_sha256"), QString(64, u'c')},
    };
}

JsonObject ReaderPolicyEnvelopeSigner::envelope(QByteArrayView payloadBytes) const
{
    // `payloadBytes` are used untouched for the base64 copy, the SHA-256 digest and the signature,
    // so a test can pass bytes that are not canonical or have been altered after signing. All
    // three fields describe the same bytes.
    return JsonObject{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("payload_base64"), encodeBase64(payloadBytes, Base64Variant::standard)},
        {QStringLiteral("signature"),
         JsonObject{
             {QStringLiteral("algorithm"), "Ed25519"},
             {QStringLiteral("key_id"), _keyId},
             {QStringLiteral("payload_sha256"), encodeLowerHex(sha256(payloadBytes))},
             {QStringLiteral("value"), encodeBase64(sign(payloadBytes), Base64Variant::standard)},
         }},
    };
}

QString ReaderPolicyEnvelopeSigner::envelopeText(const JsonObject &payload) const
{
    // The inner encoding fixes the exact bytes that get signed. The outer encoding makes the
    // envelope text itself deterministic.
    return QString::fromUtf8(encodeCanonicalJson(envelope(encodeCanonicalJson(payload))));
}

JsonObject ReaderPolicyEnvelopeSigner::registryEntry() const
{
    // The fingerprint is the lowercase hex SHA-256 of the same public key bytes that are
    // base64-encoded above it.
    return JsonObject{
        {QStringLiteral("key_id"), _keyId},
        {QStringLiteral("algorithm"), "Ed25519"},
        {QStringLiteral("public_key"), encodeBase64(_keys.publicKey, Base64Variant::standard)},
        {QStringLiteral("environment"), "production"},
        {QStringLiteral("status"), "active"},
        {QStringLiteral("purpose"), "reader-runtime-policy-signing"},
        {QStringLiteral("fingerprint_sha256"), encodeLowerHex(sha256(_keys.publicKey))},
        {QStringLiteral("valid_from_sequence"), 1},
        {QStringLiteral("valid_until_sequence"), nullptr},
        {QStringLiteral("created_at_utc"), "2025-01-01T00:00:00Z"},
        {QStringLiteral("activated_at_utc"), "2025-01-01T00:00:00Z"},
        {QStringLiteral("retired_at_utc"), nullptr},
        {QStringLiteral("compromised_at_utc"), nullptr},
    };
}

QString ReaderPolicyEnvelopeSigner::registryText() const
{
    // Wraps the single entry for this key in the same document layout the static overload writes.
    return registryText(JsonArray{registryEntry()});
}

QString ReaderPolicyEnvelopeSigner::registryText(const JsonArray &entries)
{
    // Uses `writeJson` rather than the canonical encoder, since the registry is not signed here.
    return QString::fromUtf8(writeJson(JsonObject{
        {QStringLiteral("schema_version"), 1},
        {QStringLiteral("trusted_keys"), entries},
    }));
}

std::shared_ptr<Ed25519ReaderRuntimePolicyVerifier>
makeTestPolicyVerifier(std::shared_ptr<const QString> registryText)
{
    // The lambda holds the shared pointer rather than the string, so every registry fetch reads
    // the text through it again instead of a copy taken at construction.
    return std::make_shared<Ed25519ReaderRuntimePolicyVerifier>(
        [registryText] { return deliverRegistry(registryText); },
        QString(ReaderPolicyEnvelopeSigner::vendorHost));
}

} // namespace lunveris::test
