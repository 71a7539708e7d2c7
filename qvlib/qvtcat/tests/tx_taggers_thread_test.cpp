// Threads tagging with one rule-based tagger through one pattern data record, each with its
// own engine, find what one thread finds: the tagger and its syntax classes are only read.
#include "qvtcat/tx/tx_match.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_taggers_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "zade/alph_o.h"

namespace {

TEST(TxTaggersThreads, ThreadsTagWithOneRuleTagger)
{
    tx_taggers_test::RuleTaggerData d;
    const uint32_t tags_before = nbStrings_alph_o(d.data->hntagger->dictionary->tag_alphabet);
    const auto run = [&d] {
        tx_call_test::Session s;
        set_tagging_tx_context(s.context, 1);
        std::set<tx_call_test::Match> seen;
        for (int r = 0; r < 20; r++)
            for (const char *text : {"the big dogs", "big dog the big dog", "nothing"}) {
                match_analyze_tx_new(s.result, text, d.data, s.context, s.engine, nullptr);
                for (const tx_call_test::Match &m : tx_call_test::matches_of(s.result, d.data))
                    seen.insert(m);
            }
        return seen;
    };
    const std::set<tx_call_test::Match> single = run();
    ASSERT_EQ(single.size(), 3u);
    std::vector<std::set<tx_call_test::Match>> found(2);
    std::vector<std::thread> threads;
    for (auto &slot : found)
        threads.emplace_back([&run, &slot] { slot = run(); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &slot : found)
        EXPECT_EQ(slot, single);
    EXPECT_EQ(nbStrings_alph_o(d.data->hntagger->dictionary->tag_alphabet), tags_before);
}

}   // namespace
