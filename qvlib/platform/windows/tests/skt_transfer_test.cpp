#include "platform/windows/skt_transfer.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(SktTransfer, LimitIsOneBelowTheBufferOrTheFallback)
{
    struct Case {
        int alive;
        int buffer_size;
        int limit;
    };
    const Case cases[] = {
        {1, 32768, 32767}, {1, 8192, 8191}, {1, 65536, 65535}, {1, 2, 1},
        {0, 8192, 32767},     // a dead socket's size is not trusted
        {1, -1, 32767},       // the size could not be read
        {1, 0, 32767},        // no buffering: minus 1 would leave nothing to move
        {1, 1, 32767},
    };
    for (const Case &c : cases)
        EXPECT_EQ(skt_transfer_limit(c.alive, c.buffer_size), c.limit) << c.alive << " " << c.buffer_size;
}

TEST(SktTransfer, LengthSplitsALargeBlockIntoTransfersUnderTheLimit)
{
    const int limit = skt_transfer_limit(1, 32768);
    size_t left = 100000;
    int transfers = 0;
    while (left > 0) {
        const int n = skt_transfer_length(left, limit);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 32767);
        left -= static_cast<size_t>(n);
        transfers++;
    }
    EXPECT_EQ(transfers, 4);
    EXPECT_EQ(skt_transfer_length(0, limit), 0);
    EXPECT_EQ(skt_transfer_length(static_cast<size_t>(1) << 40, limit), 32767);   // no int overflow
}

}  // namespace
