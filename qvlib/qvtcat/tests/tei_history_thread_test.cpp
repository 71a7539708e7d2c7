// Several threads link names over one shared engine, each adding its own first names and
// attributes: each gets the links one thread alone gets, and the engine's alphabet gains
// no letter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtcat/tests/tei_history_support.h"

namespace {

using tei_history_test::Thread;

// Names unique to thread k, so that a shared alphabet would be written by every thread.
std::vector<int> link_names(lei *engine, int k)
{
    Thread t(engine);
    const std::string first = "First" + std::to_string(k);
    const std::string second = "Last" + std::to_string(k);
    t.name(0, 1, (first + " " + second).c_str(), first.c_str(), second.c_str());
    t.name(3, 3, "Bill", "bill", nullptr);
    t.name(5, 5, second.c_str(), nullptr, second.c_str());
    t.pronoun(7, "he");
    t.name(9, 9, "William", "william", nullptr);
    return t.links();
}

TEST(NameHistoryThreads, SharedEngineAlphabetIsNeverWritten)
{
    qv_test::ScratchDir dir;
    lei *engine = tei_history_test::names_engine(dir);
    const uint32_t before = nbStrings_alph_o(engine->alphabet);
    const std::vector<int> want = {-1, -1, 0, 0, 1};
    ASSERT_EQ(link_names(engine, 99), want);

    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; k++)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 20; round++)
                if (link_names(engine, k * 100 + round) != want)
                    mismatches[k]++;
        });
    for (std::thread &th : threads)
        th.join();
    for (int k = 0; k < kThreads; k++)
        EXPECT_EQ(mismatches[k], 0) << k;
    EXPECT_EQ(nbStrings_alph_o(engine->alphabet), before);
    EXPECT_EQ(inString_alph_o(engine->alphabet, "Last0", nullptr), QV_NONE);
    rm_lei(engine, 0);
}

}  // namespace
