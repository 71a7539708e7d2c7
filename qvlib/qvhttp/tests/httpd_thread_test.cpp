// The small HTTP server with its threads on 127.0.0.1: clients queued behind busy protocol
// threads, a stalled client dropped while others are served, time in the queue counted
// against a request, the per-thread data, an error raised by one request, and the ends of a
// server, idle or in the middle of a blocked reply, started or run, and an accepting loop
// out of descriptors.
#include "qvhttp/httpd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvhttp/cgi.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvthread.h"

namespace {

constexpr uint32_t kHangBound = 10000000;   // microseconds; only a hang reaches it
constexpr auto kHang = std::chrono::seconds(10);

// What the callbacks share: a gate that holds requests until opened, and what they saw.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool gate_open = true;
    int inside = 0;                 // requests held at the gate
    int served = 0;
    int inits = 0, frees = 0;
    std::set<void *> thread_data;   // given by init, and seen by requests
    bool foreign_thread_data = false;
    bool flood_cut = false;         // a write of the flooding reply failed
};

void *init_thread(httpd *, void *user_data)
{
    auto *shared = static_cast<Shared *>(user_data);
    std::lock_guard<std::mutex> hold(shared->lock);
    ++shared->inits;
    void *mine = new int(shared->inits);
    shared->thread_data.insert(mine);
    return mine;
}

void free_thread(httpd *, void *user_data, void *thread_data)
{
    auto *shared = static_cast<Shared *>(user_data);
    std::lock_guard<std::mutex> hold(shared->lock);
    ++shared->frees;
    if (shared->thread_data.erase(thread_data) == 0)
        shared->foreign_thread_data = true;
    delete static_cast<int *>(thread_data);
}

void handle(httpd *, const char *path, cgi_params *params, int32_t socket, void *user_data, void *thread_data)
{
    auto *shared = static_cast<Shared *>(user_data);
    {
        std::unique_lock<std::mutex> hold(shared->lock);
        if (thread_data != nullptr && shared->thread_data.count(thread_data) == 0)
            shared->foreign_thread_data = true;
        ++shared->inside;
        shared->changed.notify_all();
        shared->changed.wait_for(hold, kHang, [&] { return shared->gate_open; });
        --shared->inside;
        ++shared->served;
    }
    if (std::string(path) == "/flood") {
        // Far more than the socket buffers hold, to a client that never reads.
        const std::string block(1 << 20, 'f');
        bool cut = false;
        for (int i = 0; i < 1024 && !cut; i++)
            cut = write_n_skt(socket, block.data(), static_cast<int32_t>(block.size())) < 0;
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->flood_cut = cut;
        return;
    }
    if (std::string(path) == "/raise") {
        QV_RAISE(QV_ERR_ERROR, "refused by the handler");   // ends the process unless trapped
        return;
    }
    const char *who = get_param_value_cgi_params(params, "n", 0, CGI_EMPTY_TEXT);
    skt_write(socket, (std::string("HTTP/1.0 200 OK\r\n\r\n") + path + " " + who).c_str());
}

struct Server {
    httpd *server = nullptr;
    Shared shared;
    explicit Server(int threads, uint32_t timeout = 0)
    {
        skt_init();
        server = init_httpd();
        EXPECT_NE(server, nullptr);
        set_host_httpd(server, "127.0.0.1");
        set_port_httpd(server, 0);
        set_number_of_threads_httpd(server, threads);
        set_user_data_httpd(server, &shared);
        set_init_thread_user_data_callback_httpd(server, init_thread);
        set_free_thread_user_data_callback_httpd(server, free_thread);
        set_handle_request_callback_httpd(server, handle);
        set_request_timeout_httpd(server, timeout);
    }
    ~Server() { free_httpd(server); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
};

int connect_to(const httpd *server)
{
    const int socket = skt_open_with_timeout("127.0.0.1", get_port_httpd(server), kHangBound);
    EXPECT_GE(socket, 0);
    return socket;
}

void send_text(int socket, const std::string &text)
{
    EXPECT_EQ(write_n_skt(socket, text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
}

// Everything the server sends until it closes, then the socket is closed.
std::string reply_of(int socket)
{
    d_string *s = init_d_string(64);
    skt_read_fully(s, socket, kHangBound);
    std::string text(get_buff_d_string(s), last_c_d_string(s));
    free_d_string(s);
    skt_close(socket);
    return text;
}

template <class Condition> bool wait_until(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void stop(httpd *server)
{
    shutdown_httpd(server);
    wait_until_finished_httpd(server);
}

TEST(HttpdThreads, FiveClientsOnTwoThreadsAreAllServedThreeAfterQueueing)
{
    Server s(2);
    s.shared.gate_open = false;
    ASSERT_EQ(start_httpd(s.server), 0);
    std::vector<int> clients;
    for (int i = 0; i < 5; i++) {
        clients.push_back(connect_to(s.server));
        send_text(clients.back(), "GET /q?n=" + std::to_string(i) + " HTTP/1.0\r\n\r\n");
    }
    {
        std::unique_lock<std::mutex> hold(s.shared.lock);
        EXPECT_TRUE(s.shared.changed.wait_for(hold, kHang, [&] { return s.shared.inside == 2; }));
    }
    // Both threads are held: the other three wait in the queue.
    EXPECT_TRUE(wait_until([&] { return nb_elements_int_queue(s.server->queue) == 3; }));
    {
        std::lock_guard<std::mutex> hold(s.shared.lock);
        s.shared.gate_open = true;
        s.shared.changed.notify_all();
    }
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(reply_of(clients[i]), "HTTP/1.0 200 OK\r\n\r\n/q " + std::to_string(i));
    stop(s.server);
    EXPECT_EQ(s.shared.served, 5);
    EXPECT_EQ(s.shared.inits, 2);
    EXPECT_EQ(s.shared.frees, 2);
    EXPECT_FALSE(s.shared.foreign_thread_data);
}

TEST(HttpdThreads, AStalledClientIsDroppedAfterItsTimeOutWhileOthersAreServed)
{
    Server s(2, 300000);
    ASSERT_EQ(start_httpd(s.server), 0);
    const int stalled = connect_to(s.server);
    send_text(stalled, "GET /sta");
    for (int i = 0; i < 3; i++) {
        const int client = connect_to(s.server);
        send_text(client, "GET /ok?n=" + std::to_string(i) + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(reply_of(client), "HTTP/1.0 200 OK\r\n\r\n/ok " + std::to_string(i));
    }
    EXPECT_EQ(reply_of(stalled).rfind("HTTP/1.0 408 Request Time-out\r\n", 0), 0u);
    // A POST whose body stops short of its length is dropped the same way.
    const int short_body = connect_to(s.server);
    send_text(short_body, "POST /f HTTP/1.0\r\nContent-Length: 10\r\n\r\nn=1");
    EXPECT_EQ(reply_of(short_body).rfind("HTTP/1.0 408 Request Time-out\r\n", 0), 0u);
    stop(s.server);
    EXPECT_EQ(s.shared.served, 3);
}

TEST(HttpdThreads, AReplyToAClientThatStopsReadingIsCutAtItsDeadline)
{
    Server s(1, 200000);
    set_reply_timeout_httpd(s.server, 300000);
    ASSERT_EQ(start_httpd(s.server), 0);
    const int reader_gone = connect_to(s.server);
    send_text(reader_gone, "GET /flood HTTP/1.0\r\n\r\n");
    // The only protocol thread is held by the flood until the connection is cut.
    const int client = connect_to(s.server);
    send_text(client, "GET /next?n=1 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply_of(client), "HTTP/1.0 200 OK\r\n\r\n/next 1");
    skt_close(reader_gone);
    stop(s.server);
    EXPECT_TRUE(s.shared.flood_cut);
}

TEST(HttpdThreads, ShutdownDuringAReplyToAClientThatStopsReadingEndsAtItsDeadline)
{
    Server s(1, 200000);
    set_reply_timeout_httpd(s.server, 300000);
    ASSERT_EQ(start_httpd(s.server), 0);
    const int reader_gone = connect_to(s.server);
    send_text(reader_gone, "GET /flood HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> hold(s.shared.lock);
        return s.shared.served == 1;
    }));
    // The reply is under way (and soon blocked): the end must still come, by its deadline.
    auto finished = std::async(std::launch::async, [&] { stop(s.server); });
    const bool ended = finished.wait_for(kHang) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the server's end waited on a reply nobody cut";
    skt_close(reader_gone);   // lets a hung end go, so the test itself ends
    finished.get();
    EXPECT_TRUE(s.shared.flood_cut);
}

TEST(HttpdThreads, TimeSpentInTheQueueCountsAgainstARequestsTimeOut)
{
    // One thread, silent clients queued ahead of a real one: the first silent one holds the
    // thread for its time-out; the rest have spent theirs waiting and are closed at once,
    // without a reply, rather than each holding the thread for a time-out of its own. One
    // accepted a little after the first (a loaded machine) waits out only what is left of its
    // time and gets the time-out reply; none holds a whole time-out of its own.
    constexpr auto kTimeOut = std::chrono::milliseconds(500);
    Server s(1, 500000);
    ASSERT_EQ(start_httpd(s.server), 0);
    std::vector<int> silent;
    for (int i = 0; i < 4; i++)
        silent.push_back(connect_to(s.server));
    const int client = connect_to(s.server);
    const auto sent = std::chrono::steady_clock::now();
    send_text(client, "GET /late?n=1 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply_of(silent[0]).rfind("HTTP/1.0 408 Request Time-out\r\n", 0), 0u);
    for (size_t i = 1; i < silent.size(); i++) {
        const std::string reply = reply_of(silent[i]);
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.0 408 Request Time-out\r\n", 0) == 0) << i << ": " << reply;
    }
    // The real request came whole while it waited: it is served from what it sent, long
    // before four time-outs one after the other would have let it.
    EXPECT_EQ(reply_of(client), "HTTP/1.0 200 OK\r\n\r\n/late 1");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 4 * kTimeOut);
    stop(s.server);
    EXPECT_EQ(s.shared.served, 1);
}

// Out of descriptors the accepting loop waits and keeps serving; that it does not spin is a
// matter of speed, shown by no test here.
TEST(HttpdThreads, OutOfDescriptorsTheAcceptingLoopWaitsAndServesAgain)
{
    Server s(1, 300000);
    ASSERT_EQ(start_httpd(s.server), 0);
    // A stalled client holds the thread; its time-out and linger give the interval watched.
    const int stalled = connect_to(s.server);
    send_text(stalled, "GET /sta");
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> hold(s.server->slots[0].lock);
        return s.server->slots[0].socket >= 0;
    }));
    // The waiting client's descriptor is made first: connecting takes none.
    const int waiting = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(waiting, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filler;
    for (int fd = dup(waiting); fd >= 0; fd = dup(waiting))
        filler.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(get_port_httpd(s.server)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(waiting, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    // The listener is ready but nothing can be accepted until the stalled client is closed.
    const std::string refused = reply_of(stalled);
    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(connected);
    EXPECT_EQ(refused.rfind("HTTP/1.0 408 Request Time-out\r\n", 0), 0u);
    // Descriptors back, the waiting client is served.
    send_text(waiting, "GET /w?n=2 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply_of(waiting), "HTTP/1.0 200 OK\r\n\r\n/w 2");
    stop(s.server);
}

TEST(HttpdThreads, AnErrorRaisedByOneRequestLeavesTheServerServing)
{
    Server s(1);
    ASSERT_EQ(start_httpd(s.server), 0);
    int client = connect_to(s.server);
    send_text(client, "GET /raise HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply_of(client), "");
    client = connect_to(s.server);
    send_text(client, "POST /after HTTP/1.0\r\nContent-Length: 3\r\n\r\nn=7");
    EXPECT_EQ(reply_of(client), "HTTP/1.0 200 OK\r\n\r\n/after 7");
    stop(s.server);
}

TEST(HttpdThreads, AnIdleServerShutsDownAndReturns)
{
    Server s(3);
    ASSERT_EQ(start_httpd(s.server), 0);
    EXPECT_GT(get_port_httpd(s.server), 0);
    auto finished = std::async(std::launch::async, [&] { stop(s.server); });
    EXPECT_EQ(finished.wait_for(kHang), std::future_status::ready);
    finished.get();
    EXPECT_EQ(s.shared.inits, 3);
    EXPECT_EQ(s.shared.frees, 3);
    EXPECT_LT(s.server->listen_socket, 0);
}

TEST(HttpdThreads, RunAcceptsOnTheCallersThreadUntilShutDown)
{
    Server s(1);
    std::promise<int> result;
    std::thread runner([&] { result.set_value(run_httpd(s.server)); });
    // The protocol thread starts after the socket is open: its init orders the port's read.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> hold(s.shared.lock);
        return s.shared.inits == 1;
    }));
    const int client = connect_to(s.server);
    send_text(client, "GET /run?n=r HTTP/1.0\r\n\r\n");
    EXPECT_EQ(reply_of(client), "HTTP/1.0 200 OK\r\n\r\n/run r");
    shutdown_httpd(s.server);
    auto value = result.get_future();
    EXPECT_EQ(value.wait_for(kHang), std::future_status::ready);
    runner.join();
    EXPECT_EQ(value.get(), 0);
    EXPECT_EQ(s.shared.frees, 1);
}

TEST(HttpdThreads, APortInUseFailsTheStartWithNothingRunning)
{
    Server first(1);
    ASSERT_EQ(start_httpd(first.server), 0);
    Server second(2);
    set_port_httpd(second.server, get_port_httpd(first.server));
    EXPECT_EQ(start_httpd(second.server), -1);
    EXPECT_EQ(run_httpd(second.server), -1);
    EXPECT_EQ(second.shared.inits, 0);
    stop(first.server);
}

}  // namespace
