// Tests of d_string input and output: line readers, loaders, the binary record over stdio
// and vio streams (golden bytes, truncation, corruption), the memory image (mapped
// read-only elsewhere and relocated) and marker insertion.
#include "qvstd/d_string_io.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/viosink.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;
using qv_test::ReadOnlyMapping;
using qv_test::ScratchDir;
using qv_test::bytes_of_stream;
using qv_test::fail_allocations_after;
using qv_test::le32;
using qv_test::le64;
using qv_test::stop_failing_allocations;
using qv_test::stream_of;

namespace {

// A reference, not a copy, so raised.clear() empties the recorder's own list. Tests that read it
// construct an ErrorRecorder first and clear the list between cases.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

// Built from length instead of stopping at a NUL, so a text such as "a\0\nb" compares over all 4
// of its bytes.
std::string text_of(const d_string *s)
{
    return std::string(s->buff, s->length);
}

// ------------------------------------------------------------------------------ lines

struct LineCase {
    const char *name;
    std::string content;
    int (*reader)(d_string *, FILE *);
    std::vector<std::pair<int, std::string>> calls;   // result and text of each call in turn
};

// Fixes the third argument at 0 so that the function fits the two-argument reader pointer in
// LineCase.
int fgets_no_strip(d_string *s, FILE *f)
{
    return d_string_fgets_strip(s, f, 0);
}

TEST(DStringIo, LineReadersGiveEachLineAndEndAtEndOfFile)
{
    // Two endings differ for d_string_fgets. After "ab\n" the next call still has to try a read,
    // gets nothing and leaves "". After "ab" the first call has already run into end of file, so
    // the next one gives 0 and "ab" stays. The chomp reader empties the string in both situations,
    // and it also takes a lone CR as a line end: "x\ry" gives "x", then "y".
    const LineCase cases[] = {
        {"final LF", "ab\n", d_string_fgets, {{1, "ab"}, {0, ""}}},
        {"no final LF", "ab", d_string_fgets, {{1, "ab"}, {0, "ab"}}},   // at end of file: left alone
        {"CR CR LF LF", "\r\r\n\n", d_string_fgets, {{1, ""}, {1, ""}, {0, ""}}},
        {"empty line inside", "a\n\nb", d_string_fgets, {{1, "a"}, {1, ""}, {1, "b"}, {0, "b"}}},
        {"empty file", "", d_string_fgets, {{0, ""}}},
        {"no strip keeps CR LF", "ab\r\ncd", fgets_no_strip, {{1, "ab\r\n"}, {1, "cd"}, {0, "cd"}}},
        {"chomp skips empty lines", "\n\nx\ry", d_string_fgets_chomp, {{1, "x"}, {1, "y"}, {0, ""}}},
        {"chomp CR LF ends", "ab\r\n\r\ncd\n", d_string_fgets_chomp, {{1, "ab"}, {1, "cd"}, {0, ""}}},
        {"utf8 drops the mark", "\xEF\xBB\xBFhi\nyo\n", d_string_utf8_fgets, {{1, "hi"}, {1, "yo"}, {0, ""}}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *file = stream_of(c.content);
        d_string *s = init_d_string(0);
        // One string serves the whole sequence, so each expected text also tells what a call does
        // to the content left by the call before it.
        for (const auto &[result, text] : c.calls) {
            EXPECT_EQ(c.reader(s, file), result);
            EXPECT_EQ(text_of(s), text);
            EXPECT_EQ(s->buff[s->length], '\0');
        }
        free_d_string(s);
        fclose(file);
    }
}

TEST(DStringIo, LinesOfAnyLengthAreReadWhole)
{
    // Lengths around the first buffer's 1024 bytes and its doublings.
    for (size_t length : {1022u, 1023u, 1024u, 1025u, 2046u, 2047u, 2048u, 5000u}) {
        // With the LF the line takes one more byte, so the same length meets the edge of the
        // buffer at two different points.
        for (bool final_lf : {true, false}) {
            SCOPED_TRACE(std::to_string(length) + (final_lf ? " with LF" : " without LF"));
            std::string line(length, 'q');
            // Distinct first and last bytes make a piece lost or shifted at either end of the line
            // show up in the comparison.
            line[0] = 'A';
            line[length - 1] = 'Z';
            FILE *file = stream_of(final_lf ? line + "\nnext\n" : line);
            d_string *s = init_d_string(0);
            EXPECT_EQ(d_string_fgets(s, file), 1);
            EXPECT_EQ(text_of(s), line);
            // Doubling from 1024 goes 2048, 4096, 8192, and 8192 is the first size that holds 5000
            // bytes and a NUL.
            if (length == 5000) {
                EXPECT_GE(s->capacity, 8192u);
            }
            if (final_lf) {
                EXPECT_EQ(d_string_fgets(s, file), 1);
                EXPECT_EQ(text_of(s), "next");
            }
            EXPECT_EQ(d_string_fgets(s, file), 0);
            free_d_string(s);
            fclose(file);
        }
    }
}

TEST(DStringIo, LastLineIsFoundFromTheEndAndThePositionKept)
{
    const std::string long_a(200, 'a');
    const std::string long_b(130, 'b');
    // A line counts once its LF is there: "a\nb" gives "a", since "b" is unfinished. An empty file
    // still returns 1, with an empty text.
    const struct {
        std::string content;
        std::string want;
    } cases[] = {
        {"a\nb\n", "b"},
        {"a\nb", "a"},
        {"", ""},
        {"only\n", "only"},
        {"first\nsecond\nthird\n", "third"},
        {long_a + "\n" + long_b + "\n", long_b},       // the LFs lie in different blocks
        {long_a + "\n" + long_b + "\n" + long_a, long_b},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.substr(0, 20));
        FILE *file = stream_of(c.content);
        // Starting halfway, for instance at offset 2 of "a\nb\n", tells a restored position from
        // one left at the start or the end of the file.
        fseek(file, static_cast<long>(c.content.size() / 2), SEEK_SET);
        long before = ftell(file);
        d_string *s = init_d_string(0);
        EXPECT_EQ(d_string_fgets_last_line(s, file), 1);
        EXPECT_EQ(text_of(s), c.want);
        EXPECT_EQ(ftell(file), before);
        free_d_string(s);
        fclose(file);
    }
}

TEST(DStringIo, LastLineOfAStreamThatCannotSeekGivesZero)
{
    // A pipe has no position to save or move, so a search from the end cannot begin and the result
    // must be 0.
    FILE *file = qv_test::pipe_of("a\nb\n", 4);
    ASSERT_NE(file, nullptr);
    d_string *s = init_d_string(0);
    EXPECT_EQ(d_string_fgets_last_line(s, file), 0);
    free_d_string(s);
    fclose(file);
}

// ---------------------------------------------------------------------------- loaders

TEST(DStringIo, WholeFileLoadersFollowTheirRules)
{
    ErrorRecorder errors;
    ScratchDir dir;
    const std::string crlf = dir.write("crlf", "a\r\nb\r\n");
    const std::string empty = dir.write("empty", "");
    // The explicit size 5 keeps the bytes behind the NUL; built from the literal alone the string
    // would end after "a".
    const std::string with_nul = dir.write("nul", std::string("a\0\r\nb", 5));
    const std::string missing = dir.at("missing");
    // The loaders differ mostly on empty and missing files. An empty file is 0 for the plain and
    // _2 loaders but 1 for _3 and the binary one. A missing file raises an error from the plain
    // and flat text loaders and is silent in _2 and the binary one. Flat text turns NUL, CR and LF
    // into one space each, so "a\0\r\nb" becomes "a", three spaces, "b".
    const struct {
        const char *name;
        int (*load)(d_string *, const char *);
        std::string path;
        int result;
        std::string text;     // the string afterwards
        size_t raises;        // errors raised
    } cases[] = {
        {"load_filename CR LF", load_filename_d_string, crlf, 1, "a\nb\n", 0},
        {"load_filename keeps bytes past a NUL", load_filename_d_string, with_nul, 1, std::string("a\0\nb", 4), 0},
        {"load_filename empty", load_filename_d_string, empty, 0, "", 0},
        {"load_filename missing", load_filename_d_string, missing, 0, "", 1},
        {"load_filename of a directory", load_filename_d_string, dir.path(), 0, "", 0},
        {"_2 empty", load_filename_d_string_2, empty, 0, "", 0},
        {"_2 missing is silent", load_filename_d_string_2, missing, 0, "", 0},
        {"_3 empty succeeds", load_filename_d_string_3, empty, 1, "", 0},
        {"_3 CR LF", load_filename_d_string_3, crlf, 1, "a\nb\n", 0},
        {"binary keeps CR", load_binary_filename_d_string, crlf, 1, "a\r\nb\r\n", 0},
        {"binary empty succeeds", load_binary_filename_d_string, empty, 1, "", 0},
        {"binary missing", load_binary_filename_d_string, missing, 0, "", 0},
        {"binary unicode", load_binary_unicode_filename_d_string, with_nul, 1, std::string("a\0\r\nb", 5), 0},
        {"flat text", load_flat_text_d_string, with_nul, 1, "a   b", 0},
        {"flat text empty", load_flat_text_d_string, empty, 0, "", 0},
        {"flat text missing", load_flat_text_d_string, missing, 0, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        // The old content must be gone even after a failed load: the failing cases expect "", not
        // "old".
        d_string *s = strdup_d_string("old");
        EXPECT_EQ(c.load(s, c.path.c_str()), c.result);
        EXPECT_EQ(text_of(s), c.text);
        EXPECT_EQ(s->buff[s->length], '\0');
        ASSERT_EQ(raised.size(), c.raises);
        if (c.raises > 0) {
            EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
            // The cases that expect an error all load the missing path, so the message can name it
            // directly.
            EXPECT_EQ(raised[0].text, "Unable to open " + missing + ".");
        }
        free_d_string(s);
    }
}

// Unlike the loaders above, this one keeps the old string when the file is missing or empty. On
// success it returns the stored length after CRs are dropped: the 4 bytes "x\r\ny" give 3.
TEST(DStringIo, LoadFromFileCountsBytesAndLeavesTheStringOnFailure)
{
    ScratchDir dir;
    const std::string crlf = dir.write("crlf", "x\r\ny");
    const std::string empty = dir.write("empty", "");
    d_string *s = strdup_d_string("old");
    EXPECT_EQ(load_from_file_d_string(s, dir.at("missing").c_str()), 0);
    EXPECT_EQ(text_of(s), "old");
    EXPECT_EQ(load_from_file_d_string(s, empty.c_str()), 0);
    EXPECT_EQ(text_of(s), "old");
    EXPECT_EQ(load_from_file_d_string(s, crlf.c_str()), 3);
    EXPECT_EQ(text_of(s), "x\ny");
    free_d_string(s);
}

TEST(DStringIo, StreamLoadersGrowInSteps)
{
    // Capacity climbs from 1024 to 10240 to 102400, then to 204800. So 5000 bytes, too many for
    // 1024, end in 10240, and 150000 bytes end in 204800.
    const struct {
        size_t size;
        uint64_t capacity;
    } cases[] = {{0, 1024}, {5000, 10240}, {20000, 102400}, {150000, 204800}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        std::string content(c.size, 'x');
        for (size_t i = 0; i < c.size; i += 100)
            content[i] = '\r';
        // Rounded up because index 0 gets a CR too: 5000 bytes hold them at 0, 100, up to 4900,
        // which is 50. For size 0 the division gives 0.
        size_t crs = (c.size + 99) / 100;
        FILE *file = stream_of(content);
        d_string *s = init_d_string(0);
        EXPECT_EQ(load_binary_file_pointer_d_string(s, file), c.size);
        EXPECT_EQ(text_of(s), content);
        EXPECT_EQ(s->capacity, c.capacity);
        rewind(file);
        // The text loader returns the number of CRs it dropped, not the number of bytes kept: for
        // 5000 bytes it returns 50 and length is 4950.
        EXPECT_EQ(load_file_pointer_d_string(s, file), static_cast<int>(crs));
        EXPECT_EQ(s->length, c.size - crs);
        // The content holds no NUL, so strchr searches the whole text.
        EXPECT_EQ(strchr(s->buff, '\r'), nullptr);
        EXPECT_EQ(s->buff[s->length], '\0');
        free_d_string(s);
        fclose(file);
    }
}

TEST(DStringIo, RawTransfersMoveExactlyTheBytes)
{
    FILE *file = stream_of("hello");
    d_string *s = init_d_string(0);
    EXPECT_EQ(fread_d_string(s, 3, file), 3u);
    EXPECT_EQ(text_of(s), "hel");
    // Asking for more than is left gives the short count, and the new bytes replace "hel" instead
    // of being appended.
    EXPECT_EQ(fread_d_string(s, 10, file), 2u);
    EXPECT_EQ(text_of(s), "lo");
    // Room is made for the 10 bytes asked for plus a NUL, although 2 arrived.
    EXPECT_GE(s->capacity, 11u);
    fclose(file);

    FILE *out = tmpfile();
    EXPECT_EQ(fwrite_d_string(out, s), 2u);
    // The next call writes to the descriptor, past the stream's buffer, so the bytes still held by
    // stdio have to reach the file first.
    fflush(out);
    EXPECT_EQ(fdfwrite_d_string(fileno(out), s), 2);
    EXPECT_EQ(bytes_of_stream(out), "lolo");
    fclose(out);
    free_d_string(s);
}

// ----------------------------------------------------------------------- binary record

TEST(DStringIo, RecordBytesAreExact)
{
    d_string *s = init_d_string(100);   // capacity 101
    strcpy_d_string(s, "hello");
    FILE *file = tmpfile();
    // This form writes the text and its NUL without the unused tail: byte count 6, length 5, then
    // 6 bytes.
    ASSERT_EQ(write_d_string_2(file, s, 0), 1);
    EXPECT_EQ(bytes_of_stream(file), le32(6) + le32(5) + std::string("hello\0", 6));
    rewind(file);
    d_string *back = read_d_string(file);
    ASSERT_NE(back, nullptr);
    // The reader allocates one byte more than the count of 6 and sets it to zero, so the buffer
    // ends in a NUL even if the record's own bytes do not.
    EXPECT_EQ(back->capacity, 7u);
    EXPECT_EQ(text_of(back), "hello");
    EXPECT_EQ(back->buff[6], '\0');
    free_d_string(back);
    fclose(file);

    // The whole buffer, zero tail included.
    file = tmpfile();
    ASSERT_EQ(write_d_string(file, s), 1);
    // Here the byte count is the capacity: 5 bytes of text and 96 zeros make 101.
    EXPECT_EQ(bytes_of_stream(file), le32(101) + le32(5) + "hello" + std::string(96, '\0'));
    fclose(file);

    // A length equal to the capacity writes the capacity.
    s->length = s->capacity;
    file = tmpfile();
    ASSERT_EQ(write_d_string_2(file, s, 0), 1);
    // Length plus a NUL would be 102, one past the buffer, so the count is held at 101 while the
    // length is stored unchanged.
    EXPECT_EQ(bytes_of_stream(file).substr(0, 8), le32(101) + le32(101));
    fclose(file);
    free_d_string(s);
}

TEST(DStringIo, RecordRoundTripsOverStdioAndVio)
{
    const char *texts[] = {"", "a", "with\nline", "x\0y"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        d_string *s = strdup_d_string(text);
        d_string_adjust_size(s, 40);   // a zero tail past the text

        FILE *file = tmpfile();
        ASSERT_EQ(write_d_string(file, s), 1);
        rewind(file);
        d_string *back = read_d_string(file);
        ASSERT_NE(back, nullptr);
        // The whole capacity is the byte count of the record, and the reader adds its extra zero
        // byte to that.
        EXPECT_EQ(back->capacity, s->capacity + 1);
        EXPECT_EQ(text_of(back), text_of(s));
        // Compares over the capacity, not the length, so the tail behind the text is checked as
        // well.
        EXPECT_EQ(memcmp(back->buff, s->buff, s->capacity), 0);
        free_d_string(back);
        fclose(file);

        vio_handle *memory = init_empty_mem_vio_handle();
        ASSERT_EQ(vio_write_d_string(s, memory), 1);
        // Two records back to back: the second read below succeeds only if the first one consumed
        // exactly its own bytes.
        ASSERT_EQ(vio_write_d_string(s, memory), 1);
        seek_vio_handle(memory, 0, VIO_SEEK_SET);
        back = vio_read_d_string(memory, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(text_of(back), text_of(s));
        d_string *given = strdup_d_string("previous content that is longer");
        // With a string passed in, the reader fills and returns that same string; with null, as
        // above, it makes a new one that the caller frees.
        EXPECT_EQ(vio_read_d_string(memory, given), given);
        EXPECT_EQ(text_of(given), text_of(s));
        EXPECT_EQ(given->buff[s->capacity], '\0');
        free_d_string(given);
        free_d_string(back);
        close_vio_handle(memory);

        file = tmpfile();
        vio_handle *stdio = init_with_file_stdio_vio_handle(file);
        ASSERT_EQ(vio_write_d_string(s, stdio), 1);
        // The short header is two 4-byte numbers, hence 8 bytes before the buffer.
        EXPECT_EQ(bytes_of_stream(file).size(), 8 + s->capacity);
        rewind(file);
        back = vio_read_d_string(stdio, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(text_of(back), text_of(s));
        free_d_string(back);
        // Closing the handle leaves the FILE open, so the test still closes it itself.
        close_vio_handle(stdio);
        fclose(file);
        free_d_string(s);
    }
}

TEST(DStringIo, LongFormStartsAtOneHundredMillionBytes)
{
    // A first number of 100000000 announces the long form, so a byte count of exactly that value
    // can no longer be written in the short form. The two capacities lie on either side of this
    // border.
    for (uint64_t capacity : {99999999ull, 100000000ull}) {
        SCOPED_TRACE(capacity);
        // init_d_string adds a byte for the NUL, so one less is requested to get exactly this
        // capacity.
        d_string *s = init_d_string(capacity - 1);
        ASSERT_NE(s, nullptr);
        strcpy_d_string(s, "big");
        // A mark in the last byte of the buffer, far behind the text "big", proves that the record
        // carries the buffer to its end.
        s->buff[capacity - 1] = 'e';
        FILE *file = tmpfile();
        ASSERT_EQ(write_d_string(file, s), 1);
        rewind(file);
        // The long header takes 4 + 8 + 8 = 20 bytes. In the short form the header is the first 8
        // of these and the rest is already content.
        unsigned char head[20];
        ASSERT_EQ(fread(head, 1, sizeof head, file), sizeof head);
        std::string header(reinterpret_cast<char *>(head), sizeof head);
        if (capacity < 100000000)
            EXPECT_EQ(header.substr(0, 8), le32(static_cast<int32_t>(capacity)) + le32(3));
        else
            EXPECT_EQ(header, le32(100000000) + le64(static_cast<int64_t>(capacity)) + le64(3));
        rewind(file);
        d_string *back = read_d_string(file);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->capacity, capacity + 1);
        EXPECT_EQ(text_of(back), "big");
        EXPECT_EQ(back->buff[capacity - 1], 'e');
        free_d_string(back);
        free_d_string(s);
        fclose(file);
    }
}

// Every proper prefix of a valid record is refused with an error, over stdio and vio.
TEST(DStringIo, TruncatedRecordsFailCleanlyAtEveryLength)
{
    ErrorRecorder errors;
    d_string *s = strdup_d_string("truncate me");
    std::string records[2];
    FILE *file = tmpfile();
    write_d_string(file, s);
    records[0] = bytes_of_stream(file);
    fclose(file);
    // Written by hand because the writer picks this form for huge buffers. The reader goes by the
    // leading number and accepts the long form for a count as small as 12.
    records[1] = le32(100000000) + le64(12) + le64(11) + std::string("truncate me\0", 12);   // long form
    for (const std::string &record : records) {
        // Cut 0 is an empty input, and the last cut lacks a single byte of the content.
        for (size_t cut = 0; cut < record.size(); ++cut) {
            SCOPED_TRACE(cut);
            raised.clear();
            FILE *in = stream_of(record.substr(0, cut));
            EXPECT_EQ(read_d_string(in), nullptr);
            fclose(in);
            vio_handle *handle = init_mem_vio_handle(record.data(), cut);
            EXPECT_EQ(vio_read_d_string(handle, nullptr), nullptr);
            close_vio_handle(handle);
            ASSERT_GE(raised.size(), 1u);
            EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
            EXPECT_NE(raised[0].text.find("Truncated string record"), std::string::npos) << raised[0].text;
        }
        // The uncut record must still load, which shows that the refusals above came from the
        // missing bytes.
        FILE *in = stream_of(record);
        d_string *back = read_d_string(in);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(text_of(back), "truncate me");
        free_d_string(back);
        fclose(in);
    }
    free_d_string(s);
}

TEST(DStringIo, CorruptCountsAreRefusedBeforeAnyAllocation)
{
    ErrorRecorder errors;
    // The counts are checked against each other first, then against the bytes left in the input.
    // For 1 << 60 announced bytes with 3 left, the reader must stop at that comparison and never
    // try to get the memory.
    const struct {
        const char *name;
        std::string record;
        const char *message;
    } cases[] = {
        {"length above count", le32(3) + le32(4) + "abc", "Corrupt string record: length 4 exceeds byte count 3"},
        {"negative count", le32(-5) + le32(0), "Corrupt string record: byte count -5, length 0"},
        {"negative length", le32(2) + le32(-1) + "ab", "Corrupt string record: byte count 2, length -1"},
        {"huge long count", le32(100000000) + le64(1LL << 60) + le64(1) + "abc",
         "Truncated string record: 1152921504606846976 bytes announced, 3 bytes left"},
        {"count past the end", le32(1000) + le32(1) + "abc", "Truncated string record: 1000 bytes announced, 3 bytes left"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        FILE *in = stream_of(c.record);
        EXPECT_EQ(read_d_string(in), nullptr);
        fclose(in);
        // Exactly one error per refusal; the list is cleared before the vio reader runs so that
        // its error is counted separately.
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, c.message);
        raised.clear();
        vio_handle *handle = init_clone_mem_vio_handle(c.record.data(), c.record.size());
        d_string *given = strdup_d_string("kept");
        EXPECT_EQ(vio_read_d_string(handle, given), nullptr);
        EXPECT_EQ(text_of(given), "kept");   // refused before anything was read into it
        free_d_string(given);
        close_vio_handle(handle);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, c.message);
    }
}

// A pipe cannot tell how many bytes are left, so the comparison used for files is not possible and
// a fixed limit on the count takes its place. The message accordingly names the announced bytes
// alone; here 1 << 40 is 1099511627776.
TEST(DStringIo, AnUnsizedStreamRefusesCountsAboveTheLimit)
{
    ErrorRecorder errors;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string record = le32(100000000) + le64(int64_t{1} << 40) + le64(0);
    // The record is 20 bytes, few enough for the pipe's buffer, so the write finishes although
    // nothing is reading yet.
    ASSERT_EQ(write(fds[1], record.data(), record.size()), static_cast<ssize_t>(record.size()));
    // With the write end still open the reader would wait for more bytes instead of seeing end of
    // file.
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    EXPECT_EQ(read_d_string(in), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Corrupt string record: 1099511627776 bytes announced");
    fclose(in);

    // Within the limit, a short pipe is found out by the read itself.
    ASSERT_EQ(pipe(fds), 0);
    record = le32(50) + le32(1) + "abc";
    ASSERT_EQ(write(fds[1], record.data(), record.size()), static_cast<ssize_t>(record.size()));
    close(fds[1]);
    in = fdopen(fds[0], "r");
    raised.clear();
    EXPECT_EQ(read_d_string(in), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    // A count of 50 passes the limit, so the reader goes on to the content and reports the 3 bytes
    // it got.
    EXPECT_EQ(raised[0].text, "Truncated string record: 50 bytes announced, 3 read");
    fclose(in);
}

// ------------------------------------------------------------------------ memory image

TEST(DStringIo, ImageLayoutIsExact)
{
    d_string *s = init_d_string(4);   // capacity 5
    strcpy_d_string(s, "abc");
    // The record takes 40 bytes, and the 5-byte buffer is rounded up to 8, which makes 48.
    EXPECT_EQ(mem_d_string(s), 48u);
    // A record without a buffer adds nothing to the 40 bytes.
    d_string empty_record = {1, nullptr, 0, 0, nullptr};
    EXPECT_EQ(mem_d_string(&empty_record), 40u);

    FILE *file = tmpfile();
    fwrite("12345678", 1, 8, file);   // the image starts at offset 8
    EXPECT_EQ(serialize_to_file_d_string(file, s), 48u);
    std::string bytes = bytes_of_stream(file);
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes.substr(8, 4), le32(1));                 // count
    // The pointer field holds a file offset instead of an address: the image starts at 8 and its
    // bytes follow the 40-byte record, so 48.
    EXPECT_EQ(bytes.substr(16, 8), le64(48));               // the bytes' file offset
    EXPECT_EQ(bytes.substr(24, 8), le64(3));                // length
    EXPECT_EQ(bytes.substr(32, 8), le64(5));                // capacity
    EXPECT_EQ(bytes.substr(48, 8), std::string("abc\0\0\0\0\0", 8));   // padded to 8
    fclose(file);

    std::vector<char> buffer(48, 0);
    EXPECT_EQ(serialize_d_string(buffer.data(), s), 48u);
    const d_string *image = reinterpret_cast<const d_string *>(buffer.data());
    // In the memory image the pointer is a real address inside the destination buffer, unlike the
    // offset in the file image.
    EXPECT_EQ(image->buff, buffer.data() + 40);
    EXPECT_EQ(memcmp(image->buff, "abc", 4), 0);
    free_d_string(s);
}

TEST(DStringIo, FileImageMappedReadOnlyIsRelocated)
{
    d_string *s = strdup_d_string("mapped text");
    FILE *file = tmpfile();
    ASSERT_GT(serialize_to_file_d_string(file, s), 0u);
    ReadOnlyMapping map(file);
    const d_string *image = reinterpret_cast<const d_string *>(map.address);
    // File offsets count from zero, so the old base is null: the stored 40 becomes map.address +
    // 40.
    const image_extent extent = qv_test::extent_between(nullptr, map.address, map.length);
    // The mapping cannot be written, so the corrected pointer goes into a new record, while the
    // text stays where it is in the mapping. The copy is therefore usable only as long as the map
    // exists.
    d_string *copy = offset_pointers_d_string(image, &extent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->buff, map.address + 40);
    EXPECT_STREQ(get_buff_d_string(copy), "mapped text");
    EXPECT_EQ(last_c_d_string(copy), 11u);
    // Frees the record alone; its buff points into the mapping and must not be freed with it.
    qv_free(copy);
    fclose(file);
    free_d_string(s);
}

TEST(DStringIo, MemoryImageRelocatesEitherWay)
{
    d_string *s = strdup_d_string("moved around");
    const uint64_t size = mem_d_string(s);
    // Built in the middle slot, then copied below and above it.
    std::vector<char> arena(3 * size, 0);
    char *built = arena.data() + size;
    serialize_d_string(built, s);
    for (char *moved : {arena.data(), arena.data() + 2 * size}) {
        // A plain byte copy: the moved record's buff still points into the middle slot until the
        // extent is applied.
        memcpy(moved, built, size);
        const image_extent extent = qv_test::extent_between(built, moved, size);
        plmr *region = init_plmr(1024);
        d_string *copy = offset_pointers_d_string_with_plmr(reinterpret_cast<d_string *>(moved), &extent, region);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->buff, moved + 40);
        EXPECT_STREQ(copy->buff, "moved around");
        // The new record comes from the region and notes it as its pool, so free_plmr releases it
        // and no qv_free follows.
        EXPECT_EQ(copy->pool, region);
        free_plmr(region);
    }

    // The same bytes written out and mapped read-only elsewhere.
    FILE *file = tmpfile();
    fwrite(built, 1, size, file);
    ReadOnlyMapping map(file);
    char *mapped = map.address;
    // These bytes were built in memory, so the stored pointer is relative to built, not to file
    // offset 0 as in the test before.
    const image_extent extent = qv_test::extent_between(built, mapped, map.length);
    d_string *copy = offset_pointers_d_string(reinterpret_cast<d_string *>(mapped), &extent);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->buff, "moved around");
    qv_free(copy);
    fclose(file);
    free_d_string(s);
}

TEST(DStringIo, ImageGoesToAWriteOnlyStreamInOnePass)
{
    ErrorRecorder errors;
    ScratchDir dir;
    // A stream opened with "wb" refuses reads, so the image has to be written without reading back
    // anything already put out.
    FILE *file = fopen(dir.at("write_only").c_str(), "wb");
    d_string *s = strdup_d_string("x");
    EXPECT_EQ(serialize_to_file_d_string(file, s), mem_d_string(s));
    EXPECT_TRUE(raised.empty());
    fclose(file);
    free_d_string(s);
}

// --------------------------------------------------------------------- marked insertion

TEST(DStringIo, MarksLandBeforeTheirPositionAndKeepTheMap)
{
    d_string *s = strdup_d_string("abc");
    // The map has one entry per byte, the NUL included, and each entry is the byte's position in
    // the original text. "abc" starts as 0, 1, 2, 3.
    dl_tab *map = init_dl_tab(4);
    for (uint32_t i = 0; i < 4; ++i)
        set_at_dl_tab(map, i, static_cast<int32_t>(i));
    // Runs up to and including the NUL, so the text is one digit longer than the string and shows
    // whether the map moved along with the bytes.
    auto map_text = [&] {
        std::string text;
        for (uint32_t i = 0; i <= strlen(s->buff); ++i)
            text += std::to_string(get_at_dl_tab(map, i));
        return text;
    };
    EXPECT_EQ(insert_mark_d_string(s, map, 1, "<"), 1);
    EXPECT_STREQ(s->buff, "a<bc");
    // The mark takes the position of the byte it was put before: a is 0, both < and b are 1, c is
    // 2 and the NUL is 3.
    EXPECT_EQ(map_text(), "01123");
    // The first byte with position 1 is now the earlier mark, so the new one lands before it; both
    // its bytes get a 1 in the map.
    EXPECT_EQ(insert_mark_d_string(s, map, 1, "[["), 1);   // a second mark goes in front
    EXPECT_STREQ(s->buff, "a[[<bc");
    EXPECT_EQ(map_text(), "0111123");
    EXPECT_EQ(insert_mark_d_string(s, map, 3, ">"), 1);    // at the end, before the NUL
    EXPECT_STREQ(s->buff, "a[[<bc>");
    EXPECT_EQ(map_text(), "01111233");
    EXPECT_EQ(insert_mark_d_string(s, map, 9, "?"), 0);    // no byte had that position
    EXPECT_STREQ(s->buff, "a[[<bc>");
    // The mark is the tail "bc>" of the string being changed. Its bytes must be saved before the
    // buffer is shifted or grown, or the insertion would read moved or released memory.
    EXPECT_EQ(insert_mark_d_string(s, map, 0, s->buff + 4), 1);   // a mark from the text itself
    EXPECT_STREQ(s->buff, "bc>a[[<bc>");
    free_dl_tab(map);
    free_d_string(s);
}

// ------------------------------------------------------------------- allocation failure

TEST(DStringIo, ReadersSurviveEveryFailedAllocation)
{
    ErrorRecorder errors;
    d_string *s = strdup_d_string("allocation loop");
    FILE *file = tmpfile();
    write_d_string(file, s);
    FailNthAllocation failing(0);
    // Each round lets one more allocation through, so the failure passes over every allocation of
    // both readers in turn until a round succeeds with both.
    for (int fail_at = 0;; ++fail_at) {
        SCOPED_TRACE(fail_at);
        fail_allocations_after(fail_at);
        rewind(file);
        d_string *back = read_d_string(file);
        d_string *line = init_d_string(0);
        rewind(file);
        // init_d_string may itself have been the allocation that failed, so the reader is not
        // called on null.
        int got_line = line != nullptr ? d_string_fgets(line, file) : 0;
        stop_failing_allocations();
        // In failed rounds line or back can be null here, which free_d_string has to accept.
        free_d_string(line);
        if (back != nullptr && got_line) {
            EXPECT_EQ(text_of(back), "allocation loop");
            free_d_string(back);
            break;
        }
        free_d_string(back);
        // Bounds the loop: if no round up to this one had succeeded, it would otherwise run
        // forever.
        ASSERT_LT(fail_at, 20);
    }
    fclose(file);
    free_d_string(s);
}

}  // namespace
