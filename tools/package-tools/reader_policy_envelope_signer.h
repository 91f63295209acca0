#pragma once

#include "package-tools/ed25519_key_pair.h"
#include "platform/json_value.h"
#include "platform/utc_instant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace lunveris {
class Ed25519ReaderRuntimePolicyVerifier;
}

namespace lunveris::test {

/// Signs runtime policy envelopes with an Ed25519 key pair made at run time and writes the registry
/// entry that trusts it, so that tests reach every check of the policy verifier. No key is stored.
class ReaderPolicyEnvelopeSigner {
public:
    /// The vendor host that the signer's installer addresses name; tests hand it to the verifier.
    static constexpr QLatin1StringView vendorHost{"downloads.lunveris.invalid"};
    /// When the signer's payloads are issued unless told otherwise: FakeClock's start.
    static constexpr UtcInstant defaultIssuedAt = UtcInstant::fromMicroseconds(1'740'830'400'000'000);

    /// A fresh random key pair filed under keyId.
    explicit ReaderPolicyEnvelopeSigner(QString keyId = QStringLiteral("reader-policy-2025-a"));
    /// The key pair of an RFC 8032 secret key (a 32-byte seed), for the published vectors.
    ReaderPolicyEnvelopeSigner(QByteArrayView seed, QString keyId);

    const QString &keyId() const { return _keyId; }
    /// The 32-byte public key.
    const QByteArray &publicKey() const { return _keys.publicKey; }
    /// The 64-byte detached signature of message.
    QByteArray sign(QByteArrayView message) const;

    /// A valid payload of policy sequence under this key: issued at issuedAt, expiring seven days
    /// later, optional, latest version 1.1.24.27, minimum 1.1.0.0, no revocations, and an installer
    /// on vendorHost.
    JsonObject payload(qint64 sequence = 1, UtcInstant issuedAt = defaultIssuedAt) const;
    /// The envelope object that signs payloadBytes exactly as given.
    JsonObject envelope(QByteArrayView payloadBytes) const;
    /// The canonical envelope text of payload's canonical encoding.
    QString envelopeText(const JsonObject &payload) const;

    /// The registry entry that trusts this key from sequence 1 on.
    JsonObject registryEntry() const;
    /// The registry text trusting exactly this key.
    QString registryText() const;
    /// A registry text with the given entries.
    static QString registryText(const JsonArray &entries);

private:
    QString _keyId;
    Ed25519KeyPair _keys;
};

/// A verifier that accepts installers on the signer's vendorHost and reads the registry from
/// *registryText at every verification, so that a test can rotate keys between calls.
std::shared_ptr<Ed25519ReaderRuntimePolicyVerifier>
makeTestPolicyVerifier(std::shared_ptr<const QString> registryText);

} // namespace lunveris::test
