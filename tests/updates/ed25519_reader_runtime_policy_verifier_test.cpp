/*
 * Checks a verifier of signed Reader runtime policy envelopes by building a correctly signed
 * envelope and trust registry, changing one thing in them, and comparing either the failure
 * message or the resulting policy. A Scenario holds the signer, the payload object, optional raw
 * payload bytes, two edit hooks, the registry entries and the verification time. Its verify()
 * encodes and signs the payload, wraps it in an envelope, applies the hooks, and runs a verifier
 * built from the registry text. Each parameterised row edits a fresh Scenario and expects the
 * message of the first check that fails, so rows that combine two faults pin down the order of the
 * checks. Further tests cover the fields of the built policy, envelope trimming and digest, where
 * the vendor host and the registry come from, and the signer against published Ed25519 vectors.
 */
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include "package-tools/reader_policy_envelope_signer.h"
#include "platform/base64.h"
#include "platform/ed25519.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "support/failure_of.h"
#include "support/memory_asset_reader.h"
#include "support/run_task.h"
#include "updates/canonical_json.h"
#include "updates/reader_vendor_endpoint.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using test::ReaderPolicyEnvelopeSigner;

// Issue time the signer's payloads carry by default; the default verification time is this same
// instant, and every time in the rows is an offset from it.
constexpr UtcInstant issued = ReaderPolicyEnvelopeSigner::defaultIssuedAt;
// Length of the signer's default validity window: the built policy expires at issued + sevenDays,
// and the boundary rows step nine or eleven minutes past that point.
constexpr auto sevenDays = std::chrono::seconds(std::chrono::days(7));

// Formats a time relative to issued as the ISO 8601 text the payload's time fields hold; at(0s) is
// the issue time itself and at(-1s) is one second before it.
QString at(std::chrono::seconds offset)
{
    return (issued + offset).toIso8601();
}

// One verification: what is signed, how the envelope is then changed, the registry, the time.
struct Scenario {
    // Declared before payload and registryEntries because both initialisers call it; members are
    // built in declaration order, so moving it below them would read a signer not yet constructed.
    ReaderPolicyEnvelopeSigner signer;
    // Rows edit this object before verify(), which then encodes it canonically and signs the
    // result unless payloadBytes is set.
    JsonObject payload = signer.payload();
    /// Signed in place of the payload's canonical encoding.
    std::optional<QByteArray> payloadBytes;
    // Runs after signing, on the envelope object, so its edits change the envelope without a new
    // signature; it also gets the signed bytes so a row can recompute their digest.
    void (*editEnvelope)(JsonObject &envelope, const QByteArray &payloadBytes) = nullptr;
    // Runs last, on the finished canonical envelope text, for edits such as extra blanks or
    // repeated members that no JsonObject can express.
    QString (*editText)(const QString &text) = nullptr;
    // Holds only the signer's own entry by default, so an unedited Scenario verifies.
    JsonArray registryEntries{signer.registryEntry()};
    /// Replaces the registry made of registryEntries.
    std::optional<QString> registryText;
    // Verification time; the default issue instant lies inside the validity window.
    UtcInstant now = issued;
    // Refused by default, so a time past expiry fails unless a row switches this to allowed.
    ReaderPolicyExpiry expiry = ReaderPolicyExpiry::refused;

    // The bytes that are both signed and embedded in the envelope: the raw payloadBytes when a row
    // set them, otherwise the canonical encoding of payload.
    QByteArray signedBytes() const { return payloadBytes.value_or(encodeCanonicalJson(payload)); }

    // Builds the envelope text from the current state on each call; Ed25519 signing is
    // deterministic, so two calls on an unchanged Scenario give the same text, which the
    // policy-building test relies on.
    QString envelopeText() const
    {
        const QByteArray bytes = signedBytes();
        // The signer wraps the bytes together with their digest and signature before any edit is
        // applied.
        JsonObject envelope = signer.envelope(bytes);
        if (editEnvelope != nullptr) {
            editEnvelope(envelope, bytes);
        }
        // Encoded canonically so that, without edits, the envelope passes the canonical check;
        // editText then works on this exact text.
        const QString text = QString::fromUtf8(encodeCanonicalJson(envelope));
        return editText != nullptr ? editText(text) : text;
    }

    // registryText wins over registryEntries when set, which lets a row supply a registry that is
    // not JSON at all or has other top-level members.
    QString registry() const
    {
        return registryText.value_or(ReaderPolicyEnvelopeSigner::registryText(registryEntries));
    }

    // Builds a fresh verifier on every call from the current registry text, so all edits made
    // before the call take effect; the returned task yields either the policy or the failure.
    QCoro::Task<ReaderRuntimePolicy> verify() const
    {
        return test::makeTestPolicyVerifier(std::make_shared<const QString>(registry()))
            ->verify(envelopeText(), now, expiry);
    }
};

// Inserts or overwrites one member; the key is read as Latin-1, which covers the ASCII member
// names used throughout.
void setMember(JsonObject &object, const char *key, JsonValue value)
{
    object.insert(QString::fromLatin1(key), std::move(value));
}

void setPayload(Scenario &s, const char *key, JsonValue value)
{
    setMember(s.payload, key, std::move(value));
}

// The nested installer object is edited on a local copy and then stored back whole under
// "installer", replacing the old object; repeated calls keep the members set by earlier ones.
void setInstaller(Scenario &s, const char *key, JsonValue value)
{
    JsonObject installer = s.payload.value(u"installer")->toObject();
    setMember(installer, key, std::move(value));
    setPayload(s, "installer", installer);
}

void setInstallerFile(Scenario &s, const QString &filename)
{
    setInstaller(s, "filename", filename);
    setInstaller(s, "url",
                 QStringLiteral("https://%1/downloads/reader/%2")
                     .arg(ReaderPolicyEnvelopeSigner::vendorHost, filename));
}

// Edits only the first registry entry, which by default is the signer's own, and writes the edited
// copy back into that array slot.
void setEntry(Scenario &s, const char *key, JsonValue value)
{
    JsonObject entry = s.registryEntries.first().toObject();
    setMember(entry, key, std::move(value));
    s.registryEntries.first() = entry;
}

// Edits one member of the envelope's signature object on a copy and stores the whole object back.
void setSignature(JsonObject &envelope, const char *key, JsonValue value)
{
    JsonObject signature = envelope.value(u"signature")->toObject();
    setMember(signature, key, std::move(value));
    setMember(envelope, "signature", signature);
}

// Keeps policy_id in step with policy_sequence, since an id naming another sequence is refused;
// setSequence(s, 7) writes 7 and "reader-runtime-policy-7".
void setSequence(Scenario &s, qint64 sequence)
{
    setPayload(s, "policy_sequence", sequence);
    setPayload(s, "policy_id", QStringLiteral("reader-runtime-policy-%1").arg(sequence));
}

// Signs with a new key filed under keyId, trusted by the registry under that id.
void rekey(Scenario &s, const QString &keyId)
{
    // Signer, payload and registry are replaced together, so the payload's key_id, the signature's
    // key id and the registry entry all name keyId; earlier payload and registry edits are lost,
    // so rows call this first.
    s.signer = ReaderPolicyEnvelopeSigner(keyId);
    s.payload = s.signer.payload();
    s.registryEntries = JsonArray{s.signer.registryEntry()};
}

// The rows show that a mandatory classification needs an enforcement time lying between issue and
// expiry, both ends included, and that other classifications refuse one.
void useMandatory(Scenario &s, JsonValue enforceAfter)
{
    setPayload(s, "update_classification", "mandatory");
    setPayload(s, "enforce_after_utc", std::move(enforceAfter));
}

// The canonical bytes with their first occurrence of from replaced: for texts the encoder never writes.
QByteArray replacedOnce(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    // Works on the bytes rather than on JSON values, for texts such as 1.0 or an exponent that the
    // canonical encoder would never write.
    const qsizetype index = bytes.indexOf(from);
    // A missing target throws instead of returning the bytes unchanged, so a row whose target text
    // no longer appears fails loudly rather than quietly testing an unedited payload.
    if (index < 0) {
        throw StateError(QStringLiteral("The text to replace is missing."));
    }
    // Only the first match is replaced; for the "\":" of BlankAfterColon that is the first
    // member's colon, which is enough to make the payload non-canonical.
    return bytes.replace(index, from.size(), to);
}

void editPayloadText(Scenario &s, const QByteArray &from, const QByteArray &to)
{
    // Stores the edited text in payloadBytes, so it is exactly what gets signed and embedded; the
    // signature stays valid and only the later payload checks can refuse it.
    s.payloadBytes = replacedOnce(encodeCanonicalJson(s.payload), from, to);
}

QString base64(QByteArrayView bytes)
{
    // Standard alphabet, the one the envelope's base64 fields are decoded with, so rows can write
    // values the verifier reads back.
    return encodeBase64(bytes, Base64Variant::standard);
}

// One parameter row: a name that becomes the gtest instance name, an edit applied to a fresh
// Scenario, and the expected message.
struct MessageCase {
    const char *name;
    void (*edit)(Scenario &);
    const char *expected; // the failure's message, or "(no failure)"
};

// Uses each row's name as the instance name, so a failing row reads as, for example,
// Envelope/VerifierMessageTest.EndsWithTheFirstFailingCheck/NotJson.
std::string messageCaseName(const testing::TestParamInfo<MessageCase> &info)
{
    return info.param.name;
}

class VerifierMessageTest : public testing::TestWithParam<MessageCase> {};

// Each row starts from a Scenario that verifies, applies its one edit and expects the message of
// the first failing check as a FormatError; failureOf gives "(no failure)" when the task succeeds,
// so passing rows use the same comparison.
TEST_P(VerifierMessageTest, EndsWithTheFirstFailingCheck)
{
    Scenario scenario;
    GetParam().edit(scenario);
    EXPECT_EQ(test::failureOf<FormatError>(scenario.verify()), QString::fromLatin1(GetParam().expected));
}

// Matches the text failureOf yields for a task that completes without failure.
constexpr const char *verified = "(no failure)";

// Rows that must pass, most at a boundary whose neighbour fails in another suite: 31 days against
// 31 days and a second, nine minutes against eleven, enforcement at issue or expiry against one
// second outside.
INSTANTIATE_TEST_SUITE_P(
    Verifies, VerifierMessageTest,
    testing::Values(
        MessageCase{"AsSigned", [](Scenario &) {}, verified},
        MessageCase{
            "TrailingLineBreakTrimmed",
            [](Scenario &s) { s.editText = [](const QString &t) { return t + QStringLiteral("\r\n"); }; },
            verified},
        MessageCase{"ExactlyThirtyOneDays",
                    [](Scenario &s) { setPayload(s, "expires_at_utc", at(31 * 24h)); }, verified},
        MessageCase{"FractionalTimestamps",
                    [](Scenario &s) { setPayload(s, "issued_at_utc", "2025-03-01T11:59:59.999999999Z"); },
                    verified},
        MessageCase{"IssuedNineMinutesAhead", [](Scenario &s) { s.now = issued - 9min; }, verified},
        MessageCase{"ExpiredNineMinutesAgo", [](Scenario &s) { s.now = issued + sevenDays + 9min; },
                    verified},
        MessageCase{"ExpiredLongAgoWhenAllowed",
                    [](Scenario &s) {
                        // Eleven minutes past expiry fails when expiry is refused; with allowed
                        // the same time passes, though a policy issued eleven minutes ahead still
                        // fails in PayloadWindow.
                        s.now = issued + sevenDays + 11min;
                        s.expiry = ReaderPolicyExpiry::allowed;
                    },
                    verified},
        MessageCase{"MandatoryEnforcedAtIssue", [](Scenario &s) { useMandatory(s, at(0s)); }, verified},
        MessageCase{"MandatoryEnforcedAtExpiry", [](Scenario &s) { useMandatory(s, at(sevenDays)); },
                    verified},
        MessageCase{"RevokedClassification",
                    [](Scenario &s) { setPayload(s, "update_classification", "revoked"); }, verified},
        MessageCase{"MinimumEqualsLatest",
                    [](Scenario &s) { setPayload(s, "minimum_supported_version", "1.1.24.27"); }, verified},
        MessageCase{"RevocationsAscending",
                    [](Scenario &s) {
                        setPayload(s, "revoked_versions", JsonArray{"1.1.9.0", "1.1.10.0"});
                    },
                    verified},
        MessageCase{"InstallerPort443",
                    [](Scenario &s) {
                        // An explicit default port 443 is accepted, unlike 8443 in UrlPort8443,
                        // and the path need not start with downloads/reader/.
                        setInstaller(
                            s, "url",
                            QStringLiteral("https://%1:443/r/LunverisReader-1.1.24.27-windows-x64-setup.exe")
                                .arg(ReaderPolicyEnvelopeSigner::vendorHost));
                    },
                    verified},
        MessageCase{"InstallerBuildNumberZero",
                    [](Scenario &s) {
                        setInstallerFile(s, QStringLiteral("LunverisReader-1.1.25.0-windows-x64-setup.exe"));
                    },
                    verified},
        MessageCase{"RegistrySkipsItemsThatAreNotObjects",
                    [](Scenario &s) {
                        // Items that are not objects are skipped rather than refused, and the one
                        // object entry after them is still matched.
                        s.registryEntries = JsonArray{42, "key", nullptr, s.signer.registryEntry()};
                    },
                    verified},
        MessageCase{"RegistryDatesNotExamined", [](Scenario &s) { setEntry(s, "created_at_utc", 5); },
                    verified},
        MessageCase{"ValidFromTheSequence",
                    [](Scenario &s) {
                        // valid_from_sequence is inclusive: from 3 with sequence 3 passes, while
                        // from 2 with the default sequence 1 fails in ValidFromLater.
                        setSequence(s, 3);
                        setEntry(s, "valid_from_sequence", 3);
                    },
                    verified},
        MessageCase{"ValidUntilTheSequence", [](Scenario &s) { setEntry(s, "valid_until_sequence", 1); },
                    verified}),
    messageCaseName);

// Faults in the envelope text or object, each named by its message: not a JSON object, not the
// canonical text byte for byte, wrong member set, wrong field types or schema, bad signature
// object, bad base64, then a signature not bound to 64 bytes and to the payload digest.
INSTANTIATE_TEST_SUITE_P(
    Envelope, VerifierMessageTest,
    testing::Values(
        MessageCase{"NotJson",
                    [](Scenario &s) { s.editText = [](const QString &) { return QStringLiteral("{"); }; },
                    "Invalid Reader policy envelope."},
        MessageCase{"AnArray",
                    [](Scenario &s) { s.editText = [](const QString &) { return QStringLiteral("[]"); }; },
                    "Invalid Reader policy envelope."},
        MessageCase{"LoneSurrogate",
                    [](Scenario &s) { s.editText = [](const QString &t) { return t + QChar(0xD800); }; },
                    "Invalid Reader policy envelope."},
        MessageCase{"BlankAfterComma",
                    [](Scenario &s) {
                        // A blank after every comma leaves valid JSON with the same content,
                        // refused only because the text differs from the canonical one.
                        s.editText = [](const QString &t) {
                            return QString(t).replace(u',', QStringLiteral(", "));
                        };
                    },
                    "Reader policy envelope is not canonical."},
        // Only trailing white space is removed.
        MessageCase{"LeadingBlank",
                    [](Scenario &s) { s.editText = [](const QString &t) { return u' ' + t; }; },
                    "Reader policy envelope is not canonical."},
        MessageCase{"MembersOutOfOrder",
                    [](Scenario &s) {
                        // Parses the canonical text and writes its members back in reverse order,
                        // so the content is unchanged and only the member order differs.
                        s.editText = [](const QString &t) {
                            const JsonObject sorted = parseJson(t.toUtf8()).toObject();
                            JsonObject reversed;
                            for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
                                reversed.insert(sorted.at(i).key, sorted.at(i).value);
                            }
                            return QString::fromUtf8(writeJson(reversed));
                        };
                    },
                    "Reader policy envelope is not canonical."},
        MessageCase{"RepeatedMember",
                    [](Scenario &s) {
                        s.editText = [](const QString &t) {
                            // Replaces the opening brace with one that starts a second
                            // schema_version member, so the text names that member twice.
                            return QString(t).replace(0, 1, QStringLiteral(R"({"schema_version":1,)"));
                        };
                    },
                    "Reader policy envelope is not canonical."},
        MessageCase{"SchemaVersionWithFraction",
                    [](Scenario &s) {
                        // 1.0 equals 1 as a number, but the canonical form writes an integer
                        // without a fraction.
                        s.editText = [](const QString &t) {
                            return QString(t).replace(QStringLiteral(R"("schema_version":1)"),
                                                      QStringLiteral(R"("schema_version":1.0)"));
                        };
                    },
                    "Reader policy envelope is not canonical."},
        MessageCase{"UnneededEscape",
                    [](Scenario &s) {
                        s.editText = [](const QString &t) {
                            return QString(t).replace(QStringLiteral("Ed25519"),
                                                      QStringLiteral(R"(Ed2551\u0039)"));
                        };
                    },
                    "Reader policy envelope is not canonical."},
        MessageCase{"ExtraMember",
                    [](Scenario &s) {
                        // The envelope's members must be exactly the expected set; an unknown name
                        // is refused even when every other part is valid.
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) { setMember(e, "note", "x"); };
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"MissingMember",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // Removing schema_version yields the field message, not the schema
                            // message, so the member set is checked before the values.
                            e.remove(u"schema_version");
                        };
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"SchemaVersion2",
                    [](Scenario &s) {
                        // schema_version must be the number 1: both 2 and the text "1" in
                        // SchemaVersionText give the generic envelope message.
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            setMember(e, "schema_version", 2);
                        };
                    },
                    "Invalid Reader policy envelope."},
        MessageCase{"SchemaVersionText",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            setMember(e, "schema_version", "1");
                        };
                    },
                    "Invalid Reader policy envelope."},
        MessageCase{"PayloadNotText",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // payload_base64 must be a string before any decoding is attempted.
                            setMember(e, "payload_base64", 5);
                        };
                    },
                    "Invalid Reader policy envelope."},
        MessageCase{"SignatureNotObject",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // A signature that is not an object gets the signature message rather
                            // than the envelope message.
                            setMember(e, "signature", "sig");
                        };
                    },
                    "Invalid Reader policy signature."},
        MessageCase{"SignatureExtraMember",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // The signature object has its own exact member set, checked the same
                            // way as the envelope's.
                            setSignature(e, "note", "x");
                        };
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"SignatureMissingValue",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // value is a required signature member: removing it is a field error,
                            // while a null value in SignatureValueNull is a signature error.
                            JsonObject signature = e.value(u"signature")->toObject();
                            signature.remove(u"value");
                            setMember(e, "signature", signature);
                        };
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"AlgorithmLowerCase",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // The algorithm name is compared case-sensitively against its expected
                            // spelling.
                            setSignature(e, "algorithm", "ed25519");
                        };
                    },
                    "Invalid Reader policy signature."},
        MessageCase{"SignatureKeyIdNotText",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // key_id and value must be strings; a number here, or null below, is
                            // refused as an invalid signature.
                            setSignature(e, "key_id", 7);
                        };
                    },
                    "Invalid Reader policy signature."},
        MessageCase{"SignatureValueNull",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            setSignature(e, "value", nullptr);
                        };
                    },
                    "Invalid Reader policy signature."},
        MessageCase{"PayloadNotBase64",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // Characters outside the base64 alphabet fail decoding with the
                            // encoding message.
                            setMember(e, "payload_base64", "%%%%");
                        };
                    },
                    "Invalid Reader policy encoding."},
        MessageCase{"PayloadBase64Unpadded",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // "Zg" lacks its "==" padding, so strict standard base64 refuses it
                            // before any payload parsing.
                            setMember(e, "payload_base64", "Zg");
                        };
                    },
                    "Invalid Reader policy encoding."},
        MessageCase{"SignatureNotBase64",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // The signature value is decoded under the same strict rules as the
                            // payload.
                            setSignature(e, "value", "Zg");
                        };
                    },
                    "Invalid Reader policy encoding."},
        MessageCase{"SignatureOf63Bytes",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // 63 bytes decode cleanly but an Ed25519 signature has 64, so this
                            // fails at the binding check rather than at the cryptographic one.
                            setSignature(e, "value", base64(QByteArray(63, 'x')));
                        };
                    },
                    "Invalid Reader policy signature binding."},
        MessageCase{"PayloadDigestUpperCase",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &bytes) {
                            // The digest of the right bytes, but in upper case: only lower-case
                            // hex is accepted.
                            setSignature(e, "payload_sha256", encodeLowerHex(sha256(bytes)).toUpper());
                        };
                    },
                    "Invalid Reader policy signature binding."},
        MessageCase{"PayloadDigestOfOtherBytes",
                    [](Scenario &s) {
                        s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                            // A well-formed digest of other bytes binds the signature to a
                            // different payload and is refused before the signature itself is
                            // checked.
                            setSignature(e, "payload_sha256", encodeLowerHex(sha256("{}")));
                        };
                    },
                    "Invalid Reader policy signature binding."}),
    messageCaseName);

// Faults in the decoded payload bytes, which are signed as they stand: valid UTF-8 without a byte
// order mark, a JSON object, then the canonical text byte for byte; unlike the envelope, a
// trailing line break is not trimmed here.
INSTANTIATE_TEST_SUITE_P(
    PayloadBytes, VerifierMessageTest,
    testing::Values(
        MessageCase{"NotUtf8", [](Scenario &s) { s.payloadBytes = QByteArray("{\"a\":\"\xFF\"}"); },
                    "Invalid Reader policy payload encoding."},
        MessageCase{"ByteOrderMark",
                    [](Scenario &s) { s.payloadBytes = "\xEF\xBB\xBF" + encodeCanonicalJson(s.payload); },
                    "Invalid Reader policy payload encoding."},
        MessageCase{"NotJson", [](Scenario &s) { s.payloadBytes = QByteArray("{"); },
                    "Invalid Reader policy payload."},
        MessageCase{"AnArray", [](Scenario &s) { s.payloadBytes = QByteArray("[1]"); },
                    "Invalid Reader policy payload."},
        // Signed as it is, so only the canonical test can refuse it.
        MessageCase{"BlankAfterColon", [](Scenario &s) { editPayloadText(s, "\":", "\": "); },
                    "Reader policy payload is not canonical."},
        MessageCase{"TrailingLineBreak",
                    [](Scenario &s) { s.payloadBytes = encodeCanonicalJson(s.payload) + '\n'; },
                    "Reader policy payload is not canonical."},
        MessageCase{
            "SequenceWithFraction",
            [](Scenario &s) { editPayloadText(s, "\"policy_sequence\":1", "\"policy_sequence\":1.0"); },
            "Reader policy payload is not canonical."},
        MessageCase{
            "SizeAsExponent",
            [](Scenario &s) { editPayloadText(s, "\"size_bytes\":104857600", "\"size_bytes\":1.048576e8"); },
            "Reader policy payload is not canonical."}),
    messageCaseName);

// Payload member set and identity: schema_version 1, a positive integer policy_sequence that fits
// in 64 bits, a policy_id naming that same sequence, and a key_id that is lower case with no
// leading point or trailing line break.
INSTANTIATE_TEST_SUITE_P(
    PayloadIdentity, VerifierMessageTest,
    testing::Values(
        MessageCase{"ExtraMember", [](Scenario &s) { setPayload(s, "note", "x"); },
                    "Unexpected Reader policy field."},
        MessageCase{"MissingMember", [](Scenario &s) { s.payload.remove(u"update_reason_code"); },
                    "Unexpected Reader policy field."},
        MessageCase{"SchemaVersion2", [](Scenario &s) { setPayload(s, "schema_version", 2); },
                    "Invalid Reader policy identity."},
        MessageCase{"SequenceText", [](Scenario &s) { setPayload(s, "policy_sequence", "1"); },
                    "Invalid Reader policy identity."},
        MessageCase{"SequenceFraction", [](Scenario &s) { setPayload(s, "policy_sequence", 1.5); },
                    "Invalid Reader policy identity."},
        MessageCase{"SequenceBeyondInt64",
                    [](Scenario &s) {
                        // 9223372036854775808 is one past the largest int64, so it must be refused
                        // rather than wrapped or rounded into range; it is written as raw text and
                        // signed as such.
                        editPayloadText(s, "\"policy_sequence\":1",
                                        "\"policy_sequence\":9223372036854775808");
                    },
                    "Invalid Reader policy identity."},
        MessageCase{"SequenceZero", [](Scenario &s) { setSequence(s, 0); },
                    "Invalid Reader policy identity."},
        MessageCase{"SequenceNegative", [](Scenario &s) { setSequence(s, -1); },
                    "Invalid Reader policy identity."},
        MessageCase{"PolicyIdOfAnotherSequence",
                    [](Scenario &s) { setPayload(s, "policy_id", "reader-runtime-policy-2"); },
                    "Invalid Reader policy identity."},
        MessageCase{"PolicyIdNotText", [](Scenario &s) { setPayload(s, "policy_id", 1); },
                    "Invalid Reader policy identity."},
        MessageCase{"KeyIdUpperCase", [](Scenario &s) { setPayload(s, "key_id", "Reader-policy"); },
                    "Invalid Reader policy identity."},
        MessageCase{"KeyIdTrailingLineBreak", [](Scenario &s) { setPayload(s, "key_id", "reader-policy\n"); },
                    "Invalid Reader policy identity."},
        MessageCase{"KeyIdLeadingPoint", [](Scenario &s) { setPayload(s, "key_id", ".reader-policy"); },
                    "Invalid Reader policy identity."}),
    messageCaseName);

// Timestamps must be real UTC dates ending in Z; expiry must come after issue and at most 31 days
// later; and the current time may lie nine minutes but not eleven outside the window.
INSTANTIATE_TEST_SUITE_P(
    PayloadWindow, VerifierMessageTest,
    testing::Values(
        MessageCase{"IssuedWithoutZone",
                    [](Scenario &s) { setPayload(s, "issued_at_utc", "2025-03-01T12:00:00"); },
                    "Invalid Reader policy timestamp."},
        MessageCase{"IssuedWithOffset",
                    [](Scenario &s) { setPayload(s, "issued_at_utc", "2025-03-01T12:00:00+00:00"); },
                    "Invalid Reader policy timestamp."},
        MessageCase{"IssuedOnNoDay",
                    [](Scenario &s) { setPayload(s, "issued_at_utc", "2025-02-30T12:00:00Z"); },
                    "Invalid Reader policy timestamp."},
        MessageCase{"ExpiresNotText", [](Scenario &s) { setPayload(s, "expires_at_utc", 5); },
                    "Invalid Reader policy timestamp."},
        MessageCase{"ExpiresAtIssue", [](Scenario &s) { setPayload(s, "expires_at_utc", at(0s)); },
                    "Invalid Reader policy validity window."},
        MessageCase{"ExpiresBeforeIssue", [](Scenario &s) { setPayload(s, "expires_at_utc", at(-1s)); },
                    "Invalid Reader policy validity window."},
        MessageCase{"ThirtyOneDaysAndASecond",
                    [](Scenario &s) { setPayload(s, "expires_at_utc", at(31 * 24h + 1s)); },
                    "Invalid Reader policy validity window."},
        MessageCase{"IssuedElevenMinutesAhead", [](Scenario &s) { s.now = issued - 11min; },
                    "Reader policy is outside its validity window."},
        MessageCase{"IssuedAheadAlsoWhenExpiryAllowed",
                    [](Scenario &s) {
                        // Allowing expiry relaxes only the end of the window; a policy issued in
                        // the future is still refused.
                        s.now = issued - 11min;
                        s.expiry = ReaderPolicyExpiry::allowed;
                    },
                    "Reader policy is outside its validity window."},
        MessageCase{"ExpiredElevenMinutesAgo", [](Scenario &s) { s.now = issued + sevenDays + 11min; },
                    "Reader policy is outside its validity window."}),
    messageCaseName);

// Versions have four dot-separated numbers without leading zeros and nothing after them; the
// minimum may not exceed the latest; revocations are a strictly ascending array of version
// strings.
INSTANTIATE_TEST_SUITE_P(
    PayloadVersions, VerifierMessageTest,
    testing::Values(
        // "$" of a naive pattern would match before the line break.
        MessageCase{"LatestWithLineBreak",
                    [](Scenario &s) { setPayload(s, "latest_version", "1.1.24.27\n"); },
                    "Invalid Reader policy version."},
        MessageCase{"MinimumLeadingZero",
                    [](Scenario &s) { setPayload(s, "minimum_supported_version", "01.1.0.0"); },
                    "Invalid Reader policy version."},
        MessageCase{"LatestThreeParts", [](Scenario &s) { setPayload(s, "latest_version", "1.1.24"); },
                    "Invalid Reader policy version."},
        MessageCase{"MinimumAboveLatest",
                    [](Scenario &s) { setPayload(s, "minimum_supported_version", "1.1.25.0"); },
                    "Invalid Reader policy version boundary."},
        MessageCase{"RevocationsNotArray", [](Scenario &s) { setPayload(s, "revoked_versions", "1.1.0.0"); },
                    "Invalid Reader policy revocations."},
        MessageCase{"RevocationNotText", [](Scenario &s) { setPayload(s, "revoked_versions", JsonArray{1}); },
                    "Invalid Reader policy revocations."},
        // Every item is checked for a text before any is parsed or ordered.
        MessageCase{"RevocationTypesFirst",
                    [](Scenario &s) {
                        // The list is also out of order and holds a malformed version, so three
                        // checks could fail; only the type message appears.
                        setPayload(s, "revoked_versions", JsonArray{"1.1.10.0", "1.1", 5});
                    },
                    "Invalid Reader policy revocations."},
        MessageCase{"RevocationNotAVersion",
                    [](Scenario &s) {
                        // Every item is text, so parsing runs, and the three-part item gives the
                        // version message rather than the revocations one.
                        setPayload(s, "revoked_versions", JsonArray{"1.1.10.0", "1.1.9"});
                    },
                    "Invalid Reader policy version."},
        MessageCase{"RevocationsDescending",
                    [](Scenario &s) {
                        setPayload(s, "revoked_versions", JsonArray{"1.1.10.0", "1.1.9.0"});
                    },
                    "Reader policy revocations are not canonical."},
        MessageCase{"RevocationRepeated",
                    [](Scenario &s) {
                        // A repeated version is refused as not canonical, so the order must be
                        // strictly ascending.
                        setPayload(s, "revoked_versions", JsonArray{"1.1.9.0", "1.1.9.0"});
                    },
                    "Reader policy revocations are not canonical."}),
    messageCaseName);

// Classification and reason code are lower-case words, and the rows show mandatory and revoked
// among the accepted classifications; enforce_after_utc must be a timestamp or null, present only
// for mandatory and within the window.
INSTANTIATE_TEST_SUITE_P(
    PayloadClassification, VerifierMessageTest,
    testing::Values(MessageCase{"UnknownClassification",
                                [](Scenario &s) { setPayload(s, "update_classification", "urgent"); },
                                "Invalid Reader policy classification."},
                    // The classification is checked before the enforcement time that would not fit it.
                    MessageCase{"UrgentWithEnforcementTime",
                                [](Scenario &s) {
                                    setPayload(s, "update_classification", "urgent");
                                    setPayload(s, "enforce_after_utc", at(1h));
                                },
                                "Invalid Reader policy classification."},
                    MessageCase{"CapitalisedClassification",
                                [](Scenario &s) { setPayload(s, "update_classification", "Optional"); },
                                "Invalid Reader policy classification."},
                    MessageCase{"ReasonCodeUpperCase",
                                [](Scenario &s) { setPayload(s, "update_reason_code", "Routine"); },
                                "Invalid Reader policy classification."},
                    MessageCase{"ReasonCodeNotText",
                                [](Scenario &s) { setPayload(s, "update_reason_code", nullptr); },
                                "Invalid Reader policy classification."},
                    MessageCase{"EnforcementNotTimestamp", [](Scenario &s) { useMandatory(s, "soon"); },
                                "Invalid Reader policy timestamp."},
                    MessageCase{"OptionalWithEnforcementNumber",
                                [](Scenario &s) { setPayload(s, "enforce_after_utc", 0); },
                                "Invalid Reader policy timestamp."},
                    MessageCase{"OptionalWithEnforcement",
                                [](Scenario &s) { setPayload(s, "enforce_after_utc", at(1h)); },
                                "Invalid Reader policy enforcement boundary."},
                    MessageCase{"RevokedWithEnforcement",
                                [](Scenario &s) {
                                    // Revoked refuses an enforcement time, just as the default
                                    // classification does in OptionalWithEnforcement.
                                    setPayload(s, "update_classification", "revoked");
                                    setPayload(s, "enforce_after_utc", at(1h));
                                },
                                "Invalid Reader policy enforcement boundary."},
                    MessageCase{"MandatoryWithoutEnforcement", [](Scenario &s) { useMandatory(s, nullptr); },
                                "Invalid Reader policy enforcement boundary."},
                    MessageCase{"EnforcementBeforeIssue", [](Scenario &s) { useMandatory(s, at(-1s)); },
                                "Invalid Reader policy enforcement boundary."},
                    MessageCase{"EnforcementAfterExpiry",
                                [](Scenario &s) { useMandatory(s, at(sevenDays + 1s)); },
                                "Invalid Reader policy enforcement boundary."}),
    messageCaseName);

QString installerAddress(const QString &tail)
{
    return QStringLiteral("https://%1/%2").arg(ReaderPolicyEnvelopeSigner::vendorHost, tail);
}

// Shared by every installer row whose fault lies in a field value rather than in the member set.
constexpr const char *invalidInstaller = "Invalid Reader policy installer.";

// Installer object: exact member set, a windows-x64 setup filename with a four-part version,
// positive integer size, 64-digit lower-case hex digest, and an https URL on the vendor host,
// default port, no query or fragment, ending in the filename; then the release manifest digest and
// the key binding.
INSTANTIATE_TEST_SUITE_P(
    PayloadInstaller, VerifierMessageTest,
    testing::Values(
        MessageCase{"NotObject", [](Scenario &s) { setPayload(s, "installer", "setup.exe"); },
                    invalidInstaller},
        MessageCase{"ExtraMember", [](Scenario &s) { setInstaller(s, "note", "x"); },
                    "Unexpected Reader policy field."},
        MessageCase{"MissingDigest",
                    [](Scenario &s) {
                        // Removing sha256 is a member-set error, reported before any installer
                        // value is examined.
                        JsonObject installer = s.payload.value(u"installer")->toObject();
                        installer.remove(u"sha256");
                        setPayload(s, "installer", installer);
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"FilenameThreeParts",
                    [](Scenario &s) {
                        // The filename's version must have four parts like every other version.
                        setInstallerFile(s, QStringLiteral("LunverisReader-1.1.24-windows-x64-setup.exe"));
                    },
                    invalidInstaller},
        MessageCase{"FilenameOtherPlatform",
                    [](Scenario &s) {
                        // A filename for another platform is refused, even with a valid version.
                        setInstallerFile(s, QStringLiteral("LunverisReader-1.1.24.27-macos-setup.exe"));
                    },
                    invalidInstaller},
        MessageCase{"SizeZero", [](Scenario &s) { setInstaller(s, "size_bytes", 0); }, invalidInstaller},
        MessageCase{"SizeText", [](Scenario &s) { setInstaller(s, "size_bytes", "1"); }, invalidInstaller},
        MessageCase{"DigestUpperCase", [](Scenario &s) { setInstaller(s, "sha256", QString(64, u'A')); },
                    invalidInstaller},
        MessageCase{"DigestShort", [](Scenario &s) { setInstaller(s, "sha256", QString(63, u'a')); },
                    invalidInstaller},
        MessageCase{"UrlNotText", [](Scenario &s) { setInstaller(s, "url", 5); }, invalidInstaller},
        MessageCase{"UrlHttp",
                    [](Scenario &s) {
                        // Same host and path as a valid URL, only the scheme changed to http.
                        setInstaller(
                            s, "url",
                            installerAddress(QStringLiteral("LunverisReader-1.1.24.27-windows-x64-setup.exe"))
                                .replace(QStringLiteral("https:"), QStringLiteral("http:")));
                    },
                    invalidInstaller},
        MessageCase{"UrlOtherHost",
                    [](Scenario &s) {
                        // A different host with a valid filename is refused; only the vendor host
                        // is accepted.
                        setInstaller(s, "url",
                                     QStringLiteral("https://mirror.lunveris.invalid/"
                                                    "LunverisReader-1.1.24.27-windows-x64-setup.exe"));
                    },
                    invalidInstaller},
        MessageCase{"UrlPort8443",
                    [](Scenario &s) {
                        // Any port other than the default is refused.
                        setInstaller(
                            s, "url",
                            QStringLiteral("https://%1:8443/LunverisReader-1.1.24.27-windows-x64-setup.exe")
                                .arg(ReaderPolicyEnvelopeSigner::vendorHost));
                    },
                    invalidInstaller},
        MessageCase{"UrlQuery",
                    [](Scenario &s) {
                        // A query after a correct filename is refused, though the last path
                        // segment still matches.
                        setInstaller(s, "url",
                                     installerAddress(QStringLiteral(
                                         "LunverisReader-1.1.24.27-windows-x64-setup.exe?a=1")));
                    },
                    invalidInstaller},
        MessageCase{"UrlFragment",
                    [](Scenario &s) {
                        // A fragment after a correct filename is refused in the same way as a
                        // query.
                        setInstaller(s, "url",
                                     installerAddress(
                                         QStringLiteral("LunverisReader-1.1.24.27-windows-x64-setup.exe#x")));
                    },
                    invalidInstaller},
        MessageCase{"UrlOtherLastSegment",
                    [](Scenario &s) {
                        // The filename followed by another segment: the last segment must be the
                        // filename itself.
                        setInstaller(s, "url",
                                     installerAddress(QStringLiteral(
                                         "LunverisReader-1.1.24.27-windows-x64-setup.exe/get")));
                    },
                    invalidInstaller},
        MessageCase{"UrlTrailingSlash",
                    [](Scenario &s) {
                        // A trailing slash leaves an empty last segment, which is not the
                        // filename.
                        setInstaller(s, "url",
                                     installerAddress(
                                         QStringLiteral("LunverisReader-1.1.24.27-windows-x64-setup.exe/")));
                    },
                    invalidInstaller},
        MessageCase{"UrlWithoutPath",
                    [](Scenario &s) {
                        // A URL with no path at all has no segment that could match the filename.
                        setInstaller(
                            s, "url",
                            QStringLiteral("https://%1").arg(ReaderPolicyEnvelopeSigner::vendorHost));
                    },
                    invalidInstaller},
        MessageCase{"UrlNotParseable",
                    [](Scenario &s) {
                        // A blank in the host makes the URL unparseable; this too is reported with
                        // the installer message.
                        setInstaller(s, "url",
                                     QStringLiteral(
                                         "https://bad host/LunverisReader-1.1.24.27-windows-x64-setup.exe"));
                    },
                    invalidInstaller},
        MessageCase{"ReleaseManifestDigestShort",
                    [](Scenario &s) { setPayload(s, "release_manifest_sha256", QString(63, u'c')); },
                    "Invalid Reader release-manifest binding."},
        MessageCase{"ReleaseManifestDigestUpperCase",
                    [](Scenario &s) { setPayload(s, "release_manifest_sha256", QString(64, u'C')); },
                    "Invalid Reader release-manifest binding."},
        MessageCase{"KeyBindingMismatch",
                    [](Scenario &s) { setPayload(s, "key_id", "reader-policy-2025-b"); },
                    "Reader policy key binding mismatch."}),
    messageCaseName);

// Shared by registry rows whose entry exists and parses but is not one the verifier may use.
constexpr const char *untrusted = "Untrusted Reader policy signing key.";

// Registry: a JSON object with exactly schema_version 1 and a trusted_keys array; the payload's
// key id must match exactly one object entry; that entry must pass every field rule, including key
// ids containing test or fixture being refused; only then is its public key decoded and checked
// against its fingerprint.
INSTANTIATE_TEST_SUITE_P(
    TrustRegistry, VerifierMessageTest,
    testing::Values(
        MessageCase{"NotJson", [](Scenario &s) { s.registryText = QStringLiteral("{"); },
                    "Invalid Reader policy trust registry."},
        MessageCase{"AnArray", [](Scenario &s) { s.registryText = QStringLiteral("[]"); },
                    "Invalid Reader policy trust registry."},
        MessageCase{"ExtraMember",
                    [](Scenario &s) {
                        // writeJson rather than the signer's registry text, so one member can be
                        // added beside the usual two.
                        s.registryText = QString::fromUtf8(writeJson(JsonObject{
                            {"schema_version", 1}, {"trusted_keys", s.registryEntries}, {"note", "x"}}));
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"SchemaVersion2",
                    [](Scenario &s) {
                        s.registryText = QString::fromUtf8(writeJson(
                            JsonObject{{"schema_version", 2}, {"trusted_keys", s.registryEntries}}));
                    },
                    "Invalid Reader policy trust registry."},
        MessageCase{"KeysNotArray",
                    [](Scenario &s) {
                        // trusted_keys holds a single entry object instead of an array of entries.
                        s.registryText = QString::fromUtf8(writeJson(
                            JsonObject{{"schema_version", 1}, {"trusted_keys", s.registryEntries.first()}}));
                    },
                    "Invalid Reader policy trust registry."},
        MessageCase{"KeyMissing", [](Scenario &s) { s.registryEntries = JsonArray{}; },
                    "Unknown Reader policy signing key."},
        MessageCase{"KeyListedTwice",
                    [](Scenario &s) {
                        // Two identical entries are not merged: a key id that matches twice counts
                        // as unknown.
                        s.registryEntries = JsonArray{s.registryEntries.first(), s.registryEntries.first()};
                    },
                    "Unknown Reader policy signing key."},
        MessageCase{"EntryKeyIdNotText", [](Scenario &s) { setEntry(s, "key_id", 1); },
                    "Unknown Reader policy signing key."},
        MessageCase{"EntryExtraMember", [](Scenario &s) { setEntry(s, "note", "x"); },
                    "Unexpected Reader policy field."},
        MessageCase{"EntryMissingRetiredAt",
                    [](Scenario &s) {
                        // The entry's member set is exact too, so retired_at_utc must be present.
                        JsonObject entry = s.registryEntries.first().toObject();
                        entry.remove(u"retired_at_utc");
                        s.registryEntries.first() = entry;
                    },
                    "Unexpected Reader policy field."},
        MessageCase{"KeyIdContainsTest", [](Scenario &s) { rekey(s, QStringLiteral("reader-test-2025")); },
                    untrusted},
        MessageCase{"KeyIdContainsFixture", [](Scenario &s) { rekey(s, QStringLiteral("policy.fixture.1")); },
                    untrusted},
        MessageCase{"AlgorithmLowerCase", [](Scenario &s) { setEntry(s, "algorithm", "ed25519"); },
                    untrusted},
        MessageCase{"OtherPurpose",
                    [](Scenario &s) { setEntry(s, "purpose", "publication-package-signing"); }, untrusted},
        MessageCase{"Staging", [](Scenario &s) { setEntry(s, "environment", "staging"); }, untrusted},
        MessageCase{"Retired", [](Scenario &s) { setEntry(s, "status", "retired"); }, untrusted},
        MessageCase{"Compromised",
                    [](Scenario &s) { setEntry(s, "compromised_at_utc", "2025-02-01T00:00:00Z"); },
                    untrusted},
        MessageCase{"ValidFromZero", [](Scenario &s) { setEntry(s, "valid_from_sequence", 0); }, untrusted},
        MessageCase{"ValidFromLater", [](Scenario &s) { setEntry(s, "valid_from_sequence", 2); }, untrusted},
        MessageCase{"ValidFromText", [](Scenario &s) { setEntry(s, "valid_from_sequence", "1"); }, untrusted},
        MessageCase{"ValidUntilEarlier",
                    [](Scenario &s) {
                        // With sequence 3, valid_until_sequence 2 ends the key's range before it;
                        // until 1 with sequence 1 passes in ValidUntilTheSequence, so the end is
                        // inclusive.
                        setSequence(s, 3);
                        setEntry(s, "valid_until_sequence", 2);
                    },
                    untrusted},
        MessageCase{"ValidUntilText", [](Scenario &s) { setEntry(s, "valid_until_sequence", "9"); },
                    untrusted},
        MessageCase{"PublicKeyNotText", [](Scenario &s) { setEntry(s, "public_key", 5); }, untrusted},
        MessageCase{"FingerprintNotText", [](Scenario &s) { setEntry(s, "fingerprint_sha256", nullptr); },
                    untrusted},
        MessageCase{"PublicKeyNotBase64", [](Scenario &s) { setEntry(s, "public_key", "****"); },
                    "Invalid Reader policy public key."},
        MessageCase{"PublicKeyOf31Bytes",
                    [](Scenario &s) {
                        // A 31-byte key with a fingerprint that matches it isolates the length
                        // check: Ed25519 public keys are 32 bytes.
                        const QByteArray key = s.signer.publicKey().left(31);
                        setEntry(s, "public_key", base64(key));
                        setEntry(s, "fingerprint_sha256", encodeLowerHex(sha256(key)));
                    },
                    "Invalid Reader policy public key."},
        MessageCase{"FingerprintOfAnotherKey",
                    [](Scenario &s) { setEntry(s, "fingerprint_sha256", QString(64, u'0')); },
                    "Invalid Reader policy public key."},
        MessageCase{"FingerprintUpperCase",
                    [](Scenario &s) {
                        // The fingerprint of the right key in upper case is refused like one of
                        // another key, so the comparison is of lower-case hex text.
                        setEntry(s, "fingerprint_sha256",
                                 encodeLowerHex(sha256(s.signer.publicKey())).toUpper());
                    },
                    "Invalid Reader policy public key."}),
    messageCaseName);

// Rows where only the cryptographic check can fail, and rows that show it runs after the registry
// and window checks.
INSTANTIATE_TEST_SUITE_P(
    Signature, VerifierMessageTest,
    testing::Values(MessageCase{"ByAnotherKey",
                                [](Scenario &s) {
                                    // Signed by a separately constructed signer, so every binding
                                    // check passes and the signature fails against the registry's
                                    // public key.
                                    s.editEnvelope = [](JsonObject &e, const QByteArray &bytes) {
                                        setSignature(e, "value",
                                                     base64(ReaderPolicyEnvelopeSigner().sign(bytes)));
                                    };
                                },
                                "Invalid Reader policy signature."},
                    MessageCase{"RegistryHoldsAnotherKey",
                                [](Scenario &s) {
                                    // Another signer under the same key id gives a self-consistent
                                    // registry entry for a different public key, so only the
                                    // signature check fails.
                                    const ReaderPolicyEnvelopeSigner other(s.signer.keyId());
                                    s.registryEntries = JsonArray{other.registryEntry()};
                                },
                                "Invalid Reader policy signature."},
                    // The signature is checked last: every other failure names itself first.
                    MessageCase{"ForgedAndUnknownKey",
                                [](Scenario &s) {
                                    // A forged 64-byte value and an empty registry together; the
                                    // key lookup fails first.
                                    s.registryEntries = JsonArray{};
                                    s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                                        setSignature(e, "value", base64(QByteArray(64, 'x')));
                                    };
                                },
                                "Unknown Reader policy signing key."},
                    MessageCase{"ForgedAndExpired",
                                [](Scenario &s) {
                                    // A forged value eleven minutes past expiry; the window check
                                    // fails first.
                                    s.now = issued + sevenDays + 11min;
                                    s.editEnvelope = [](JsonObject &e, const QByteArray &) {
                                        setSignature(e, "value", base64(QByteArray(64, 'x')));
                                    };
                                },
                                "Reader policy is outside its validity window."}),
    messageCaseName);

// Sets each payload field to a value differing from the signer's default, so every accessor is
// shown to read the payload.
TEST(Ed25519ReaderRuntimePolicyVerifierTest, BuildsThePolicyFromThePayload)
{
    Scenario s;
    setSequence(s, 7);
    useMandatory(s, at(2h));
    setPayload(s, "latest_version", "1.1.25.0");
    setPayload(s, "minimum_supported_version", "1.1.10.3");
    setPayload(s, "revoked_versions", JsonArray{"1.1.9.0", "1.1.24.27"});
    // Two different halves make a swapped or truncated digest visible in the comparison below.
    setInstaller(s, "sha256", QString(32, u'e') + QString(32, u'f'));
    setInstaller(s, "size_bytes", 12345);
    // Called after the other installer edits; setInstaller keeps the sha256 and size already set.
    setInstallerFile(s, QStringLiteral("LunverisReader-1.1.25.0-windows-x64-setup.exe"));
    setPayload(s, "release_manifest_sha256", QString(64, u'd'));
    // Captured before verify() so the expected envelope digest can be computed; verify() builds
    // the same text again.
    const QString envelope = s.envelopeText();

    const ReaderRuntimePolicy policy = test::runTask(s.verify());
    EXPECT_EQ(policy.policySequence(), 7);
    EXPECT_EQ(policy.keyId(), s.signer.keyId());
    EXPECT_EQ(policy.expiresAtUtc(), issued + sevenDays);
    // Enforcement comes back as the issue time plus the two hours given through at(2h).
    EXPECT_EQ(policy.enforceAfterUtc(), std::optional(issued + 2h));
    EXPECT_EQ(policy.latestVersion().text(), QStringLiteral("1.1.25.0"));
    EXPECT_EQ(policy.minimumSupportedVersion().text(), QStringLiteral("1.1.10.3"));
    // Revocations are returned as their strings, in payload order.
    EXPECT_EQ(policy.revokedVersions(),
              QStringList({QStringLiteral("1.1.9.0"), QStringLiteral("1.1.24.27")}));
    EXPECT_EQ(policy.updateClassification(), ReaderUpdateClassification::mandatory);
    EXPECT_EQ(policy.installerUrl(), QUrl(installerAddress(QStringLiteral(
                                         "downloads/reader/LunverisReader-1.1.25.0-windows-x64-setup.exe"))));
    EXPECT_EQ(policy.installerFilename(), QStringLiteral("LunverisReader-1.1.25.0-windows-x64-setup.exe"));
    EXPECT_EQ(policy.installerSizeBytes(), 12345);
    EXPECT_EQ(policy.installerSha256(), QString(32, u'e') + QString(32, u'f'));
    EXPECT_EQ(policy.releaseManifestSha256(), QString(64, u'd'));
    // The envelope digest is SHA-256 over the UTF-8 envelope text, written as lower-case hex.
    EXPECT_EQ(policy.envelopeSha256(), encodeLowerHex(sha256(envelope.toUtf8())));
}

// A fetched envelope often ends in a line break; it is the same envelope as the trimmed text.
TEST(Ed25519ReaderRuntimePolicyVerifierTest, DigestsTheEnvelopeWithoutTrailingWhiteSpace)
{
    Scenario s;
    const QString trimmed = s.envelopeText();
    const auto verifier = test::makeTestPolicyVerifier(std::make_shared<const QString>(s.registry()));
    const ReaderRuntimePolicy policy =
        test::runTask(verifier->verify(trimmed + QStringLiteral(" \t\r\n\u3000"), issued));
    // The digest is taken after trimming: it equals the digest of trimmed, not of the text passed
    // in.
    EXPECT_EQ(policy.envelopeSha256(), encodeLowerHex(sha256(trimmed.toUtf8())));
    // trimReaderPolicyEnvelope is the trimming step on its own, here removing a CR LF.
    EXPECT_EQ(trimReaderPolicyEnvelope(trimmed + QStringLiteral("\r\n")), trimmed);
}

// Coroutine that completes with the given text, so a fixed string can serve as the task a registry
// loader returns.
QCoro::Task<QString> deliver(QString text)
{
    co_return text;
}

// Each call of the loader starts a new task from its captured copy of text.
ReaderPolicyTrustRegistryLoader fixedRegistry(QString text)
{
    return [text] { return deliver(text); };
}

TEST(Ed25519ReaderRuntimePolicyVerifierTest, ReadsTheVendorHostFromTheBuild)
{
    Scenario s;
    // The host the build's endpoint names; the assertion keeps the two checks below distinct,
    // since with equal hosts both would pass.
    const QString buildHost = readerVendorEndpoint().host;
    ASSERT_NE(buildHost, QString(ReaderPolicyEnvelopeSigner::vendorHost));
    setInstaller(
        s, "url",
        QStringLiteral("https://%1/reader/LunverisReader-1.1.24.27-windows-x64-setup.exe").arg(buildHost));
    // Built without a host, this verifier takes its host from the build's endpoint, so a URL on
    // buildHost passes.
    const Ed25519ReaderRuntimePolicyVerifier verifier(fixedRegistry(s.registry()));
    EXPECT_EQ(test::failureOf<FormatError>(verifier.verify(s.envelopeText(), issued)),
              QStringLiteral("(no failure)"));
    // The injected host is the only one the test verifier takes.
    EXPECT_EQ(test::failureOf<FormatError>(s.verify()), QStringLiteral("Invalid Reader policy installer."));
}

// The co_return makes this a coroutine, so the IoError is raised inside the task rather than by
// the call that creates it.
QCoro::Task<QString> unavailableRegistry()
{
    throw IoError(QStringLiteral("Asset unavailable."));
    co_return QString();
}

TEST(Ed25519ReaderRuntimePolicyVerifierTest, PassesOnARegistryLoadFailureUnchanged)
{
    Scenario s;
    // A plain function serves as the loader, and the signer's vendor host is passed explicitly.
    const Ed25519ReaderRuntimePolicyVerifier verifier(unavailableRegistry,
                                                      QString(ReaderPolicyEnvelopeSigner::vendorHost));
    // The loader's IoError reaches the caller with its own type and message instead of being
    // turned into a FormatError.
    EXPECT_EQ(test::failureOf<IoError>(verifier.verify(s.envelopeText(), issued)),
              QStringLiteral("Asset unavailable."));
}

TEST(Ed25519ReaderRuntimePolicyVerifierTest, LoadsTheRegistryAssetOnEveryVerification)
{
    Scenario s;
    // An in-memory asset store that counts reads, so the test can change or remove the registry
    // between verifications.
    const auto assets = std::make_shared<test::MemoryAssetReader>();
    assets->setText(QString(readerPolicyTrustRegistryAsset), s.registry());
    // The loader is given the store itself, not its text, so each verification reads whatever the
    // asset holds at that moment.
    const Ed25519ReaderRuntimePolicyVerifier verifier(loadReaderPolicyTrustRegistryAsset(assets),
                                                      QString(ReaderPolicyEnvelopeSigner::vendorHost));
    EXPECT_EQ(test::runTask(verifier.verify(s.envelopeText(), issued)).policySequence(), 1);

    // A registry that no longer lists the key refuses the very same envelope.
    assets->setText(QString(readerPolicyTrustRegistryAsset),
                    ReaderPolicyEnvelopeSigner::registryText(JsonArray{}));
    EXPECT_EQ(test::failureOf<FormatError>(verifier.verify(s.envelopeText(), issued)),
              QStringLiteral("Unknown Reader policy signing key."));
    // Two reads for two verifications: the registry is not cached between calls.
    EXPECT_EQ(assets->readCount(QString(readerPolicyTrustRegistryAsset)), 2);

    // With the asset gone, the read failure comes back as an IoError; only that some IoError
    // occurs is checked.
    assets->remove(QString(readerPolicyTrustRegistryAsset));
    EXPECT_NE(test::failureOf<IoError>(verifier.verify(s.envelopeText(), issued)),
              QStringLiteral("(no failure)"));
}

// The registry in assets/ trusts a key whose private half was discarded: an envelope naming that key
// passes every check of the registry entry and fails only at the signature.
TEST(Ed25519ReaderRuntimePolicyVerifierTest, ShippedRegistryTrustsItsKeyButNothingSignedHere)
{
    // Path supplied by the build as a macro, naming the registry file the application ships.
    QFile file(QStringLiteral(LUNVERIS_SHIPPED_POLICY_TRUST_REGISTRY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString registry = QString::fromUtf8(file.readAll());
    // Only the first trusted key is read, for its key id.
    const JsonObject entry =
        parseJson(registry.toUtf8()).toObject().value(u"trusted_keys")->toArray().first().toObject();

    Scenario s;
    // A new signer under the shipped key id signs the payload; the shipped text then replaces the
    // registry, so the shipped public key is the one checked.
    rekey(s, entry.value(u"key_id")->toString());
    s.registryText = registry;
    EXPECT_EQ(test::failureOf<FormatError>(s.verify()), QStringLiteral("Invalid Reader policy signature."));
}

// One published vector: secret key, public key and signature as lower-case hex text, plus the raw
// message bytes.
struct Rfc8032Case {
    const char *name;
    const char *secretKey;
    const char *publicKey;
    QByteArray message;
    const char *signature;
};

std::string rfc8032CaseName(const testing::TestParamInfo<Rfc8032Case> &info)
{
    return info.param.name;
}

class Rfc8032SignerTest : public testing::TestWithParam<Rfc8032Case> {};

// The test signer is trusted to produce the signatures the verifier checks, so it must reproduce the
// published vectors, which the verifier's primitive must accept.
TEST_P(Rfc8032SignerTest, ReproducesThePublishedSignature)
{
    const Rfc8032Case &row = GetParam();
    // The signer is built from the secret key bytes; the key id is a label that only the second
    // test reads back.
    const ReaderPolicyEnvelopeSigner signer(decodeLowerHex(QString::fromLatin1(row.secretKey)),
                                            QStringLiteral("reader-policy-rfc8032"));
    const QByteArray signature = decodeLowerHex(QString::fromLatin1(row.signature));
    // The derived public key must equal the published one, and signing must reproduce the
    // published signature byte for byte.
    EXPECT_EQ(encodeLowerHex(signer.publicKey()), QString::fromLatin1(row.publicKey));
    EXPECT_EQ(signer.sign(row.message), signature);
    // Also checked directly with verifyEd25519, apart from any envelope.
    EXPECT_TRUE(verifyEd25519(row.message, signature, signer.publicKey()));
}

// A policy signed with a published key runs through the verifier's Ed25519 check end to end.
TEST_P(Rfc8032SignerTest, SignsAPolicyTheVerifierAccepts)
{
    // The same published secret keys, now signing a whole policy envelope.
    const ReaderPolicyEnvelopeSigner signer(decodeLowerHex(QString::fromLatin1(GetParam().secretKey)),
                                            QStringLiteral("reader-policy-rfc8032"));
    // signer.registryText() lists only this signer's entry, so the registry trusts exactly the
    // published key.
    const auto verifier =
        test::makeTestPolicyVerifier(std::make_shared<const QString>(signer.registryText()));
    // The accepted policy's key id shows the envelope passed every check, the Ed25519 one
    // included, under the published key.
    EXPECT_EQ(test::runTask(verifier->verify(signer.envelopeText(signer.payload(3)), issued)).keyId(),
              QStringLiteral("reader-policy-rfc8032"));
}

// RFC 8032, section 7.1, tests 1 to 3.
INSTANTIATE_TEST_SUITE_P(
    Rfc8032, Rfc8032SignerTest,
    testing::Values(Rfc8032Case{"Test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
                                "d7502bc03170e799ae455f111530d770c58e34cc7ea130c80130f324cf2d3796",
                                QByteArray(),
                                "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a3"
                                "3bacc61e39701cf9b46bd25bf5f"
                                "0595bbe24655141438e7a100b"},
                    Rfc8032Case{"Test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
                                "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
                                QByteArray("\x72"),
                                "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15"
                                "996e458f3613d0f11d8c387b2ea"
                                "eb4302aeeb00d291612bb0c00"},
                    Rfc8032Case{"Test3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
                                "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
                                QByteArray("\xaf\x82", 2),
                                "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16"
                                "f290ae67f760984dc6594a7c15e"
                                "9716ed28dc027beceea1ec40a"}),
    rfc8032CaseName);

} // namespace
} // namespace lunveris
