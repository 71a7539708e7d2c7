// Spiders fetching side by side, each with its own fetcher over one set of request
// settings: their Set-Cookie values and cookie lookups meet in the shared jar.
#include "qvcrawler/fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvcrawler/request_settings.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

constexpr int kSpiders = 3;
constexpr int kPagesEach = 4;

TEST(FetcherThreads, SpidersShareTheJarAndTheCredentials)
{
    unsetenv("HTTP_PROXY");   // before the threads start: nothing writes the environment later
    request_settings *settings = init_request_settings(nullptr);
    ASSERT_NE(settings, nullptr);
    set_wait_request_settings(settings, 0);
    set_retries_request_settings(settings, 0);
    // One host per spider; every page answers 401 first, then 200 with a cookie of its own.
    std::vector<std::unique_ptr<scripted_peer>> peers;
    for (int s = 0; s < kSpiders; s++) {
        std::vector<peer_script> scripts;
        for (int i = 0; i < kPagesEach; i++) {
            const std::string name = "c" + std::to_string(s) + "_" + std::to_string(i);
            scripts.push_back(peer_script().expect("\r\n\r\n").send("HTTP/1.0 401 No\r\nContent-Length: 0\r\n\r\n"));
            scripts.push_back(peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\nSet-Cookie: " + name +
                                                                       "=v; Path=/\r\nContent-Length: 2\r\n\r\nok"));
        }
        peers.push_back(std::make_unique<scripted_peer>("127.0.0." + std::to_string(2 + s), scripts));
        ASSERT_TRUE(peers.back()->ok());
        const std::string site = peers.back()->host() + ":" + std::to_string(peers.back()->port());
        ASSERT_EQ(add_credential_request_settings(settings, site.c_str(), "ann", "pw"), 1);
    }
    std::atomic<int> fetched{0};
    std::vector<std::thread> spiders;
    for (int s = 0; s < kSpiders; s++)
        spiders.emplace_back([&, s] {
            fetcher *f = init_fetcher(settings);
            if (f == nullptr)
                return;
            for (int i = 0; i < kPagesEach; i++) {
                const std::string url = peers[s]->url("/" + std::to_string(i));
                if (fetch_url_fetcher(f, url.c_str(), nullptr, nullptr) == 1)
                    fetched++;
            }
            free_fetcher(f);
        });
    for (std::thread &spider : spiders)
        spider.join();
    EXPECT_EQ(fetched.load(), kSpiders * kPagesEach);
    EXPECT_EQ(get_cookie_count_request_settings(settings), static_cast<uint32_t>(kSpiders * kPagesEach));
    // The last request of each host carried every cookie that host had set before it.
    const std::string last = peers[0]->received(2 * kPagesEach - 1);
    EXPECT_NE(last.find("c0_0=v; "), std::string::npos) << last;
    EXPECT_EQ(last.find("c1_"), std::string::npos) << last;
    peers.clear();
    free_request_settings(settings);
}

}   // namespace
