// One cookie jar shared by threads, as an HTTP manager's fetches share it: writers store and
// replace cookies while readers build Cookie values (which remove expired cookies), count,
// copy cookies out and write the jar. Run under ThreadSanitizer; no thread waits on time.
#include "qvhttp/cookie_jar.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"

namespace {

TEST(CookieJarThreads, WritersAndReadersShareOneJar)
{
    cookie_jar *jar = init_cookie_jar();
    constexpr int kWriters = 3, kReaders = 3, kRounds = 300;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; w++)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; i++) {
                // Ten names per writer, each replaced again and again; every third one already expired.
                const std::string header = "w" + std::to_string(w) + "n" + std::to_string(i % 10) + "=" +
                                           std::to_string(i) + "; Path=/" + (i % 3 == 0 ? "; Max-Age=0" : "");
                network_cookie *cookie = parse_set_cookie_header("http://shared.example.org/a", header.c_str());
                if (cookie == nullptr || set_cookie_cookie_jar(jar, cookie) != 1)
                    bad++;
                free_network_cookie(cookie);
            }
        });
    for (int r = 0; r < kReaders; r++)
        threads.emplace_back([&] {
            d_string *out = init_d_string(64);
            network_cookie *copy = init_network_cookie();
            for (int i = 0; i < kRounds; i++) {
                cookies_for_url_cookie_jar(out, jar, "http://shared.example.org/a/b");
                if (get_buff_d_string(out)[0] != '\0' && get_buff_d_string(out)[0] != 'w')
                    bad++;
                const uint64_t n = get_nb_cookies_cookie_jar(jar);
                if (n > kWriters * 10)
                    bad++;
                if (n > 0)
                    get_nth_cookie_cookie_jar(copy, jar, n - 1);   // may be gone meanwhile: 0 then
                FILE *sink = tmpfile();
                if (sink == nullptr || write_cookie_jar(jar, sink) != 1)
                    bad++;
                if (sink != nullptr)
                    fclose(sink);
            }
            free_network_cookie(copy);
            free_d_string(out);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(get_nb_cookies_cookie_jar(jar), static_cast<uint64_t>(kWriters * 10));
    free_cookie_jar(jar);
}

}  // namespace
