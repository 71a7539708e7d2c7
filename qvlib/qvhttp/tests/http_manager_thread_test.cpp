// One HTTP manager shared by fetching threads, as a crawler shares it: every fetch stores
// the cookies its response sets and answers a Basic challenge, so both jars are written
// while other threads read them to build requests; and threads taking and giving back kept
// connections of their own origins. Run under ThreadSanitizer.
#include "qvhttp/http_manager.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/authentication.h"
#include "qvhttp/cookie_jar.h"
#include "qvhttp/http_settings.h"
#include "qvhttp/request.h"
#include "qvhttp/tests/manager_test_server.h"

namespace {

using manager_test::Reply;
using manager_test::Server;

void give_credentials(request_http *, authenticator *fresh, void *data)
{
    static_cast<std::atomic<int> *>(data)->fetch_add(1);
    set_credential_authenticator(fresh, "user", "pass");
}

TEST(HttpManagerThreads, FetchingThreadsShareTheJars)
{
    constexpr int kThreads = 4, kFetches = 10;
    Server server([](int n, const std::string &head) {
        if (head.find("\r\nAuthorization: Basic ") == std::string::npos)
            return Reply{"HTTP/1.1 401 X\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n"
                         "Connection: keep-alive\r\n\r\n"};
        const std::string body = "page";
        return Reply{"HTTP/1.1 200 OK\r\nSet-Cookie: c" + std::to_string(n % 7) + "=" + std::to_string(n) +
                         "; Path=/\r\nContent-Length: 4\r\nConnection: close\r\n\r\n" + body,
                     true};
    });
    http_manager *manager = init_http_manager();
    set_timeout_http_settings(get_http_settings_http_manager(manager), 10);
    std::atomic<int> asked{0};
    set_require_authentication_callback_http_manager(manager, give_credentials, &asked);
    std::atomic<int> fetched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            request_http *request = init_request_http();
            response_http *response = init_response_http();
            for (int i = 0; i < kFetches; i++) {
                const std::string url = server.base() + "/t" + std::to_string(t) + "/" + std::to_string(i);
                generate_request_http_manager(request, manager, url.c_str(), nullptr);
                if (get_uri_http_manager(manager, request, response, nullptr) == 1)
                    fetched++;
            }
            free_request_http(request);
            free_response_http(response);
        });
    for (std::thread &t : threads)
        t.join();
    server.stop();
    EXPECT_EQ(fetched.load(), kThreads * kFetches);
    EXPECT_EQ(get_nb_cookies_cookie_jar(get_cookie_jar_http_manager(manager)), 7u);
    // Once a value is stored, later requests carry it: each thread is asked at most once.
    EXPECT_LE(asked.load(), kThreads);
    EXPECT_GE(asked.load(), 1);
    free_http_manager(manager);
}

TEST(HttpManagerThreads, ThreadsKeepConnectionsOfTheirOwnOrigins)
{
    constexpr int kThreads = 4, kFetches = 10;
    std::vector<std::unique_ptr<Server>> servers;
    for (int t = 0; t < kThreads; t++)
        servers.push_back(std::make_unique<Server>([t](int n, const std::string &) {
            return Reply{manager_test::ok_reply(std::to_string(t) + "/" + std::to_string(n))};
        }));
    http_manager *manager = init_http_manager();
    set_timeout_http_settings(get_http_settings_http_manager(manager), 10);
    set_keep_connections_http_manager(manager, 1);
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            request_http *request = init_request_http();
            response_http *response = init_response_http();
            for (int i = 0; i < kFetches; i++) {
                const std::string url = servers[t]->base() + "/" + std::to_string(i);
                generate_request_http_manager(request, manager, url.c_str(), nullptr);
                uint64_t n = 0;
                const char *bytes = get_uri_http_manager(manager, request, response, nullptr) == 1
                                        ? get_content_and_length_response_http(response, &n)
                                        : "";
                if (std::string(bytes, n) == std::to_string(t) + "/" + std::to_string(i))
                    right++;
            }
            free_request_http(request);
            free_response_http(response);
        });
    for (std::thread &t : threads)
        t.join();
    free_http_manager(manager);   // closes the kept connections, so the servers can stop
    EXPECT_EQ(right.load(), kThreads * kFetches);
    for (const auto &server : servers) {
        server->stop();
        EXPECT_EQ(server->accepts(), 1);
    }
}

}  // namespace
