// UCS-2 strings and UTF-16 streams: copies and their terminators, byte orders on real
// streams, byte-order marks anywhere in a stream, the end of a stream inside a unit, and
// write failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/ucs2.h"

namespace {

using Units = std::vector<uint16_t>;

Units terminated(Units units)
{
    units.push_back(0);
    return units;
}

TEST(Ucs2Strings, CopyConcatenateAndMeasure)
{
    const Units abc = terminated({'a', 0xE9, 0x4E2D});
    EXPECT_EQ(uni_strlen(abc.data()), 3u);
    EXPECT_EQ(uni_strlen(terminated({}).data()), 0u);

    // The filler value shows how far a call wrote. The copy fills four of the eight units, and the
    // concatenation below needs six: three kept, two added and the terminator.
    Units dst(8, 0xAAAA);
    EXPECT_EQ(uni_strcpy(dst.data(), abc.data()), dst.data());
    EXPECT_EQ(Units(dst.begin(), dst.begin() + 4), abc);
    EXPECT_EQ(dst[4], 0xAAAA);   // nothing past the terminator

    EXPECT_EQ(uni_strcat(dst.data(), terminated({'x', 'y'}).data()), dst.data());
    EXPECT_EQ(Units(dst.begin(), dst.begin() + 6), terminated({'a', 0xE9, 0x4E2D, 'x', 'y'}));
}

// The bound counts units without the terminator, so a destination needs room for n + 1: n = 3
// writes four units. Unlike strncpy, a larger bound does not pad with zeros: with n = 10 the unit
// after the terminator keeps its filler.
TEST(Ucs2Strings, BoundedCopyAlwaysTerminates)
{
    struct Case {
        uint64_t n;
        Units want;   // what dst holds up to and with its terminator
    };
    const Case cases[] = {
        {0, {0}},
        {2, {'a', 'b', 0}},
        {3, {'a', 'b', 'c', 0}},
        {10, {'a', 'b', 'c', 0}},   // stops at the source's terminator
    };
    const Units source = terminated({'a', 'b', 'c'});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Units dst(12, 0xAAAA);
        uni_strncpy(dst.data(), source.data(), c.n);
        EXPECT_EQ(Units(dst.begin(), dst.begin() + c.want.size()), c.want);
        EXPECT_EQ(dst[c.want.size()], 0xAAAA);
    }
}

TEST(Ucs2Strings, AsciiToUnicodeZeroExtendsEveryByte)
{
    uint16_t *units = ascii_to_unicode("a\xE9\xFF");
    ASSERT_NE(units, nullptr);
    // Bytes above 0x7F must not be sign-extended: \xE9 becomes 0x00E9, not 0xFFE9. The caller owns
    // the result and frees it with qv_free.
    EXPECT_EQ(Units(units, units + 4), terminated({'a', 0xE9, 0xFF}));
    qv_free(units);

    qv_test::run_fault_loop([] { return ascii_to_unicode("abc"); }, [](uint16_t *u) { qv_free(u); });
}

TEST(Ucs2Streams, Getc16ReadsEitherOrderAndEndsOnAMissingByte)
{
    // The explicit length is needed because the data holds zero bytes, which would end a plain
    // literal early. The first pair is little-endian, the second big-endian, and the fifth byte
    // has no partner.
    FILE *stream = qv_test::stream_of(std::string("\x41\x00\x00\x41\x7A", 5));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(getc16(stream, 1), 0x0041);
    EXPECT_EQ(getc16(stream, 0), 0x0041);
    EXPECT_EQ(getc16(stream, 1), UCS2_END_OF_STREAM);   // one byte left
    EXPECT_EQ(getc16(stream, 1), UCS2_END_OF_STREAM);
    fclose(stream);

    // Only 1 means little-endian for getc16.
    stream = qv_test::stream_of(std::string("\x12\x34", 2));
    EXPECT_EQ(getc16(stream, 2), 0x1234);
    fclose(stream);
}

// A mark is never returned as a unit. One that reads as 0xFEFF is skipped; one that reads as
// 0xFFFE flips the order. In the case with marks in the middle, FF FE read as big-endian switches
// to little, the second FF FE is then skipped, and FE FF switches back, so the final order is 0.
TEST(Ucs2Streams, GetunicFollowsByteOrderMarks)
{
    struct Case {
        const char *what;
        std::string bytes;
        int order;
        Units want;
        int final_order;
    };
    const Case cases[] = {
        {"little mark read big", std::string("\xFF\xFE\x41\x00", 4), 0, {0x41}, 1},
        {"big mark read little", std::string("\xFE\xFF\x00\x41", 4), 1, {0x41}, 0},
        {"mark in the current order skipped", std::string("\xFE\xFF\x00\x41", 4), 0, {0x41}, 0},
        {"marks in the middle", std::string("\x00\x41\xFF\xFE\x42\x00\xFF\xFE\x43\x00\xFE\xFF\x00\x44", 14), 0,
         {0x41, 0x42, 0x43, 0x44}, 0},
        {"any non-zero order is little-endian", std::string("\x41\x00", 2), 7, {0x41}, 7},
        {"odd last byte", std::string("\x41\x00\x42", 3), 1, {0x41}, 1},
        {"empty", "", 1, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *stream = qv_test::stream_of(c.bytes);
        ASSERT_NE(stream, nullptr);
        // getunic rewrites the order through this pointer, so it needs a variable that lasts for
        // the whole stream.
        int order = c.order;
        Units got;
        for (uint16_t unit = getunic(stream, &order); unit != UCS2_END_OF_STREAM; unit = getunic(stream, &order))
            got.push_back(unit);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(order, c.final_order);
        fclose(stream);
    }
}

TEST(Ucs2Streams, PutunisWritesBothOrdersAndReadsBack)
{
    // The last unit, 0xFEFE, looks almost like a mark but must come back as text. It is also the
    // value putunis returns, being the last unit written.
    const Units text = terminated({'a', 0xE9, 0x4E2D, 0xFEFF - 1});
    for (int little : {0, 1}) {
        SCOPED_TRACE(little);
        FILE *stream = tmpfile();
        ASSERT_NE(stream, nullptr);
        // Four units give eight bytes: the terminator is not written.
        EXPECT_EQ(putunis(text.data(), stream, little), 0xFEFE);
        const std::string bytes = qv_test::bytes_of_stream(stream);
        const std::string want = little != 0 ? std::string("a\0\xE9\0\x2D\x4E\xFE\xFE", 8)
                                             : std::string("\0a\0\xE9\x4E\x2D\xFE\xFE", 8);
        EXPECT_EQ(bytes, want);
        // Also required by C, which wants a repositioning between writing and reading the same
        // stream.
        rewind(stream);
        int order = little;
        Units back;
        for (uint16_t unit = getunic(stream, &order); unit != UCS2_END_OF_STREAM; unit = getunic(stream, &order))
            back.push_back(unit);
        EXPECT_EQ(terminated(back), text);
        fclose(stream);
    }
    FILE *stream = tmpfile();
    // With no unit to write the result is 0, which differs from the value for a failure.
    EXPECT_EQ(putunis(terminated({}).data(), stream, 1), 0);
    EXPECT_EQ(putc16(0x1234, stream, 0), 0x1234);
    EXPECT_EQ(putunic(0x1234, stream, 1), 0x1234);
    EXPECT_EQ(qv_test::bytes_of_stream(stream), "\x12\x34\x34\x12");
    fclose(stream);
}

TEST(Ucs2Streams, WriteFailureGivesTheEndValue)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("read-only", "");
    // Opened for reading only, so that every write to it fails.
    FILE *stream = fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // Buffered stdio only fails when it flushes; an unbuffered stream fails at once.
    setvbuf(stream, nullptr, _IONBF, 0);
    EXPECT_EQ(putc16('a', stream, 1), UCS2_END_OF_STREAM);
    EXPECT_EQ(putunis(terminated({'a', 'b'}).data(), stream, 1), UCS2_END_OF_STREAM);
    fclose(stream);
}

// The characters next to the accepted ranges, '/' and 'G', are refused, and so are lower-case
// letters.
TEST(Ucs2Strings, CtoiReadsUpperCaseHexadecimalDigitsOnly)
{
    struct Case {
        int c;
        int want;
    };
    const Case cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', -1}, {'G', -1}, {'/', -1}, {0, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(ctoi(c.c), c.want) << c.c;
}

}  // namespace
