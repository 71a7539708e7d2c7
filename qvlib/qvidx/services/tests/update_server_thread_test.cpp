// The update server on loopback: replies, refused commands, and forwarding to a second
// server in order.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "qvidx/services/update_server/idx_pdb.h"
#include "qvidx/services/tests/service_program.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace std::string_literals;
using qv_test::ScratchDir;
using service_test::ask;

// 20 seconds, for a port to come up or a forwarding cycle to finish. The skt_ calls below take
// microseconds instead, so 10000000 there is 10 seconds.
constexpr uint32_t WAIT_MS = 20000;

// A server that runs in its own thread for as long as the object lives. Servers of one test share
// the directory and are kept apart by name, which is both the configuration file's name and the
// store's prefix. The directory must be declared first, so that it outlives them.
struct Server {
    idx_pdb *pdb = nullptr;
    std::thread runner;
    int port = 0;

    Server(const ScratchDir &dir, const std::string &name, const std::string &extra, bool single = false) {
        // Port 0 lets the system choose a free port, which wait_port_idx_pdb then reports. The
        // forwarding interval is an hour, so the tests ask for their cycles themselves with
        // run_forwarding_cycle_idx_pdb.
        std::string cfg = dir.write(name + ".cfg", "pdb_home=" + dir.path() + "\npdb_prefix=" + name +
                                                       "\npdb_mode=master\npdb_update_port=0\npdb_nb_update_thread=2\n"
                                                       "pdb_sz_update_skt_queue=16\npdb_forward_interval_ms=3600000\n" + extra);
        pdb = load_idx_pdb(cfg.c_str());
        // ASSERT_ macros cannot be used in a constructor. A failed load leaves port at 0 instead,
        // and the test stops at its own check of the port.
        EXPECT_NE(pdb, nullptr);
        if (!pdb) return;
        runner = std::thread([this, single] { single ? start_update_idx_pdb(pdb) : start_server_idx_pdb(pdb); });
        port = wait_port_idx_pdb(pdb, WAIT_MS);
        EXPECT_GT(port, 0);
    }
    // The order matters: the runner uses pdb until it has been told to stop and has ended, so the
    // join comes before the free. Without a pdb no thread was started, and joining would throw.
    ~Server() {
        if (!pdb) return;
        stop_server_idx_pdb(pdb);
        runner.join();
        free_idx_pdb(pdb);
    }
};

TEST(UpdateServerLoopback, RepliesToEachCommandAndRefusesTheRest) {
    ScratchDir dir;
    Server server(dir, "up", "");
    ASSERT_GT(server.port, 0);
    // The cases run in order against one store, so the ids carry on: the two refused commands
    // between the adds take no number, and "second" gets 2. The text without an end line needs the
    // half-close, which tells the server that no more is coming.
    struct Case {
        const char *send;
        bool half_close;
        const char *reply;
    } cases[] = {
        {"IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n", false, "OK EVENTID=0\n"},
        {"IDX_CMD=ADD_DOC\nfirst text\nEND_IDX_CMD\n", false, "OK EVENTID=1\n"},
        {"IDX_CMD=REMOVE\nEND_IDX_CMD\n", false, "ERR\n"},
        {"IDX_CMD=ADD_DOC\ncut short\n", true, "ERR\n"},
        {"IDX_CMD=ADD_DOC\nsecond\nEND_IDX_CMD\n", false, "OK EVENTID=2\n"},
        {"IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n", false, "OK EVENTID=2\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(ask(server.port, c.send, c.half_close), c.reply) << c.send;
    // A NUL would cut the stored text short when it is forwarded: refused, nothing stored.
    EXPECT_EQ(ask(server.port, "IDX_CMD=ADD_DOC\nbefore\0after\nEND_IDX_CMD\n"s), "ERR\n");
    // Asked of the store itself, not over the socket: still 2, so the command with the NUL left
    // nothing behind.
    EXPECT_EQ(last_event_id_idx_pdb_data(server.pdb->data), 2u);
}

TEST(UpdateServerLoopback, TheSingleThreadedServerAnswersTheSameWay) {
    ScratchDir dir;
    Server server(dir, "one", "pdb_mode=slave\n", true);
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(ask(server.port, "IDX_CMD=ADD_DOC\nx\nEND_IDX_CMD\n"), "OK EVENTID=1\n");
    EXPECT_EQ(ask(server.port, "IDX_CMD=\nEND_IDX_CMD\n"), "ERR\n");
    EXPECT_EQ(ask(server.port, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), "OK EVENTID=1\n");
}

// The test connects over loopback, which is not on the list. The list binds adding only: asking
// for the last id is still answered, and its 0 shows that the refused event was not stored.
TEST(UpdateServerLoopback, OnlyAllowedPeersAddEvents) {
    ScratchDir dir;
    Server server(dir, "up", "pdb_allow=10.1.2.3\n");
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(ask(server.port, "IDX_CMD=ADD_DOC\nx\nEND_IDX_CMD\n"), "ERR\n");
    EXPECT_EQ(ask(server.port, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), "OK EVENTID=0\n");
}

TEST(UpdateServerLoopback, ForwardsEventsInOrderAHundredPerCycleWithoutChangingThem) {
    ScratchDir dir;
    Server down(dir, "down", "");
    ASSERT_GT(down.port, 0);
    // updater_port is the port the master uses for its downstream servers. Declared after down,
    // the master is also destroyed first, while the server it forwards to is still up.
    Server master(dir, "master", "pdb_update_servers=127.0.0.1\nupdater_port=" + std::to_string(down.port) + "\n");
    ASSERT_GT(master.port, 0);
    // The downstream server already has some events of its own: forwarding goes on from its last id.
    for (int i = 1; i <= 3; i++) ask(down.port, "IDX_CMD=ADD_DOC\nold " + std::to_string(i) + "\nEND_IDX_CMD\n");
    for (int i = 1; i <= 150; i++)
        ASSERT_EQ(ask(master.port, "IDX_CMD=ADD_DOC\nline " + std::to_string(i) + "\n\nmore\nEND_IDX_CMD\n"),
                  "OK EVENTID=" + std::to_string(i) + "\n");
    // Downstream stands at 3, so the first cycle sends 4 to 103, the second the remaining 47 up to
    // 150, and the third finds nothing to send.
    ASSERT_EQ(run_forwarding_cycle_idx_pdb(master.pdb, WAIT_MS), 1);
    EXPECT_EQ(last_event_id_idx_pdb_data(down.pdb->data), 103u);
    ASSERT_EQ(run_forwarding_cycle_idx_pdb(master.pdb, WAIT_MS), 1);
    EXPECT_EQ(last_event_id_idx_pdb_data(down.pdb->data), 150u);
    ASSERT_EQ(run_forwarding_cycle_idx_pdb(master.pdb, WAIT_MS), 1);
    EXPECT_EQ(last_event_id_idx_pdb_data(down.pdb->data), 150u);
    // The body arrives as it was sent: forwarding adds no line feed at each hop.
    d_strings *list = init_d_strings(4);
    // Event 4 is the first one forwarded. It has the same number on both servers, and the master's
    // events 1 to 3 were not sent, since downstream already had those ids.
    ASSERT_EQ(get_events_idx_pdb_data(list, 4, 1, down.pdb->data), 1u);
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 0), "IDX_CMD=ADD_DOC\nEVENTID=4\nline 4\n\nmore\nEND_IDX_CMD\n");
    rm_d_strings(list, 0);
}

// Sent once for each entry in the list, the 60 events would become 120 downstream. They fit in one
// cycle, so the second one checks that nothing is sent again.
TEST(UpdateServerLoopback, AServerListedTwiceGetsEachEventOnce) {
    ScratchDir dir;
    Server down(dir, "down", "");
    ASSERT_GT(down.port, 0);
    Server master(dir, "master", "pdb_update_servers=127.0.0.1,127.0.0.1\nupdater_port=" + std::to_string(down.port) + "\n");
    ASSERT_GT(master.port, 0);
    for (int i = 1; i <= 60; i++) ask(master.port, "IDX_CMD=ADD_DOC\ne" + std::to_string(i) + "\nEND_IDX_CMD\n");
    ASSERT_EQ(run_forwarding_cycle_idx_pdb(master.pdb, WAIT_MS), 1);
    ASSERT_EQ(run_forwarding_cycle_idx_pdb(master.pdb, WAIT_MS), 1);
    EXPECT_EQ(last_event_id_idx_pdb_data(down.pdb->data), 60u);
}

TEST(UpdateServerLoopback, AnUnreachableDownstreamServerIsRetriedLater) {
    ScratchDir dir;
    int spare = skt_listen("127.0.0.1", 0);   // a port nobody listens on any more
    ASSERT_GE(spare, 0);
    // The port has to be read while the socket is still open; once it is closed, connections to
    // that port are refused.
    int dead_port = skt_local_port(spare);
    skt_close(spare);
    Server master(dir, "master", "pdb_update_servers=127.0.0.1\nupdater_port=" + std::to_string(dead_port) + "\n");
    ASSERT_GT(master.port, 0);
    ask(master.port, "IDX_CMD=ADD_DOC\nx\nEND_IDX_CMD\n");
    // The 1 says that the cycle came to its end, not that anything was delivered. The master keeps
    // its event and goes on answering.
    EXPECT_EQ(run_forwarding_cycle_idx_pdb(master.pdb, WAIT_MS), 1);
    EXPECT_EQ(ask(master.port, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), "OK EVENTID=1\n");
}

// One line read within a deadline (line feed not kept).
std::string read_line(int s) {
    std::string line;
    // One budget of 10 seconds for the whole line, handed to each wait by address. At a timeout or
    // a closed connection the part read so far is returned. Reading single bytes leaves whatever
    // follows the line in the socket.
    uint32_t budget = 10000000;
    char ch;
    while (skt_wait(s, SKT_READABLE, &budget) == 1 && skt_read_some(s, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

TEST(UpdateServerLoopback, ADownstreamServerThatStopsReadingEndsTheSendAtTheDeadline) {
    ScratchDir dir;
    int stub = skt_listen("127.0.0.1", 0);
    ASSERT_GE(stub, 0);
    Server master(dir, "master", "pdb_update_servers=127.0.0.1\nupdater_port=" + std::to_string(skt_local_port(stub)) + "\n");
    ASSERT_GT(master.port, 0);
    // Shortened before anything is forwarded, and far below the 20 seconds the test allows the
    // send.
    master.pdb->net_timeout = 300000;
    // An event far larger than the socket buffers, so the send has to wait for the reader.
    std::string big = "IDX_CMD=ADD_DOC\n" + std::string(24u << 20, 'x') + "\nEND_IDX_CMD\n";
    idx_command *c = init_idx_command();
    ASSERT_EQ(parse_text_idx_update_command(c, big.data(), big.size()), 1);
    // Put straight into the store, so the 24 MiB text does not have to pass through the master's
    // own socket first.
    ASSERT_EQ(add_command_idx_pdb_data(master.pdb->data, c, 1), 1u);
    free_idx_command(c);
    // The downstream answers the last id, then takes the event's connection and never reads.
    std::promise<void> release;
    // Plays the downstream server for two connections. The second stays open and unread until the
    // release, because closing it early would end the send by a broken connection and not by the
    // deadline.
    std::thread peer([&, gone = release.get_future()] {
        int a = skt_accept_with_timeout(stub, 10000000);
        if (a < 0) return;
        EXPECT_EQ(read_line(a), "IDX_CMD=GET_LAST_EVENTID");
        skt_write_with_timeout(a, "OK EVENTID=0\n", 5000000);
        skt_close(a);
        int b = skt_accept_with_timeout(stub, 10000000);
        gone.wait_for(std::chrono::seconds(30));
        if (b >= 0) skt_close(b);
    });
    auto sent = std::async(std::launch::async, [&] { return forward_once_idx_pdb(master.pdb, "127.0.0.1"); });
    // The peer holds on for up to 30 seconds and this wait is 20, so a send that is ready by now
    // ended by itself.
    bool ended = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Released before sent.get(): should the send still hang, the closing connection ends it and
    // the test fails instead of blocking.
    release.set_value();
    // A failed ASSERT_ would return here with the peer thread not yet joined, and destroying a
    // joinable thread terminates the program.
    EXPECT_TRUE(ended);
    EXPECT_EQ(sent.get(), 0u);
    // The peer accepts on stub, so it has to end before stub is closed.
    peer.join();
    skt_close(stub);
}

}  // namespace
