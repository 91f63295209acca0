#include "platform/sha256_hasher.h"

#include "platform/errors.h"

#include <openssl/evp.h>

#include <new>

namespace lunveris {

namespace {

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are any: packages of hundreds of
// megabytes are hashed on every download, and a portable implementation takes several times as long.
const EVP_MD *sha256Method()
{
    static EVP_MD *const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (method == nullptr) {
        throw StateError(QStringLiteral("SHA-256 is unavailable."));
    }
    return method;
}

struct ContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

struct Sha256Hasher::State {
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context;
    bool finished = false;
};

QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()),
                   reinterpret_cast<unsigned char *>(digest.data()), &length, sha256Method(), nullptr) != 1 ||
        length != 32) {
        throw std::bad_alloc();
    }
    return digest;
}

Sha256Hasher::Sha256Hasher() : _state(std::make_unique<State>())
{
    _state->context.reset(EVP_MD_CTX_new());
    if (!_state->context || EVP_DigestInit_ex(_state->context.get(), sha256Method(), nullptr) != 1) {
        throw std::bad_alloc();
    }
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
    if (EVP_DigestUpdate(_state->context.get(), bytes.data(), static_cast<size_t>(bytes.size())) != 1) {
        throw std::bad_alloc();
    }
}

QByteArray Sha256Hasher::finish()
{
    if (!_state || _state->finished) {
        throw StateError(QStringLiteral("The SHA-256 hasher has already finished."));
    }
    _state->finished = true;
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_state->context.get(), reinterpret_cast<unsigned char *>(digest.data()),
                           &length) != 1 ||
        length != 32) {
        throw std::bad_alloc();
    }
    return digest;
}

} // namespace lunveris
