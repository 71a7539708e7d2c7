// A real server thread and a client over loopback TCP (port 0: the kernel picks): a line
// protocol answered with framed values, a server that stalls (the client's tiny time-outs
// end its reads; nothing sleeps), one that closes in the middle of a line, and the bulk
// readers against a writer that outruns the socket's buffer.
#include "qvskt/skt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <future>
#include <string>
#include <thread>

#include "qvskt/bsockin.h"
#include "qvskt/skt_frame.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"

using skt_test::kStall;
using skt_test::SocketPair;

namespace {

constexpr uint32_t kHangBound = 30000000;   // 30 s: only a hang reaches it, however loaded the machine

// Takes the length from the d_string's own count instead of looking for a terminator, so a zero
// byte inside the text would take part in the comparison.
std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// A listening socket and a thread that accepts one client and runs serve on it.
class Server {
  public:
    // The listener is open and its port known before the thread starts, so a test can connect as
    // soon as the constructor returns, even if the thread has not reached its accept yet: the
    // connection waits in the listen queue. The thread holds its own copy of serve, but whatever
    // serve refers to must outlive the join.
    template <class Serve> explicit Server(Serve serve)
    {
        skt_init();
        listener_ = skt_open(nullptr, 0);
        EXPECT_GE(listener_, 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this, serve] {
            // The wait is bounded, so a test whose client never connects still gets its thread
            // back: serve is then skipped and join returns.
            const int client = skt_accept_client_with_timeout(listener_, kHangBound, &family_, nullptr, nullptr);
            if (client < 0)
                return;
            // serve borrows the socket and must not close it. The close right after it is what the
            // client sees as the end of the stream, so a serve that has to keep the connection
            // open must not return.
            serve(client);
            skt_close(client);
        });
    }
    // Joins first, because the thread may still be accepting on listener_, and because destroying
    // a std::thread that is still joinable terminates the process.
    ~Server()
    {
        join();
        skt_close(listener_);
    }
    // May be called twice: a test joins early to read family(), and the destructor then finds
    // nothing left to join.
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // The thread captured this, so the object has to stay at one address until the join.
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    int port() const { return port_; }
    // The accept writes family_ on the server thread without a lock; the join is what orders that
    // write before this read.
    int family() const { return family_; }   // read after join

  private:
    int listener_ = -1;
    int port_ = -1;
    int family_ = 0;
    std::thread thread_;
};

// The server reads request lines through a buffered reader and answers each with its upper-
// case form as a counted string, then a network long with its length; "quit" ends.
void serve_upper_case(int client)
{
    bsockin_engine *pool = init_bsockin_engine(64);
    bsockin *reader = init_bsockin(pool, client);
    d_string *line = init_d_string(16);
    // An empty line also answers 0, so it is served like any other: an empty counted string, then
    // the number 0. A time-out or the end of the stream ends the loop just as "quit" does.
    while (read_line_with_timeout_bsockin(reader, line, kHangBound) == 0 && text_of(line) != "quit") {
        std::string upper = text_of(line);
        for (char &c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // The string goes before the number, and the client must read them in that order, since
        // the stream itself carries no mark between the two.
        skt_write_string_with_length_with_timeout(client, upper.c_str(), kHangBound);
        skt_write_network_long(client, static_cast<int32_t>(upper.size()));
    }
    free_d_string(line);
    // The reader goes back before the engine it was made from is freed. The socket stays open
    // here, as the Server's thread closes it.
    free_bsockin(reader);
    free_bsockin_engine(pool);
}

TEST(SktLoopback, ClientAndServerThreadExchangeFramedAnswers)
{
    Server server(serve_upper_case);
    const int client = skt_open_with_timeout("127.0.0.1", server.port(), kHangBound);
    ASSERT_GE(client, 0);
    d_string *answer = init_d_string(4);
    for (const std::string request : {"hello", "", "a much longer request line than the buffer"}) {
        SCOPED_TRACE(request);
        ASSERT_EQ(skt_fputs(client, request.c_str()), 1);
        const char *got = skt_read_string_with_length_with_timeout(client, answer, kHangBound);
        // A null pointer means failure, while an empty answer is a valid pointer to an empty text.
        // The request "" checks that the two stay apart.
        ASSERT_NE(got, nullptr);
        std::string upper = request;
        for (char &c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text_of(answer), upper);
        // For "hello" the client reads "HELLO" and then 5. A string reader that took a byte too
        // many or too few would spoil this number too.
        EXPECT_EQ(skt_read_network_long_with_timeout(client, kHangBound), static_cast<int32_t>(request.size()));
    }
    // The CR must be dropped by the server's line reader. If it stayed, the text would not equal
    // "quit", and the server would send an answer instead of closing.
    ASSERT_EQ(skt_write_with_timeout(client, "quit\r\n", kHangBound), 1);
    // The server closes: the client sees the end, not a value.
    EXPECT_EQ(skt_read_network_long_with_timeout(client, kHangBound), static_cast<int32_t>(QV_NONE));
    free_d_string(answer);
    skt_close(client);
}

TEST(SktLoopback, IPv6ClientIsSeenAsIPv6WhenTheHostHasIt)
{
    // Declared before the server, so it is destroyed after the server's join and the thread's
    // reference to it stays valid.
    std::promise<std::string> line;
    Server server([&line](int client) {
        d_string *s = init_d_string(8);
        skt_fgets_with_timeout(s, client, kHangBound);
        // Set whatever the read answered, so a failed read shows up as a wrong text in the test
        // and not as a wait on the future.
        line.set_value(text_of(s));
        free_d_string(s);
    });
    int client = skt_open_with_timeout("::1", server.port(), kHangBound);
    const bool v6 = client >= 0;
    if (!v6)
        client = skt_open_with_timeout("127.0.0.1", server.port(), kHangBound);
    ASSERT_GE(client, 0);
    ASSERT_EQ(skt_fputs(client, "over loopback"), 1);
    EXPECT_EQ(line.get_future().get(), "over loopback");
    skt_close(client);
    server.join();
    EXPECT_EQ(server.family(), v6 ? SKT_FAMILY_IPV6 : SKT_FAMILY_IPV4);
}

TEST(SktLoopback, StallingServerEndsTheClientsTimedReads)
{
    std::promise<void> done;
    // The lambda is copied on its way into the thread, which a plain std::future would not allow.
    std::shared_future<void> client_done = done.get_future().share();
    // Waiting keeps the connection open. If serve returned, the socket would be closed and the
    // reads below would end at the end of the stream, not at their time-outs.
    Server server([client_done](int) { client_done.wait(); });   // accepts, never writes
    const int client = skt_open_with_timeout("127.0.0.1", server.port(), kHangBound);
    ASSERT_GE(client, 0);
    d_string *s = init_d_string(4);
    // The markers for "nothing came" differ by reader: 0 for the line readers, QV_NONE for the
    // number, a null pointer for the string, -1 for the uint32 and the buffered line. At 3 ms
    // each, the eight waits add up to about 24 ms.
    EXPECT_EQ(skt_fgets_with_timeout(s, client, kStall), 0);
    EXPECT_EQ(skt_fgets_with_timeout_chomp(s, client, kStall), 0);
    EXPECT_EQ(skt_read_network_long_with_timeout(client, kStall), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(skt_read_string_with_length_with_timeout(client, s, kStall), nullptr);
    uint32_t value;
    EXPECT_EQ(skt_read_iff_uint32_with_timeout(client, kStall, &value), -1);
    EXPECT_EQ(skt_is_ready_to_read(client, kStall), 0);
    EXPECT_EQ(skt_read_fully(s, client, kStall), 0);
    bsockin_engine *pool = init_bsockin_engine(32);
    bsockin *reader = init_bsockin(pool, client);
    EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, kStall), -1);
    free_bsockin(reader);
    free_bsockin_engine(pool);
    // Has to come before the end of the test: the server's destructor joins a thread that waits
    // for exactly this.
    done.set_value();
    free_d_string(s);
    skt_close(client);
}

TEST(SktLoopback, ServerClosingMidLineLeavesThePartThatCame)
{
    // One pass each for the timed, the untimed and the buffered line reader. Each pass needs a new
    // server, since a Server takes one client only.
    for (int reader_kind = 0; reader_kind < 3; reader_kind++) {
        SCOPED_TRACE(reader_kind);
        Server server([](int client) { skt_write(client, "whole line\npartial li"); });
        const int client = skt_open_with_timeout("127.0.0.1", server.port(), kHangBound);
        ASSERT_GE(client, 0);
        d_string *s = init_d_string(4);
        if (reader_kind == 0) {
            EXPECT_EQ(skt_fgets_with_timeout(s, client, kHangBound), 1);
            EXPECT_EQ(text_of(s), "whole line");
            // 0 says that no line end was found, not that nothing was read: the ten bytes that
            // came before the close are in s.
            EXPECT_EQ(skt_fgets_with_timeout(s, client, kHangBound), 0);
            EXPECT_EQ(text_of(s), "partial li");
        } else if (reader_kind == 1) {
            EXPECT_EQ(skt_fgets(s, client), 1);
            EXPECT_EQ(skt_fgets(s, client), 0);
            EXPECT_EQ(text_of(s), "partial li");
        } else {
            bsockin_engine *pool = init_bsockin_engine(4096);
            bsockin *reader = init_bsockin(pool, client);
            EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, kHangBound), 0);
            // Unlike skt_fgets, the buffered reader counts an unterminated last line as a line and
            // answers 0. Only the call after it reports the end with -1.
            EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, kHangBound), 0);
            EXPECT_EQ(text_of(s), "partial li");
            EXPECT_EQ(read_line_with_timeout_bsockin(reader, s, kHangBound), -1);
            free_bsockin(reader);
            free_bsockin_engine(pool);
        }
        free_d_string(s);
        skt_close(client);
    }
}

TEST(SktBulk, ReadersToTheEndOfTheStream)
{
    const std::string big(3 * SKT_READ_CHUNK + 17, 'q');
    using Reader = int64_t (*)(d_string *, int);
    // Brings readers with different signatures and results to one form: the number of bytes read,
    // or -1 on failure.
    struct Case {
        const char *name;
        Reader read;
    };
    const Case cases[] = {
        {"byte by byte", [](d_string *s, int k) -> int64_t { return skt_read(s, k) == 1 ? last_c_d_string(s) : -1; }},
        {"in chunks", [](d_string *s, int k) -> int64_t {
             return skt_buffer_read(s, 1000, k) == 1 ? last_c_d_string(s) : -1;
         }},
        {"blocking", skt_read_fully_blocking},
        {"without limit", [](d_string *s, int k) { return skt_read_fully(s, k, SKT_NO_TIMEOUT); }},
        {"shared budget", [](d_string *s, int k) { return skt_read_fully(s, k, 1000000); }},
    };
    for (const Case &c : cases) {
        // The sizes cover a peer that closes without writing, a text far below one chunk, one that
        // ends exactly on a chunk's edge, where the end is found only by a further read, and
        // several chunks with a remainder of 17.
        for (size_t size : {size_t{0}, size_t{5}, size_t{SKT_READ_CHUNK}, big.size()}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size));
            SocketPair pair;
            // The writer runs beside the reader: a large text does not fit the socket's buffer.
            const std::string sent = big.substr(0, size);
            // Closing the peer gives the readers their end of stream. The thread uses pair and
            // sent by reference, so the join must come before either goes out of scope.
            std::thread writer([&] {
                write_n_skt_size_t(pair.peer(), sent.data(), sent.size());
                pair.close_peer();
            });
            d_string *s = init_d_string(4);
            EXPECT_EQ(c.read(s, pair.mine()), static_cast<int64_t>(size));
            // A plain comparison, so that a failure does not print the whole text.
            EXPECT_TRUE(text_of(s) == sent);
            writer.join();
            free_d_string(s);
        }
    }
}

TEST(SktBulk, BufferReadsWithoutLimitWaitForTheFirstByte)
{
    SocketPair pair;
    std::thread writer([&] { pair.feed_and_close("late"); });
    char buffer[4];
    // Whether the bytes arrive before or after this call starts is left open; the answer must be 4
    // in both cases.
    EXPECT_EQ(skt_read_buffer(buffer, 4, pair.mine(), SKT_NO_TIMEOUT), 4);
    writer.join();
    SocketPair other;
    other.feed_and_close("ok");
    // The stream ends after two of the four bytes asked for, and the count says so.
    EXPECT_EQ(skt_read_buffer_blocking(buffer, 4, other.mine()), 2);
}

}  // namespace
