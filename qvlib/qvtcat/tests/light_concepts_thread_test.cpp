// One light-concept object shared by four threads, each with its own engine and results
// reused over every text: each thread finds what one thread alone finds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/tests/light_concepts_test_support.h"

namespace {

using light_concepts_test::row;

const char *const kTexts[] = {
    "New York and Paris in 1999",
    "xaby ab Paris",
    "no concept here",
    "Paris 2001 New York 1875 York",
};

// Every text's rows, extracted rounds times with one engine and one result.
std::vector<std::vector<row>> rows_of_all(const light_concepts *lc, int rounds)
{
    light_concepts_results *results = init_light_concepts_results();
    light_concepts_engine *engine = init_light_concepts_engine();
    d_string *name = init_d_string(16);
    std::vector<std::vector<row>> all;
    for (int round = 0; round < rounds; round++) {
        all.clear();
        for (const char *text : kTexts) {
            std::vector<row> &rows = all.emplace_back();
            if (extract_light_concepts(results, text, lc, engine, round % 2) != 1)
                continue;   // an empty entry differs from the single-thread answer
            for (uint32_t i = 0; i < results->nb_matches; i++)
                rows.emplace_back(get_at_d_strings(name, results->names, i), get_at_dl_tab(results->first_token, i),
                                  get_at_dl_tab(results->last_token, i), get_at_dl_tab(results->start_offset, i),
                                  get_at_dl_tab(results->end_offset, i));
        }
    }
    free_d_string(name);
    rm_light_concepts_engine(engine, 0);
    rm_light_concepts_results(results, 0);
    return all;
}

TEST(LightConceptsThreads, FourThreadsAgreeWithOne)
{
    light_concepts_test::blank_tokenizer t;
    light_concepts_test::object_holder o(light_concepts_test::build_of(
        t.tk, {{"City", "New York"}, {"City", "Paris"}, {"Place", "Paris"}, {"Name", "York"}},
        {{"Year", "1[89][0-9][0-9]"}, {"Year", "2[0-9][0-9][0-9]"}, {"K", "xaby"}, {"K", "ab"}}));
    ASSERT_NE(o.lc, nullptr);
    // An odd count ends on flag 0, the mode whose answer is checked.
    constexpr int kRounds = 15;
    const std::vector<std::vector<row>> alone = rows_of_all(o.lc, kRounds);
    ASSERT_EQ(alone.size(), std::size(kTexts));
    ASSERT_FALSE(alone[0].empty());
    ASSERT_FALSE(alone[1].empty());
    std::vector<std::vector<std::vector<row>>> got(4);
    std::vector<std::thread> threads;
    for (auto &slot : got)
        threads.emplace_back([&slot, &o] { slot = rows_of_all(o.lc, kRounds); });
    for (auto &thread : threads)
        thread.join();
    for (const auto &rows : got)
        EXPECT_EQ(rows, alone);
}

}  // namespace
