// Tests of d_bits: bit addressing and growth, set values other than 1, stale bytes after
// the count is lowered, set operations, listing set bits, and the record (golden bytes,
// the extra byte a read adds, truncation).
#include "qvstd/bit_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string bytes_of(const d_bits *t)
{
    return std::string(reinterpret_cast<const char *>(t->bytes), t->byte_count);
}

TEST(DBits, BitZeroIsTheHighBitOfByteZero)
{
    d_bits *t = init_d_bits(16);
    EXPECT_EQ(t->byte_count, 3u);
    set_at_d_bits(t, 0, 1);
    set_at_d_bits(t, 9, 1);
    EXPECT_EQ(bytes_of(t), std::string("\x80\x40\x00", 3));
    EXPECT_EQ(get_at_d_bits(t, 0), 1);
    EXPECT_EQ(get_at_d_bits(t, 1), 0);
    EXPECT_EQ(get_at_d_bits(t, 9), 1);
    EXPECT_EQ(get_at_d_bits(t, 10000), 0);
    free_d_bits(t);
}

TEST(DBits, SettingPastTheEndGrowsToTwiceTheBit)
{
    d_bits *t = init_d_bits(0);
    EXPECT_EQ(t->byte_count, 1u);
    EXPECT_EQ(set_at_d_bits(t, 20, 1), 1);
    EXPECT_EQ(t->byte_count, 6u);
    EXPECT_EQ(bytes_of(t), std::string("\0\0\x08\0\0\0", 6));
    EXPECT_EQ(set_at_d_bits(t, 20, 2), 1);   // any value but 1 clears
    EXPECT_EQ(get_at_d_bits(t, 20), 0);
    set_at_d_bits(t, 21, 1);
    set_at_d_bits(t, 21, 0);
    EXPECT_EQ(get_at_d_bits(t, 21), 0);
    free_d_bits(t);
}

TEST(DBits, GrowingAfterALowerCountShowsNoOldBits)
{
    d_bits *t = init_d_bits(0);
    const std::string ones(10, '\xFF');
    ASSERT_EQ(set_buff_d_bits(t, ones.data(), 10), 1);
    EXPECT_EQ(t->byte_count, 10u);
    ASSERT_EQ(set_buff_d_bits(t, "\x01", 1), 1);
    EXPECT_EQ(t->byte_count, 1u);
    EXPECT_EQ(adjust_size_d_bits(t, 80), 1);
    EXPECT_EQ(t->byte_count, 11u);
    EXPECT_EQ(bytes_of(t), std::string("\x01", 1) + std::string(10, '\0'));
    adjust_size_d_bits(t, 8);   // never shrinks
    EXPECT_EQ(t->byte_count, 11u);
    free_d_bits(t);
}

TEST(DBits, OrGrowsAndAndClearsWhatTheOtherLacks)
{
    d_bits *t = init_d_bits(0);
    set_buff_d_bits(t, "\xF0\x0F", 2);
    d_bits *other = init_d_bits(0);
    set_buff_d_bits(other, "\x0F\x00\x81", 3);
    EXPECT_EQ(or_d_bits(t, other), 1);
    EXPECT_EQ(bytes_of(t), std::string("\xFF\x0F\x81\x00", 4));
    d_bits *copy = copy_d_bits(t);
    EXPECT_EQ(bytes_of(copy), bytes_of(t));
    d_bits *mask = init_d_bits(0);
    set_buff_d_bits(mask, "\x3C", 1);
    and_d_bits(copy, mask);
    EXPECT_EQ(bytes_of(copy), std::string("\x3C\0\0\0", 4));
    clear_d_bits(t);
    EXPECT_EQ(bytes_of(t), std::string(4, '\0'));
    free_d_bits(mask);
    free_d_bits(copy);
    free_d_bits(other);
    free_d_bits(t);
}

TEST(DBits, SetBitsAreListedInOrderAndCounted)
{
    d_bits *t = init_d_bits(0);
    set_buff_d_bits(t, "\x81\x00\xFF", 3);
    EXPECT_EQ(get_set_bits_d_bits(nullptr, t), 10u);
    dl_tab *list = init_dl_tab(1);
    EXPECT_EQ(get_set_bits_d_bits(list, t), 10u);
    const std::vector<int32_t> want = {0, 7, 16, 17, 18, 19, 20, 21, 22, 23};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(get_at_dl_tab(list, static_cast<uint32_t>(i)), want[i]);
    set_buff_d_bits(t, "\x81\x00", 2);
    EXPECT_EQ(get_set_bits_d_bits(list, t), 2u);
    EXPECT_EQ(get_at_dl_tab(list, 1), 7);
    free_dl_tab(list);
    free_d_bits(t);
}

TEST(DBits, RecordReadsBackWithOneMoreZeroByte)
{
    d_bits *t = init_d_bits(0);
    set_buff_d_bits(t, "\xA0\x01\x02\x03", 4);
    FILE *file = tmpfile();
    ASSERT_EQ(write_d_bits(file, t), 1);
    rewind(file);
    std::string bytes(12, '\0');
    ASSERT_EQ(fread(bytes.data(), 1, 12, file), 8u);
    bytes.resize(8);
    EXPECT_EQ(bytes, std::string("\x04\0\0\0\xA0\x01\x02\x03", 8));
    rewind(file);
    d_bits *copy = read_d_bits(file);
    fclose(file);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->byte_count, 5u);
    EXPECT_EQ(bytes_of(copy), std::string("\xA0\x01\x02\x03\0", 5));
    free_d_bits(copy);
    free_d_bits(t);
}

TEST(DBits, TruncatedOrCorruptRecordIsRefused)
{
    const std::string record("\x04\0\0\0\xA0\x01\x02\x03", 8);
    std::vector<std::string> bad;
    for (size_t length = 0; length < record.size(); ++length)
        bad.push_back(record.substr(0, length));
    bad.push_back(std::string("\xFF\xFF\xFF\xFF", 4));
    bad.push_back(std::string("\xFF\xFF\xFF\x7F", 4));
    for (const std::string &bytes : bad) {
        SCOPED_TRACE(bytes.size());
        qv_test::ErrorRecorder recorder;
        FILE *file = qv_test::stream_of(bytes);
        EXPECT_EQ(read_d_bits(file), nullptr);
        fclose(file);
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    }
}

TEST(DBits, MasksAreTheBitsAndTheirComplements)
{
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bit_mask[i], 0x80 >> i);
        EXPECT_EQ(bit_mask2[i], static_cast<unsigned char>(~(0x80 >> i)));
    }
}

}  // namespace
