// The loopback peer the crawler's tests stand on: its scripts go out as written and what
// the client sends is recorded.
#include "scripted_peer.h"

#include <string>

#include <gtest/gtest.h>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

// The socket calls below take their timeouts in microseconds.
constexpr uint32_t kSecond = 1000000;

// Collects bytes until the peer ends the connection or five seconds pass. A script without a close
// step still ends the read, because the peer shuts down its sending half after the last step.
std::string read_all(int s)
{
    d_string *d = init_d_string(16);
    skt_read_fully(d, s, 5 * kSecond);
    std::string text(get_buff_d_string(d), last_c_d_string(d));
    free_d_string(d);
    return text;
}

TEST(ScriptedPeerTest, AnswersEachConnectionWithItsScriptAndRecordsTheRequest)
{
    scripted_peer peer("127.0.0.3", {peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\n\r\nfirst"),
                                     peer_script().send_bytewise("second").close()});
    ASSERT_TRUE(peer.ok());
    int s = skt_open_with_timeout("127.0.0.3", peer.port(), kSecond);
    ASSERT_GE(s, 0);
    // 14 characters of request line plus two CRLF pairs make 18.
    ASSERT_EQ(write_skt(s, "GET / HTTP/1.0\r\n\r\n"), 18);
    EXPECT_EQ(read_all(s), "HTTP/1.0 200 OK\r\n\r\nfirst");
    skt_close(s);
    EXPECT_TRUE(peer.wait_received(0, "GET / HTTP/1.0\r\n\r\n"));
    // Holds only because the client closed its socket above: after its last step the peer keeps
    // reading until the client closes, and marks the connection closed after that.
    EXPECT_TRUE(peer.wait_closed(0));

    s = skt_open_with_timeout("127.0.0.3", peer.port(), kSecond);
    ASSERT_GE(s, 0);
    EXPECT_EQ(read_all(s), "second");
    skt_close(s);
    EXPECT_EQ(peer.connections(), 2u);
}

TEST(ScriptedPeerTest, AStalledConnectionEndsWithThePeer)
{
    // Declared outside the block so the client's socket outlives the peer, whose destructor has to
    // end the stalled connection.
    int s;
    {
        scripted_peer peer({peer_script().send("partial").stall()});
        s = skt_open_with_timeout("127.0.0.1", peer.port(), kSecond);
        ASSERT_GE(s, 0);
        char buffer[16] = {};
        // The seven bytes of "partial" come back although 16 were allowed; the zeroed buffer
        // supplies the terminator for the string comparison.
        EXPECT_EQ(skt_read_buffer_with_timeout(buffer, 16, s, 50000), 7);
        EXPECT_STREQ(buffer, "partial");
    }
    EXPECT_EQ(read_all(s), "");  // the peer is gone: the connection ends
    skt_close(s);
}

TEST(ScriptedPeerTest, ARepeatedRoutingScriptServesASite)
{
    const std::string robots = "HTTP/1.0 200 OK\r\n\r\nUser-agent: *\r\n";
    const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=x>";
    const std::string missing = "HTTP/1.0 404 Not Found\r\n\r\n";
    // The final true replays the single script for each of the four connections; without it the
    // second would be closed at once.
    scripted_peer peer("127.0.0.7", {peer_script().route({{"/robots.txt", robots}, {"/a?b=1", page}}, missing)},
                       true);
    // The HEAD request has no version word, so its target runs to the end of the line and still
    // matches "/a?b=1".
    const struct {
        const char *request;
        const std::string &reply;
    } asks[] = {
        {"GET /a?b=1 HTTP/1.0\r\nHost: x\r\n\r\n", page},
        {"GET /robots.txt HTTP/1.0\r\n\r\n", robots},
        {"GET /nothing HTTP/1.0\r\n\r\n", missing},
        {"HEAD /a?b=1\r\n\r\n", page},
    };
    for (const auto &ask : asks) {
        SCOPED_TRACE(ask.request);
        const int s = skt_open_with_timeout("127.0.0.7", peer.port(), kSecond);
        ASSERT_GE(s, 0);
        ASSERT_GT(write_skt(s, ask.request), 0);
        EXPECT_EQ(read_all(s), ask.reply);
        skt_close(s);
    }
    EXPECT_EQ(peer.connections(), 4u);
    // The requests run one after another, so connection 1 is the second entry of the table.
    EXPECT_TRUE(peer.wait_received(1, "GET /robots.txt"));
}

}  // namespace
