#include "platform/large_buffer.h"

#include <QtGlobal>

#include <sys/mman.h>

namespace lunveris {

void reserveWithLargePages(QByteArray &bytes, qsizetype capacity)
{
    bytes.reserve(capacity);
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the reservation can be advised; the edges stay in small pages.
    constexpr quintptr largePage = quintptr(2) << 20;
    const auto start = reinterpret_cast<quintptr>(bytes.data());
    const quintptr first = (start + largePage - 1) & ~(largePage - 1);
    const quintptr end = (start + static_cast<quintptr>(bytes.capacity())) & ~(largePage - 1);
    if (end > first) {
        // A refusal (large pages switched off, an older system) leaves ordinary pages, which work as well.
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    }
#endif
}

} // namespace lunveris
