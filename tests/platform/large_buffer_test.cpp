#include "platform/large_buffer.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// Large pages are only advice, so what can be checked is that the buffer behaves as any reserved one.
TEST(LargeBufferTest, ReservesAnEmptyBufferThatTakesTheBytesWithoutGrowing)
{
    for (const qsizetype capacity : {qsizetype(0), qsizetype(10), qsizetype(5) << 20}) {
        QByteArray bytes;
        reserveWithLargePages(bytes, capacity);
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_GE(bytes.capacity(), capacity);
        const char *const start = bytes.constData();
        const QByteArray part(capacity / 2, 'x');
        bytes.append(part);
        bytes.append(part);
        EXPECT_EQ(bytes.size(), 2 * (capacity / 2));
        if (capacity > 0) {
            EXPECT_EQ(bytes.constData(), start);
        }
        EXPECT_EQ(bytes.count('x'), bytes.size());
    }
}

} // namespace
} // namespace lunveris
