// The query server's loops on loopback: workers answering concurrent clients with malformed
// requests mixed in, MORE replies gathered into one write, the close modes, the
// single-connection loop of a server without workers, and the stop that joins the workers
// before the record goes.
#include "qvix/rux_server_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qvix/rux_protocol.h"
#include "qvix/rux_server.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvstd/d2_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

namespace {

using rux_server_fixture::Client;

std::string echo(const std::string &request) { return "ECHO " + request + "\n"; }

// A server on a kernel-chosen loopback port, its accept loop on a thread of its own; the
// destructor stops it and waits for the loop, which joins the workers.
class RunningServer {
  public:
    RunningServer(int32_t workers, int32_t close_mode, int32_t queue_size = 16, int32_t log_level = 0,
                  const std::string &log_prefix = "", rux_protocol_o *protocol = nullptr)
        : protocol_(rux_server_fixture::line_protocol())
    {
        rux_server_settings settings{};
        settings.nb_threads = workers;
        settings.close_mode = close_mode;
        settings.socket_timeout = 10000000;
        settings.queue_size = queue_size;
        settings.protocol = protocol != nullptr ? protocol : &protocol_;
        settings.log_level = log_level;
        settings.log_prefix = log_prefix.c_str();
        settings.statistics_size = 10;
        settings.use_concordance = 1;
        settings.max_wildcard_expansions = 50;
        server_ = start_rux_server(&settings);
        if (server_ != nullptr) {
            port_ = skt_local_port(server_->listen_socket);
            loop_ = std::thread([this] { serve_rux_server(server_); });
        }
    }
    ~RunningServer() { stop(); }
    RunningServer(const RunningServer &) = delete;
    RunningServer &operator=(const RunningServer &) = delete;

    void stop()
    {
        if (server_ == nullptr)
            return;
        stop_rux_server(server_);
        loop_.join();
        end_rux_server(server_);
        server_ = nullptr;
    }
    rux_server *server() const { return server_; }
    int port() const { return port_; }

  private:
    rux_protocol_o protocol_;
    rux_server *server_ = nullptr;
    int port_ = -1;
    std::thread loop_;
};

TEST(RuxServerThread, WorkersAnswerEveryWellFormedRequestOfConcurrentClients)
{
    RunningServer running(4, 0);
    ASSERT_NE(running.server(), nullptr);
    constexpr int kClients = 8;
    constexpr int kRequests = 12;
    std::vector<int> answered(kClients, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; c++)
        clients.emplace_back([&, c] {
            auto client = std::make_unique<Client>(running.port());
            for (int r = 0; r < kRequests; r++) {
                if (r % 4 == 3) {
                    // A malformed line: no reply, and the connection is closed.
                    client->send("BAD request\n");
                    if (client->closed_by_server())
                        client = std::make_unique<Client>(running.port());
                    continue;
                }
                const std::string request = "FSEARCH c" + std::to_string(c) + " r" + std::to_string(r);
                client->send(request + "\r\n");
                if (client->read_n(echo(request).size()) == echo(request))
                    answered[c]++;
            }
        });
    for (std::thread &t : clients)
        t.join();
    for (int c = 0; c < kClients; c++)
        EXPECT_EQ(answered[c], kRequests - kRequests / 4) << "client " << c;
    running.stop();
}

TEST(RuxServerThread, RepliesOfMoreRequestsGoOutWithTheNextPlainOne)
{
    RunningServer running(2, 0);
    ASSERT_NE(running.server(), nullptr);
    Client client(running.port());
    ASSERT_TRUE(client.send("MORE A\nMORE B\nC\n"));
    const std::string all = echo("A") + echo("B") + echo("C");
    EXPECT_EQ(client.read_n(all.size()), all);
    // A PING is answered, and the connection still serves (close mode 0).
    ASSERT_TRUE(client.send("PING\nD\n"));
    const std::string next = std::string("ping_version=1\nOK\n") + echo("D");
    EXPECT_EQ(client.read_n(next.size()), next);
    running.stop();
}

TEST(RuxServerThread, AFailedRequestGetsNoReplyAndDropsTheMoreRepliesBeforeIt)
{
    RunningServer running(1, 0);
    ASSERT_NE(running.server(), nullptr);
    {
        Client client(running.port());
        ASSERT_TRUE(client.send("MORE A\nFAIL now\n"));
        EXPECT_TRUE(client.closed_by_server());
    }
    Client again(running.port());   // the worker serves on
    ASSERT_TRUE(again.send("E\n"));
    EXPECT_EQ(again.read_n(echo("E").size()), echo("E"));
    running.stop();
}

TEST(RuxServerThread, CloseModeOneAnswersOneRequestPerConnection)
{
    RunningServer running(2, 1);
    ASSERT_NE(running.server(), nullptr);
    Client client(running.port());
    ASSERT_TRUE(client.send("A\nB\n"));
    EXPECT_EQ(client.read_n(echo("A").size()), echo("A"));
    EXPECT_TRUE(client.closed_by_server());
    running.stop();
}

TEST(RuxServerThread, WithoutWorkersOnlyTheFirstRequestOfAConnectionIsAnswered)
{
    RunningServer running(0, 0);
    ASSERT_NE(running.server(), nullptr);
    for (int i = 0; i < 2; i++) {
        Client client(running.port());
        ASSERT_TRUE(client.send("A\nB\n"));
        EXPECT_EQ(client.read_n(echo("A").size()), echo("A"));
        EXPECT_TRUE(client.closed_by_server());
    }
    running.stop();
}

TEST(RuxServerThread, PingsAreNotKeptInTheStatisticsRingButQueriesAre)
{
    RunningServer running(1, 0);
    ASSERT_NE(running.server(), nullptr);
    Client client(running.port());
    ASSERT_TRUE(client.send("PING\nQ SESSION_KEY=\"secret\"\n"));
    const std::string replies = std::string("ping_version=1\nOK\n") + echo("Q SESSION_KEY=\"secret\"");
    EXPECT_EQ(client.read_n(replies.size()), replies);
    // The entry is made before the reply is written, so it is there once the reply came.
    rux_server_statistics *ring = running.server()->statistics;
    lock_qvnlock(ring->lock);
    EXPECT_EQ(ring->next, 1);
    const char *kept = get_at_dd_string(ring->requests, 0);
    EXPECT_STREQ(kept == nullptr ? "" : kept, "Q SESSION_KEY=\"*\"");
    unlock_qvnlock(ring->lock);
    running.stop();
}

TEST(RuxServerThread, StopEndsIdleConnectionsAndJoinsTheWorkersBeforeTheRecordGoes)
{
    RunningServer running(3, 0);
    ASSERT_NE(running.server(), nullptr);
    // Each worker waits without limit on a connection that never sends (close mode 0); a
    // further connection waits in the queue.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 3; i++) {
        idle.push_back(std::make_unique<Client>(running.port()));
        ASSERT_TRUE(idle.back()->send("A\n"));
        EXPECT_EQ(idle.back()->read_n(echo("A").size()), echo("A"));
    }
    Client queued(running.port());
    ASSERT_TRUE(queued.send("B\n"));
    rux_server *server = running.server();
    stop_rux_server(server);
    // The loop returns only once every worker has ended; then no worker holds the index.
    running.stop();
    for (auto &client : idle)
        EXPECT_TRUE(client->closed_by_server());
    EXPECT_TRUE(queued.closed_by_server());
}

TEST(RuxServerThread, AFullQueueClosesTheConnectionWithoutAReply)
{
    // One worker held on an idle connection and a queue of one: the third client finds the
    // queue full.
    RunningServer running(1, 0, 1);
    ASSERT_NE(running.server(), nullptr);
    Client held(running.port());
    ASSERT_TRUE(held.send("A\n"));
    EXPECT_EQ(held.read_n(echo("A").size()), echo("A"));
    Client waiting(running.port());
    Client refused(running.port());
    EXPECT_TRUE(refused.closed_by_server());
    running.stop();
}

TEST(RuxServerThread, TheDefaultProtocolsRequestsAreAnsweredAndABadLineClosesTheConnection)
{
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    ASSERT_NE(protocol, nullptr);
    {
        RunningServer running(2, 0, 16, 0, "", protocol);
        ASSERT_NE(running.server(), nullptr);
        Client client(running.port());
        ASSERT_TRUE(client.send("MORE PING ENDRQ\r\nPING ENDRQ\nnot a request\n"));
        const std::string pings = "ping_version=1\nOK\nping_version=1\nOK\n";
        EXPECT_EQ(client.read_n(pings.size()), pings);
        EXPECT_TRUE(client.closed_by_server());
        running.stop();
    }
    rmProtocolO_rux_protocol(protocol, 0);
}

TEST(RuxServerThread, APortInUseStartsNoServer)
{
    RunningServer first(1, 0);
    ASSERT_NE(first.server(), nullptr);
    rux_protocol_o protocol = rux_server_fixture::line_protocol();
    rux_server_settings settings{};
    settings.port = first.port();
    settings.nb_threads = 2;
    settings.queue_size = 4;
    settings.protocol = &protocol;
    settings.statistics_size = 10;
    EXPECT_EQ(start_rux_server(&settings), nullptr);
    Client client(first.port());   // the first server is untouched
    ASSERT_TRUE(client.send("A\n"));
    EXPECT_EQ(client.read_n(echo("A").size()), echo("A"));
    first.stop();
}

struct LogCase {
    int32_t level;
    int32_t workers;
    const char *want;
};
// The reader logs each line; the loops add the reply (2) or the count (3), and the error line
// in workers only.
const LogCase kLogs[] = {
    {1, 1, "A\nFAIL x\n"},
    {2, 1, "A\nECHO A\n\nFAIL x\nECHO FAIL x\n\nERROR was detected.\n"},
    {3, 1, "A\nNB_DOC=0\nFAIL x\nNB_DOC=0\nERROR was detected.\n"},
    {2, 0, "A\nECHO A\n\nFAIL x\nECHO FAIL x\n\n"},
};

TEST(RuxServerThread, EachThreadLogsItsRequestsAtItsLevel)
{
    for (const LogCase &c : kLogs) {
        SCOPED_TRACE(std::to_string(c.level) + " with " + std::to_string(c.workers) + " workers");
        qv_test::ScratchDir dir;
        {
            RunningServer running(c.workers, 0, 16, c.level, dir.path() + "/q");
            ASSERT_NE(running.server(), nullptr);
            for (const char *request : {"A\n", "FAIL x\n"}) {
                Client client(running.port());
                ASSERT_TRUE(client.send(request));
                if (request[0] == 'A')
                    EXPECT_EQ(client.read_n(echo("A").size()), echo("A"));
                else
                    EXPECT_TRUE(client.closed_by_server());
            }
            running.stop();
        }
        std::string logged;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().rfind("q.log.", 0), 0u);
            std::ifstream in(entry.path());
            logged += std::string(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(logged, c.want);
    }
}

}  // namespace
