// The process-wide log file written by several threads at once: every write lands whole.
#include "qvlog/unilog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"

// Four threads write 200 lines each to the process-wide log, half of them plain and half with a
// time stamp, and the file is read back line by line. Stamps are cut off and the rest goes into a
// set, which must hold 800 different lines and each expected one; a line broken by another writer
// would match none of them. The log is opened before the threads start and closed after they are
// joined, as unilog requires.
TEST(UnilogThreads, ConcurrentWritesLandWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("process.log");
    ASSERT_EQ(open_unilog(path.c_str(), "w"), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; i++) {
                if (i % 2 == 0)
                    write_format_unilog("plain %d %d\n", t, i);
                else
                    write_format_with_gmttime_unilog("stamped %d %d\n", t, i);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    close_unilog();

    const std::string text = qv_test::bytes_of_file(path);
    std::set<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(begin, end - begin);
        // Only the stamp is removed: "[time]stamped 1 3" becomes "stamped 1 3".
        if (line[0] == '[') {
            const size_t close = line.find(']');
            ASSERT_NE(close, std::string::npos) << line;
            line = line.substr(close + 1);
        }
        lines.insert(line);
        begin = end + 1;
    }
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; t++)
        for (int i = 0; i < kLines; i++) {
            const std::string kind = i % 2 == 0 ? "plain " : "stamped ";
            EXPECT_EQ(lines.count(kind + std::to_string(t) + " " + std::to_string(i)), 1u);
        }
}
