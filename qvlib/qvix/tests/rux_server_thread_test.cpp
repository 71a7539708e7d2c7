// The query server's loops on loopback: workers answering concurrent clients with malformed
// requests mixed in, MORE replies gathered into one write, the close modes, the
// single-connection loop of a server without workers, and the stop that joins the workers
// before the record goes.
#include "qvix/serve/rux_server_run.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvstd/d2_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

namespace {

using rux_server_fixture::Client;

std::string echo(const std::string &request) { return "ECHO " + request + "\n"; }
const std::string kNotParsed = "ERROR request does not parse\n";
const std::string kFailed = "ERROR request failed\n";

// A server on a kernel-chosen loopback port, its accept loop on a thread of its own; the
// destructor stops it and waits for the loop, which joins the workers.
class RunningServer {
  public:
    RunningServer(int32_t workers, int32_t close_mode, int32_t queue_size = 16, int32_t log_level = 0,
                  const std::string &log_prefix = "", rux_protocol_o *protocol = nullptr,
                  const std::function<void(rux_server_settings &)> &adjust = {})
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
        if (adjust)
            adjust(settings);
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
                    // A malformed line: the error reply, and the connection is closed.
                    client->send("BAD request\n");
                    EXPECT_EQ(client->read_n(kNotParsed.size()), kNotParsed);
                    EXPECT_TRUE(client->closed_by_server());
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

TEST(RuxServerThread, HeldMoreRepliesWaitWithTheirConnectionNotOnAWorker)
{
    // One worker: a client that stops after a MORE request leaves it free for the others.
    RunningServer running(1, 1);
    ASSERT_NE(running.server(), nullptr);
    Client paused(running.port());
    ASSERT_TRUE(paused.send("MORE A\n"));
    for (const char *request : {"B", "C"}) {
        Client other(running.port());
        ASSERT_TRUE(other.send(std::string(request) + "\n"));
        EXPECT_EQ(other.read_n(echo(request).size()), echo(request));
    }
    // The held reply comes with the next plain request, even with close mode 1.
    ASSERT_TRUE(paused.send("D\n"));
    const std::string both = echo("A") + echo("D");
    EXPECT_EQ(paused.read_n(both.size()), both);
    EXPECT_TRUE(paused.closed_by_server());
    running.stop();
}

TEST(RuxServerThread, AFailedRequestGetsTheErrorReplyAndDropsTheMoreRepliesBeforeIt)
{
    RunningServer running(1, 0);
    ASSERT_NE(running.server(), nullptr);
    {
        Client client(running.port());
        ASSERT_TRUE(client.send("MORE A\nFAIL now\n"));
        EXPECT_EQ(client.read_n(kFailed.size() + 1), kFailed);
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
    // Connections answered once and kept (close mode 0), and one that never sent anything:
    // all wait in the reader, none holds a worker.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 3; i++) {
        idle.push_back(std::make_unique<Client>(running.port()));
        ASSERT_TRUE(idle.back()->send("A\n"));
        EXPECT_EQ(idle.back()->read_n(echo("A").size()), echo("A"));
    }
    idle.push_back(std::make_unique<Client>(running.port()));
    rux_server *server = running.server();
    stop_rux_server(server);
    // The loop returns only once every worker has ended; then no worker holds the index.
    running.stop();
    for (auto &client : idle)
        EXPECT_TRUE(client->closed_by_server());
}

TEST(RuxServerThread, StopFinishesTheRequestRunningAndRefusesTheOneQueued)
{
    rux_server_fixture::Hold &hold = rux_server_fixture::Hold::gate();
    hold.reset();
    RunningServer running(1, 0);
    ASSERT_NE(running.server(), nullptr);
    Client running_client(running.port());
    ASSERT_TRUE(running_client.send("HOLD 1\n"));
    hold.wait_for_one();
    // The only worker is busy: the next request waits in the queue once the reader has it.
    Client queued(running.port());
    ASSERT_TRUE(queued.send("B\n"));
    while (nb_elements_int_queue(running.server()->queue) == 0)
        std::this_thread::yield();
    std::thread stopping([&] { running.stop(); });
    EXPECT_EQ(queued.read_n(sizeof RUX_SERVER_BUSY_REPLY), RUX_SERVER_BUSY_REPLY);
    EXPECT_TRUE(queued.closed_by_server());
    hold.release();
    EXPECT_EQ(running_client.read_n(echo("HOLD 1").size()), echo("HOLD 1"));
    EXPECT_TRUE(running_client.closed_by_server());
    stopping.join();
}

TEST(RuxServerThread, AConnectionPastTheServersRoomGetsTheBusyReply)
{
    // One worker and a queue of one: room for two connections. Both are answered and kept
    // (close mode 0); the third gets the busy reply before it sends anything.
    RunningServer running(1, 0, 1);
    ASSERT_NE(running.server(), nullptr);
    Client first(running.port());
    Client second(running.port());
    for (Client *held : {&first, &second}) {
        ASSERT_TRUE(held->send("A\n"));
        EXPECT_EQ(held->read_n(echo("A").size()), echo("A"));
    }
    Client refused(running.port());
    EXPECT_EQ(refused.read_n(sizeof RUX_SERVER_BUSY_REPLY), RUX_SERVER_BUSY_REPLY);
    EXPECT_TRUE(refused.closed_by_server());
    // Room again once one goes: the close reaches the reader before the request sent after
    // it, so once that request is answered the slot is free.
    first.close();
    ASSERT_TRUE(second.send("B\n"));
    EXPECT_EQ(second.read_n(echo("B").size()), echo("B"));
    Client next(running.port());
    ASSERT_TRUE(next.send("C\n"));
    EXPECT_EQ(next.read_n(echo("C").size()), echo("C"));
    running.stop();
}

TEST(RuxServerThread, TheDefaultProtocolsRequestsAreAnsweredAndABadLineGetsTheErrorReply)
{
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    ASSERT_NE(protocol, nullptr);
    {
        RunningServer running(2, 0, 16, 0, "", protocol);
        ASSERT_NE(running.server(), nullptr);
        Client client(running.port());
        ASSERT_TRUE(client.send("MORE PING ENDRQ\r\nPING ENDRQ\nnot a request\n"));
        const std::string replies = "ping_version=1\nOK\nping_version=1\nOK\n" + kNotParsed;
        EXPECT_EQ(client.read_n(replies.size()), replies);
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

TEST(RuxServerThread, IdleAndSlowClientsNeverHoldTheWorkers)
{
    // One worker, connections kept open (close mode 0): idle clients, one that stops in the
    // middle of a line and one that answered once and waits, all without a worker.
    RunningServer running(1, 0);
    ASSERT_NE(running.server(), nullptr);
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 8; i++)
        idle.push_back(std::make_unique<Client>(running.port()));
    Client slow(running.port());
    ASSERT_TRUE(slow.send("FSEARCH half a li"));
    Client kept(running.port());
    ASSERT_TRUE(kept.send("A\n"));
    EXPECT_EQ(kept.read_n(echo("A").size()), echo("A"));
    for (int r = 0; r < 20; r++) {
        Client client(running.port());
        const std::string request = "Q" + std::to_string(r);
        ASSERT_TRUE(client.send(request + "\n"));
        EXPECT_EQ(client.read_n(echo(request).size()), echo(request));
    }
    // The slow line ends after all and is answered like any other.
    ASSERT_TRUE(slow.send("ne\n"));
    EXPECT_EQ(slow.read_n(echo("FSEARCH half a line").size()), echo("FSEARCH half a line"));
    running.stop();
}

TEST(RuxServerThread, ALineTooSlowOrTooLongGetsItsErrorReply)
{
    RunningServer running(2, 0, 16, 0, "", nullptr, [](rux_server_settings &s) { s.request_timeout = 100000; });
    ASSERT_NE(running.server(), nullptr);
    {
        // Begun and never ended: refused once the request time-out has passed.
        Client slow(running.port());
        ASSERT_TRUE(slow.send("A half"));
        const std::string want = "ERROR request line not complete in time\n";
        EXPECT_EQ(slow.read_n(want.size()), want);
        EXPECT_TRUE(slow.closed_by_server());
    }
    {
        // Sent in one piece, never ended: refused once past the longest line.
        Client flood(running.port());
        const std::string piece(64 * 1024, 'x');
        for (size_t sent = 0; sent <= RUX_SERVER_MAX_REQUEST_LINE && flood.send(piece); sent += piece.size()) {
        }
        const std::string want = "ERROR request line too long\n";
        EXPECT_EQ(flood.read_n(want.size()), want);
    }
    Client after(running.port());
    ASSERT_TRUE(after.send("A\n"));
    EXPECT_EQ(after.read_n(echo("A").size()), echo("A"));
    running.stop();
}

std::vector<std::string> reported;
std::mutex reported_lock;
void record_report(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> held(reported_lock);
    reported.push_back(text);
}

TEST(RuxServerThread, AnErrorRaisedWhileAnsweringIsThatRequestsReplyAndTheWorkerGoesOn)
{
    // Under the default handler the raise would end this process.
    const qv_error_handler previous = get_pcatch();
    unset_pcatch();
    reported.clear();
    for (int32_t workers : {1, 0}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        RunningServer running(workers, 0, 16, 0, "", nullptr,
                              [](rux_server_settings &s) { s.report_error = record_report; });
        ASSERT_NE(running.server(), nullptr);
        for (int round = 0; round < 2; round++) {
            Client client(running.port());
            ASSERT_TRUE(client.send("RAISE x\n"));
            const std::string want = "ERROR raised by RAISE x\n";
            EXPECT_EQ(client.read_n(want.size()), want);
            EXPECT_TRUE(client.closed_by_server());
            Client next(running.port());
            ASSERT_TRUE(next.send("A\n"));
            EXPECT_EQ(next.read_n(echo("A").size()), echo("A"));
        }
        running.stop();
    }
    set_pcatch(previous);
    std::lock_guard<std::mutex> held(reported_lock);
    EXPECT_EQ(reported, std::vector<std::string>(4, "raised by RAISE x"));
}

TEST(RuxServerThread, TheServerListensOnLoopbackAndServesOnlyAllowedPeers)
{
    {
        RunningServer running(1, 0);
        ASSERT_NE(running.server(), nullptr);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(getsockname(running.server()->listen_socket, reinterpret_cast<sockaddr *>(&bound), &length), 0);
        ASSERT_EQ(bound.ss_family, AF_INET);
        EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in *>(&bound)->sin_addr.s_addr), INADDR_LOOPBACK);
    }
    for (int32_t workers : {1, 0}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        RunningServer running(workers, 0, 16, 0, "", nullptr, [](rux_server_settings &s) { s.allow = "10.0.0.0/8"; });
        ASSERT_NE(running.server(), nullptr);
        Client refused(running.port());
        ASSERT_TRUE(refused.send("A\n"));
        const std::string want = "ERROR peer not allowed\n";
        EXPECT_EQ(refused.read_n(want.size()), want);
        EXPECT_TRUE(refused.closed_by_server());
    }
    qv_test::ErrorRecorder errors;
    rux_protocol_o protocol = rux_server_fixture::line_protocol();
    rux_server_settings settings{};
    settings.nb_threads = 1;
    settings.protocol = &protocol;
    settings.statistics_size = 10;
    settings.allow = "not an address";
    EXPECT_EQ(start_rux_server(&settings), nullptr);   // refused before anything listens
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
                if (request[0] == 'A') {
                    EXPECT_EQ(client.read_n(echo("A").size()), echo("A"));
                } else {
                    EXPECT_EQ(client.read_n(kFailed.size()), kFailed);
                    EXPECT_TRUE(client.closed_by_server());
                }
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
