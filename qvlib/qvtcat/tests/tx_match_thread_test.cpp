// Threads matching over one pattern data record, each with its own engine and result, find
// what a single thread finds: matching writes nothing shared (the text automaton, new words
// and markers go into each engine's copy of the pattern alphabet).
#include "qvtcat/tx/tx_match.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

const std::vector<std::string> kTexts = {
    "Trip to new york: football, weather; Cat 42 ABC7",
    "to new york and to new york again 41",
    "nothing here at all",
    "Cat cat CAT abc1 abc2 weather 49",
};

std::vector<std::set<tx_call_test::Match>> run_all(const tx_data *data, int rounds)
{
    tx_call_test::Session s;
    std::vector<std::set<tx_call_test::Match>> out;
    for (int r = 0; r < rounds; r++)
        for (size_t i = 0; i < kTexts.size(); i++) {
            match_analyze_tx_new(s.result, kTexts[i].c_str(), data, s.context, s.engine, nullptr);
            if (r == 0)
                out.push_back(tx_call_test::matches_of(s.result, data));
            else
                EXPECT_EQ(tx_call_test::matches_of(s.result, data), out[i]);   // warm calls answer alike
        }
    return out;
}

TEST(TxMatchThreads, ThreadsOnOnePatternSetFindWhatOneThreadFinds)
{
    tx_test::fixture f(tx_call_test::main_set());
    alph_o *shared = f.alphabet();
    const uint32_t letters_before = nbStrings_alph_o(shared);
    const std::vector<std::set<tx_call_test::Match>> single = run_all(f.data, 1);
    ASSERT_FALSE(single[0].empty());

    std::vector<std::vector<std::set<tx_call_test::Match>>> found(2);
    std::vector<std::thread> threads;
    for (auto &slot : found)
        threads.emplace_back([&f, &slot] { slot = run_all(f.data, 20); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &slot : found)
        EXPECT_EQ(slot, single);
    // No word of the texts reached the shared alphabet.
    EXPECT_EQ(nbStrings_alph_o(shared), letters_before);
    EXPECT_EQ(inString_alph_o(shared, "football", nullptr), QV_NONE);
}

}   // namespace
