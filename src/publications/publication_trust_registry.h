#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace lunveris {

/// A publisher key of the trust registry.
struct TrustedPublicationKey {
    /// The Ed25519 public key, 32 bytes.
    QByteArray publicKey;
    /// False for a revoked key, which stays listed and signs nothing.
    bool isActive = false;
};

/// The publication trust registry, "assets/publication-trust.v1.json": the production keys that may
/// sign publication packages, by key id. Read strictly; an immutable value.
class PublicationTrustRegistry {
public:
    /// The registry in utf8. Throws FormatError with the first violation's fixed message; a registry
    /// without an active key fails with "Production publication trust is empty.".
    static PublicationTrustRegistry fromJson(QByteArrayView utf8);

    /// The key with that id, or nullptr.
    const TrustedPublicationKey *key(const QString &keyId) const;
    const QHash<QString, TrustedPublicationKey> &keys() const { return _keys; }

private:
    PublicationTrustRegistry() = default;

    QHash<QString, TrustedPublicationKey> _keys;
};

} // namespace lunveris
