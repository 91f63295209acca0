#pragma once

#include <QByteArrayView>

namespace lunveris {

/// Whether signature (64 bytes) is a valid Ed25519 detached signature of message under publicKey
/// (32 bytes). A signature or key of any other length is simply not valid: false, never an exception,
/// so that callers keep one failure path for every bad input. Being libsodium's check, it also
/// refuses non-canonical encodings and small-order points, which RFC 8032 leaves open.
bool verifyEd25519(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey);

} // namespace lunveris
