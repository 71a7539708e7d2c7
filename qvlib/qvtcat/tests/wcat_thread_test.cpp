// Four threads matching one weighted category matcher, each with its own engine and result,
// agree with one thread: the shared record is only read.
#include "qvtcat/wcat/wcat.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtcat/tests/wcat_test_support.h"

namespace {

using wcat_test::BuildFiles;
using wcat_test::reported;
using wcat_test::Reported;
using wcat_test::wcat_guard;

TEST(WcatThreads, FourThreadsAgreeWithOne)
{
    BuildFiles files;
    wcat_guard g{files.build("__threshold,sports:2\ngoal,sports:1\nmatch point,sports:1.5\n"
                             "__threshold,space:1\nNASA_C,space:1\nrocket,space:0.25\n")};
    ASSERT_NE(g.w, nullptr);
    const std::vector<std::string> texts = {"a goal, a goal and a match point", "NASA rocket rocket",
                                            "rocket rocket rocket rocket goal", "nothing", "nasa goal match point"};
    std::vector<std::vector<Reported>> expected;
    for (const std::string &t : texts)
        expected.push_back(reported(g.w, t.c_str()));
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&, k] {
            wcat_engine *engine = init_wcat_engine();
            for (int round = 0; round < 50; round++)
                for (size_t i = 0; i < texts.size(); i++)
                    if (reported(g.w, texts[i].c_str(), engine) != expected[i])
                        failures[static_cast<size_t>(k)]++;
            rm_wcat_engine(engine, 0);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
