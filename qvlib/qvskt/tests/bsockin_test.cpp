// Buffered socket input: the pool hands back the reader returned last, lines come whole
// across buffer refills with CRs dropped, a peer that closes mid-line or stalls ends the
// line with what came; the line reader over its three sources; the file-or-socket readers.
#include "qvskt/bsockin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvskt/skt_frame.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using skt_test::kStall;
using skt_test::SocketPair;

namespace {

// Copies by stored length rather than up to a NUL, so a zero byte inside the text takes part in
// the comparison.
std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Each test gets a fresh pool and line. Readers are given back with free_bsockin before TearDown
// frees the pool they came from, so a new test has to do the same.
class Buffered : public ::testing::Test {
  protected:
    void TearDown() override
    {
        free_d_string(line);
        free_bsockin_engine(pool);
    }
    bsockin *reader_on(int socket) { return init_bsockin(pool, socket); }

    bsockin_engine *pool = init_bsockin_engine(4);   // tiny: every line crosses refills
    d_string *line = init_d_string(2);
};

TEST_F(Buffered, PoolHandsOutTheReaderGivenBackLast)
{
    bsockin_engine *big = init_bsockin_engine(4096);
    bsockin *a = init_bsockin(big, 5);
    bsockin *b = init_bsockin(big, 6);
    ASSERT_NE(a, b);
    EXPECT_EQ(get_skt_bsockin(b), 6);
    free_bsockin(a);
    free_bsockin(b);
    EXPECT_EQ(big->nb_free, 2);
    bsockin *again = init_bsockin(big, 7);
    EXPECT_EQ(again, b);
    EXPECT_EQ(get_skt_bsockin(again), 7);
    EXPECT_EQ(again->length, 0);
    EXPECT_EQ(init_bsockin(big, 8), a);
    // again is the same reader as b, so these two calls give back both readers before their pool
    // goes.
    free_bsockin(again);
    free_bsockin(a);
    free_bsockin_engine(big);
}

TEST_F(Buffered, RefusesABufferSizeBelowOne)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_bsockin_engine(0), nullptr);
    EXPECT_EQ(errors.last(), "invalid buffer size (0)\n");
}

TEST(BufferedMemory, ConstructorsGiveNullWhenMemoryRunsOut)
{
    qv_test::run_fault_loop([] { return init_bsockin_engine(64); }, free_bsockin_engine);
    qv_test::run_fault_loop([] { return init_line_reader(); }, free_line_reader);
    bsockin_engine *pool = init_bsockin_engine(64);
    qv_test::run_fault_loop([pool] { return init_bsockin(pool, 3); }, free_bsockin);
    EXPECT_EQ(pool->nb_free, 1);   // the reader made at last went back to the pool
    free_bsockin_engine(pool);
}

struct LineCase {
    std::string bytes;                 // sent, then the peer closes
    std::vector<std::string> lines;    // what read_line_bsockin gives before -1
};

TEST_F(Buffered, LinesComeWholeWithCarriageReturnsDropped)
{
    // The text "first line" with its CR LF is 12 bytes, so it takes at least three fills of the
    // 4-byte buffer. The last line has no LF and is still returned as a line; no bytes at all give
    // no line.
    const LineCase cases[] = {
        {"abc", {"abc"}},
        {"a\rb\n", {"ab"}},
        {"first line\r\nsecond one here\n\nlast", {"first line", "second one here", "", "last"}},
        {"\r", {""}},   // a lone CR was taken: an empty line, then the end
        {"", {}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        SocketPair pair;
        pair.feed_and_close(c.bytes);
        bsockin *reader = reader_on(pair.mine());
        for (const std::string &want : c.lines) {
            EXPECT_EQ(read_line_bsockin(reader, line), 0);
            EXPECT_EQ(text_of(line), want);
        }
        // A line that ended at the close returned 0, so the end shows only on this further call,
        // which also empties line: the last text must not be left there.
        EXPECT_EQ(read_line_bsockin(reader, line), -1);
        EXPECT_EQ(text_of(line), "");
        free_bsockin(reader);
    }
}

TEST_F(Buffered, CharactersThenLinesShareTheBuffer)
{
    SocketPair pair;
    pair.feed_and_close("\xFFxyz\nrest");
    bsockin *reader = reader_on(pair.mine());
    // A byte of 0xFF comes back as 255, which keeps it apart from the -1 that marks the end.
    EXPECT_EQ(read_char_bsockin(reader), 0xFF);
    EXPECT_EQ(read_char_with_timeout_bsockin(reader, kStall), 'x');
    // The first two bytes are gone by now, so the line starts at y: character reads and line reads
    // can be mixed on one reader.
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, line, kStall), 0);
    EXPECT_EQ(text_of(line), "yz");
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, line, kStall), 0);
    EXPECT_EQ(text_of(line), "rest");
    EXPECT_EQ(read_char_bsockin(reader), -1);
    free_bsockin(reader);
}

TEST_F(Buffered, StallingPeerEndsTheLineWithWhatCame)
{
    SocketPair pair;
    bsockin *reader = reader_on(pair.mine());
    // With nothing received the result is -1, as at the end of the stream; the half line below
    // gives 0.
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, line, kStall), -1);
    EXPECT_EQ(read_char_with_timeout_bsockin(reader, kStall), -1);
    pair.feed("half a li");
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, line, kStall), 0);
    EXPECT_EQ(text_of(line), "half a li");
    // The part already handed out is not joined to what follows: "ne" comes as a line of its own,
    // so a caller that needs whole lines after a stall must join them itself.
    pair.feed("ne\n");
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, line, kStall), 0);
    EXPECT_EQ(text_of(line), "ne");
    free_bsockin(reader);

    bsockin *no_socket = reader_on(0);   // descriptor 0 is refused before any wait
    EXPECT_EQ(read_char_with_timeout_bsockin(no_socket, SKT_NO_TIMEOUT), -1);
    free_bsockin(no_socket);
}

TEST_F(Buffered, ReaderTakenAgainForgetsUnreadBytes)
{
    SocketPair first;
    first.feed("one\ntwo\n");
    bsockin *reader = reader_on(first.mine());
    EXPECT_EQ(read_line_bsockin(reader, line), 0);
    free_bsockin(reader);
    SocketPair second;
    second.feed_and_close("new\n");
    // The pool has just this one free reader, so the call hands it out again, now on the second
    // socket. Text of the first connection, where "two" was still unread, must not turn up.
    reader = reader_on(second.mine());
    EXPECT_EQ(read_line_bsockin(reader, line), 0);
    EXPECT_EQ(text_of(line), "new");
    free_bsockin(reader);
}

// ---------------------------------------------------------------- line reader
TEST(LineReader, ReadsEachSourceToItsEnd)
{
    skt_line_reader *r = init_line_reader();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->timeout, -1);
    EXPECT_EQ(read_line_line_reader(r, nullptr), nullptr);   // no source

    set_string_line_reader(r, "first\r\nsecond");
    EXPECT_STREQ(read_line_line_reader(r, nullptr), "first");
    d_string *mine = init_d_string(4);
    EXPECT_STREQ(read_line_line_reader(r, mine), "second");
    EXPECT_EQ(text_of(mine), "second");
    EXPECT_EQ(read_line_line_reader(r, nullptr), nullptr);

    FILE *file = qv_test::stream_of(std::string("from a file\nline two\n"));
    set_file_line_reader(r, file);
    EXPECT_STREQ(read_line_line_reader(r, nullptr), "from a file");
    EXPECT_STREQ(read_line_line_reader(r, mine), "line two");
    EXPECT_EQ(read_line_line_reader(r, nullptr), nullptr);
    // The test closes the file and later frees the bsockin itself: the line reader only borrows
    // its source.
    fclose(file);

    bsockin_engine *pool = init_bsockin_engine(8);
    SocketPair pair;
    pair.feed("result 1\r\nresult 2\npartial");
    bsockin *reader = init_bsockin(pool, pair.mine());
    set_bsockin_line_reader(r, reader);
    // The peer stays open after "partial", so without a time-out the read would wait for an LF
    // that is not sent.
    set_timeout_line_reader(r, static_cast<int32_t>(kStall));
    EXPECT_STREQ(read_line_line_reader(r, nullptr), "result 1");
    EXPECT_STREQ(read_line_line_reader(r, nullptr), "result 2");
    EXPECT_STREQ(read_line_line_reader(r, nullptr), "partial");   // the peer stalls: what came
    EXPECT_EQ(read_line_line_reader(r, nullptr), nullptr);

    // Cleared before the bsockin is freed, so that the line reader no longer refers to it.
    clear_line_reader(r);
    EXPECT_EQ(r->source, LINE_READER_NONE);
    EXPECT_EQ(read_line_line_reader(r, nullptr), nullptr);
    free_bsockin(reader);
    free_bsockin_engine(pool);
    free_d_string(mine);
    free_line_reader(r);
}

// ---------------------------------------------------------------- file or socket
TEST(FileOrSocket, FileWhenGivenElseTheSocket)
{
    d_string *s = init_d_string(4);
    FILE *file = qv_test::stream_of(std::string("\n\nfile line\n"));
    SocketPair pair;
    pair.feed("\r\nsocket line\r\nnext\n");
    // Both sources have data. The file wins and the socket is left alone, since the next call
    // still finds its first line there; leading line ends are skipped in both.
    EXPECT_EQ(d_string_f_or_s_gets_with_timeout_chomp(s, pair.mine(), kStall, file), 1);
    EXPECT_EQ(text_of(s), "file line");
    EXPECT_EQ(d_string_f_or_s_gets_with_timeout_chomp(s, pair.mine(), kStall, nullptr), 1);
    EXPECT_EQ(text_of(s), "socket line");
    EXPECT_EQ(d_string_f_or_s_gets(s, nullptr, pair.mine()), 1);
    EXPECT_EQ(text_of(s), "");   // the LF that chomp left ends an empty line here
    fclose(file);
    EXPECT_EQ(d_string_f_or_s_gets(s, nullptr, -1), 0);
    free_d_string(s);
}

struct ChompCase {
    std::string bytes;
    int32_t n;
    int32_t result;
    std::string buffer;   // the n bytes of the buffer afterwards
};

TEST(FileOrSocket, BufferChompSkipsLeadingLineEnds)
{
    // In the third case LF is skipped, a and b are stored and the peer closes, so the result is 2
    // and the other two of the 4 bytes are zero.
    const ChompCase cases[] = {
        {"\r\nx", 1, 1, "x"},
        {"\r\n\nabcdef", 4, 4, "abcd"},
        {"\nab", 4, 2, std::string("ab\0\0", 4)},
        {"\r\n", 3, 0, std::string(3, '\0')},
    };
    for (const ChompCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        SocketPair pair;
        pair.feed_and_close(c.bytes);
        // Filled with question marks so that the zeros expected after a short read can only come
        // from the reader.
        std::string buffer(static_cast<size_t>(c.n), '?');
        EXPECT_EQ(f_or_s_read_buffer_chomp_with_timeout(buffer.data(), c.n, pair.mine(), kStall, nullptr), c.result);
        EXPECT_EQ(buffer, c.buffer);
    }
    SocketPair stalling;
    char byte = '?';
    EXPECT_EQ(skt_read_buffer_chomp_with_timeout(&byte, 1, stalling.mine(), kStall), 0);
    FILE *file = qv_test::stream_of(std::string("\r\nraw"));
    char raw[8] = {};
    // Two line-end bytes plus "raw" make 5: nothing is skipped, and the socket of -1 is not used.
    EXPECT_EQ(f_or_s_read_buffer_chomp_with_timeout(raw, 8, -1, kStall, file), 5);   // a file is read as it is
    fclose(file);
}

}  // namespace
