// Threads matching over one record rebuilt over an image, each with its own engine and
// result, find what the source record finds: the relocated parts are only read, and what
// they make on first use is published once.
#include "qvtcat/tx/tx_data_image.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_image_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_match.h"

namespace {

const std::vector<std::string> kTexts = {
    "Trip to new york: football, weather; Cat 42 ABC7",
    "to new york and to new york again 41",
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
                EXPECT_EQ(tx_call_test::matches_of(s.result, data), out[i]);
        }
    return out;
}

TEST(TxDataImageThreads, ThreadsOnOneRelocatedRecordFindWhatTheSourceFinds)
{
    tx_test::fixture f(tx_call_test::main_set());
    ASSERT_TRUE(tx_image_sample::freeze_pattern_alphabet(f.data));
    const std::vector<std::set<tx_call_test::Match>> single = run_all(f.data, 1);
    ASSERT_FALSE(single[0].empty());
    tx_image_sample::moved_data moved(f.data);
    ASSERT_NE(moved.data, nullptr);

    std::vector<std::vector<std::set<tx_call_test::Match>>> found(2);
    std::vector<std::thread> threads;
    for (auto &slot : found)
        threads.emplace_back([&moved, &slot] { slot = run_all(moved.data, 10); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &slot : found)
        EXPECT_EQ(slot, single);
}

}  // namespace
