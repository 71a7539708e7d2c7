// The QA server on loopback: replies, refusals, the log, overlapping workers, stalled
// clients and stopping.
#include "qvix/client/qa_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr uint32_t kTimeout = 5000000;
const char kRequest[] = "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={who} ENDRQ\n";

// Starts a server of nb workers on a kernel-chosen loopback port; stops and frees it at the end.
struct running_server {
    qa_server *server = init_qa_server();
    explicit running_server(int nb, qa_server_callback callback = nullptr, void (*setup)(qa_server *) = nullptr)
    {
        set_port_qa_server(server, 0);
        set_query_callback_qa_server(server, callback);
        if (setup != nullptr)
            setup(server);
        for (int i = 0; i < nb; i++)
            add_thread_qa_server(server);
        started = start_qa_server(server);
    }
    ~running_server()
    {
        stop_qa_server(server);
        wait_until_finished_qa_server(server);
        free_qa_server(server);
    }
    int started = -1;
};

int connect_to(const qa_server *server)
{
    return skt_open_with_timeout("127.0.0.1", get_port_qa_server(server), kTimeout);
}

// Everything the server sends until it closes.
std::string read_to_close(int socket)
{
    d_string *s = init_d_string(256);
    skt_read_fully(s, socket, kTimeout);
    std::string text(get_buff_d_string(s), last_c_d_string(s));
    free_d_string(s);
    return text;
}

std::string ask(const qa_server *server, const std::string &bytes)
{
    const int socket = connect_to(server);
    EXPECT_GE(socket, 0);
    if (!bytes.empty()) {
        EXPECT_EQ(1, skt_write_n_with_timeout(socket, bytes.data(), static_cast<int32_t>(bytes.size()), kTimeout));
    }
    std::string reply = read_to_close(socket);
    skt_close(socket);
    return reply;
}

int three_answers(qa_server_thread *, qa_client_request *request, qa_client_result *result)
{
    const std::string question = get_question_qa_client_request(request);
    for (const char *text : {"one", "two", "three"}) {
        const int32_t a = add_answer_qa_client_result(result, (question + " " + text).c_str(), 10);
        add_doc_to_answer_qa_client_result(result, static_cast<uint32_t>(a), 7, 3, "URL=u\n");
    }
    return 0;
}

int refuse(qa_server_thread *, qa_client_request *, qa_client_result *)
{
    return 1;
}

// A callback whose work raises an error, as a failed search does.
int raise_error(qa_server_thread *, qa_client_request *, qa_client_result *)
{
    QV_RAISE(QV_ERR_ERROR, "the index is gone");
    return 1;
}

std::string temp_path(const char *name)
{
    return (::testing::TempDir() + name) + std::to_string(getpid());
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(QaServerThread, NoCallbackAnswersAnEmptyResult)
{
    running_server s(1);
    ASSERT_EQ(0, s.started);
    EXPECT_EQ("NB_ANSWERS 0 0\n", ask(s.server, kRequest));
}

TEST(QaServerThread, EveryAnswerTheCallbackHoldsIsSentWhateverTheRange)
{
    running_server s(1, three_answers);
    ASSERT_EQ(0, s.started);
    const std::string reply = ask(s.server, kRequest);   // asks for answers 0-1
    qa_client_result *result = init_qa_client_result();
    ASSERT_EQ(0, parse_qa_client_result(result, reply.c_str()));
    EXPECT_EQ(3u, get_number_of_answers_qa_client_result(result));
    EXPECT_STREQ("who three", get_answer_text_qa_client_result(result, 2));
    EXPECT_EQ(7u, get_answer_doc_id_qa_client_result(result, 2, 0));
    free_qa_client_result(result);
}

// Each of these closes the connection without any reply.
TEST(QaServerThread, BadRequestsGetNoReply)
{
    auto setup = [](qa_server *server) { set_max_line_qa_server(server, 200); };
    running_server plain(1, nullptr, setup);
    running_server failing(1, refuse);
    ASSERT_EQ(0, plain.started);
    ASSERT_EQ(0, failing.started);
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty line", "\n"},
        {"malformed head", "QASEARCH FROM_A=x TO_A=1\n"},
        {"no newline before close", "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=2"},
        {"line past the cap", std::string("QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=2 FIELDS=\"a\" QUERY={") +
                                  std::string(300, 'q') + "} ENDRQ\n"},
    };
    for (const auto &c : cases) {
        const int socket = connect_to(plain.server);
        ASSERT_GE(socket, 0);
        skt_write_n_with_timeout(socket, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), kTimeout);
        skt_shutdown(socket, SKT_SHUT_WR);   // the unterminated line ends here
        EXPECT_EQ("", read_to_close(socket)) << c.what;
        skt_close(socket);
    }
    EXPECT_EQ("", ask(failing.server, kRequest));
}

// Under the default handler an error ends the process: the worker traps it, the request gets
// no reply, and the next client is served.
TEST(QaServerThread, AnErrorRaisedWhileAnsweringFailsThatRequestOnly)
{
    running_server raising(1, raise_error);
    ASSERT_EQ(0, raising.started);
    EXPECT_EQ("", ask(raising.server, kRequest));
    EXPECT_EQ("", ask(raising.server, kRequest));
}

TEST(QaServerThread, TwoRequestsOnOneConnectionGetOneReply)
{
    running_server s(1);
    ASSERT_EQ(0, s.started);
    const std::string reply = ask(s.server, std::string(kRequest) + kRequest);
    EXPECT_EQ("NB_ANSWERS 0 0\n", reply);
}

TEST(QaServerThread, WorkersOverlapUpToTheirNumber)
{
    static std::mutex mutex;
    static std::condition_variable changed;
    static int inside = 0;
    static int most = 0;
    inside = most = 0;
    // Each call holds its worker until three are inside (or a deadline passes), so the
    // largest count seen is the number that ran at once.
    auto meet = [](qa_server_thread *, qa_client_request *, qa_client_result *) -> int {
        std::unique_lock<std::mutex> hold(mutex);
        most = std::max(most, ++inside);
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(60), [] { return most >= 3; });
        --inside;
        return 0;
    };
    running_server s(3, meet);
    ASSERT_EQ(0, s.started);
    std::vector<std::thread> clients;
    std::atomic<int> replies{0};
    for (int i = 0; i < 3; i++)
        clients.emplace_back([&] {
            if (ask(s.server, kRequest) == "NB_ANSWERS 0 0\n")
                replies++;
        });
    for (auto &c : clients)
        c.join();
    EXPECT_EQ(3, most);
    EXPECT_EQ(3, replies.load());
}

// Lines of different workers never mix, a secret's value never reaches the file, and a
// failed callback still leaves its request in the log.
TEST(QaServerThread, LogHoldsWholeRedactedLines)
{
    static std::string path;
    path = temp_path("qa_server_log");
    std::remove(path.c_str());
    auto setup = [](qa_server *server) {
        set_log_qa_server(server, path.c_str());
        set_secret_parameters_qa_server(server, "password, token");
    };
    const std::string secret =
        "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={x} password=\"hun\\\"ter2\" user=\"bob\" ENDRQ\n";
    {
        running_server s(4, refuse, setup);
        ASSERT_EQ(0, s.started);
        std::vector<std::thread> clients;
        for (int i = 0; i < 8; i++)
            clients.emplace_back([&] { ask(s.server, kRequest); });
        for (auto &c : clients)
            c.join();
        ask(s.server, secret);
    }
    const std::string log = file_text(path);
    std::istringstream lines(log);
    std::string line;
    int plain = 0;
    int redacted = 0;
    while (std::getline(lines, line)) {
        if (line + "\n" == kRequest)
            plain++;
        else if (line == "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={x} password=\"***\" "
                         "user=\"bob\" ENDRQ")
            redacted++;
        else
            ADD_FAILURE() << "mixed or unredacted line: " << line;
    }
    EXPECT_EQ(8, plain);
    EXPECT_EQ(1, redacted);
    EXPECT_EQ(std::string::npos, log.find("ter2"));
    std::remove(path.c_str());
}

TEST(QaServerThread, UnopenableLogLeavesTheServerWorking)
{
    auto setup = [](qa_server *server) { set_log_qa_server(server, "/nonexistent-dir/qa.log"); };
    running_server s(1, nullptr, setup);
    ASSERT_EQ(0, s.started);
    EXPECT_EQ(nullptr, s.server->log);
    EXPECT_EQ("NB_ANSWERS 0 0\n", ask(s.server, kRequest));

    // A log whose writes fail is no reason to drop the reply either.
    auto full = [](qa_server *server) { set_log_qa_server(server, "/dev/full"); };
    running_server f(1, nullptr, full);
    ASSERT_EQ(0, f.started);
    ASSERT_NE(nullptr, f.server->log);
    EXPECT_EQ("NB_ANSWERS 0 0\n", ask(f.server, kRequest));
}

// A client that connects and sends nothing, or half a line, is dropped at the read
// deadline: the one worker then serves the next client.
TEST(QaServerThread, StalledClientCannotPinTheWorker)
{
    auto setup = [](qa_server *server) { set_read_timeout_qa_server(server, 300000); };
    running_server s(1, nullptr, setup);
    ASSERT_EQ(0, s.started);
    const int silent = connect_to(s.server);
    ASSERT_GE(silent, 0);
    skt_write(silent, "QASEARCH FROM_A=0");
    EXPECT_EQ("NB_ANSWERS 0 0\n", ask(s.server, kRequest));
    EXPECT_EQ("", read_to_close(silent));
    skt_close(silent);
}

// Stopping ends idle workers and one held by a silent client long before the read
// deadline (here 600 s), so the wait returns; the bound is far from both ends so a loaded
// machine cannot miss it.
TEST(QaServerThread, StopEndsIdleAndWaitingWorkers)
{
    qa_server *server = init_qa_server();
    set_port_qa_server(server, 0);
    set_read_timeout_qa_server(server, 600000000);
    add_thread_qa_server(server);
    add_thread_qa_server(server);
    ASSERT_EQ(0, start_qa_server(server));
    const int silent = connect_to(server);
    ASSERT_GE(silent, 0);
    const auto begin = std::chrono::steady_clock::now();
    stop_qa_server(server);
    wait_until_finished_qa_server(server);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(120));
    EXPECT_EQ(-1, server->listen_socket);
    skt_close(silent);
    free_qa_server(server);
}

// A client that sends its request and then stops reading a reply larger than the socket
// buffers holds the worker in the write: stopping still ends it within about one wait,
// long before the write time-out.
TEST(QaServerThread, StopEndsAWorkerWritingToAClientThatStopsReading)
{
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool answered = false;
    answered = false;
    auto huge = [](qa_server_thread *, qa_client_request *, qa_client_result *result) -> int {
        add_answer_qa_client_result(result, std::string(16 << 20, 'a').c_str(), 1);
        std::lock_guard<std::mutex> hold(mutex);
        answered = true;
        changed.notify_all();
        return 0;
    };
    auto setup = [](qa_server *server) { set_write_timeout_qa_server(server, 600000000); };
    running_server s(1, huge, setup);
    ASSERT_EQ(0, s.started);
    const int reader = connect_to(s.server);
    ASSERT_GE(reader, 0);
    skt_set_int_option(reader, SKT_OPTION_RECV_BUFFER, 4096);
    ASSERT_EQ(1, skt_write_n_with_timeout(reader, kRequest, static_cast<int32_t>(sizeof kRequest - 1), kTimeout));
    {
        std::unique_lock<std::mutex> hold(mutex);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(60), [] { return answered; }));
    }
    const auto begin = std::chrono::steady_clock::now();
    stop_qa_server(s.server);
    wait_until_finished_qa_server(s.server);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(120));
    skt_close(reader);
}

TEST(QaServerThread, PeersOffTheAllowListAreRefused)
{
    auto setup = [](qa_server *server) { ASSERT_EQ(0, set_allow_list_qa_server(server, "10.1.2.3/32")); };
    running_server s(1, nullptr, setup);
    ASSERT_EQ(0, s.started);
    EXPECT_EQ("", ask(s.server, kRequest));
}

TEST(QaServerThread, StartFailsWithoutAListeningSocket)
{
    running_server first(1);
    ASSERT_EQ(0, first.started);
    qa_server *server = init_qa_server();
    set_port_qa_server(server, get_port_qa_server(first.server));   // taken
    add_thread_qa_server(server);
    EXPECT_EQ(-1, start_qa_server(server));
    EXPECT_EQ(nullptr, get_thread_qa_server(server, 0)->thread);
    wait_until_finished_qa_server(server);
    free_qa_server(server);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(-1, set_allow_list_qa_server(first.server, "not an address"));
    EXPECT_TRUE(errors.any_starts_with("Malformed peer address"));
}

}  // namespace
