// Tests of crc64: published check values, tables, text and bit forms.
#include "qvcl/crc64.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"

namespace {

// Joins the two 32-bit halves with the high one on top, so a result compares directly with a
// 64-bit constant. The state lives for one call only, so no case starts from what another left
// behind.
uint64_t crc_of(const std::string &text)
{
    crc64 *state = init_crc64();
    compute_crc64(state, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    const uint64_t value = (static_cast<uint64_t>(state->high) << 32) | state->low;
    free_crc64(state);
    return value;
}

struct CrcCase {
    const char *input;
    uint64_t want;
};
// Check values of the published CRC-64/WE; the odd lengths take the single-byte tail.
const CrcCase kCrc[] = {
    {"123456789", 0x62EC59E3F1A4F00AULL},
    {"", 0x0ULL},
    {"a", 0xCE73F427ACC0A99AULL},
};

TEST(Crc64, GivesThePublishedCheckValues)
{
    for (const CrcCase &c : kCrc) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(crc_of(c.input), c.want);
    }
}

TEST(Crc64, TablesHoldTheHalvesOfTheMsbFirstTable)
{
    // crc_table1 holds the high halves and crc_table0 the low ones: entry 1 is 0x42F0E1EB then
    // 0xA9EA3693.
    EXPECT_EQ(crc_table0[0], 0u);
    EXPECT_EQ(crc_table1[1], 0x42F0E1EBu);
    EXPECT_EQ(crc_table0[1], 0xA9EA3693u);
}

TEST(Crc64, SecondComputationStartsFromTheComplementedResult)
{
    crc64 *state = init_crc64();
    const unsigned char a[] = {'1', '2', '3', '4'}, b[] = {'5', '6', '7', '8', '9'};
    compute_crc64(state, a, 4);
    compute_crc64(state, b, 5);
    // Feeding "1234" and then "56789" does not give the value of the nine bytes in one piece.
    // Input that arrives in parts cannot simply be passed on part by part.
    EXPECT_NE((static_cast<uint64_t>(state->high) << 32) | state->low, 0x62EC59E3F1A4F00AULL);
    // After clearing, the used state must give the same value as a new one.
    clear_crc64(state);
    compute_crc64(state, reinterpret_cast<const unsigned char *>("123456789"), 9);
    EXPECT_EQ((static_cast<uint64_t>(state->high) << 32) | state->low, 0x62EC59E3F1A4F00AULL);
    free_crc64(state);
}

TEST(Crc64, TextIsHighThenLowWithoutLeadingZeros)
{
    const struct {
        uint32_t high, low;
        const char *want;
    } cases[] = {
        {0x62EC59E3u, 0xF1A4F00Au, "62ec59e3f1a4f00a"},
        {0u, 0u, "00"},
        {1u, 2u, "12"},
    };
    d_string *out = init_d_string(4);
    for (const auto &c : cases) {
        // The low half comes first in the struct, although the text starts with the high one.
        crc64 state{c.low, c.high};
        to_d_string_crc64(out, &state);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    // A null state leaves the earlier "12" in place instead of emptying the string.
    to_d_string_crc64(out, nullptr);
    to_d_string_crc64(nullptr, nullptr);
    EXPECT_STREQ(get_buff_d_string(out), "12");
    free_d_string(out);
}

TEST(Crc64, BitsHoldEachHalfLittleEndianHighFirst)
{
    d_bits *bits = init_d_bits(1);
    // Low half first again: 0x01020304 is the high half and gives the first four bytes, 04 03 02
    // 01.
    crc64 state{0x05060708u, 0x01020304u};
    to_d_bits_crc64(bits, &state);
    ASSERT_EQ(bits->byte_count, 8u);
    const unsigned char want[8] = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05};
    EXPECT_EQ(memcmp(get_buff_d_bits(bits), want, 8), 0);
    free_d_bits(bits);
}

}  // namespace
