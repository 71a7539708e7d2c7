// The crawler's connections and the qvskt reads it relies on, against a loopback peer.
#include "qvcrawler/crawler_skt.h"

#include <string>

#include <gtest/gtest.h>

#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;
using qv_test::ErrorRecorder;

constexpr uint32_t kSecond = 1000000;

// A loopback port nobody listens on.
int closed_port()
{
    const int s = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(s);
    skt_close(s);
    return port;
}

TEST(CrawlerSktTest, ARefusedConnectionGivesMinusOneSilently)
{
    ErrorRecorder errors;
    EXPECT_EQ(crawler_open_with_timeout("127.0.0.1", closed_port(), kSecond), -1);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(CrawlerSktTest, AnUnresolvableHostGivesMinusOneAndTheWarning)
{
    ErrorRecorder errors;
    EXPECT_EQ(crawler_open_with_timeout("no-such-host.invalid", 8080, kSecond), -1);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "Socket error: no-such-host.invalid:8080\n");
}

TEST(CrawlerSktTest, ConnectsToAPeerOnAnotherLoopbackAddress)
{
    ErrorRecorder errors;
    scripted_peer peer("127.0.0.4", {peer_script().send("hi\r\n")});
    const int s = crawler_open_with_timeout("127.0.0.4", peer.port(), kSecond);
    ASSERT_GE(s, 0);
    d_string *line = init_d_string(8);
    EXPECT_EQ(skt_fgets_with_timeout(line, s, kSecond), 1);
    EXPECT_STREQ(get_buff_d_string(line), "hi\r");  // the CR stays
    free_d_string(line);
    skt_close(s);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(CrawlerSktTest, ReadsEndCleanlyWhenThePeerCutsOff)
{
    scripted_peer peer({peer_script().send("\x00\x01").close(), peer_script().send_bytewise("no line end").close()});
    int s = crawler_open_with_timeout("127.0.0.1", peer.port(), kSecond);
    ASSERT_GE(s, 0);
    EXPECT_EQ(skt_read_network_long_with_timeout(s, kSecond), static_cast<int32_t>(QV_NONE));
    skt_close(s);

    s = crawler_open_with_timeout("127.0.0.1", peer.port(), kSecond);
    ASSERT_GE(s, 0);
    d_string *line = init_d_string(8);
    EXPECT_EQ(skt_fgets_with_timeout(line, s, kSecond), 0);
    free_d_string(line);
    skt_close(s);
}

}  // namespace
