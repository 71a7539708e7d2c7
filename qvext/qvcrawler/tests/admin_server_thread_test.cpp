// The administration server on loopback: replies as HTTP/1.0 with the page, the changes the
// pages make, the peers it refuses, requests it ends for their size or their silence, the
// log lines it writes, and the Shutdown page that ends it.
#include "qvcrawler/admin_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>

#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_hold.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr uint32_t kSecond = 1000000;

class AdminServerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        c_ = init_crawler();
        ASSERT_NE(c_, nullptr);
        nfrontier *f = init_nfrontier(dir_.path().c_str(), 2, 8);
        ASSERT_NE(f, nullptr);
        c_->frontier = nfrontier_to_frontier_handle(dir_.path().c_str(), f,
                                                    init_url_disk_cache(dir_.path().c_str(), 64));
        c_->log = init_file_crawler_log(dir_.at("crawl.log").c_str(), 0);
        c_->store = init_null_url_hold();
        ASSERT_TRUE(c_->frontier && c_->log && c_->store);
        c_->admin_port = 0;   // the kernel chooses; the server tells
        options_.bind_address = "127.0.0.1";
        options_.timeout_ms = 2000;
        options_.listening = [](void *data, int port) {
            auto *self = static_cast<AdminServerTest *>(data);
            std::lock_guard<std::mutex> hold(self->lock_);
            self->port_ = port;
            self->ready_.notify_all();
        };
        options_.listening_data = this;
    }
    void TearDown() override
    {
        stop();
        free_crawler(c_);
    }
    void start()
    {
        server_ = std::thread([this] { served_ = run_crawler_admin_server(c_, &options_); });
        std::unique_lock<std::mutex> hold(lock_);
        ASSERT_TRUE(ready_.wait_for(hold, std::chrono::seconds(10), [this] { return port_ > 0; }));
    }
    void stop()
    {
        if (!server_.joinable())
            return;
        set_stop_crawler(c_, 1);
        server_.join();
    }
    int connect_client()
    {
        return skt_open_with_timeout("127.0.0.1", port_, kSecond);
    }
    // Everything the server sends until it closes (bounded).
    static std::string read_all(int s)
    {
        std::string got;
        char piece[4096];
        for (int turns = 0; turns < 1000; turns++) {
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                break;
            const ssize_t n = recv(s, piece, sizeof piece, 0);
            if (n <= 0)
                break;
            got.append(piece, static_cast<size_t>(n));
        }
        return got;
    }
    std::string exchange(const std::string &bytes)
    {
        const int s = connect_client();
        EXPECT_GE(s, 0);
        if (s < 0)
            return "";
        EXPECT_EQ(skt_write_n_with_timeout(s, bytes.data(), static_cast<int32_t>(bytes.size()), kSecond), 1);
        std::string reply = read_all(s);
        skt_close(s);
        return reply;
    }
    std::string get(const std::string &uri)
    {
        return exchange("GET " + uri + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    }
    std::string log_text()
    {
        flush_crawler_log(c_->log);
        std::ifstream in(dir_.at("crawl.log"));
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    qv_test::ScratchDir dir_;
    crawler *c_ = nullptr;
    crawler_admin_options options_{};
    std::mutex lock_;
    std::condition_variable ready_;
    int port_ = 0;
    int served_ = -1;
    std::thread server_;
};

TEST(AdminRequestBytes, AreMeasuredAgainstTheCap)
{
    const struct {
        std::string bytes;
        uint32_t cap;
        int result;
        size_t head;
        size_t total;
    } cases[] = {
        {"GET / HTTP/1.0\r\n", 100, 0, 0, 0},
        {"GET / HTTP/1.0\r\n\r\n", 100, 1, 18, 18},
        {"GET / HTTP/1.0\n\nextra", 100, 1, 16, 16},
        {"GET / HTTP/1.0\r\nCONTENT-length: 3\r\n\r\nab", 100, 0, 0, 0},
        {"GET / HTTP/1.0\r\ncontent-length:\t3\r\n\r\nabc", 100, 1, 37, 40},
        {"GET / HTTP/1.0\r\nContent-Length: 99999999999999999999999\r\n\r\n", 100, -1, 0, 0},
        {"GET / HTTP/1.0\r\nContent-Length: 90\r\n\r\n", 100, -1, 0, 0},
        {std::string(100, 'a'), 100, -1, 0, 0},
    };
    for (const auto &row : cases) {
        size_t head = 99;
        size_t total = 99;
        const int got = measure_admin_request(row.bytes.data(), row.bytes.size(), row.cap, &head, &total);
        EXPECT_EQ(got, row.result) << row.bytes;
        if (got == 1) {
            EXPECT_EQ(head, row.head) << row.bytes;
            EXPECT_EQ(total, row.total) << row.bytes;
        }
    }
}

TEST_F(AdminServerTest, RepliesWithTheStatusHeadersLengthAndPage)
{
    start();
    const std::string reply = get("/webadmin/GetStats");
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nRefresh: 5; URL=/webadmin/GetStats\r\n"
                             "Content-Length: ";
    ASSERT_EQ(reply.compare(0, head.size(), head), 0) << reply;
    const size_t end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::string body = reply.substr(end + 4);
    EXPECT_EQ(std::stoul(reply.substr(head.size())), body.size());
    EXPECT_NE(body.find("URLs in the URL Horizon."), std::string::npos);
    EXPECT_EQ(get("/nowhere").rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
}

TEST_F(AdminServerTest, PagesChangeTheRunningCrawler)
{
    start();
    get("/webadmin/Pause");
    EXPECT_EQ(get_pause_crawler(c_), 1);
    get("/webadmin/Resume");
    EXPECT_EQ(get_pause_crawler(c_), 0);
    get("/webadmin/SetUserAgent?user_agent=qvbot%2F9");
    d_string *agent = init_d_string(8);
    get_user_agent_crawler(c_, agent);
    EXPECT_STREQ(get_buff_d_string(agent), "qvbot/9");
    free_d_string(agent);
    get("/webadmin/AddUrl?url=http%3A%2F%2Fa.example%2F%0Dx");
    EXPECT_EQ(size_frontier_handle(c_->frontier), 1u);
}

TEST_F(AdminServerTest, ShutdownEndsTheServerAfterItsReply)
{
    start();
    EXPECT_EQ(get("/webadmin/Shutdown").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    server_.join();
    EXPECT_EQ(served_, 1);
    EXPECT_EQ(get_stop_crawler(c_), 1);
    const int s = connect_client();
    if (s >= 0) {   // nobody listens any more: refused, or closed without a reply
        EXPECT_EQ(read_all(s), "");
        skt_close(s);
    }
    const std::string log = log_text();
    EXPECT_NE(log.find("Opened admin socket"), std::string::npos);
    EXPECT_NE(log.find("Crawler manually stopped."), std::string::npos);
    EXPECT_NE(log.find("200 /webadmin/Shutdown"), std::string::npos);
}

TEST_F(AdminServerTest, APeerOffTheAllowListIsRefusedBeforeAnyPageRuns)
{
    options_.allow_list = "10.9.8.7";
    start();
    EXPECT_EQ(get("/webadmin/Pause").rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u);
    EXPECT_EQ(get_pause_crawler(c_), 0);
    EXPECT_NE(log_text().find("Refused: not an allowed peer"), std::string::npos);
}

TEST_F(AdminServerTest, OversizedRequestsGetAnEmptyPage)
{
    options_.max_request_bytes = 4096;
    start();
    const char *empty = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(exchange("GET /webadmin/Pause HTTP/1.0\r\nContent-Length: 100000000000\r\n\r\n"), empty);
    EXPECT_EQ(exchange("GET /webadmin/Pause HTTP/1.0\r\nX-Long: " + std::string(8000, 'a') + "\r\n\r\n"), empty);
    EXPECT_EQ(get_pause_crawler(c_), 0);
    // A body within the cap is taken whole and the page served.
    EXPECT_EQ(exchange("GET /webadmin/Pause HTTP/1.0\r\nContent-Length: 5\r\n\r\nabcde").rfind("HTTP/1.0 200 OK\r\nC"
                                                                                              "ontent-Type",
                                                                                              0),
              0u);
    EXPECT_EQ(get_pause_crawler(c_), 1);
}

TEST_F(AdminServerTest, AStalledClientIsEndedByTheTimeOutAndTheNextIsServed)
{
    options_.timeout_ms = 200;
    start();
    const int stalled = connect_client();
    ASSERT_GE(stalled, 0);
    const char partial[] = "GET /webadmin/Pause HTTP/1.0\r\n";
    ASSERT_EQ(skt_write_n_with_timeout(stalled, partial, static_cast<int32_t>(strlen(partial)), kSecond), 1);
    EXPECT_EQ(read_all(stalled), "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    skt_close(stalled);
    EXPECT_EQ(get_pause_crawler(c_), 0);
    EXPECT_EQ(get("/webadmin/Pause").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(get_pause_crawler(c_), 1);
}

TEST_F(AdminServerTest, TheLogNeverHoldsCredentialsOrControlBytes)
{
    start();
    get("/webadmin/AddAuth?site=http://a.example&user=alice&pass=hunter2");
    get("/webadmin/AddUrl?url=x%0Ay\x01z");
    get("/webadmin/AddCookie?site=a.example&path=/&key=sid&data=c00k1e");
    const std::string log = log_text();
    EXPECT_NE(log.find("GET 127.0.0.1 /webadmin/AddCookie"), std::string::npos) << log;
    EXPECT_EQ(log.find("c00k1e"), std::string::npos) << log;
    EXPECT_NE(log.find("GET 127.0.0.1 /webadmin/AddAuth"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("alice"), std::string::npos);
    EXPECT_EQ(log.find('\x01'), std::string::npos);
}

std::atomic<int> g_handled{0};

TEST_F(AdminServerTest, AnErrorRaisedByAPageFailsThatRequestOnly)
{
    // The process-wide handler would end the crawl; it must never be reached.
    const qv_error_handler previous = get_pcatch();
    set_pcatch([](uint32_t, const char *) { g_handled++; });
    c_->checkpoint = [](crawler *, const char *directory) {
        return QV_RAISE(QV_ERR_ERROR, "No checkpoint into %s\n", directory) ? 0 : 0;
    };
    c_->checkpoint_interval = 60;
    options_.checkpoint_parent = dir_.path().c_str();
    start();
    const std::string reply = get("/webadmin/Checkpoint?filename=" + dir_.path() + "/ckpt");
    EXPECT_NE(reply.find("<p class=\"Result\">The checkpoint failed.</p>"), std::string::npos) << reply;
    EXPECT_EQ(get("/webadmin/Pause").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    stop();
    set_pcatch(previous);
    EXPECT_EQ(g_handled.load(), 0);
    const std::string log = log_text();
    EXPECT_NE(log.find("/webadmin/Checkpoint?filename=" + dir_.path() + "/ckpt No checkpoint into " + dir_.path() + "/ckpt"),
              std::string::npos)
        << log;
}

TEST_F(AdminServerTest, NoPortOrNoSocketEndsTheThreadAtOnce)
{
    c_->admin_port = 0xFFFFFFFFu;
    EXPECT_EQ(run_crawler_admin_server(c_, &options_), 0);
    c_->admin_port = 0;
    options_.bind_address = "203.0.113.77";   // not an address of this host
    EXPECT_EQ(run_crawler_admin_server(c_, &options_), 0);
    EXPECT_NE(log_text().find("Couldn't open admin socket"), std::string::npos);
}

TEST_F(AdminServerTest, RunCrawlerStartsTheServerAsItsAdministrationThread)
{
    crawler_admin_options options = options_;
    set_crawler_admin_options(&options);
    c_->admin_main = crawler_admin_server_main;
    c_->forever = 1;
    c_->nb_spiders = 1;
    c_->idle_sleep_ms = 1;
    c_->main_loop_sleep_ms = 1;
    c_->sleep = [](uint32_t) { std::this_thread::yield(); };
    std::thread crawl([this] { run_crawler(c_); });
    {
        std::unique_lock<std::mutex> hold(lock_);
        ASSERT_TRUE(ready_.wait_for(hold, std::chrono::seconds(10), [this] { return port_ > 0; }));
    }
    get("/webadmin/Shutdown");
    crawl.join();
    set_crawler_admin_options(nullptr);
    EXPECT_EQ(get_stop_crawler(c_), 1);
}

}  // namespace
