// Spiders reading the shared request settings while the administration pages change them.
#include "qvcrawler/request_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"

namespace {

// Each reader checks answers that stay fixed or may take one of two values while the writer
// changes the settings around them. A mixture of old and new data would show as a third value.
constexpr int kReaders = 4;
constexpr int kRounds = 300;

TEST(RequestSettingsThreads, ReadersSeeWholeAnswersWhileAWriterAdds)
{
    request_settings *settings = init_request_settings(nullptr);
    ASSERT_NE(settings, nullptr);
    // This credential and the cookie below are entered before any thread starts and are not
    // changed later, so readers must find them in every round.
    ASSERT_EQ(add_credential_request_settings(settings, "127.0.0.2:8080", "ann", "pw"), 1);
    ASSERT_EQ(add_cookie_request_settings(settings, "127.0.0.2", "/", "sid", "1"), 1);
    std::atomic<bool> writing{true};
    // The readers count mismatches here, and the total is checked once after all threads have
    // ended.
    std::atomic<int> bad{0};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; i++) {
            const std::string n = std::to_string(i);
            add_credential_request_settings(settings, ("127.0.1." + n).c_str(), "u", n.c_str());
            add_cookie_free_name_request_settings(settings, ("x" + n + ".test").c_str());
            add_cookie_request_settings(settings, "127.0.0.3", "/", ("k" + n).c_str(), n.c_str());
            add_substitution_request_settings(settings, n.c_str(), n.c_str());
            // Even rounds set 3 and odd rounds 5. As 3 is also the starting value, a reader may
            // see no other number, whenever it looks.
            set_retries_request_settings(settings, static_cast<uint32_t>(i % 2 == 0 ? 3 : 5));
            set_proxy_request_settings(settings, i % 2 == 0 ? "" : "127.0.0.9:3128");
        }
        writing = false;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; r++)
        readers.emplace_back([&] {
            d_string *out = init_d_string(64);
            int rounds = 0;
            // A reader does at least ten rounds, even if the writer has finished before it starts.
            while (writing || rounds < 10) {
                rounds++;
                if (find_credential_request_settings(settings, "http://127.0.0.2:8080/x", out) != 1 ||
                    std::string(get_buff_d_string(out)).rfind("Basic ", 0) != 0)
                    bad++;
                // The answer changes from 0 to 1 once the writer has added x1.test, so both are
                // right during the run and any other number is counted.
                if (are_cookies_disabled_request_settings(settings, "http://www.x1.test/") != 0 &&
                    are_cookies_disabled_request_settings(settings, "http://www.x1.test/") != 1)
                    bad++;
                if (cookies_for_url_request_settings(settings, "http://127.0.0.2/", out) != 1 ||
                    std::string(get_buff_d_string(out)) != "sid=1; ")
                    bad++;
                const uint32_t retries = get_retries_request_settings(settings);
                if (retries != 3 && retries != 5)
                    bad++;
                get_proxy_request_settings(settings, out);
                const std::string proxy = get_buff_d_string(out);
                if (!proxy.empty() && proxy != "127.0.0.9:3128")
                    bad++;
                if (get_cookie_count_request_settings(settings) == 0)
                    bad++;
            }
            free_d_string(out);
        });
    writer.join();
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // The writer's 300 credentials and the one entered at the start make 301, so no addition was
    // lost.
    EXPECT_EQ(get_credential_count_request_settings(settings), static_cast<uint32_t>(kRounds + 1));
    EXPECT_EQ(are_cookies_disabled_request_settings(settings, "http://www.x7.test/"), 1);
    free_request_settings(settings);
}

}   // namespace
