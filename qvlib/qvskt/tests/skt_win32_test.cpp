// The Winsock form of the socket layer on loopback, run under Windows (or wine). Pairs are
// made without a second thread where the bytes fit the socket buffers: the connection
// completes from the listen queue.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

namespace {

// Winsock has to be started before any socket call works, so the start and the end are shared by
// the whole suite and not repeated for each test.
class Winsock : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(skt_init(), 0); }
    static void TearDownTestSuite() { skt_term(); }
};

// Owns up to three sockets, with -1 for none. A test that closes an end early must set it back to
// -1, or the destructor closes the same number a second time.
struct Pair {
    int listener = -1;
    int client = -1;
    int server = -1;
    ~Pair()
    {
        for (int s : {client, server, listener})
            if (s >= 0)
                skt_close(s);
    }
};

// A listener with no host, a client to host on its port and the accepted end.
void connect_pair(Pair &p, const char *host)
{
    // A fatal assertion only leaves the function it stands in, so the callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    p.listener = skt_open(nullptr, 0);
    ASSERT_GT(p.listener, 0);
    const int port = skt_local_port(p.listener);
    ASSERT_GT(port, 0);
    // A failed connect is no fatal failure here: the function returns with client and server still
    // at -1, and the caller decides by checking p.client.
    p.client = skt_open(host, port);
    if (p.client < 0)
        return;
    p.server = skt_accept_with_timeout(p.listener, 5000000);
    ASSERT_GT(p.server, 0);
}

TEST_F(Winsock, AListenerWithNoHostAcceptsIpv4AndIpv6Clients)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    EXPECT_EQ(skt_get_linger(p.listener), 1);

    // Connects to the same listener that has just taken an IPv4 client, which shows that one
    // socket serves both families.
    const int client6 = skt_open("::1", skt_local_port(p.listener));
    // Skipping returns from the test, and the Pair still closes its sockets.
    if (client6 < 0)
        GTEST_SKIP() << "no IPv6 loopback here (" << client6 << "): the IPv6 client is not checked";
    int family = 0;
    const int server6 = skt_accept_client_with_timeout(p.listener, 5000000, &family, nullptr, nullptr);
    ASSERT_GT(server6, 0);
    EXPECT_EQ(family, SKT_FAMILY_IPV6);
    EXPECT_EQ(skt_write(client6, "six\n"), 1);
    // One byte more than is read, so the zero at the end terminates the text for the comparison.
    char got[5] = {};
    EXPECT_EQ(read_skt(server6, got, 4), 4);
    EXPECT_STREQ(got, "six\n");
    skt_close(server6);
    skt_close(client6);
}

TEST_F(Winsock, AClientTriesIpv6FirstAndFallsBackToIpv4)
{
    // The first half finds out which address of localhost is tried first: the listener takes both
    // families, so the family of the accepted client tells. Without IPv6 there the second half
    // would prove nothing and is skipped.
    const int dual = skt_open(nullptr, 0);
    ASSERT_GT(dual, 0);
    const int client = skt_open("localhost", skt_local_port(dual));
    ASSERT_GT(client, 0);
    int family = 0;
    const int server = skt_accept_client_with_timeout(dual, 5000000, &family, nullptr, nullptr);
    ASSERT_GT(server, 0);
    skt_close(server);
    skt_close(client);
    skt_close(dual);
    if (family != SKT_FAMILY_IPV6)
        GTEST_SKIP() << "localhost has no IPv6 address here: the fallback is not checked";

    const int only4 = skt_listen("127.0.0.1", 0);
    ASSERT_GT(only4, 0);
    const int fallback = skt_open_with_timeout("localhost", skt_local_port(only4), 5000000);
    // From here on the checks do not end the test, so the loop below gets to close whatever was
    // opened.
    EXPECT_GT(fallback, 0);
    family = 0;
    const int accepted = skt_accept_client_with_timeout(only4, 5000000, &family, nullptr, nullptr);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(family, SKT_FAMILY_IPV4);
    for (int s : {accepted, fallback, only4})
        if (s > 0)
            skt_close(s);
}

// A timed connect goes through a non-blocking connect: the socket it answers must be
// blocking again, or every later read would fail at once with would-block.
TEST_F(Winsock, ATimedConnectAnswersABlockingSocketWithTheAgreedOptions)
{
    const int listener = skt_open(nullptr, 0);
    ASSERT_GT(listener, 0);
    const int port = skt_local_port(listener);
    for (const char *host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        const int client = skt_open_with_timeout(host, port, 5000000);
        if (client < 0 && host[0] == ':')
            continue;   // no IPv6 loopback here
        ASSERT_GT(client, 0);
        const int server = skt_accept_with_timeout(listener, 5000000);
        ASSERT_GT(server, 0);
        EXPECT_EQ(qv_socket_get_send_buffer_size(client), SKT_BUFFER_SIZE);
        EXPECT_EQ(qv_socket_is_nagles_algorithm_enabled(client), 0);
        const DWORD wait_ms = 200;
        // Winsock takes this time-out as a DWORD in milliseconds. Nothing has been sent yet, so a
        // blocking recv waits out the 200 ms, while a non-blocking one would fail at once.
        ASSERT_EQ(setsockopt(static_cast<SOCKET>(client), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&wait_ms),
                             sizeof wait_ms),
                  0);
        char byte;
        // Calls recv directly, so that the error code read next is the one this call left.
        EXPECT_EQ(recv(static_cast<SOCKET>(client), &byte, 1, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);   // a non-blocking one says WSAEWOULDBLOCK
        ASSERT_EQ(skt_write(server, "x"), 1);
        EXPECT_EQ(read_skt(client, &byte, 1), 1);
        skt_close(server);
        skt_close(client);
    }
    skt_close(listener);
}

TEST_F(Winsock, LineReadersTakeOneByteAtATime)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    // skt_write answers 1 for success, not the number of bytes; the empty text below is a success
    // too.
    ASSERT_EQ(skt_write(p.client, "\r\nfirst\r\nsecond\n"), 1);
    EXPECT_EQ(skt_write(p.client, ""), 1);
    d_string *line = init_d_string(16);
    // Traced through the bytes: the leading CR LF is skipped, "first" is read and the CR after it
    // ends the line, which leaves the LF in the socket. As no reader takes bytes beyond its own
    // line, different readers can follow one another on the same socket.
    EXPECT_EQ(skt_fgets_with_timeout_chomp(line, p.server, 5000000), 1);
    EXPECT_STREQ(get_buff_d_string(line), "first");
    EXPECT_EQ(skt_fgets(line, p.server), 1);   // the LF after the CR that ended "first"
    EXPECT_STREQ(get_buff_d_string(line), "");
    EXPECT_EQ(skt_fgets(line, p.server), 1);
    EXPECT_STREQ(get_buff_d_string(line), "second");
    skt_close(p.client);
    p.client = -1;
    EXPECT_EQ(skt_fgets_with_timeout(line, p.server, 5000000), 0);   // the end of the stream
    free_d_string(line);
}

TEST_F(Winsock, OpenedSocketsCarryTheAgreedOptions)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    EXPECT_EQ(qv_socket_get_send_buffer_size(p.client), SKT_BUFFER_SIZE);
    EXPECT_EQ(qv_socket_get_recv_buffer_size(p.client), SKT_BUFFER_SIZE);
    EXPECT_EQ(qv_socket_is_nagles_algorithm_enabled(p.client), 0);
    EXPECT_EQ(qv_socket_is_nagles_algorithm_enabled(p.server), 0);
    EXPECT_EQ(qv_socket_enable_keepalive(p.client, 1), 0);
    EXPECT_NE(qv_socket_is_keepalive_enabled(p.client), 0);
    EXPECT_EQ(skt_is_connected(p.client), 1);
    EXPECT_EQ(skt_is_connected(-1), 0);
}

TEST_F(Winsock, ALargeBlockTravelsInTransfersBelowTheBufferSize)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    // Set on the accepted end as well, since the reads measured below happen there.
    ASSERT_EQ(qv_socket_set_recv_buffer_size(p.server, SKT_BUFFER_SIZE), 0);
    std::vector<char> block(100000);
    // The values run 1, 8, 15 and so on, and repeat only after 256 bytes, so most lost or shifted
    // pieces show in the final comparison.
    for (size_t i = 0; i < block.size(); i++)
        block[i] = static_cast<char>(i * 7 + 1);
    int32_t written = 0;
    // Written from a second thread because the block may not fit the socket buffers, and then the
    // write waits for the reads below. written may be read only after the join.
    std::thread writer([&] { written = write_n_skt(p.client, block.data(), static_cast<int32_t>(block.size())); });
    std::vector<char> got(block.size());
    size_t done = 0;
    int64_t largest = 0;
    while (done < got.size()) {
        const int64_t n = skt_read_some(p.server, got.data() + done, got.size() - done);
        // A failure or an early end leaves the loop, and the comparison of done with the block's
        // size reports it.
        if (n <= 0)
            break;
        largest = std::max(largest, n);
        done += static_cast<size_t>(n);
    }
    writer.join();
    EXPECT_EQ(written, 100000);
    EXPECT_EQ(done, block.size());
    EXPECT_LE(largest, SKT_BUFFER_SIZE - 1);
    EXPECT_EQ(got, block);

    // The sending side: a blocking send would take the whole block at once, so one
    // transfer answering less shows the split (the reads above cap themselves either way).
    int64_t first = 0;
    std::thread sender([&] {
        // A single transfer, whose size the reader does not know beforehand. Shutting down the
        // sending direction gives the reading loop its end while the socket itself stays open.
        first = skt_write_some(p.client, block.data(), block.size());
        skt_shutdown(p.client, SKT_SHUT_WR);
    });
    done = 0;
    for (;;) {
        const int64_t n = skt_read_some(p.server, got.data() + done, got.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    sender.join();
    // first is set by the sender thread and is valid only after the join.
    EXPECT_GT(first, 0);
    EXPECT_LE(first, SKT_BUFFER_SIZE - 1);
    EXPECT_EQ(static_cast<int64_t>(done), first);
}

TEST_F(Winsock, ANetworkLongCutShortByThePeerAnswersTheMarker)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    ASSERT_EQ(skt_write_network_long(p.client, 42), 4);
    EXPECT_EQ(skt_read_network_long(p.server), 42);
    // Sends two of the four bytes a number needs, and the close then makes sure that the rest
    // never comes. The half-read value must not be passed off as a number.
    ASSERT_EQ(write_n_skt(p.client, "\x01\x02", 2), 2);
    skt_close(p.client);
    p.client = -1;
    // The marker lies within the range of a 32-bit number, so a peer that really sent 100000000
    // could not be told apart from a failure by the value alone.
    EXPECT_EQ(skt_read_network_long(p.server), 100000000);
    EXPECT_EQ(skt_is_connected(p.server), 0);
}

TEST_F(Winsock, BufferedLinesCountedStringsAndExpiredWaits)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    // Nothing sent yet: every timed read gives up with its marker.
    EXPECT_EQ(skt_accept_with_timeout(p.listener, 1000), -1);
    EXPECT_EQ(skt_read_network_long_with_timeout(p.server, 1000), 100000000);
    d_string *s = init_d_string(16);
    EXPECT_EQ(skt_read_string_with_length_with_timeout(p.server, s, 1000), nullptr);

    // Sent only after the expired waits, which must have taken nothing from the stream: the string
    // has to arrive whole.
    ASSERT_EQ(skt_write_string_with_length(p.client, "counted"), 1);
    EXPECT_STREQ(skt_read_string_with_length_with_timeout(p.server, s, 5000000), "counted");

    ASSERT_EQ(skt_write(p.client, "alpha\r\nbeta\ngam"), 1);
    // With four bytes to a refill the 15 bytes sent would arrive as "alph", "a\r\nb", "eta\n" and
    // "gam" at best, so the reader has to join pieces and keep what lies beyond a line end for the
    // next call.
    bsockin_engine *pool = init_bsockin_engine(4);   // a line spans several refills
    bsockin *reader = init_bsockin(pool, p.server);
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, 5000000), 0);
    EXPECT_STREQ(get_buff_d_string(s), "alpha");
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, 5000000), 0);
    EXPECT_STREQ(get_buff_d_string(s), "beta");
    // Without the close, the read of "gam" would wait for a line end until its 5 s were over.
    skt_close(p.client);
    p.client = -1;
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, 5000000), 0);   // the end ends the last line
    EXPECT_STREQ(get_buff_d_string(s), "gam");
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, 5000000), -1);
    free_bsockin(reader);
    free_bsockin_engine(pool);
    free_d_string(s);
}

TEST_F(Winsock, AFullSendBufferWithTimeoutZeroAnswersZero)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    ASSERT_GT(p.client, 0);
    // The server never reads: fill both buffers until a send would block.
    ASSERT_EQ(skt_set_nonblocking(p.client, 1), 1);
    std::vector<char> chunk(4096, 'x');
    int64_t total = 0;
    // The bound of 64 MiB, 16384 whole chunks, turns a stack that never stops taking bytes into a
    // failed assertion instead of an endless loop.
    while (total < (int64_t{64} << 20)) {
        const int64_t sent = skt_write_some(p.client, chunk.data(), chunk.size());
        if (sent <= 0)
            break;
        total += sent;
    }
    ASSERT_LT(total, int64_t{64} << 20) << "the send buffer never filled";
    ASSERT_EQ(skt_set_nonblocking(p.client, 0), 1);
    // The socket is blocking again, so the answers here come from the zero time-out and not from
    // the socket's mode. The write must answer 0, for no byte sent, without waiting for room.
    EXPECT_EQ(skt_is_ready_to_write(p.client, 0), 0);
    EXPECT_EQ(skt_write_n_with_timeout(p.client, "more", 4, 0), 0);
}

TEST_F(Winsock, OpenSocketNeverAnswersZero)
{
    Pair p;
    ASSERT_NO_FATAL_FAILURE(connect_pair(p, "127.0.0.1"));
    const int port = skt_local_port(p.listener);
    // Nobody accepts this client; the connection completes from the listen queue, which is enough
    // for the connect to succeed.
    const int live = open_socket("127.0.0.1", port);
    EXPECT_GT(live, 0);
    if (live > 0)
        skt_close(live);
    // A port nobody listens on: the listener's, once closed.
    skt_close(p.listener);
    p.listener = -1;
    EXPECT_EQ(open_socket("127.0.0.1", port), -1);
    EXPECT_EQ(skt_open_with_timeout("127.0.0.1", port, 5000000), -1);
    // Only the sign is checked, as a name that cannot be resolved may answer with a code other
    // than -1.
    EXPECT_LT(open_socket("host.invalid", port), 0);
}

// An accept loop turn: a time-out and a client taken cost no rest; a listener that fails
// rests once, through the hook, with its error. Winsock's shortages read as the POSIX ones.
TEST_F(Winsock, AnAcceptLoopTurnRestsOnlyWhenTheFailureWouldComeAgain)
{
    int rests = 0;
    // The hook counts its calls through the context pointer instead of sleeping. It captures
    // nothing, so it can serve as a plain function pointer.
    const skt_accept_rest rest{1000, [](void *context, uint32_t) { ++*static_cast<int *>(context); }, &rests};
    const int listener = skt_open(nullptr, 0);
    ASSERT_GT(listener, 0);
    // Starts at -1, so the 0 expected after the time-out must have been written by the call.
    // family below starts at SKT_FAMILY_OTHER for the same reason.
    int error = -1;
    EXPECT_EQ(skt_accept_resting(listener, 1000, &rest, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, 0);
    const int client = skt_open("127.0.0.1", skt_local_port(listener));
    ASSERT_GT(client, 0);
    int family = SKT_FAMILY_OTHER;
    unsigned char address[16] = {};
    const int server = skt_accept_resting(listener, 5000000, &rest, &family, address, &error);
    EXPECT_GT(server, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(family, SKT_FAMILY_IPV4);
    EXPECT_EQ(rests, 0);
    for (int s : {server, client, listener})
        if (s >= 0)
            skt_close(s);
    // listener was closed in the loop above and is used again on purpose: the accept fails at once
    // and would do so on every turn, which is the case a rest is meant for.
    EXPECT_EQ(skt_accept_resting(listener, 1000, &rest, nullptr, nullptr, &error), -1);
    EXPECT_NE(error, 0);
    EXPECT_EQ(rests, 1);
    EXPECT_TRUE(skt_accept_shortage(EMFILE) && skt_accept_shortage(ENOBUFS));
    EXPECT_FALSE(skt_accept_shortage(ECONNABORTED) || skt_accept_shortage(EAGAIN));
}

}  // namespace
