// Little-endian binary I/O: golden bytes of every writer, round trips, short reads at
// every length, the remaining-bytes helper on each kind of stream, and the text helpers.
#include "qvstd/binio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::stream_of;

namespace {

using Bytes = std::vector<unsigned char>;

// Everything the stream holds, from its start; the position is left at the end.
constexpr auto contents = qv_test::bytes_of_stream<Bytes>;

// One writer call and the exact bytes it must leave. Two tests run the same table, one on a
// working stream and one on failing ones, so a new writer needs just one row here to get both.
struct GoldenCase {
    const char *name;
    std::function<int(FILE *)> write;   // 1 when every byte was written
    Bytes want;
};

// The values are picked so that a wrong byte order or width shows: 34389 is 0x8655 and must appear
// as 55 86 00 00, while the big-endian rows put the high byte first. The rows with oversized
// arguments pin that the extra high bits are dropped, as 0x7ABCD leaves CD AB.
const GoldenCase kGolden[] = {
    {"int32 1", [](FILE *f) { return qv_write_int32_t(f, 1); }, {0x01, 0x00, 0x00, 0x00}},
    {"int32 -1", [](FILE *f) { return qv_write_int32_t(f, -1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"int16 0x1234", [](FILE *f) { return qv_write_int16_t(f, 0x1234); }, {0x34, 0x12}},
    {"int16 keeps the low 16 bits", [](FILE *f) { return qv_write_int16_t(f, 0x7ABCD); }, {0xCD, 0xAB}},
    {"int8 keeps the low 8 bits", [](FILE *f) { return qv_write_int8_t(f, 0x1F0); }, {0xF0}},
    {"int64", [](FILE *f) { return qv_write_int64_t(f, 0x0102030405060708); },
     {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"size_t", [](FILE *f) { return qv_write_size_t(f, 0x8000000000000001ULL); },
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"double 1.0", [](FILE *f) { return qv_write_double(f, 1.0); },
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
    {"float 1.0", [](FILE *f) { return qv_write_float(f, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
    {"file header 1 34389", [](FILE *f) { return write_file_type(f, 1, 34389); },
     {0x01, 0x00, 0x00, 0x00, 0x55, 0x86, 0x00, 0x00}},
    {"big-endian long 1", [](FILE *f) { return write_long_IENDIAN(f, 1); }, {0x00, 0x00, 0x00, 0x01}},
    {"big-endian file header", [](FILE *f) { return write_file_type_IENDIAN(f, 1, 0x0A0B0C0D); },
     {0x00, 0x00, 0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x0D}},
    {"int32 array",
     [](FILE *f) {
         const int32_t values[] = {1, -2};
         // The array writer returns the number of values written, not 1, so the full count of 2 is
         // turned into the 1 the table expects.
         return qv_write_int32_array(f, values, 2) == 2 ? 1 : 0;
     },
     {0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
};

TEST(Binio, WritersProduceLittleEndianGoldenBytes)
{
    for (const GoldenCase &c : kGolden) {
        SCOPED_TRACE(c.name);
        FILE *file = tmpfile();
        EXPECT_EQ(c.write(file), 1);
        // No rewind is needed before this, as contents reads from the start of the stream.
        EXPECT_EQ(contents(file), c.want);
        fclose(file);
    }
}

TEST(Binio, WritersReportAFullDevice)
{
    // Full from the first byte, refusing one write, or filling up part way: each gives 0.
    for (const GoldenCase &c : kGolden) {
        SCOPED_TRACE(c.name);
        // The table's writers return an int, while the loop wants to know whether the write
        // succeeded; anything but 1 counts as a failure.
        const std::string whole = qv_test::run_write_failure_loop([&](FILE *file) { return c.write(file) == 1; });
        // The text is copied into unsigned bytes first: where char is signed, 0xFF would otherwise
        // be held as -1 and not match.
        EXPECT_EQ(Bytes(whole.begin(), whole.end()), c.want);
    }
}

// The stream carries no tags or lengths, so the reads below must follow the writes in order and
// width. A change to one list needs the same change in the other, or every later value is read
// from the wrong offset.
TEST(Binio, ReadersGiveBackWhatWritersWrote)
{
    FILE *file = tmpfile();
    // The extremes and a zero at the end show that no value in an array is taken for an end mark
    // or loses its sign.
    const int32_t array[] = {7, INT32_MIN, INT32_MAX, 0};
    qv_write_int8_t(file, 0xFE);
    qv_write_int16_t(file, -2);
    qv_write_int32_t(file, INT32_MIN);
    qv_write_int64_t(file, INT64_MIN + 5);
    qv_write_size_t(file, UINT64_MAX);
    qv_write_double(file, -0.0);
    qv_write_double(file, 1e300);
    qv_write_float(file, -3.5f);
    qv_write_int32_array(file, array, 4);
    // Besides going back to the start, this is the repositioning that C requires between writing
    // and reading on one stream.
    rewind(file);

    EXPECT_EQ(qv_read_int8_t(file), 0xFE);   // unsigned byte, not -2
    EXPECT_EQ(qv_read_int16_t(file), -2);
    EXPECT_EQ(qv_read_int32_t(file), INT32_MIN);
    EXPECT_EQ(qv_read_int64_t(file), INT64_MIN + 5);
    EXPECT_EQ(qv_read_size_t(file), UINT64_MAX);
    const double negative_zero = qv_read_double(file);
    EXPECT_EQ(negative_zero, 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit proves that the bytes came through
    // unchanged.
    EXPECT_TRUE(std::signbit(negative_zero));
    EXPECT_EQ(qv_read_double(file), 1e300);
    EXPECT_EQ(qv_read_float(file), -3.5f);
    int32_t back[4] = {};
    EXPECT_EQ(qv_read_int32_array(file, back, 4), 4u);
    EXPECT_EQ(0, memcmp(back, array, sizeof array));
    // The end of the file here proves that the readers together took exactly as many bytes as the
    // writers wrote.
    EXPECT_EQ(qv_read_int8_t(file), -1);
    fclose(file);
}

// A reader and the number of bytes it needs; with fewer than width bytes in the stream, reads_zero
// must be true.
struct ShortReadCase {
    const char *name;
    size_t width;
    std::function<bool(FILE *)> reads_zero;   // true when the reader gave its zero
};

// The try readers start from 9, so v == 0 shows that a failed read stores a zero and does not
// leave the caller's old value in place. Their own result must be 0 as well.
const ShortReadCase kShortReads[] = {
    {"int16", 2, [](FILE *f) { return qv_read_int16_t(f) == 0; }},
    {"int32", 4, [](FILE *f) { return qv_read_int32_t(f) == 0; }},
    {"float", 4, [](FILE *f) { return qv_read_float(f) == 0.0f; }},
    {"int64", 8, [](FILE *f) { return qv_read_int64_t(f) == 0; }},
    {"size_t", 8, [](FILE *f) { return qv_read_size_t(f) == 0; }},
    {"double", 8, [](FILE *f) { return qv_read_double(f) == 0.0; }},
    {"try int32", 4, [](FILE *f) { int32_t v = 9; return qv_try_read_int32_t(f, &v) == 0 && v == 0; }},
    {"try int64", 8, [](FILE *f) { int64_t v = 9; return qv_try_read_int64_t(f, &v) == 0 && v == 0; }},
    {"try size_t", 8, [](FILE *f) { uint64_t v = 9; return qv_try_read_size_t(f, &v) == 0 && v == 0; }},
};

TEST(Binio, ShortReadsGiveZeroAtEveryCutLength)
{
    // No byte is zero, so a reader that returned a partly filled value would give something other
    // than 0 and fail. With one byte left, an int16 built from it would be 0x11.
    const Bytes full = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (const ShortReadCase &c : kShortReads) {
        // Cut 0 is the empty stream and width - 1 the longest short read; for int32 the cuts are
        // 0, 1, 2 and 3.
        for (size_t cut = 0; cut < c.width; cut++) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            FILE *file = stream_of(Bytes(full.begin(), full.begin() + cut));
            EXPECT_TRUE(c.reads_zero(file));
            fclose(file);
        }
        // The counterpart with all bytes present: without it, a reader that gave zero every time
        // would pass the loop above.
        FILE *file = stream_of(Bytes(full.begin(), full.begin() + c.width));
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.reads_zero(file));   // the whole value is not a zero
        fclose(file);
    }
}

TEST(Binio, TryReadersReadWholeValues)
{
    FILE *file = tmpfile();
    qv_write_int64_t(file, -7);
    // 1 << 40 has its low 32 bits clear, so a reader that kept only four bytes would give 0.
    qv_write_size_t(file, 1ULL << 40);
    rewind(file);
    int64_t v64 = 0;
    uint64_t vsize = 0;
    EXPECT_EQ(qv_try_read_int64_t(file, &v64), 1);
    EXPECT_EQ(v64, -7);
    EXPECT_EQ(qv_try_read_size_t(file, &vsize), 1);
    EXPECT_EQ(vsize, 1ULL << 40);
    fclose(file);
}

// The byte 0xFF must come back as 255, because -1 is the end-of-file answer and the two could not
// be told apart otherwise.
TEST(Binio, Int8ReaderGivesMinusOneAtEndOfFile)
{
    FILE *file = stream_of(Bytes{0xFF});
    EXPECT_EQ(qv_read_int8_t(file), 255);
    EXPECT_EQ(qv_read_int8_t(file), -1);
    fclose(file);
}

TEST(Binio, ArrayReaderCountsWholeValuesOnly)
{
    // Two whole values and one stray byte: nine bytes hold 9 / 4 = 2 values, and the rest is not
    // counted as a third.
    FILE *file = stream_of(Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3});
    int32_t values[3] = {};
    EXPECT_EQ(qv_read_int32_array(file, values, 3), 2u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    fclose(file);
}

TEST(Binio, FileHeaderReadsBackTypeAndVersion)
{
    // The version comes first in the stream and the type second, though the reader returns the
    // type and hands the version out through the pointer.
    FILE *file = stream_of(Bytes{0x01, 0x00, 0x00, 0x00, 0x55, 0x86, 0x00, 0x00});
    int32_t version = 0;
    EXPECT_EQ(read_file_type(file, &version), 34389);
    EXPECT_EQ(version, 1);
    fclose(file);

    // read_and_check looks at the type only, whatever the version.
    for (int32_t any_version : {1, 106, -5}) {
        FILE *header = tmpfile();
        write_file_type(header, any_version, 32145);
        rewind(header);
        EXPECT_EQ(read_and_check(header, 0, 32145), 1);
        // The first check has read the header, so the second needs the stream at its start again.
        rewind(header);
        EXPECT_EQ(read_and_check(header, 0, 34389), 0);
        fclose(header);
    }

    // The version is whole but the type is cut after two bytes. Those two are 55 86, so a reader
    // that filled the gap with zeros would give 34389; the expected 0 shows that a cut header is
    // refused. The null pointer shows that a caller may leave the version out.
    FILE *truncated = stream_of(Bytes{0x01, 0x00, 0x00, 0x00, 0x55, 0x86});
    EXPECT_EQ(read_file_type(truncated, nullptr), 0);
    fclose(truncated);
}

TEST(Binio, RemainingBytesOfAFileFollowsThePosition)
{
    FILE *file = stream_of(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(qv_remaining_bytes(file), 10);
    fgetc(file);
    fgetc(file);
    fgetc(file);
    EXPECT_EQ(qv_remaining_bytes(file), 7);
    EXPECT_EQ(fgetc(file), 4);   // the position did not move
    // Position 50 lies past the ten bytes; the answer is 0 and not 10 - 50 = -40, which a caller
    // could mistake for the -1 of a stream without a size.
    fseek(file, 50, SEEK_SET);
    EXPECT_EQ(qv_remaining_bytes(file), 0);
    fclose(file);
}

TEST(Binio, RemainingBytesCountsWritesStillBuffered)
{
    // Ten values make 40 bytes, few enough to sit in the stream's buffer while the file itself is
    // still empty. At position 40 nothing remains, and after the seek to 8 there are 40 - 8 = 32
    // bytes, starting with value number 8 / 4 = 2.
    FILE *file = tmpfile();
    for (int i = 0; i < 10; i++)
        qv_write_int32_t(file, i);
    EXPECT_EQ(qv_remaining_bytes(file), 0);
    fseek(file, 8, SEEK_SET);
    EXPECT_EQ(qv_remaining_bytes(file), 32);
    EXPECT_EQ(qv_read_int32_t(file), 2);
    fclose(file);
}

TEST(Binio, RemainingBytesOfMemoryStreamAndPipe)
{
    char text[] = "abcdefgh";
    // The length 8 leaves out the array's closing NUL. A memory stream has no file descriptor, so
    // its size cannot be asked of the system and must come from the stream itself.
    FILE *memory = fmemopen(text, 8, "rb");
    ASSERT_NE(memory, nullptr);
    fgetc(memory);
    EXPECT_EQ(qv_remaining_bytes(memory), 7);
    // Reading 'b' next shows that measuring put the position back.
    EXPECT_EQ(fgetc(memory), 'b');
    fclose(memory);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE *reader = fdopen(ends[0], "rb");
    // A pipe cannot seek, so its remaining length is unknown; -1 keeps that apart from 0, which
    // means that nothing is left.
    EXPECT_EQ(qv_remaining_bytes(reader), -1);
    fclose(reader);
    // The fclose above closed ends[0] with its stream, so only the write end is still to be
    // closed.
    close(ends[1]);
}

// The guard of the record readers: a count is refused when the stream cannot hold it, or,
// from a stream that cannot tell, when it passes the unsized limit.
TEST(Binio, RemainingBytesGuardRefusesCountsTheStreamCannotHold)
{
    // Set up before the first check, so that the count of 0 after the accepted request really
    // covers that call.
    qv_test::ErrorRecorder errors;
    // Ten bytes less the two read leave 8: a request for 8 just fits and one for 9 is a byte too
    // many.
    FILE *file = stream_of(Bytes(10, 0));
    fgetc(file);
    fgetc(file);
    EXPECT_EQ(qv_check_remaining_bytes(file, 8, "test record"), 1);
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(qv_check_remaining_bytes(file, 9, "test record"), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "Truncated test record: 9 bytes announced, 8 bytes left");
    EXPECT_EQ(ftell(file), 2);   // the guard does not move the stream
    fclose(file);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE *reader = fdopen(ends[0], "rb");
    // The limit itself is still accepted and one more is refused. The message below shows that one
    // more is 1073741825, so the limit is 1073741824 bytes, or 2 to the power 30.
    EXPECT_EQ(qv_check_remaining_bytes(reader, QV_UNSIZED_STREAM_LIMIT, "test record"), 1);
    EXPECT_EQ(qv_check_remaining_bytes(reader, QV_UNSIZED_STREAM_LIMIT + 1, "test record"), 0);
    // With no size to compare against, the text says "Corrupt" and names only the announced count,
    // unlike the "Truncated" text for a file.
    EXPECT_EQ(errors.last(), "Corrupt test record: 1073741825 bytes announced");
    fclose(reader);
    close(ends[1]);
}

TEST(Binio, MemoryCursorsAdvanceByTheWidth)
{
    // Exactly 4 + 8 + 8 = 20 bytes, so the cursor must end at block + 20. The 64-bit values start
    // at offsets 4 and 12, neither a multiple of 8, so the cursor functions must cope with
    // unaligned places.
    unsigned char block[20] = {};
    unsigned char *out = block;
    qv_mem_write_int32_t(&out, 0x01020304);
    qv_mem_write_int64_t(&out, -2);
    qv_mem_write_size_t(&out, 0x1122334455667788ULL);
    EXPECT_EQ(out, block + 20);
    const Bytes want = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(Bytes(block, block + 20), want);

    // Reading goes through a second cursor from the start, since out now stands at the end of the
    // block.
    const unsigned char *in = block;
    EXPECT_EQ(qv_mem_read_int32_t(&in), 0x01020304);
    EXPECT_EQ(qv_mem_read_int64_t(&in), -2);
    EXPECT_EQ(qv_mem_read_size_t(&in), 0x1122334455667788ULL);
    EXPECT_EQ(in, block + 20);
}

TEST(Binio, FixedBuffersHoldLittleEndianValues)
{
    unsigned char buffer[4];
    write_int32_t_to_buffer(buffer, -3);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0xFD, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(read_int32_t_from_buffer(buffer), -3);
    // The same buffer is used again: all four bytes of -3 must be replaced, or an FF would remain
    // in the float.
    write_float_to_buffer(buffer, 1.0f);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(read_float_from_buffer(buffer), 1.0f);
}

TEST(Binio, PackedWordBlocks)
{
    // The word packs two numbers: the top 8 bits are read by long_bloc_1 and the low 24 by
    // long_bloc_3. Each setter must leave the other part alone, which is why both are checked
    // after every change.
    uint32_t word = (5u << 24) | 7u;
    EXPECT_EQ(long_bloc_1(word), 5u);
    EXPECT_EQ(long_bloc_3(word), 7u);
    set_long_bloc_3(&word, 9);
    EXPECT_EQ(long_bloc_1(word), 5u);
    EXPECT_EQ(long_bloc_3(word), 9u);
    set_long_bloc_3(&word, 0x12345678);   // only the low 24 bits count
    EXPECT_EQ(long_bloc_1(word), 5u);
    EXPECT_EQ(long_bloc_3(word), 0x345678u);
    // Only the low 8 bits fit: 0x1AB is stored as 0xAB, and the 1 is dropped without reaching the
    // lower part.
    set_long_bloc_1(&word, 0x1AB);
    EXPECT_EQ(long_bloc_1(word), 0xABu);
    EXPECT_EQ(long_bloc_3(word), 0x345678u);
    // This form takes the lowest byte of the word, where long_bloc_1 would give 0x11.
    EXPECT_EQ(long_bloc_1_IENDIAN(0x11223344), 0x44u);
}

TEST(Binio, ChopEndsTextAtFirstLineBreak)
{
    struct ChopCase { const char *text; const char *want; };
    // Either character ends the text, whichever comes first: "\rx" becomes empty, and "abc\nde\r"
    // is cut at the newline and not at the later return.
    const ChopCase cases[] = {
        {"abc\r\n", "abc"}, {"abc\nde\r", "abc"}, {"\rx", ""}, {"", ""}, {"no break", "no break"},
    };
    for (const ChopCase &c : cases) {
        SCOPED_TRACE(c.text);
        // pup_chop takes writable text, which a string literal is not, so each case works on its
        // own copy.
        std::string text = c.text;
        EXPECT_STREQ(pup_chop(text.data()), c.want);
    }
    EXPECT_EQ(pup_chop(nullptr), nullptr);
}

TEST(Binio, DoubleCharBuffKeepsTextAndPointsAtItsEnd)
{
    uint32_t capacity = 8;
    char *buffer = static_cast<char *>(qv_alloc(capacity));
    strcpy(buffer, "abcdefg");
    // Both arguments go in by address, because the text may move to a new block and the capacity
    // changes with it. The old pointer must not be used after the call.
    char *end = double_char_buff(&buffer, &capacity);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(capacity, 16u);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(end, buffer + 7);
    // Eight characters and a NUL from offset 7 end at 7 + 9 = 16, filling the doubled buffer to
    // its last byte.
    strcpy(end, "hijklmno");   // the caller goes on writing there
    EXPECT_STREQ(buffer, "abcdefghijklmno");
    qv_free(buffer);
}

TEST(Binio, DoubleCharBuffHandlesEmptyAndUnterminatedBuffers)
{
    // Doubling 0 would stay 0, so a missing buffer is the special case that gets 2 bytes and an
    // empty text.
    char *buffer = nullptr;
    uint32_t capacity = 0;
    char *end = double_char_buff(&buffer, &capacity);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(capacity, 2u);
    EXPECT_EQ(end, buffer);
    EXPECT_EQ(*end, '\0');
    qv_free(buffer);

    // A full buffer without a NUL: the copy stops at the old capacity.
    capacity = 4;
    buffer = static_cast<char *>(qv_alloc(capacity));
    memcpy(buffer, "wxyz", 4);
    end = double_char_buff(&buffer, &capacity);
    ASSERT_NE(end, nullptr);
    // The old block had no NUL, so this comparison also proves that the grown one is terminated
    // after its fourth character.
    EXPECT_STREQ(buffer, "wxyz");
    EXPECT_EQ(end, buffer + 4);
    qv_free(buffer);

    // A capacity that cannot double in 32 bits is refused, the buffer kept.
    char small[4] = "ab";
    char *kept = small;
    // Twice 0x80000001 is 0x100000002, which would wrap to a capacity of 2 in 32 bits. The buffer
    // is a local array that could not be freed, so the refusal has to come before the old block is
    // touched.
    capacity = 0x80000001u;
    EXPECT_EQ(double_char_buff(&kept, &capacity), nullptr);
    EXPECT_EQ(kept, small);
    EXPECT_EQ(capacity, 0x80000001u);
}

TEST(Binio, DoubleCharBuffWithRefRaisesAndGivesNull)
{
    qv_test::ErrorRecorder errors;
    // The call does nothing but raise its error and give null; the recorder catches the error, so
    // the test can go on and compare the code and the whole text.
    EXPECT_EQ(double_char_buff_with_ref(nullptr, 3), nullptr);
    const std::vector<qv_test::RaisedError> &raised = errors.raised();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
    EXPECT_EQ(raised[0].text, "double_char_buff_with_ref() has a broken definition; if you need to invoke it, you "
                              "will have to fix it first.");
}

}  // namespace
