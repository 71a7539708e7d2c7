// Framed values and line readers over a socket pair: exact wire bytes, round trips, peers
// that close inside a value or a line, peers that stall (tiny time-outs, no sleeps), and
// lengths announced by the peer that must be refused before anything is allocated.
#include "qvskt/skt_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "qvskt/bsockin.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using skt_test::bytes_of;
using skt_test::kStall;
using skt_test::SocketPair;

namespace {

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Frees the string when a scope ends, also when a failed ASSERT returns from the test early. It
// owns s and has no copy handling, so it must not be copied.
struct DStringGuard {
    d_string *s = init_d_string(8);
    ~DStringGuard() { free_d_string(s); }
};

// ---------------------------------------------------------------- network longs
struct LongCase {
    int32_t value;
    std::string wire;
};

// Writer and readers are checked against the same fixed wire bytes, so two mistakes that cancel
// out would still show: 0x01020304 has to travel as 1, 2, 3, 4.
TEST(SktFrame, NetworkLongsAreBigEndianOnTheWireAndReadBack)
{
    const LongCase cases[] = {
        {1, bytes_of({0, 0, 0, 1})},
        {-1, bytes_of({0xFF, 0xFF, 0xFF, 0xFF})},
        {0x01020304, bytes_of({1, 2, 3, 4})},
        {INT32_MIN, bytes_of({0x80, 0, 0, 0})},
    };
    for (const LongCase &c : cases) {
        SCOPED_TRACE(c.value);
        SocketPair pair;
        ASSERT_EQ(skt_write_network_long(pair.mine(), c.value), 4);
        EXPECT_EQ(pair.received_by_peer(), c.wire);
        pair.feed(c.wire + c.wire);
        EXPECT_EQ(skt_read_network_long(pair.mine()), c.value);
        EXPECT_EQ(skt_read_network_long_with_timeout(pair.mine(), kStall), c.value);
    }
}

TEST(SktFrame, ShortNetworkLongReadsAsNone)
{
    SocketPair pair;
    pair.feed_and_close(bytes_of({0, 0}));
    // The result is the value itself, so a failure has no separate code: a caller can't tell a
    // QV_NONE sent by the peer from a word cut short.
    EXPECT_EQ(skt_read_network_long(pair.mine()), static_cast<int32_t>(QV_NONE));
}

TEST(SktFrame, FloatsAndDoublesTravelInHostOrder)
{
    SocketPair pair;
    // The plain writers return the byte count, 4 or 8, the timed ones 1 for success.
    ASSERT_EQ(skt_write_float(pair.mine(), 1.5f), 4);
    ASSERT_EQ(skt_write_double(pair.mine(), -2.25), 8);
    EXPECT_EQ(skt_write_float_with_timeout(pair.mine(), kStall, 3.0f), 1);
    EXPECT_EQ(skt_write_double_with_timeout(pair.mine(), 0, 0.125), 1);
    const std::string wire = pair.received_by_peer();
    // 1.5f is 0x3FC00000 and -2.25 is 0xC002000000000000. The low byte comes first, so the
    // expected bytes hold on a little-endian host; unlike network longs, nothing is swapped.
    EXPECT_EQ(wire.substr(0, 4), bytes_of({0, 0, 0xC0, 0x3F}));
    EXPECT_EQ(wire.substr(4, 8), bytes_of({0, 0, 0, 0, 0, 0, 0x02, 0xC0}));
    pair.feed(wire);
    EXPECT_EQ(skt_read_float(pair.mine()), 1.5f);
    EXPECT_EQ(skt_read_double(pair.mine()), -2.25);
    EXPECT_EQ(skt_read_float_with_timeout(pair.mine(), kStall), 3.0f);
    EXPECT_EQ(skt_read_double_with_timeout(pair.mine(), 0), 0.125);
    pair.feed_and_close(bytes_of({1, 2, 3}));
    EXPECT_EQ(skt_read_double(pair.mine()), 0.0);
}

// ---------------------------------------------------------------- strings and blobs
TEST(SktFrame, EmptyAndAbsentStringsAreFourZeroBytes)
{
    SocketPair pair;
    EXPECT_EQ(skt_write_string_with_length(pair.mine(), ""), 1);
    EXPECT_EQ(skt_write_string_with_length_with_timeout(pair.mine(), nullptr, kStall), 1);
    const std::string wire = pair.received_by_peer();
    // Two length words of zero and no text bytes. The reader therefore can't tell an absent string
    // from an empty one.
    EXPECT_EQ(wire, std::string(8, '\0'));
    pair.feed(wire);
    DStringGuard g;
    strcpy_d_string(g.s, "old");
    const char *read = skt_read_string_with_length(pair.mine(), g.s);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read, "");
    // For blobs 0 means an empty blob here and a failure elsewhere, so the result alone does not
    // separate them.
    EXPECT_EQ(skt_read_blob_with_length_with_timeout(pair.mine(), g.s, kStall), 0);
}

TEST(SktFrame, StringsAndBlobsRoundTrip)
{
    SocketPair pair;
    const std::string blob("a\0b\xff", 4);
    ASSERT_EQ(skt_write_string_with_length(pair.mine(), "hello"), 1);
    ASSERT_EQ(skt_write_blob_with_length_with_timeout(pair.mine(), 4, blob.data(), kStall), 1);
    ASSERT_EQ(skt_write_string_with_length_with_timeout(pair.mine(), "caf\xC3\xA9", kStall), 1);
    const std::string wire = pair.received_by_peer();
    // The length counts bytes, without a terminator: 5 for "hello", and 5 as well for the four
    // letters of the accented word.
    EXPECT_EQ(wire.substr(0, 9), bytes_of({0, 0, 0, 5}) + "hello");
    pair.feed(wire);
    DStringGuard g;
    EXPECT_STREQ(skt_read_string_with_length(pair.mine(), g.s), "hello");
    EXPECT_EQ(skt_read_blob_with_length(pair.mine(), g.s), 4);
    EXPECT_EQ(text_of(g.s), blob);
    // A NUL is stored behind the 4 bytes without being counted, so the buffer can also be used as
    // C text.
    EXPECT_EQ(get_buff_d_string(g.s)[4], '\0');
    EXPECT_STREQ(skt_read_string_with_length_with_timeout(pair.mine(), g.s, kStall), "caf\xC3\xA9");
}

TEST(SktFrame, PeerClosingInsideTheBytesIsAFailureNotAShorterValue)
{
    DStringGuard g;
    {
        SocketPair pair;
        pair.feed_and_close(bytes_of({0, 0, 0, 5}) + "he");
        EXPECT_EQ(skt_read_string_with_length(pair.mine(), g.s), nullptr);
        EXPECT_EQ(text_of(g.s), "he");   // what came is kept for a caller that logs it
    }
    {
        SocketPair pair;
        pair.feed_and_close(bytes_of({0, 0, 0, 5}) + "he");
        EXPECT_EQ(skt_read_blob_with_length_with_timeout(pair.mine(), g.s, kStall), 0);
    }
    {
        SocketPair pair;   // the length word itself short: the empty string, nothing more read
        pair.feed_and_close(bytes_of({0, 0}));
        EXPECT_STREQ(skt_read_string_with_length(pair.mine(), g.s), "");
    }
}

// Lengths the peer announces are checked before any room is made: nothing near the
// announced size is asked of the allocator, and the connection is shut down.
struct AnnouncedLength {
    const char *name;
    std::string word;
    // Passed to the reader as its limit. The last case announces 11 against 10, so a caller's own
    // limit is tested apart from the default.
    uint32_t max_length;
};

TEST(SktFrame, AnnouncedLengthsBeyondTheMaximumAreRefusedBeforeAllocating)
{
    // The first two words are negative as int32 and huge as uint32, so they must be refused in
    // either reading. The fourth, 0x04000001, is 67108865.
    const AnnouncedLength cases[] = {
        {"negative", bytes_of({0xFF, 0xFF, 0xFF, 0xFF}), SKT_DEFAULT_MAX_FRAME},
        {"most negative", bytes_of({0x80, 0, 0, 0}), SKT_DEFAULT_MAX_FRAME},
        {"largest int32", bytes_of({0x7F, 0xFF, 0xFF, 0xFF}), SKT_DEFAULT_MAX_FRAME},
        {"one past the default", bytes_of({0x04, 0, 0, 1}), SKT_DEFAULT_MAX_FRAME},
        {"one past the caller's", bytes_of({0, 0, 0, 11}), 10},
    };
    for (const AnnouncedLength &c : cases) {
        SCOPED_TRACE(c.name);
        // Picks one of three readers, each on a new connection, since a refusal shuts the
        // connection down.
        for (int reader = 0; reader < 3; reader++) {
            SCOPED_TRACE(reader);
            SocketPair pair;
            pair.feed(c.word + "abc");   // the peer stays: a reader that trusted it would wait
            DStringGuard g;
            qv_test::FailNthAllocation watch(0);
            if (reader == 0)
                EXPECT_EQ(skt_read_string_with_length_with_timeout(pair.mine(), g.s, kStall, c.max_length), nullptr);
            else if (reader == 1)
                EXPECT_EQ(skt_read_blob_with_length(pair.mine(), g.s, c.max_length), 0);
            else
                EXPECT_EQ(skt_read_iff_utf8_with_timeout(pair.mine(), kStall, g.s, c.max_length), -1);
            for (uint64_t size : qv_test::requested_sizes())
                EXPECT_LT(size, 4096u);
            // Shut down: the peer sees the end of the connection.
            char byte;
            // recv gives 0 for an orderly end. MSG_DONTWAIT turns a connection left open into a -1
            // and a failed check instead of a hang.
            EXPECT_EQ(recv(pair.peer(), &byte, 1, MSG_DONTWAIT), 0);
        }
    }
}

TEST(SktFrame, LengthAtTheCallersMaximumIsTaken)
{
    SocketPair pair;
    pair.feed(bytes_of({0, 0, 0, 10}) + "0123456789");
    DStringGuard g;
    // The maximum is inclusive: 10 bytes pass a limit of 10, while 11 were refused above.
    EXPECT_EQ(skt_read_blob_with_length(pair.mine(), g.s, 10), 10);
    EXPECT_EQ(text_of(g.s), "0123456789");
}

// ---------------------------------------------------------------- writers report failed writes
TEST(SktFrame, WritersAnswerZeroWhenThePeerHasGone)
{
    // On POSIX a write to a closed peer raises SIGPIPE, which by default ends the process. The
    // checks below need the process to live on and see an error result.
    skt_init();
    SocketPair pair;
    pair.close_peer();
    const int s = pair.mine();
    // The failure value differs by writer: -1 here and for the interchange writers, whose
    // successful results are byte counts from 0 up, but 0 for the other timed writers and for
    // blobs.
    EXPECT_EQ(skt_write_network_long(s, 7), -1);
    for (uint32_t timeout : {0u, kStall}) {
        SCOPED_TRACE(timeout);
        EXPECT_EQ(skt_write_network_long_with_timeout(s, 7, timeout), 0);
        EXPECT_EQ(skt_write_float_with_timeout(s, timeout, 1.0f), 0);
        EXPECT_EQ(skt_write_double_with_timeout(s, timeout, 1.0), 0);
        EXPECT_EQ(skt_write_string_with_length_with_timeout(s, "text", timeout), 0);
        EXPECT_EQ(skt_write_string_with_length_with_timeout(s, "", timeout), 0);
        EXPECT_EQ(skt_write_blob_with_length_with_timeout(s, 3, "abc", timeout), 0);
        EXPECT_EQ(skt_write_iff_uint32_with_timeout(s, timeout, 5), -1);
        EXPECT_EQ(skt_write_iff_utf8_with_timeout(s, timeout, "abc"), -1);
    }
    EXPECT_EQ(skt_write_blob_with_length(s, -1, "abc"), 0);
}

// ---------------------------------------------------------------- stalling peers
TEST(SktFrame, TimedReadersGiveUpOnAPeerThatStalls)
{
    DStringGuard g;
    uint32_t value = 0;
    {
        SocketPair pair;   // never writes
        // The peer is open but silent, so the time-out alone ends these reads, each with its own
        // failure value. The 0.0f and the blob's 0 can also be real data.
        EXPECT_EQ(skt_read_network_long_with_timeout(pair.mine(), kStall), static_cast<int32_t>(QV_NONE));
        EXPECT_EQ(skt_read_string_with_length_with_timeout(pair.mine(), g.s, kStall), nullptr);
        EXPECT_EQ(skt_read_blob_with_length_with_timeout(pair.mine(), g.s, kStall), 0);
        EXPECT_EQ(skt_read_float_with_timeout(pair.mine(), kStall), 0.0f);
        EXPECT_EQ(skt_read_iff_uint32_with_timeout(pair.mine(), kStall, &value), -1);
    }
    {
        SocketPair pair;   // stalls inside the value
        pair.feed(bytes_of({0, 0}));
        EXPECT_EQ(skt_read_network_long_with_timeout(pair.mine(), kStall), static_cast<int32_t>(QV_NONE));
    }
    {
        SocketPair pair;
        pair.feed(bytes_of({0, 0, 0, 9}) + "abc");
        EXPECT_EQ(skt_read_string_with_length_with_timeout(pair.mine(), g.s, kStall), nullptr);
    }
    {
        SocketPair pair;
        pair.feed(bytes_of({0, 0, 0, 9}) + "abc");
        EXPECT_EQ(skt_read_iff_utf8_with_timeout(pair.mine(), kStall, g.s), -1);
    }
}

// ---------------------------------------------------------------- interchange framing
TEST(SktFrame, InterchangeValuesRoundTripWholeOrByteByByte)
{
    for (uint32_t timeout : {0u, kStall}) {
        SCOPED_TRACE(timeout);
        SocketPair pair;
        EXPECT_EQ(skt_write_iff_uint32_with_timeout(pair.mine(), timeout, 0xA1B2C3D4u), 4);
        // The writer returns the text bytes without the 4-byte length: 6 here, since the accented
        // letter takes two, and 0 for the empty text, which is success.
        EXPECT_EQ(skt_write_iff_utf8_with_timeout(pair.mine(), timeout, "h\xC3\xA9llo"), 6);
        EXPECT_EQ(skt_write_iff_utf8_with_timeout(pair.mine(), timeout, ""), 0);
        const std::string wire = pair.received_by_peer();
        EXPECT_EQ(wire, bytes_of({0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 6}) + "h\xC3\xA9llo" + std::string(4, '\0'));
        pair.feed(wire);
        uint32_t value = 0;
        DStringGuard g;
        EXPECT_EQ(skt_read_iff_uint32_with_timeout(pair.mine(), timeout, &value), 4);
        EXPECT_EQ(value, 0xA1B2C3D4u);
        // The reader returns one more than the length, 7 for 6 bytes and 1 for none, while the
        // writer returned 6 and 0. Code that compares the two results has to allow for that.
        EXPECT_EQ(skt_read_iff_utf8_with_timeout(pair.mine(), timeout, g.s), 7);
        EXPECT_EQ(text_of(g.s), "h\xC3\xA9llo");
        EXPECT_EQ(skt_read_iff_utf8_with_timeout(pair.mine(), timeout, g.s), 1);
        EXPECT_EQ(text_of(g.s), "");
    }
}

TEST(SktFrame, FiveByteInterchangeTextReadsAsSixAndShortOnesFail)
{
    DStringGuard g;
    uint32_t value = 77;
    {
        SocketPair pair;
        pair.feed(bytes_of({0, 0, 0, 5}) + "abcde");
        EXPECT_EQ(skt_read_iff_utf8_with_timeout(pair.mine(), 0, g.s), 6);
    }
    for (uint32_t timeout : {0u, kStall}) {
        SocketPair pair;
        pair.feed_and_close(bytes_of({0, 0, 0, 5}) + "abc");
        EXPECT_EQ(skt_read_iff_utf8_with_timeout(pair.mine(), timeout, g.s), -1);
        SocketPair shorter;
        shorter.feed_and_close(bytes_of({0, 0, 1}));
        EXPECT_EQ(skt_read_iff_uint32_with_timeout(shorter.mine(), timeout, &value), -1);
        EXPECT_EQ(value, 77u);   // stored only when all four bytes came
    }
}

// ---------------------------------------------------------------- lines
using LineReader = int (*)(d_string *, int);

// Fixes the time-out so that the timed reader fits the two-argument LineReader type and can stand
// in the same table.
int fgets_with_small_timeout(d_string *s, int socket) { return skt_fgets_with_timeout(s, socket, kStall); }
int fgets_chomp_with_small_timeout(d_string *s, int socket) { return skt_fgets_with_timeout_chomp(s, socket, kStall); }

struct LineCase {
    const char *name;
    LineReader read;
    std::string bytes;   // sent, then the peer closes
    // 1 when a line end was met, 0 when the bytes ran out first, even if text was read.
    int result;
    std::string line;
    std::string left;    // what stays unread on the socket
};

TEST(SktFrame, LineReadersTakeOneLineAndNothingBeyond)
{
    // The chomp reader skips CR, LF, LF, takes "abc" and stops at the CR, so the final LF stays on
    // the socket.
    const std::string crlf_lf = "\r\n\nabc\r\n";
    // The plain readers end at LF and keep a CR before it. The chop reader also ends at CR and
    // skips leading NUL, CR and LF: from ab, CR, cd it leaves "cd".
    const LineCase cases[] = {
        {"fgets keeps CR", skt_fgets, "ab\r\ncd\n", 1, "ab\r", "cd\n"},
        {"fgets at the end", skt_fgets, "ab", 0, "ab", ""},
        {"fgets empty line", skt_fgets, "\nx", 1, "", "x"},
        {"chop skips leading ends", skt_fgets_chop, std::string("\0\r\n", 3) + "ab\rcd", 1, "ab", "cd"},
        {"chop at the end", skt_fgets_chop, "\n\nab", 0, "ab", ""},
        {"timed keeps CR", fgets_with_small_timeout, "ab\r\ncd", 1, "ab\r", "cd"},
        {"timed, closed mid-line", fgets_with_small_timeout, "ab", 0, "ab", ""},
        {"without time-out", skt_fgets_without_timeout, "x\ny", 1, "x", "y"},
        {"chomp skips leading ends", fgets_chomp_with_small_timeout, crlf_lf, 1, "abc", "\n"},
        {"chomp at the end", fgets_chomp_with_small_timeout, "\r\n", 0, "", ""},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.feed_and_close(c.bytes);
        DStringGuard g;
        strcpy_d_string(g.s, "stale text");
        EXPECT_EQ(c.read(g.s, pair.mine()), c.result);
        EXPECT_EQ(text_of(g.s), c.line);
        EXPECT_EQ(get_buff_d_string(g.s)[last_c_d_string(g.s)], '\0');
        d_string *rest = init_d_string(8);
        // These readers take the bare socket and have nowhere to keep bytes read ahead, so one
        // byte too many would be lost to the next reader. Draining the socket shows that none was.
        EXPECT_EQ(skt_read(rest, pair.mine()), 1);
        EXPECT_EQ(text_of(rest), c.left);
        free_d_string(rest);
    }
}

TEST(SktFrame, LineSizeIsMinusOneWithoutLineFeed)
{
    DStringGuard g;
    SocketPair pair;
    pair.feed_and_close("abc\nde");
    EXPECT_EQ(skt_fgets_return_size(g.s, pair.mine()), 3);
    // No LF before the close gives -1, not 2, though the text "de" is still in the string.
    EXPECT_EQ(skt_fgets_return_size(g.s, pair.mine()), -1);
    EXPECT_EQ(text_of(g.s), "de");
}

TEST(SktFrame, TimedLineReadersGiveUpOnAPeerThatStalls)
{
    DStringGuard g;
    SocketPair pair;
    pair.feed("partial");
    // 0 does not mean that nothing came: the text read so far is kept, and it is gone from the
    // socket, so a later call does not get it again.
    EXPECT_EQ(skt_fgets_with_timeout(g.s, pair.mine(), kStall), 0);
    EXPECT_EQ(text_of(g.s), "partial");
    pair.feed("\r\n");
    EXPECT_EQ(skt_fgets_with_timeout_chomp(g.s, pair.mine(), kStall), 0);   // only line ends came
    pair.feed("more");
    EXPECT_EQ(skt_fgets_with_timeout_chomp(g.s, pair.mine(), kStall), 0);
    EXPECT_EQ(text_of(g.s), "more");
}

struct TokenCase {
    std::string bytes;
    const char *delimiter;
    int result;
    std::string token;
    std::string left;
};

TEST(SktFrame, TokensEndAtTheDelimiterText)
{
    // In the fifth case two characters of the delimiter match, the third "<" does not, and all
    // three are appended, then b; the next three match whole, which ends the token. An empty
    // delimiter matches at once with nothing read, and a half-matched one at the close is
    // appended.
    const TokenCase cases[] = {
        {"abc--def", "--", 1, "abc", "def"},
        {"a-b--c", "--", 1, "a-b", "c"},
        // A mismatch after a partial match appends both; matching starts after that byte.
        {"ab-x--", "--", 1, "ab-x", ""},
        {"a-----b", "---", 1, "a", "--b"},
        {"a<<<b<<>", "<<>", 1, "a<<<b", ""},
        {"no end-", "--", 0, "no end-", ""},
        {"x", "", 1, "", "x"},
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        SocketPair pair;
        pair.feed_and_close(c.bytes);
        DStringGuard g;
        EXPECT_EQ(skt_read_token(g.s, c.delimiter, pair.mine()), c.result);
        EXPECT_EQ(text_of(g.s), c.token);
        d_string *rest = init_d_string(8);
        skt_read(rest, pair.mine());
        EXPECT_EQ(text_of(rest), c.left);
        free_d_string(rest);
    }
}

// ---------------------------------------------------------------- logs
std::string log_of(FILE *log)
{
    return qv_test::bytes_of_stream(log);
}

TEST(SktFrame, TimeStampedLogRecordsTheLocalTime)
{
    qv_test::EnvGuard tz("TZ", "UTC0");
    // Makes the C library take up the TZ just set, so the expected time does not depend on the
    // machine's zone.
    tzset();
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    skt_write_timestamp_log(log, "query one", 1391418307);   // 2014-02-03 09:05:07 UTC
    EXPECT_EQ(log_of(log), "TIME=02/03/2014 09:05:. 7\nquery one\n");
    fclose(log);
    tzset();
}

TEST(SktFrame, TimeStampedReadersLogNonEmptyLinesOnly)
{
    DStringGuard g;
    SocketPair pair;
    // CR CR LF makes an empty line, which is returned with 1 but not logged; "hidden" is also
    // returned with 1 and stays out of the log because its call passes a flag of 0.
    pair.feed("\r\r\nquery\r\nhidden\r\nlast\r\n");
    pair.close_peer();
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(skt_fgets_with_timeout_with_timestamp_log(g.s, pair.mine(), kStall, 1, log), 1);
    EXPECT_EQ(text_of(g.s), "");
    EXPECT_EQ(skt_fgets_without_timeout_with_timestamp_log(g.s, pair.mine(), 1, log), 1);
    EXPECT_EQ(text_of(g.s), "query");
    EXPECT_EQ(skt_fgets_without_timeout_with_timestamp_log(g.s, pair.mine(), 0, log), 1);   // flag off
    EXPECT_EQ(text_of(g.s), "hidden");
    bsockin_engine *pool = init_bsockin_engine(16);
    // The buffered reader may take in more than one line from the socket, so it comes after the
    // last unbuffered read; used earlier, it could swallow lines meant for the others.
    bsockin *reader = init_bsockin(pool, pair.mine());
    EXPECT_EQ(fast_skt_fgets_with_timeout_with_timestamp_log(g.s, reader, kStall, 1, log), 1);
    EXPECT_EQ(text_of(g.s), "last");
    EXPECT_EQ(fast_skt_fgets_with_timeout_with_timestamp_log(g.s, reader, kStall, 1, log), 0);
    free_bsockin(reader);
    free_bsockin_engine(pool);

    const std::string logged = log_of(log);
    fclose(log);
    EXPECT_EQ(logged.find("TIME="), 0u);
    EXPECT_EQ(logged.substr(logged.find('\n') + 1, 6), "query\n");
    // Starting at size - 2 passes over the final LF, so rfind finds the LF before the last line.
    EXPECT_EQ(logged.substr(logged.rfind('\n', logged.size() - 2) + 1), "last\n");
    EXPECT_EQ(logged.find("TIME=", 1), logged.rfind("TIME="));   // two records, no third
}

TEST(SktFrame, PlainLogsTakeTheLineOrTheTextWritten)
{
    DStringGuard g;
    SocketPair pair;
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    pair.feed("one\n\n");
    EXPECT_EQ(skt_fgets_with_log(g.s, pair.mine(), log), 1);
    EXPECT_EQ(skt_fgets_with_log(g.s, pair.mine(), log), 1);   // empty: not logged
    // The log gets an LF after the text, the socket does not: the peer receives "answer" and
    // "quiet" joined together. With a flag of 0 the text is still sent, just not logged.
    EXPECT_EQ(skt_write_with_timeout_with_log(pair.mine(), "answer", kStall, 1, log), 1);
    EXPECT_EQ(skt_write_with_timeout_with_log(pair.mine(), "quiet", kStall, 0, log), 1);
    EXPECT_EQ(log_of(log), "one\nanswer\n");
    EXPECT_EQ(pair.received_by_peer(), "answerquiet");
    fclose(log);
}

}  // namespace
