#include "platform/sodium_runtime.h"

#include "platform/errors.h"

#include <sodium.h>

namespace lunveris {

void ensureSodiumInitialized()
{
    // A function-local static is initialized exactly once even when threads race here.
    static const bool initialized = sodium_init() >= 0;
    if (!initialized) {
        throw IoError(QStringLiteral("The cryptography library could not be initialized."));
    }
}

} // namespace lunveris
