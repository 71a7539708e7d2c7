// The pipeline client's exchange, byte for byte, and its answers to each server status.
#include "qvcrawler/pipeline_connection.h"

#include <string>

#include <gtest/gtest.h>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

// Writes the value with its highest byte first, so word(512) is the bytes 00 00 02 00. The braces
// build the string from four chars, which keeps the zero bytes that a C string would stop at.
std::string word(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The bytes expected for the pair "id-7" and "<item></item>": two fixed words, then each text
// behind its length. "id-7" counts 4 and the item 13, so no terminating NUL is counted or sent.
const std::string kRequest = word(1) + word(512) + word(4) + "id-7" + word(13) + "<item></item>";

// The reply is a std::string because most replies hold zero bytes; answer is what the send
// function must return for it.
struct StatusCase {
    const char *name;
    std::string reply;
    int answer;
};

TEST(PipelineConnectionTest, AcceptsOnlyStatusZero)
{
    // A status of 1 may be followed by a length and a text. The third case announces 0x7FFFFFFF
    // bytes but sends one, and the send must still come back with 0. The last case has two of the
    // four status bytes, both zero, and half a status of 0 must not count as accepted.
    const StatusCase cases[] = {
        {"accepted", word(0), 1},
        {"refused with a reply", word(1) + word(5) + "full!", 0},
        {"refused with a reply too long to read", word(1) + word(0x7FFFFFFF) + "x", 0},
        {"another status", word(7), 0},
        {"a status cut short", std::string("\0\0", 2), 0},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        scripted_peer peer("127.0.0.5", {peer_script().expect(kRequest).send(c.reply)});
        pipeline_connection *connection = init_pipeline_connection();
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->timeout, PIPELINE_DEFAULT_TIMEOUT);
        set_address_pipeline_connection(connection, "127.0.0.5", peer.port());
        set_timeout_pipeline_connection(connection, 2000000);
        EXPECT_EQ(send_item_pipeline_connection(connection, "id-7", "<item></item>"), c.answer);
        // Waits until the peer has the request before the exact comparison, since the peer's
        // record is filled by the other end of the connection.
        EXPECT_TRUE(peer.wait_received(0, kRequest));
        EXPECT_EQ(peer.received(0), kRequest);
        free_pipeline_connection(connection);
    }
}

TEST(PipelineConnectionTest, AStalledServerEndsAtTheTimeOut)
{
    // The peer takes the whole request and then sends no status, so what ends the call is the
    // time-out, set here to a hundredth of the value in the other exchanges.
    scripted_peer peer({peer_script().expect(kRequest).stall()});
    pipeline_connection *connection = init_pipeline_connection();
    set_address_pipeline_connection(connection, "127.0.0.1", peer.port());
    set_timeout_pipeline_connection(connection, 20000);
    EXPECT_EQ(send_item_pipeline_connection(connection, "id-7", "<item></item>"), 0);
    free_pipeline_connection(connection);
}

TEST(PipelineConnectionTest, ASecondAddressReplacesTheFirst)
{
    scripted_peer peer({peer_script().send(word(0))});
    pipeline_connection *connection = init_pipeline_connection();
    // Port 1 at another address is where the send would go if the second call did not replace both
    // host and port.
    set_address_pipeline_connection(connection, "127.0.0.9", 1);
    set_address_pipeline_connection(connection, "127.0.0.1", peer.port());
    EXPECT_STREQ(get_buff_d_string(connection->host), "127.0.0.1");
    set_timeout_pipeline_connection(connection, 2000000);
    // A null item is sent as length 0 with no bytes after it, and the server's status 0 still
    // makes the call return 1.
    EXPECT_EQ(send_item_pipeline_connection(connection, "a", nullptr), 1);
    EXPECT_TRUE(peer.wait_received(0, word(1) + word(512) + word(1) + "a" + word(0)));
    free_pipeline_connection(connection);
}

TEST(PipelineConnectionTest, AnUnreachableServerIsNotAnAcceptance)
{
    // Port 0 lets the system pick a free port. Once its number is read and the listener closed,
    // the number is valid but nobody listens there, so connecting is expected to fail.
    const int listener = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    pipeline_connection *connection = init_pipeline_connection();
    set_address_pipeline_connection(connection, "127.0.0.1", port);
    set_timeout_pipeline_connection(connection, 1000000);
    EXPECT_EQ(send_item_pipeline_connection(connection, "id", "text"), 0);
    free_pipeline_connection(connection);
}

}  // namespace
