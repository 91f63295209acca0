#include "platform/sha256_hasher.h"

#include "platform/errors.h"

#include <openssl/evp.h>

#include <new>

namespace lunveris {

namespace {

constexpr qsizetype sha256Bytes = 32;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const noexcept { EVP_MD_CTX_free(context); }
};

// libcrypto fails these calls only for want of memory (the algorithm is built in), so a failure is an
// allocation failure, not a fault of the data.
void check(int result)
{
    if (result != 1) {
        throw std::bad_alloc();
    }
}

} // namespace

struct Sha256Hasher::State {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context;
    bool finished = false;
};

QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(sha256Bytes, Qt::Uninitialized);
    check(EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(digest.data()),
                     nullptr, EVP_sha256(), nullptr));
    return digest;
}

Sha256Hasher::Sha256Hasher() : _state(std::make_unique<State>())
{
    _state->context.reset(EVP_MD_CTX_new());
    if (!_state->context) {
        throw std::bad_alloc();
    }
    check(EVP_DigestInit_ex(_state->context.get(), EVP_sha256(), nullptr));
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
    check(EVP_DigestUpdate(_state->context.get(), bytes.data(), size_t(bytes.size())));
}

QByteArray Sha256Hasher::finish()
{
    if (!_state || _state->finished) {
        throw StateError(QStringLiteral("The SHA-256 hasher has already finished."));
    }
    _state->finished = true;
    QByteArray digest(sha256Bytes, Qt::Uninitialized);
    check(
        EVP_DigestFinal_ex(_state->context.get(), reinterpret_cast<unsigned char *>(digest.data()), nullptr));
    return digest;
}

} // namespace lunveris
