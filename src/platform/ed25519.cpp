/*
 * Checks an Ed25519 detached signature with libsodium, refusing wrong lengths before the library
 * is reached.
 */
#include "platform/ed25519.h"

#include "platform/sodium_runtime.h"

#include <sodium.h>

namespace lunveris {

bool verifyEd25519(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey)
{
    // The library call takes no lengths for the signature or the key, so short views must be
    // refused here.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    // libsodium must be initialized before its functions are called.
    ensureSodiumInitialized();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()),
                                       reinterpret_cast<const unsigned char *>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.data())) == 0;
}

} // namespace lunveris
