// CRC-32: the check value, the empty buffer, and equality with zlib's crc32 on
// pseudo-random buffers of many lengths.
#include "qvhttp/crc32_http.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(Crc32Http, CheckValueOfTheNineDigitsAndZeroForNothing)
{
    EXPECT_EQ(crc32_http("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_http(nullptr, 0), 0u);
    EXPECT_EQ(crc32_http("", 0), 0u);
    EXPECT_EQ(crctable_http[1], 0x77073096u);
    EXPECT_EQ(crctable_http[255], 0x2D02EF8Du);
}

TEST(Crc32Http, EqualsZlibOnPseudoRandomBuffers)
{
    std::mt19937 random(7);
    for (uint32_t length : {1u, 2u, 3u, 7u, 8u, 15u, 16u, 63u, 64u, 255u, 256u, 1000u, 4099u, 65536u}) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> bytes(length);
        for (unsigned char &b : bytes)
            b = (unsigned char)random();
        EXPECT_EQ(crc32_http(bytes.data(), length), uint32_t(crc32(0, bytes.data(), length)));
        // Starts off any word boundary, and every length around the eight-byte steps.
        for (uint32_t skip = 1; skip < 8 && skip < length; skip++)
            EXPECT_EQ(crc32_http(bytes.data() + skip, length - skip),
                      uint32_t(crc32(0, bytes.data() + skip, length - skip)));
    }
}

}  // namespace
