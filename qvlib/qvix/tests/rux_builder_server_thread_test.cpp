// The builder server on loopback: STOP, silent, slow, idle and malformed peers, the deadline
// and the limits of one command, peers off the allow-list, the log, a port in use, the stop
// of a serving server, and the standalone mode.
#include "qvix/bserver/rux_builder_server.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/bserver/rux_builder_server_intake.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"

using bs_test::exchange;
using bs_test::Options;
using bs_test::RunningServer;

namespace {

const std::string kStop = "COMMAND=STOP\nEND_COMMAND\n";

struct SharedBuilder {
    rux_builder *b = init_rux_builder(0);
    ~SharedBuilder() { rm_rux_builder(b, 0); }
};

// A connection to the server's port that has sent what it was given and stays open.
struct OpenPeer {
    int socket = -1;
    OpenPeer(int port, const std::string &bytes)
    {
        socket = skt_open_with_timeout("127.0.0.1", port, bs_test::kReplyWait);
        EXPECT_GE(socket, 0);
        if (socket >= 0 && !bytes.empty()) {
            EXPECT_EQ(write_n_skt_size_t(socket, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
        }
    }
    ~OpenPeer() { skt_close(socket); }
    OpenPeer(const OpenPeer &) = delete;
    OpenPeer &operator=(const OpenPeer &) = delete;
    // Everything the server writes until it closes.
    std::string reply() const
    {
        d_string *text = init_d_string(64);
        skt_read_fully(text, socket, bs_test::kReplyWait);
        std::string got(get_buff_d_string(text), last_c_d_string(text));
        free_d_string(text);
        return got;
    }
};

// Until the server holds n connections, and waiting of them complete, within a budget.
void wait_for_connections(const rux_builder_server *server, uint32_t n, uint32_t waiting = 0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((nb_connections_rux_bs_intake(server->intake) < n || nb_waiting_rux_bs_intake(server->intake) < waiting) &&
           std::chrono::steady_clock::now() < until)
        sched_yield();
    ASSERT_GE(nb_connections_rux_bs_intake(server->intake), n);
    ASSERT_GE(nb_waiting_rux_bs_intake(server->intake), waiting);
}

// Until the server holds exactly n connections: one answered is held until its peer closes.
void wait_until_held(const rux_builder_server *server, uint32_t n)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (nb_connections_rux_bs_intake(server->intake) != n && std::chrono::steady_clock::now() < until)
        sched_yield();
    ASSERT_EQ(nb_connections_rux_bs_intake(server->intake), n);
}

TEST(RuxBuilderServer, StopIsAnsweredOkAndEndsTheServer)
{
    SharedBuilder shared;
    Options options;
    RunningServer server(shared.b, options.map);
    // loopback unless a bind address is given
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(server.record()->listen_socket, reinterpret_cast<sockaddr *>(&bound), &length), 0);
    ASSERT_EQ(bound.ss_family, AF_INET);
    EXPECT_EQ(reinterpret_cast<sockaddr_in *>(&bound)->sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    EXPECT_EQ(exchange(server.port(), kStop), "OK");
    server.join();   // ends by itself: the STOP wakes the accept loop
    EXPECT_EQ(stop_rux_builder_server.load(), 1);
}

TEST(RuxBuilderServer, BadInputIsAProtocolErrorAndTheServerGoesOn)
{
    SharedBuilder shared;
    Options options{{"-tbs_max_nb_docs", "1"}, {"-tbs_max_doc_len", "10"}, {"-tbs_max_command_bytes", "100000"}};
    RunningServer server(shared.b, options.map, 0, 200000);
    const std::string head = "COMMAND=ADD_DOCS\nINDEX_PREFIX=p\n";
    const std::string doc = "DOC_URL=u\nDOC_TYPE=text\nDOC_LEN=3\nabc\n";
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing sent: the time-out ends it", ""},
        {"unknown command", "COMMAND=MERGE\nINDEX_PREFIX=p\nEND_COMMAND\n"},
        {"cut command", "COMMAND=UNION\nINDEX_PREFIX=p\n"},
        {"more documents than allowed", head + "NB_DOCS=2\n" + doc + doc + "END_COMMAND\n"},
        // the peer is still sending when the reply goes: it must get the reply all the same
        {"longer body than allowed", head + "NB_DOCS=1\nDOC_URL=u\nDOC_TYPE=text\nDOC_LEN=200000\n" +
                                         std::string(200000, 'x') + "\nEND_COMMAND\n"},
        {"larger command than allowed", "COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=" +
                                            std::string(100000, 'u') + "\nEND_COMMAND\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(server.port(), c.bytes), RUX_BS_REPLY_PROTOCOL_ERROR);
    }
    EXPECT_EQ(stop_rux_builder_server.load(), 0);
    EXPECT_EQ(exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=\nEND_COMMAND\n"), "OK");
    EXPECT_EQ(exchange(server.port(), kStop), "OK");
    server.join();
}

// One worker, ten places in the queue: a peer that sends part of a command and waits, and
// eleven that send nothing, hold no worker and no place, so another peer is answered at once.
TEST(RuxBuilderServer, SlowAndIdlePeersHoldNoWorker)
{
    SharedBuilder shared;
    Options options;
    RunningServer server(shared.b, options.map, 0, bs_test::kReplyWait, 1);
    OpenPeer slow(server.port(), "COMMAND=UNION\nINDEX_PRE");
    std::vector<std::unique_ptr<OpenPeer>> idle;
    for (int i = 0; i < 11; i++)
        idle.push_back(std::make_unique<OpenPeer>(server.port(), ""));
    wait_for_connections(server.record(), 12);
    EXPECT_EQ(exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=\nEND_COMMAND\n"), "OK");
    EXPECT_EQ(exchange(server.port(), kStop), "OK");
    server.join();
    EXPECT_EQ(slow.reply(), RUX_BS_REPLY_PROTOCOL_ERROR);   // cut off by the stop, never run
}

// Without any time-out for its lines, a command still has its deadline: a peer that keeps
// the connection open without finishing is answered when the deadline passes.
TEST(RuxBuilderServer, ACommandThatDoesNotArriveWithinItsDeadlineIsRefused)
{
    SharedBuilder shared;
    Options options{{"-tbs_command_deadline", "100"}};
    RunningServer server(shared.b, options.map, 0, SKT_NO_TIMEOUT, 1);
    EXPECT_EQ(server.record()->deadline_ms, 100u);
    OpenPeer stalled(server.port(), "COMMAND=UNION\nINDEX_PREFIX=p\n");
    EXPECT_EQ(stalled.reply(), RUX_BS_REPLY_PROTOCOL_ERROR);
    EXPECT_EQ(exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=\nEND_COMMAND\n"), "OK");
    server.stop();

    Options defaults;
    RunningServer other(shared.b, defaults.map);
    EXPECT_EQ(other.record()->deadline_ms, RUX_BS_DEFAULT_COMMAND_DEADLINE_MS);
}

// Every command changes or stops the server: from a peer off the list none runs, not even
// STOP, and the refusal is logged.
TEST(RuxBuilderServer, PeersOffTheAllowListAreRefusedAndLogged)
{
    qv_test::ScratchDir dir;
    SharedBuilder shared;
    Options options{{"-tbs_allow", "192.0.2.0/24, 2001:db8::/32"}, {"-log_prefix", dir.at("bs")}};
    RunningServer server(shared.b, options.map, 1);
    EXPECT_EQ(exchange(server.port(), kStop), RUX_BS_REPLY_COMMAND_ERROR);
    EXPECT_EQ(exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=p\nEND_COMMAND\n"), RUX_BS_REPLY_COMMAND_ERROR);
    EXPECT_EQ(stop_rux_builder_server.load(), 0);
    server.stop();
    const std::string log = bs_test::files_ending_with(dir.path(), ".bs_log");
    EXPECT_NE(log.find("REFUSED a command from 127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("COMMAND=STOP"), std::string::npos) << log;
}

TEST(RuxBuilderServer, AMalformedAllowListStartsNoServer)
{
    qv_test::ErrorRecorder errors;
    SharedBuilder shared;
    Options options{{"-tbs_allow", "10.0.0.0/33"}};
    EXPECT_EQ(start_rux_builder_server(shared.b, options.map, 1, 1000000, 10, 0), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Malformed peer address"));
}

TEST(RuxBuilderServer, LogsCommandsOnlyWithALogLevel)
{
    qv_test::ErrorRecorder errors;   // a DEL_INDEX without an index raises, then fails
    SharedBuilder shared;
    {
        qv_test::ScratchDir dir;
        Options options{{"-log_prefix", dir.at("bs")}};
        RunningServer server(shared.b, options.map, 0);
        EXPECT_EQ(exchange(server.port(), kStop), "OK");
        server.join();
        EXPECT_FALSE(bs_test::any_file_ending_with(dir.path(), ".bs_log"));
    }
    {
        qv_test::ScratchDir dir;
        Options options{{"-log_prefix", dir.at("bs")}};
        RunningServer server(shared.b, options.map, 2);
        EXPECT_EQ(exchange(server.port(), "COMMAND=DEL_INDEX\nINDEX_PREFIX=\nEND_COMMAND\n"),
                  RUX_BS_REPLY_COMMAND_ERROR);
        EXPECT_EQ(exchange(server.port(), kStop), "OK");
        server.join();
        const std::string log = bs_test::files_ending_with(dir.path(), ".bs_log");
        EXPECT_NE(log.find("COMMAND=DEL_INDEX"), std::string::npos) << log;
        EXPECT_NE(log.find("FINISHED FAIL"), std::string::npos) << log;
        EXPECT_NE(log.find("COMMAND=STOP"), std::string::npos) << log;
        EXPECT_NE(log.find("FINISHED OK"), std::string::npos) << log;
    }
    {
        // log flags 0: no log whatever the level
        qv_test::ScratchDir dir;
        Options options{{"-log_prefix", dir.at("bs")}, {"-log_flags", "0"}};
        RunningServer server(shared.b, options.map, 2);
        EXPECT_EQ(exchange(server.port(), kStop), "OK");
        server.join();
        EXPECT_FALSE(bs_test::any_file_ending_with(dir.path(), ".bs_log"));
    }
}

TEST(RuxBuilderServer, APortInUseServesNothingAndSaysSo)
{
    skt_init();
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    SharedBuilder shared;
    shared.b->tbs_port = skt_local_port(taken);
    Options options;
    rux_builder_server *server = start_rux_builder_server(shared.b, options.map, 3, 1000000, 10, 0);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->listen_socket, -1);
    EXPECT_EQ(stop_rux_builder_server.load(), 1);
    serve_rux_builder_server(server);   // returns at once
    end_rux_builder_server(server);     // the workers have ended
    skt_close(taken);
}

// A stop (as a signal handler asks for it) while one command runs, one waits for the worker
// and one is still arriving: the running one finishes and is answered, the two others are
// refused without running, and the index's lock directory is gone once the server has ended.
TEST(RuxBuilderServer, AStopFinishesWhatRunsAndRefusesTheRest)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers(dir.path());
    builder_test::Builder shared = builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0);
    Options options;
    RunningServer server(shared.get(), options.map, 0, bs_test::kReplyWait, 1, 1);

    // The worker is held inside its ADD_DOCS until the test lets it go.
    static std::mutex held_mutex;
    static std::condition_variable held_cv;
    static bool entered = false, released = false;
    entered = released = false;
    set_crash_hook_rux_builder_server([](const char *point) {
        if (std::string(point) != "add:staged")
            return;
        std::unique_lock<std::mutex> hold(held_mutex);
        entered = true;
        held_cv.notify_all();
        held_cv.wait(hold, [] { return released; });
    });
    const bs_test::Batch docs("held", 0, 2);
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", server.port());
    std::future<int> running = std::async(std::launch::async, [&] {
        return add_docs_rux_builder_server_client(client, "idx/held", docs.u.data(), docs.t.data(), docs.c.data(),
                                                  docs.size());
    });
    {
        std::unique_lock<std::mutex> hold(held_mutex);
        ASSERT_TRUE(held_cv.wait_for(hold, std::chrono::seconds(20), [] { return entered; }));
    }
    OpenPeer waiting(server.port(), "COMMAND=UNION\nINDEX_PREFIX=idx/held\nEND_COMMAND\n");
    wait_for_connections(server.record(), 2, 1);
    // Past the queue's one place a command is refused at once, not closed unanswered.
    EXPECT_EQ(exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=idx/held\nEND_COMMAND\n"),
              RUX_BS_REPLY_COMMAND_ERROR);
    wait_until_held(server.record(), 2);
    OpenPeer arriving(server.port(), "COMMAND=UNION\nINDEX_PREF");
    wait_for_connections(server.record(), 3, 1);
    stop_from_signal_rux_builder_server();
    EXPECT_EQ(waiting.reply(), RUX_BS_REPLY_COMMAND_ERROR);
    EXPECT_EQ(arriving.reply(), RUX_BS_REPLY_PROTOCOL_ERROR);
    {
        std::lock_guard<std::mutex> hold(held_mutex);
        released = true;
    }
    held_cv.notify_all();
    EXPECT_EQ(running.get(), 0);
    server.join();
    set_crash_hook_rux_builder_server(nullptr);
    free_rux_builder_server_client(client);
    EXPECT_TRUE(qv_test::exists(dir.at("idx/held.sidx")));
    EXPECT_FALSE(qv_test::exists(dir.at("idx/held.lockdir")));
    set_index_root_rux("");
}

// The one-call form, as the program uses it, returns once a STOP was answered.
TEST(RuxBuilderServer, RunReturnsAfterStop)
{
    SharedBuilder shared;
    Options options;
    skt_init();
    // the port is chosen here, then released for run_ to take
    const int probe = skt_listen("127.0.0.1", 0);
    ASSERT_GE(probe, 0);
    shared.b->tbs_port = skt_local_port(probe);
    skt_close(probe);
    std::thread run([&] { run_rux_builder_server(shared.b, options.map, 1, 1000000, 10, 0); });
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", shared.b->tbs_port);
    // the server may not listen yet: try until it answers (bounded)
    int result = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        result = stop_rux_builder_server_client(client);
        if (result != 0)
            sched_yield();
    }
    EXPECT_EQ(result, 0);
    run.join();
    free_rux_builder_server_client(client);
}

// ---------------------------------------------------------------- standalone

std::string standalone(const std::string &input)
{
    SharedBuilder shared;
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    answer_standalone_rux_builder_server(shared.b, in, -1, out);
    fclose(in);
    rewind(out);
    std::string text;
    int c;
    while ((c = fgetc(out)) != EOF)
        text += static_cast<char>(c);
    fclose(out);
    return text;
}

TEST(RuxBuilderServerStandalone, RepliesUntilTheInputEndsOrStops)
{
    qv_test::ErrorRecorder errors;   // a DEL_INDEX without an index raises, then fails
    EXPECT_EQ(standalone(""), "ERROR in protocol");
    EXPECT_EQ(standalone("COMMAND=MERGE\nEND_COMMAND\n"), "ERROR in protocol");
    EXPECT_EQ(standalone(kStop + kStop), "OK");   // STOP ends it
    EXPECT_EQ(stop_rux_builder_server.load(), 1);
    EXPECT_EQ(standalone("COMMAND=UNION\nINDEX_PREFIX=\nEND_COMMAND\n"), "OKERROR in protocol");
    EXPECT_EQ(standalone("COMMAND=DEL_INDEX\nINDEX_PREFIX=\nEND_COMMAND\n" + kStop), "ERROR in do the command");
}

// Standard input is waited for: a command that arrives in pieces is read whole, not cut
// off as soon as nothing is waiting.
TEST(RuxBuilderServerStandalone, WaitsForSlowInput)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    SharedBuilder shared;
    FILE *out = tmpfile();
    std::thread reader([&] { answer_standalone_rux_builder_server(shared.b, nullptr, ends[0], out); });
    const std::string first = "COMMAND=UNION\nINDEX_PRE";
    ASSERT_EQ(write(ends[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // wait until the reader has taken everything, so that it then waits with nothing pending
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int pending = 1;
    while (pending > 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(ioctl(ends[1], FIONREAD, &pending), 0);
        sched_yield();
    }
    EXPECT_EQ(pending, 0);
    const std::string rest = "FIX=\nEND_COMMAND\n";
    ASSERT_EQ(write(ends[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(ends[1]);
    reader.join();
    close(ends[0]);
    rewind(out);
    char text[64] = {};
    EXPECT_GT(fread(text, 1, sizeof text - 1, out), 0u);
    fclose(out);
    EXPECT_STREQ(text, "OKERROR in protocol");
}

}  // namespace
