#include "platform/sha256_hasher.h"

#include "platform/errors.h"
#include "platform/sodium_runtime.h"

#include <sodium.h>

namespace lunveris {

struct Sha256Hasher::State {
    crypto_hash_sha256_state sodium;
    bool finished = false;
};

namespace {

const unsigned char *bytesOf(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.data());
}

} // namespace

QByteArray sha256(QByteArrayView bytes)
{
    ensureSodiumInitialized();
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(digest.data()), bytesOf(bytes),
                       static_cast<unsigned long long>(bytes.size()));
    return digest;
}

Sha256Hasher::Sha256Hasher() : _state(std::make_unique<State>())
{
    ensureSodiumInitialized();
    crypto_hash_sha256_init(&_state->sodium);
}

Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher &&) noexcept = default;
Sha256Hasher &Sha256Hasher::operator=(Sha256Hasher &&) noexcept = default;

void Sha256Hasher::update(QByteArrayView bytes)
{
    // A moved-from hasher has no state and is as unusable as a finished one.
    if (!_state || _state->finished) {
        throw StateError(QStringLiteral("The SHA-256 hasher has already finished."));
    }
    crypto_hash_sha256_update(&_state->sodium, bytesOf(bytes), static_cast<unsigned long long>(bytes.size()));
}

QByteArray Sha256Hasher::finish()
{
    if (!_state || _state->finished) {
        throw StateError(QStringLiteral("The SHA-256 hasher has already finished."));
    }
    _state->finished = true;
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&_state->sodium, reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

} // namespace lunveris
