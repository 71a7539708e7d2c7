// The rotating logger shared by several threads: messages built in pieces stay whole and
// none is lost while volumes rotate underneath.
#include "qvlog/qvlogger.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"

// Four threads write 150 messages each through one logger, building every message in three pieces
// between start and finish, and the volumes are then read back. A piece of another thread inside a
// message, a lost entry or a changed order would show there. The limit of 9 retires a volume after
// its tenth entry, so 600 entries fill 60 volumes, fewer than the 100 allowed, and none is
// dropped.
TEST(QvLoggerThreads, PiecewiseMessagesStayWholeAcrossRotations)
{
    constexpr int kThreads = 4;
    constexpr int kMessages = 150;
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("shared");
    qvlogger *logger = open_qvlogger(prefix.c_str(), ".log");
    ASSERT_NE(logger, nullptr);
    set_max_number_of_files_qvlogger(logger, 100);    // enough to keep every volume
    set_max_number_of_entries_qvlogger(logger, 9);
    start_qvlogger(logger);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([logger, t] {
            for (int i = 0; i < kMessages; i++) {
                start_message_qvlogger(logger);
                printf_add_to_message_qvlogger(logger, "t%d", t);
                add_to_message_qvlogger(logger, ":");
                printf_add_to_message_qvlogger(logger, "%d\n", i);
                finish_message_qvlogger(logger);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    close_qvlogger(logger);

    // Every entry once, each line "stamp 0 \tt<thread>:<i>"; per thread in order overall.
    std::map<int, std::vector<int>> seen;
    // Higher numbers are older, so counting down reads the entries in the order they were written,
    // which the last check needs.
    for (int volume = 100; volume >= 1; volume--) {
        const std::string text = qv_test::bytes_of_file(prefix + "-vol-" + std::to_string(volume) + ".log");
        size_t begin = 0;
        while (begin < text.size()) {
            const size_t end = text.find('\n', begin);
            ASSERT_NE(end, std::string::npos);
            const std::string line = text.substr(begin, end - begin);
            // The match begins at the thread number, so adding 4 skips "0", space, tab and "t":
            // from "0 \tt2:17" sscanf reads 2 and 17.
            const size_t tab = line.find("0 \tt");
            ASSERT_NE(tab, std::string::npos) << line;
            int thread = -1;
            int index = -1;
            ASSERT_EQ(sscanf(line.c_str() + tab + 4, "%d:%d", &thread, &index), 2) << line;
            seen[thread].push_back(index);
            begin = end + 1;
        }
    }
    ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads));
    for (const auto &[thread, indexes] : seen) {
        ASSERT_EQ(indexes.size(), static_cast<size_t>(kMessages)) << thread;
        for (int i = 0; i < kMessages; i++)
            EXPECT_EQ(indexes[i], i) << thread;
    }
}
