#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lunveris::test {

/// An Ed25519 key pair made with libsodium for signing in tests and the demo vendor. It lives only in
/// the process that made it, so no private key is ever stored.
struct Ed25519KeyPair {
    /// 32 bytes.
    QByteArray publicKey;
    /// libsodium's 64-byte secret key (seed and public key).
    QByteArray secretKey;

    /// A fresh random key pair.
    static Ed25519KeyPair generate();
    /// The key pair of an RFC 8032 secret key (a 32-byte seed), for the published vectors.
    static Ed25519KeyPair fromSeed(QByteArrayView seed);

    /// The detached 64-byte signature of message.
    QByteArray sign(QByteArrayView message) const;
};

} // namespace lunveris::test
