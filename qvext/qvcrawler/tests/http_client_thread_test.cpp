// Spiders side by side: each thread runs its own exchanges and all check URLs against one
// shared robots record, which must need no lock.
#include "qvcrawler/http_client.h"
#include "qvcrawler/robots_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qvhttp/request.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

constexpr int kThreads = 4;
// Four threads of four exchanges make sixteen, which must equal both the number of scripts handed
// to the peer and the final count of good replies.
constexpr int kExchangesEach = 4;

TEST(HttpClientThreads, SpidersExchangeAndCheckOneSharedRecordAtOnce)
{
    unsetenv("HTTP_PROXY");   // set before the threads start: nothing writes the environment later
    // The pages asked for look like "/t0/0", which share "/t" with "/tmp/" but do not begin with
    // it, so they stay allowed, while "/private/x" falls under the first Disallow line.
    std::string text = "User-agent: *\nDisallow: /private\nDisallow: /tmp/\n";
    robots_rules *rules = parse_robots_rules(text.data(), text.size(), "127.0.0.2", "qvbot", nullptr);
    ASSERT_NE(rules, nullptr);
    // The sixteen scripts are identical because the order in which the threads connect is not
    // fixed: whichever script a connection meets, it serves.
    std::vector<peer_script> scripts(kThreads * kExchangesEach,
                                     peer_script().expect("\r\n\r\n").send("HTTP/1.0 200 OK\r\n\r\nsame page"));
    scripted_peer peer("127.0.0.2", scripts);
    ASSERT_TRUE(peer.ok());
    // Atomic because the spiders raise it at the same time; a plain int would be a data race.
    std::atomic<int> good{0};
    std::vector<std::thread> spiders;
    for (int t = 0; t < kThreads; t++)
        spiders.emplace_back([&, t] {
            // Request and response belong to one thread and are reused for its four exchanges, so
            // the rules record and the peer are what the threads share.
            request_http *request = init_request_http();
            response_http *response = init_response_http();
            for (int i = 0; i < kExchangesEach; i++) {
                const std::string page = peer.url("/t" + std::to_string(t) + "/" + std::to_string(i));
                const bool allowed = is_allowed_robots_rules(rules, page.c_str()) == 1 &&
                                     is_allowed_robots_rules(rules, "http://127.0.0.2/private/x") == 0;
                set_url_request_http(request, page.c_str());
                // The reply carries no Content-Length header, so the 9 has to come from the body
                // itself: "same page" is nine bytes.
                if (allowed && perform_request_with_timeout_http_client(request, response, nullptr, 2000000) == 200 &&
                    get_content_length_response_http(response) == 9)
                    good++;
            }
            free_response_http(response);
            free_request_http(request);
        });
    // The lambdas hold references to rules, peer and good, so the joins must come before the count
    // is read and the record freed.
    for (std::thread &spider : spiders)
        spider.join();
    EXPECT_EQ(good.load(), kThreads * kExchangesEach);
    free_robots_rules(rules);
}

}   // namespace
