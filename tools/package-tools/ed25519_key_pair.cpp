/*
 * Wraps libsodium's Ed25519 calls for QByteArray data. emptyKeyPair initializes libsodium and
 * allocates zeroed buffers of libsodium's key sizes, which generate and fromSeed then fill in
 * place. sign initializes libsodium itself, because it can be called on a pair whose bytes were
 * assembled elsewhere.
 */
#include "package-tools/ed25519_key_pair.h"

#include "platform/errors.h"
#include "platform/sodium_runtime.h"

#include <sodium.h>

namespace lunveris::test {

namespace {

// Gives libsodium's C API a writable unsigned-char pointer; non-const data() detaches a shared
// QByteArray first, so the write lands only in this array.
unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

// Read-only counterpart for messages, seeds and secret keys passed into libsodium.
const unsigned char *bytes(QByteArrayView array)
{
    return reinterpret_cast<const unsigned char *>(array.data());
}

Ed25519KeyPair emptyKeyPair()
{
    // Runs before any libsodium call, so both constructors rely on it.
    ensureSodiumInitialized();
    return Ed25519KeyPair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
                          QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
}

} // namespace

Ed25519KeyPair Ed25519KeyPair::generate()
{
    Ed25519KeyPair keys = emptyKeyPair();
    crypto_sign_keypair(bytes(keys.publicKey), bytes(keys.secretKey));
    return keys;
}

Ed25519KeyPair Ed25519KeyPair::fromSeed(QByteArrayView seed)
{
    // The size is checked before any buffer is allocated, so a wrong seed length throws without
    // touching libsodium.
    if (seed.size() != crypto_sign_SEEDBYTES) {
        throw StateError(QStringLiteral("An Ed25519 seed has 32 bytes."));
    }
    Ed25519KeyPair keys = emptyKeyPair();
    crypto_sign_seed_keypair(bytes(keys.publicKey), bytes(keys.secretKey), bytes(seed));
    return keys;
}

QByteArray Ed25519KeyPair::sign(QByteArrayView message) const
{
    ensureSodiumInitialized();
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length out-parameter is null because a detached signature always has crypto_sign_BYTES
    // bytes, the size already allocated.
    crypto_sign_detached(bytes(signature), nullptr, bytes(message),
                         static_cast<unsigned long long>(message.size()), bytes(QByteArrayView(secretKey)));
    return signature;
}

} // namespace lunveris::test
