// Threads share one term matcher, each matching with its own engine, and find what one
// thread alone finds.
#include "qvtcat/mcatrules/mcat_term_match.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mcat_term_match_fixture.h"

namespace {

TEST(McatTermMatchThreads, SharedMatcherOwnEngines)
{
    ASSERT_EQ(init_mcat(), 1);
    mcat_test::TermMatcher tm("alpha,1\nalpha beta,2\nb?ta,3\ngam*,4\nQVNUMGT3,5\nbeta  ._L,6\n");
    ASSERT_NE(tm.m, nullptr);
    std::vector<std::string> texts;
    const char *words[] = {"alpha", "Beta", "gamma", "bota", "x/y", "7", "."};
    for (int d = 0; d < 40; d++) {
        std::string text = std::to_string(d % 9) + " ";
        // Successive words lie three places apart in a list of seven, so no word comes twice until
        // all seven have been used. Text 0 takes places 0, 3 and 6 and reads "0 alpha bota . ".
        for (int k = 0; k < 3 + d % 7; k++)
            text += std::string(words[(d * 5 + k * 3) % 7]) + " ";
        texts.push_back(text);
    }
    // Reads the shared matcher and texts but makes its own call and result list, so threads can
    // run it side by side without a lock.
    const auto run_all = [&](mcat_engine *engine) {
        std::vector<mcat_test::Result> out;
        const mcat_test::Call call = mcat_test::full_call(tm.m);
        for (const std::string &text : texts)
            out.push_back(mcat_test::match(engine, text.c_str(), call));
        return out;
    };
    mcat_engine *alone = init_mcat_engine();
    const auto expected = run_all(alone);
    rm_mcat_engine(alone, 0);

    constexpr int threads = 4;
    // Sized before any thread starts: each thread assigns only its own slot and the outer vector
    // never reallocates.
    std::vector<std::vector<mcat_test::Result>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            mcat_engine *engine = init_mcat_engine();
            // Each pass replaces the one before, so the comparison sees the fifth, made by an
            // engine that has already matched all texts four times.
            for (int pass = 0; pass < 5; pass++)
                got[t] = run_all(engine);
            rm_mcat_engine(engine, 0);
        });
    for (std::thread &th : pool)
        th.join();
    size_t hits = 0;
    for (const auto &r : expected)
        hits += r.hits.size();
    // More than 40 hits in all, so equal results cannot simply be equal empty lists.
    EXPECT_GT(hits, texts.size());
    for (int t = 0; t < threads; t++) {
        ASSERT_EQ(got[t].size(), expected.size());
        for (size_t d = 0; d < expected.size(); d++) {
            EXPECT_EQ(got[t][d].hits, expected[d].hits) << t << " " << texts[d];
            EXPECT_EQ(got[t][d].nb_tokens, expected[d].nb_tokens);
        }
    }
}

}  // namespace
