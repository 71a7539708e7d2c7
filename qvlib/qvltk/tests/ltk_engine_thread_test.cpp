// One tokenizer shared by several threads, each with a linguistic engine of its own: every
// thread borrows sentence records and strings from its engine, fills them from the shared
// tokenizer and gets what a single thread gets.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr int kThreads = 4;

// Every sentence joined, through records and strings borrowed from the engine.
std::string joined(ltk_engine *e, tokenizer_o *tk, const std::vector<std::string> &sentences)
{
    std::string out;
    for (const std::string &s : sentences) {
        sent_info *si = get_sent_info_ltk_engine(e, tk);
        sent_info *spare = get_sent_info_ltk_engine(e, tk);   // two at once: the pool grows
        d_string *flat = get_ds_ltk_engine(e);
        tokenize_to_sent_info(si, s.c_str(), tk);
        tokenize_to_sent_info(spare, s.c_str(), tk);
        out += sent_info_to_flat_string(flat, si, 0, nullptr);
        out += nb_words_sent_info(spare) == nb_words_sent_info(si) ? "|" : "#";
        release_ds_ltk_engine(e, flat);
        release_sent_info_ltk_engine(e, spare);
        release_sent_info_ltk_engine(e, si);
    }
    return out;
}

}   // namespace

TEST(LtkEngineThreads, EachThreadFillsRecordsOfItsOwnEngine)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    std::vector<std::string> sentences;
    for (int i = 0; i < 50; i++)
        sentences.push_back("sentence " + std::to_string(i) + " has, in all, " + std::to_string(i % 7) + " words.");

    ltk_engine *mine = init_ltk_engine();
    const std::string expected = joined(mine, tk, sentences);
    rm_ltk_engine(mine, 0);
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            ltk_engine *e = init_ltk_engine();
            start.arrive_and_wait();
            for (int round = 0; round < 10; round++)
                seen[i] = joined(e, tk, sentences);
            rm_ltk_engine(e, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, expected);
    rm_tokenizer_o(tk, 0);
}
