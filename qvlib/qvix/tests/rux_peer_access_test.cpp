// Which peers may send commands to a server that changes indexes, and where it listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/serve/rux_peer_access.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// The family and raw bytes accept would give for an address text.
struct Peer {
    int family;
    unsigned char bytes[16];
};

Peer peer_of(const char *text)
{
    Peer p{};
    if (inet_pton(AF_INET, text, p.bytes) == 1)
        p.family = SKT_FAMILY_IPV4;
    else if (inet_pton(AF_INET6, text, p.bytes) == 1)
        p.family = SKT_FAMILY_IPV6;
    else
        ADD_FAILURE() << "bad test address " << text;
    return p;
}

struct AccessCase {
    const char *list;   // null: not configured
    const char *peer;
    int allowed;
};

class RuxPeerAccess : public testing::TestWithParam<AccessCase> {};

TEST_P(RuxPeerAccess, AllowsOnlyListedPeers)
{
    const AccessCase &c = GetParam();
    rux_peer_access *access = init_rux_peer_access(c.list);
    ASSERT_NE(access, nullptr);
    const Peer p = peer_of(c.peer);
    EXPECT_EQ(is_allowed_rux_peer_access(access, p.family, p.bytes), c.allowed) << c.list << " " << c.peer;
    free_rux_peer_access(access);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuxPeerAccess,
    testing::Values(
        // unconfigured: loopback of both families, and mapped loopback, nothing else
        AccessCase{nullptr, "127.0.0.1", 1}, AccessCase{nullptr, "127.200.3.4", 1}, AccessCase{"", "::1", 1},
        AccessCase{"  ", "::ffff:127.0.0.1", 1}, AccessCase{nullptr, "128.0.0.1", 0},
        AccessCase{nullptr, "10.0.0.1", 0}, AccessCase{nullptr, "::2", 0}, AccessCase{nullptr, "::ffff:10.0.0.1", 0},
        // a configured list replaces loopback
        AccessCase{"10.1.2.3", "10.1.2.3", 1}, AccessCase{"10.1.2.3", "10.1.2.4", 0},
        AccessCase{"10.1.2.3", "127.0.0.1", 0},
        // CIDR blocks, including lengths that cut inside a byte
        AccessCase{"192.168.0.0/16", "192.168.255.7", 1}, AccessCase{"192.168.0.0/16", "192.169.0.1", 0},
        AccessCase{"10.0.0.0/9", "10.127.0.1", 1}, AccessCase{"10.0.0.0/9", "10.128.0.1", 0},
        AccessCase{"0.0.0.0/0", "203.0.113.9", 1}, AccessCase{"0.0.0.0/0", "::1", 0},
        AccessCase{"2001:db8::/32", "2001:db8:ffff::1", 1}, AccessCase{"2001:db8::/32", "2001:db9::1", 0},
        AccessCase{"fe80::/10", "febf::1", 1}, AccessCase{"fe80::/10", "fec0::1", 0},
        // several entries, spaces around them
        AccessCase{" 10.0.0.1 , 2001:db8::5 ", "2001:db8::5", 1}, AccessCase{"10.0.0.1,2001:db8::5", "10.0.0.1", 1},
        // a mapped peer is checked as IPv4, and a mapped entry is an IPv4 rule
        AccessCase{"10.0.0.0/8", "::ffff:10.9.9.9", 1}, AccessCase{"::ffff:10.0.0.0/104", "10.3.0.1", 1},
        AccessCase{"::ffff:10.0.0.0/104", "11.3.0.1", 0}));

TEST(RuxPeerAccessList, MalformedEntriesAreRaisedAndGiveNoRecord)
{
    const char *lists[] = {"10.0.0.1,",      ",10.0.0.1",     "10.0.0.1,,::1", "10.0.0",      "10.0.0.1/33",
                           "::1/129",        "10.0.0.0/",     "10.0.0.0/-1",   "10.0.0.0/+8", "10.0.0.0/0x8",
                           "10.0.0.0/8/8",   "host.example",  "10.0.0.1 10.0.0.2", "1.2.3.4/ 8",
                           "::1/1000"};
    for (const char *list : lists) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_rux_peer_access(list), nullptr) << list;
        EXPECT_TRUE(errors.any_starts_with("Malformed peer address")) << list;
    }
}

TEST(RuxPeerAccessList, OtherFamiliesAndMissingRecordsAreRefused)
{
    rux_peer_access *access = init_rux_peer_access("0.0.0.0/0,::/0");
    ASSERT_NE(access, nullptr);
    const unsigned char zeros[16] = {};
    EXPECT_EQ(is_allowed_rux_peer_access(access, SKT_FAMILY_OTHER, zeros), 0);
    EXPECT_EQ(is_allowed_rux_peer_access(access, SKT_FAMILY_IPV4, nullptr), 0);
    EXPECT_EQ(is_allowed_rux_peer_access(nullptr, SKT_FAMILY_IPV4, zeros), 0);
    EXPECT_EQ(is_allowed_rux_peer_access(access, SKT_FAMILY_IPV4, zeros), 1);
    free_rux_peer_access(access);
    free_rux_peer_access(nullptr);
}

// The listening socket takes loopback by default: a client reaches it through 127.0.0.1, and
// accept reports a loopback peer that the default list lets in.
TEST(RuxPeerAccessListen, DefaultsToLoopbackAndReportsThePeer)
{
    skt_init();
    const int listener = listen_rux_peer_access(nullptr, 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    ASSERT_GT(port, 0);

    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length), 0);
    ASSERT_EQ(bound.ss_family, AF_INET);
    EXPECT_EQ(reinterpret_cast<sockaddr_in *>(&bound)->sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    const int client = skt_open_with_timeout("127.0.0.1", port, 2000000);
    ASSERT_GE(client, 0);
    int family = 0;
    unsigned char address[16] = {};
    const int accepted = skt_accept_client_with_timeout(listener, 2000000, &family, address, nullptr);
    ASSERT_GE(accepted, 0);
    rux_peer_access *loopback = init_rux_peer_access(nullptr);
    rux_peer_access *elsewhere = init_rux_peer_access("192.0.2.0/24");
    EXPECT_EQ(is_allowed_rux_peer_access(loopback, family, address), 1);
    EXPECT_EQ(is_allowed_rux_peer_access(elsewhere, family, address), 0);
    // the same answers from the socket alone, as a worker sees it
    EXPECT_EQ(is_allowed_socket_rux_peer_access(loopback, accepted), 1);
    EXPECT_EQ(is_allowed_socket_rux_peer_access(elsewhere, accepted), 0);
    EXPECT_EQ(is_allowed_socket_rux_peer_access(loopback, listener), 0);   // no peer
    char text[SKT_ADDRESS_TEXT_SIZE];
    peer_text_rux_peer_access(accepted, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    peer_text_rux_peer_access(listener, text, sizeof text);
    EXPECT_STREQ(text, "unknown");
    free_rux_peer_access(loopback);
    free_rux_peer_access(elsewhere);
    skt_close(accepted);
    skt_close(client);
    skt_close(listener);
}

// An address of no local interface (a documentation block) cannot be bound.
TEST(RuxPeerAccessListen, AForeignBindAddressBindsNothing)
{
    skt_init();
    const int listener = listen_rux_peer_access("192.0.2.1", 0);
    EXPECT_LT(listener, 0);
    if (listener >= 0)
        skt_close(listener);
}

}  // namespace
