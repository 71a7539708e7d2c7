// The loopback peer serving several clients at once, as spider threads use it.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

TEST(ScriptedPeerThreadTest, ServesConcurrentClientsEachWithItsOwnRecord)
{
    constexpr int kClients = 4;
    // Script 0 stalls and goes to whichever connection is accepted first; the clients share the
    // identical scripts after it.
    std::vector<peer_script> scripts = {peer_script().stall()};
    for (int i = 0; i < kClients; i++)
        scripts.push_back(peer_script().expect("\n").send("ok\r\n"));
    scripted_peer peer("127.0.0.6", scripts);
    ASSERT_TRUE(peer.ok());

    // One connection stalls throughout; the others are served beside it.
    const int stalled = skt_open_with_timeout("127.0.0.6", peer.port(), 1000000);
    ASSERT_GE(stalled, 0);
    // The stalled connection must be accepted before any client starts, or a client could draw
    // script 0 and get no answer.
    ASSERT_TRUE(peer.wait_connections(1));
    std::vector<std::thread> clients;
    // One int per client lets the threads write side by side without a lock; the packed bits of a
    // vector of bool would not.
    std::vector<int> answered(kClients, 0);
    for (int i = 0; i < kClients; i++)
        clients.emplace_back([&, i] {
            const int s = skt_open_with_timeout("127.0.0.6", peer.port(), 1000000);
            if (s < 0)
                return;
            const std::string hello = "hello " + std::to_string(i) + "\n";
            write_skt(s, hello.c_str());
            d_string *line = init_d_string(8);
            // The line arrives without its newline but with the carriage return still on it.
            answered[i] = skt_fgets_with_timeout(line, s, 2000000) == 1 &&
                          std::string(get_buff_d_string(line)) == "ok\r";
            free_d_string(line);
            skt_close(s);
        });
    for (std::thread &t : clients)
        t.join();
    skt_close(stalled);
    for (int i = 0; i < kClients; i++)
        EXPECT_EQ(answered[i], 1) << i;
    ASSERT_EQ(peer.connections(), static_cast<size_t>(kClients + 1));
    int hellos = 0;
    EXPECT_EQ(peer.received(0), "");
    // Accept order need not follow client numbers, so the loop only counts greetings. Each is
    // already recorded, since the peer waits for its newline before answering.
    for (size_t c = 1; c <= kClients; c++)
        hellos += peer.received(c).rfind("hello ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(hellos, kClients);
}

}  // namespace
