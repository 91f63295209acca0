#include "platform/constant_time.h"

#include "platform/sodium_runtime.h"

#include <sodium.h>

namespace lunveris {

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    if (a.isEmpty()) {
        return true;
    }
    ensureSodiumInitialized();
    return sodium_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

bool constantTimeEquals(QStringView a, QStringView b)
{
    // Equal code unit counts give equal byte counts, so the byte comparison decides unit by unit.
    const auto bytesOf = [](QStringView text) {
        return QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    };
    return a.size() == b.size() && constantTimeEquals(bytesOf(a), bytesOf(b));
}

} // namespace lunveris
