// The socket layer on one thread: address texts, readiness and connection state, raw
// reads and writes with their time-out budgets, options on loopback TCP sockets (the kernel
// completes a connection from the listen queue, so no server thread is needed here), and
// the failures of opening.
#include "qvskt/skt.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <vector>

#include "qvskt/skt_frame.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using skt_test::kStall;
using skt_test::LoopbackPair;
using skt_test::SocketPair;

namespace {

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// ---------------------------------------------------------------- addresses
TEST(Skt, AddressTexts)
{
    struct V4 {
        unsigned char bytes[4];
        const char *text;
    };
    const V4 v4[] = {{{10, 0, 0, 1}, "10.0.0.1"}, {{192, 168, 100, 255}, "192.168.100.255"}, {{0, 0, 0, 0}, "0.0.0.0"}};
    d_string *s = init_d_string(1);
    for (const V4 &c : v4) {
        uint32_t address;
        memcpy(&address, c.bytes, 4);
        char buffer[16];
        EXPECT_STREQ(qv_inet_ntoa(address, buffer), c.text);
        EXPECT_EQ(qv_inet_ntop(SKT_FAMILY_IPV4, c.bytes, s), 0);
        EXPECT_EQ(text_of(s), c.text);
    }
    unsigned char v6[16] = {0x20, 0x01, 0x0d, 0xb8};
    v6[15] = 1;
    EXPECT_EQ(qv_inet_ntop(SKT_FAMILY_IPV6, v6, s), 0);
    EXPECT_EQ(text_of(s), "2001:db8::1");

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_inet_ntop(5, v6, s), -1);
    EXPECT_EQ(errors.last(), "unknown address family ID (5)\n");
    free_d_string(s);
}

// ---------------------------------------------------------------- state and readiness
TEST(Skt, ConnectionStateSeenByPeeking)
{
    EXPECT_EQ(skt_is_connected(-1), 0);
    d_string *line = init_d_string(4);
    EXPECT_EQ(skt_fgets_without_timeout(line, -1), 0);   // no socket: an answer, not a wait for ever
    free_d_string(line);
    SocketPair pair;
    EXPECT_EQ(skt_is_connected(pair.mine()), 1);   // nothing pending
    pair.feed("x");
    EXPECT_EQ(skt_is_connected(pair.mine()), 1);   // data waits, and stays
    EXPECT_EQ(skt_is_ready_to_read(pair.mine(), 0), 1);
    char byte;
    EXPECT_EQ(read_skt(pair.mine(), &byte, 1), 1);
    EXPECT_EQ(skt_is_ready_to_read(pair.mine(), kStall), 0);
    EXPECT_EQ(skt_is_ready_to_write(pair.mine(), 0), 1);
    pair.close_peer();
    EXPECT_EQ(skt_is_connected(pair.mine()), 0);
}

// Waits go through poll: a descriptor past select's fixed set is waited on like any other.
constexpr int kHighDescriptor = FD_SETSIZE + 100;

TEST(Skt, DescriptorsAboveTheSelectLimitAreSafe)
{
    struct LimitGuard {
        rlimit saved{};
        LimitGuard()
        {
            getrlimit(RLIMIT_NOFILE, &saved);
            rlimit raised = saved;
            raised.rlim_cur = std::min<rlim_t>(saved.rlim_max, std::max<rlim_t>(saved.rlim_cur, kHighDescriptor + 1));
            setrlimit(RLIMIT_NOFILE, &raised);
        }
        ~LimitGuard() { setrlimit(RLIMIT_NOFILE, &saved); }
    } limit;
    SocketPair pair;
    const int moved = fcntl(pair.mine(), F_DUPFD, kHighDescriptor);
    if (moved < 0)
        GTEST_SKIP() << "no descriptor above " << FD_SETSIZE << " can be had here";
    EXPECT_EQ(skt_is_ready_to_read(moved, kStall), 0);
    pair.feed("ab\n");
    d_string *s = init_d_string(4);
    EXPECT_EQ(skt_read_fully_with_timeout(s, moved, kStall), 3);
    EXPECT_EQ(text_of(s), "ab\n");
    free_d_string(s);
    close(moved);
}

// ---------------------------------------------------------------- raw writing and reading
TEST(Skt, RawWritersSendEverythingOrReportFailure)
{
    skt_init();
    SocketPair pair;
    EXPECT_EQ(write_n_skt(pair.mine(), "abc", 3), 3);
    EXPECT_EQ(write_n_skt(pair.mine(), "abc", 0), 0);
    EXPECT_EQ(write_skt(pair.mine(), "de"), 2);
    EXPECT_EQ(skt_write(pair.mine(), "f"), 1);
    EXPECT_EQ(skt_fputs(pair.mine(), "line"), 1);
    EXPECT_EQ(skt_printf(pair.mine(), "%d-%s", 42, "x"), 4);
    EXPECT_EQ(skt_write_with_timeout(pair.mine(), "!", kStall), 1);
    EXPECT_EQ(write_n_skt_size_t(pair.mine(), "12", 2), 2);
    EXPECT_EQ(pair.received_by_peer(), "abcdefline\n42-x!12");
    pair.close_peer();
    EXPECT_EQ(write_n_skt(pair.mine(), "abc", 3), -1);
    EXPECT_EQ(skt_write(pair.mine(), "abc"), 0);
    EXPECT_EQ(skt_fputs(pair.mine(), ""), 0);
    EXPECT_EQ(skt_write_with_timeout(pair.mine(), "abc", kStall), 0);
}

TEST(Skt, ACappedReadStopsAtItsLimitAndLeavesTheRestUnread)
{
    d_string *s = init_d_string(4);
    SocketPair pair;
    pair.feed("abcdefgh");
    EXPECT_EQ(skt_read_fully_up_to(s, pair.mine(), kStall, 5), 5);
    EXPECT_EQ(text_of(s), "abcde");
    EXPECT_EQ(skt_read_fully_up_to(s, pair.mine(), kStall, 100), 3);
    EXPECT_EQ(text_of(s), "fgh");
    pair.feed("ij");
    EXPECT_EQ(skt_read_fully_up_to(s, pair.mine(), kStall, 0), 0);
    EXPECT_EQ(skt_read_fully(s, pair.mine(), kStall), 2);
    EXPECT_EQ(text_of(s), "ij");
    free_d_string(s);
}

TEST(Skt, TimedReadersEndWithWhatCameFromAPeerThatStalls)
{
    d_string *s = init_d_string(4);
    SocketPair pair;
    pair.feed("abc");
    EXPECT_EQ(skt_read_fully(s, pair.mine(), kStall), 3);   // the chunk is not waited for whole
    EXPECT_EQ(text_of(s), "abc");
    pair.feed("de");
    EXPECT_EQ(skt_read_fully_with_timeout(s, pair.mine(), kStall), 2);
    EXPECT_EQ(text_of(s), "de");
    char buffer[8];
    pair.feed("xyz");
    EXPECT_EQ(skt_read_buffer_with_timeout(buffer, 8, pair.mine(), kStall), 3);
    EXPECT_EQ(std::string(buffer, 8), std::string("xyz\0\0\0\0\0", 8));
    EXPECT_EQ(skt_read_buffer(buffer, 8, pair.mine(), kStall), 0);   // nothing came: the time-out
    pair.feed_and_close("12345");
    EXPECT_EQ(skt_read_buffer(buffer, 8, pair.mine(), kStall), 5);
    EXPECT_EQ(std::string(buffer, 8), std::string("12345\0\0\0", 8));
    free_d_string(s);
}

// ---------------------------------------------------------------- sockets, options, opening
TEST(Skt, OpenedSocketsCarryTheirOptions)
{
    LoopbackPair tcp;
    ASSERT_GE(tcp.server(), 0);
    EXPECT_EQ(qv_socket_is_nagles_algorithm_enabled(tcp.client()), 0);
    EXPECT_EQ(qv_socket_is_nagles_algorithm_enabled(tcp.server()), 0);
    // The kernel doubles what it is asked for and keeps its own floor.
    EXPECT_GE(qv_socket_get_send_buffer_size(tcp.client()), SKT_BUFFER_SIZE);
    EXPECT_GE(qv_socket_get_recv_buffer_size(tcp.client()), SKT_BUFFER_SIZE);
    int reuse = 0;
    socklen_t size = sizeof reuse;
    ASSERT_EQ(getsockopt(tcp.listener(), SOL_SOCKET, SO_REUSEADDR, &reuse, &size), 0);
    EXPECT_EQ(reuse, 1);

    EXPECT_EQ(qv_socket_enable_keepalive(tcp.client(), 1), 0);
    EXPECT_EQ(qv_socket_is_keepalive_enabled(tcp.client()), 1);
    EXPECT_EQ(qv_socket_enable_keepalive(tcp.client(), 0), 0);
    EXPECT_EQ(qv_socket_is_keepalive_enabled(tcp.client()), 0);
    EXPECT_EQ(qv_socket_is_time_wait_enabled(tcp.client()), 1);
    EXPECT_EQ(qv_socket_enable_time_wait(tcp.client(), 0), 0);
    EXPECT_EQ(qv_socket_is_time_wait_enabled(tcp.client()), 0);
    skt_flush(tcp.client());
    EXPECT_EQ(qv_socket_is_nagles_algorithm_enabled(tcp.client()), 1);

    EXPECT_EQ(qv_socket_is_keepalive_enabled(-1), -1);
    EXPECT_EQ(qv_socket_enable_keepalive(-1, 1), 0);
    EXPECT_EQ(qv_socket_get_send_buffer_size(-1), -1);
}

TEST(Skt, AcceptReportsTheClientAddress)
{
    const int listener = skt_open(nullptr, 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    EXPECT_EQ(skt_accept_nonblocking(listener), -1);   // nobody yet
    const int client = skt_open_with_timeout("127.0.0.1", port, 1000000);
    ASSERT_GE(client, 0);
    int family = 0;
    unsigned char raw[16] = {};
    d_string *text = init_d_string(1);
    const int server = skt_accept_client_with_timeout(listener, 1000000, &family, raw, text);
    ASSERT_GE(server, 0);
    EXPECT_EQ(family, SKT_FAMILY_IPV4);   // an IPv4 client seen through the dual-stack socket
    EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), 4), std::string("\x7f\0\0\x01", 4));
    EXPECT_EQ(text_of(text), "127.0.0.1");
    free_d_string(text);
    for (int s : {client, server, listener})
        skt_close(s);
}

TEST(Skt, ANonBlockingListenerNeverWaitsForAClient)
{
    const int listener = skt_listen("127.0.0.1", 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(skt_set_nonblocking(listener, 1), 1);
    ASSERT_EQ(skt_set_backlog(listener, 1024), 1);
    int error = 0;
    EXPECT_EQ(skt_accept_waiting_client(listener, nullptr, nullptr, &error), -1);   // nobody: at once
    EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK);
    const int client = skt_open_with_timeout("127.0.0.1", skt_local_port(listener), 1000000);
    ASSERT_GE(client, 0);
    ASSERT_EQ(skt_is_ready_to_read(listener, 10000000), 1);
    int family = 0;
    unsigned char raw[16] = {};
    const int server = skt_accept_waiting_client(listener, &family, raw, &error);
    ASSERT_GE(server, 0);
    EXPECT_EQ(family, SKT_FAMILY_IPV4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), 4), std::string("\x7f\0\0\x01", 4));
    for (int s : {client, server, listener})
        skt_close(s);
}

// Out of descriptors, the waiting client cannot be taken and the listener stays ready: each
// failed turn rests before it answers (a test hook counts the rests instead of sleeping),
// and once a descriptor is free again the same client is taken. Before the shortage a
// time-out costs no rest.
TEST(Skt, AnAcceptLoopRestsWhileDescriptorsRunShort)
{
    EXPECT_TRUE(skt_accept_shortage(EMFILE) && skt_accept_shortage(ENFILE) && skt_accept_shortage(ENOBUFS) &&
                skt_accept_shortage(ENOMEM));
    EXPECT_FALSE(skt_accept_shortage(EAGAIN) || skt_accept_shortage(ECONNABORTED) || skt_accept_shortage(0));
    const int result = skt_test::run_in_child(
        [] {
            struct Rests {
                int count = 0;
                uint32_t pause = 0;
                rlimit saved{};
            } rests;
            skt_accept_rest rest{20000, nullptr, &rests};
            rest.rest = [](void *context, uint32_t pause) {
                auto *r = static_cast<Rests *>(context);
                r->pause = pause;
                if (++r->count == 3)
                    setrlimit(RLIMIT_NOFILE, &r->saved);   // a descriptor is free again
            };
            const int listener = skt_listen("127.0.0.1", 0);
            if (listener < 0)
                return 10;
            int error = -1;
            if (skt_accept_resting(listener, kStall, &rest, nullptr, nullptr, &error) != -1 || error != 0 ||
                rests.count != 0)
                return 11;   // a time-out
            const int client = skt_open_with_timeout("127.0.0.1", skt_local_port(listener), 1000000);
            if (client < 0)
                return 12;
            rests.saved = skt_test::exhaust_descriptors();
            int family = 0;
            unsigned char raw[16] = {};
            int accepted = -1;
            for (int turn = 0; turn < 10 && accepted < 0; turn++) {
                accepted = skt_accept_resting(listener, 1000000, &rest, &family, raw, &error);
                if (accepted < 0 && error != EMFILE)
                    return 13;
            }
            if (accepted < 0 || rests.count != 3 || rests.pause != 20000 || family != SKT_FAMILY_IPV4)
                return 14;
            return 0;
        },
        20000);
    EXPECT_EQ(result, 0);
}

// A listener on a named address takes only what arrives there: the loopback one is bound
// to 127.0.0.1 alone, so the port stays free on every other address.
TEST(Skt, ListenerOnANamedAddressBindsThatAddressOnly)
{
    const int listener = skt_listen("127.0.0.1", 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &size), 0);
    ASSERT_EQ(bound.ss_family, AF_INET);
    EXPECT_EQ(ntohl(reinterpret_cast<const sockaddr_in *>(&bound)->sin_addr.s_addr), INADDR_LOOPBACK);
    const int client = skt_open_with_timeout("127.0.0.1", port, 1000000);
    ASSERT_GE(client, 0);
    const int server = skt_accept_with_timeout(listener, 1000000);
    EXPECT_GE(server, 0);
    EXPECT_EQ(skt_listen("127.0.0.1", port), -1);   // taken
    EXPECT_LT(skt_listen("no-such-host.invalid", 0), -1);
    const int everywhere = skt_listen(nullptr, 0);   // a null host: every address, as skt_open
    EXPECT_GE(everywhere, 0);
    for (int s : {client, server, listener, everywhere})
        skt_close(s);
}

TEST(Skt, OpeningFailures)
{
    const int listener = skt_open(nullptr, 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    EXPECT_EQ(skt_open(nullptr, port), -1);   // bound already, on both families
    skt_close(listener);
    // Nobody listens there now: refused at once, with and without a time-out.
    EXPECT_EQ(open_socket("127.0.0.1", port), -1);
    EXPECT_EQ(open_socket_with_timeout("127.0.0.1", port, 1000000), -1);
    EXPECT_LT(skt_open("no-such-host.invalid", 80), -1);   // the resolver's own code
}

// A listener whose accept queue is full drops new handshakes, as a host that drops packets
// does: the connect ends at its time-out instead of waiting for the kernel's retries.
TEST(Skt, ConnectGivesUpAtTheTimeOutWhenNobodyAnswers)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    const int port = skt_local_port(listener);
    std::vector<int> clients;
    bool gave_up = false;
    for (int attempt = 0; attempt < 4 && !gave_up; attempt++) {
        const int client = skt_open_with_timeout("127.0.0.1", port, kStall);
        gave_up = client == -1;
        if (client >= 0)
            clients.push_back(client);
    }
    EXPECT_TRUE(gave_up);
    for (int client : clients)
        skt_close(client);
    skt_close(listener);
}

TEST(Skt, DescriptorZeroIsNoSocketForItsCallers)
{
    const int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    close(0);   // the next socket made lands on descriptor 0
    const int opened = open_socket(nullptr, 0);
    const bool zero_left_open = fcntl(0, F_GETFD) != -1;
    dup2(saved_stdin, 0);
    close(saved_stdin);
    EXPECT_EQ(opened, -1);
    EXPECT_FALSE(zero_left_open) << "the socket on descriptor 0 leaked";
}

TEST(Skt, InitIgnoresBrokenPipes)
{
    skt_init();
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    sigaction(SIGALRM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    skt_term();
}

}  // namespace
