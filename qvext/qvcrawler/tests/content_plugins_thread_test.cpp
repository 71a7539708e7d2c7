#include "qvcrawler/content_plugins.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"

namespace {

// Spiders share one plug-in process: every answer must be the one to its own request.
TEST(ContentPluginsThreads, ThreadsSharingOnePluginEachGetTheirOwnAnswers)
{
    content_plugin_set *set = init_content_plugin_set();
    ASSERT_NE(set, nullptr);
    std::string program = QV_TEST_CONTENT_PLUGIN;
    char mode[] = "greet";
    char *argv[] = {program.data(), mode, nullptr};
    ASSERT_EQ(attach_content_plugin(set, argv), 1);
    content_plugin_entry e{};
    ASSERT_EQ(get_entry_content_plugin_set(set, 0, &e), 1);
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            d_string *out = init_d_string(64);
            for (int r = 0; r < kRounds; r++) {
                const std::string content(static_cast<size_t>(t * 10 + r % 7), static_cast<char>('a' + t));
                const int32_t n = static_cast<int32_t>(content.size());
                if (e.recognize_content(content.data(), n, e.data) != (n & 255))
                    wrong[t]++;
                int32_t type = -1;
                const std::string upper(content.size(), static_cast<char>('A' + t));
                if (e.convert(content.data(), n, nullptr, nullptr, out, &type, e.data) != 1 || type != 2 ||
                    std::string(get_buff_d_string(out), last_c_d_string(out)) != upper)
                    wrong[t]++;
                set_certainty_threshold_content_plugin_set(set, r);
                (void)get_certainty_threshold_content_plugin_set(set);
            }
            free_d_string(out);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(wrong[t], 0) << t;
    free_content_plugin_set(set);
}

}  // namespace
