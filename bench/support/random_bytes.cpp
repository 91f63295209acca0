/*
 * Fills a byte array from a 64-bit generator, eight bytes per draw.
 */
#include "support/random_bytes.h"

#include <algorithm>
#include <cstring>

namespace lunveris::bench {

QByteArray randomBytes(std::mt19937_64 &random, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype at = 0; at < size; at += 8) {
        const quint64 value = random();
        // The last draw copies only the bytes left: size 10 copies 8, then 2.
        std::memcpy(bytes.data() + at, &value, static_cast<size_t>(std::min<qsizetype>(8, size - at)));
    }
    return bytes;
}

} // namespace lunveris::bench
