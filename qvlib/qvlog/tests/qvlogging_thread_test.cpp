// One log channel written by several threads: the channel's lock serialises the writers,
// their scratch strings and the time engine.
#include "qvlog/qvlogging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"

// Four threads write 200 lines each to one channel, and the file must then hold every line
// unbroken. Even numbers go out as INFO and odd ones as FATAL, so writers of two levels share the
// same file. Each expected line is searched for, and the count of line feeds, 4 * 200 = 800, shows
// that no extra line was written.
TEST(QvLoggingThreads, ConcurrentMessagesLandWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("channel.log");
    qvlogging *channel = init_qvlogging();
    ASSERT_NE(channel, nullptr);
    set_msg_format_qvlogging(channel, "%l|%m|%s\n");
    // A new channel writes only FATAL, so INFO gets the same writer, with the channel as its data.
    set_callback_qvlogging(channel, QVLOGGING_INFO, qvlogging_write_func, channel);
    ASSERT_EQ(open_qvlogging(channel, path.c_str(), 1), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([channel, t] {
            for (int i = 0; i < kLines; i++)
                write_message_qvlogging(channel, i % 2 == 0 ? QVLOGGING_INFO : QVLOGGING_FATAL, "mod", "%d-%d", t,
                                        i);
        });
    for (std::thread &thread : threads)
        thread.join();
    free_qvlogging(channel);

    const std::string text = qv_test::bytes_of_file(path);
    for (int t = 0; t < kThreads; t++)
        for (int i = 0; i < kLines; i++) {
            const std::string level = i % 2 == 0 ? "INFO" : "FATAL";
            const std::string line = level + "|mod|" + std::to_string(t) + "-" + std::to_string(i) + "\n";
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kLines);
}
