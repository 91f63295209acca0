/*
 * Reads the publication trust registry strictly. The document must have exactly its two members:
 * schema version 1 and an array of key objects, each with exactly its ten members. readKey
 * validates each key against the keys read before it, and the key is then stored by id. Any
 * failure throws FormatError with one of a few fixed messages. A registry whose keys are all
 * revoked is refused, and lookups return pointers into the stored hash.
 */
#include "publications/publication_trust_registry.h"

#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/sha256_hasher.h"
#include "publications/publication_package_fields.h"

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;
using json::findString;

constexpr qsizetype publicKeyBytes = 32;

[[noreturn]] void failKey()
{
    failFormat(u"Invalid publication trust key."_s);
}

// One key object, after its member set has been checked: every rule of the key table in its order.
// All of them share one message, so only the outcome matters, not which rule fired.
std::pair<QString, TrustedPublicationKey> readKey(const JsonObject &key,
                                                  const QHash<QString, TrustedPublicationKey> &earlier)
{
    const QString *keyId = findString(key, "key_id"_L1);
    // The ids rejected here are any that are not an identity, any holding "test" or "fixture", and
    // any already read. A duplicate id therefore fails the whole registry rather than replacing an
    // earlier key.
    if (keyId == nullptr || !publication_package::isIdentity(*keyId) || keyId->contains("test"_L1) ||
        keyId->contains("fixture"_L1) || earlier.contains(*keyId)) {
        failKey();
    }
    const QString *algorithm = findString(key, "algorithm"_L1);
    const QString *publicKey = findString(key, "public_key"_L1);
    const QString *environment = findString(key, "environment"_L1);
    const QString *status = findString(key, "status"_L1);
    const QString *purpose = findString(key, "purpose"_L1);
    const QString *fingerprint = findString(key, "fingerprint_sha256"_L1);
    if (algorithm == nullptr || *algorithm != "Ed25519"_L1 || publicKey == nullptr) {
        failKey();
    }
    QByteArray keyBytes;
    try {
        keyBytes = decodeBase64(*publicKey, Base64Variant::standard);
    } catch (const FormatError &) {
        failKey();
    }
    if (keyBytes.size() != publicKeyBytes || environment == nullptr || *environment != "production"_L1 ||
        status == nullptr || (*status != "active"_L1 && *status != "revoked"_L1) || purpose == nullptr ||
        *purpose != "publication-package-signing"_L1 || fingerprint == nullptr ||
        *fingerprint != encodeLowerHex(sha256(keyBytes)) || findString(key, "created_at_utc"_L1) == nullptr ||
        findString(key, "activated_at_utc"_L1) == nullptr) {
        failKey();
    }
    const bool revoked = *status == "revoked"_L1;
    const JsonValue *revokedAt = key.value("revoked_at_utc"_L1);
    // revokedAt is not checked for null because the caller has already required the member. A
    // revoked key needs a string time, and an active key needs a JSON null.
    if (!(revoked ? revokedAt->isString() : revokedAt->isNull())) {
        failKey();
    }
    return {*keyId, TrustedPublicationKey{keyBytes, !revoked}};
}

} // namespace

PublicationTrustRegistry PublicationTrustRegistry::fromJson(QByteArrayView utf8)
{
    const JsonObject document = json::parseObject(utf8, u"Invalid publication trust registry."_s);
    if (!json::hasExactMembers(document, {"schema_version"_L1, "trusted_keys"_L1})) {
        failFormat(u"Unexpected signed package field."_s);
    }
    const JsonValue *keys = document.value("trusted_keys"_L1);
    if (!json::isInteger(document, "schema_version"_L1, 1) || !keys->isArray()) {
        failFormat(u"Invalid publication trust registry."_s);
    }

    PublicationTrustRegistry registry;
    for (const JsonValue &element : keys->toArray()) {
        if (!element.isObject()) {
            failKey();
        }
        const JsonObject &key = element.toObject();
        if (!json::hasExactMembers(key, {"key_id"_L1, "algorithm"_L1, "public_key"_L1, "environment"_L1,
                                         "status"_L1, "purpose"_L1, "fingerprint_sha256"_L1,
                                         "created_at_utc"_L1, "activated_at_utc"_L1, "revoked_at_utc"_L1})) {
            failFormat(u"Unexpected signed package field."_s);
        }
        auto [keyId, trusted] = readKey(key, registry._keys);
        registry._keys.insert(keyId, trusted);
    }
    // Checked after all keys are read: one active key anywhere is enough, and an empty key array
    // fails here too.
    if (std::none_of(registry._keys.cbegin(), registry._keys.cend(),
                     [](const TrustedPublicationKey &key) { return key.isActive; })) {
        failFormat(u"Production publication trust is empty."_s);
    }
    return registry;
}

const TrustedPublicationKey *PublicationTrustRegistry::key(const QString &keyId) const
{
    const auto found = _keys.constFind(keyId);
    // The pointer points into this registry's hash and lives no longer than the registry.
    return found == _keys.constEnd() ? nullptr : &*found;
}

} // namespace lunveris
