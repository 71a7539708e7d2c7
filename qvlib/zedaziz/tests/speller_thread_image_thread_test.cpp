// One mapped thread speller shared by two threads, each with its own engine: both get the
// answers of the loaded speller, and nothing of the mapping is written (ThreadSanitizer
// runs this file).
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"
#include "zedaziz/tests/thread_speller_image_support.h"

using namespace thread_speller_image_test;

TEST(ThreadSpellerImageThreads, TwoThreadsOnOneMappedSpellerGetTheLoadedAnswers)
{
    speller_test::register_speller_test_kinds();
    thread_speller *ts = thread_speller_over(speller_test::make_tiny_speller_with_cheap_phase(false));
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(ts->sp, nullptr);
    const std::string want = answers_of(ts);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("en.ss");
    ASSERT_EQ(create_mmapfile_thread_speller(ts, path.c_str(), nullptr), 1);
    rm_thread_speller(ts, ts->owner);

    thread_speller *mapped = load_thread_speller(path.c_str(), 1);
    ASSERT_NE(mapped, nullptr);
    std::vector<std::string> got(2);
    std::vector<std::thread> running;
    for (size_t t = 0; t < got.size(); t++)
        running.emplace_back([&, t] {
            for (int round = 0; round < 2; round++)
                got[t] += answers_of(mapped);
        });
    for (std::thread &t : running)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, want + want);
    rm_thread_speller(mapped, 1);
}
