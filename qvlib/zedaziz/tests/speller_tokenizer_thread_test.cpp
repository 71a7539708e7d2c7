#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

std::string words_of(tokenizer_o *tk, const char *text)
{
    std::string out;
    held_token t(tk);
    for (token *got = first_token_tokenizer_o(tk, t.get(), text); got != nullptr;
         got = next_token_tokenizer_o(tk, t.get(), text))
        out += std::string(get_buff_d_string(got->text)) + "|";
    return out;
}

}  // namespace

TEST(SpellerTokenizerThreads, OneTokenizerCutsForEveryThread)
{
    tokenizer_o *tk = init_tokenizer_o_speller_tokenizer();
    ASSERT_NE(tk, nullptr);
    qv_test::expect_same_answer_in_threads([&] { return words_of(tk, "can't stop O'Brien, e.g.x etc. x+y"); });
    rm_tokenizer_o(tk, 0);
}

// Keeping hyphens may be switched on while other threads cut text. The switch is read
// hyphen by hyphen, so a cut under way may see it on for one token and off for the one
// before: each token is whole, and the cut is the one before the switch, the one after
// it, or the switch falling at the hyphen, which then opens the next token.
TEST(SpellerTokenizerThreads, KeepingHyphensWhileOthersCut)
{
    tokenizer_o *tk = init_tokenizer_o_speller_tokenizer();
    ASSERT_NE(tk, nullptr);
    const std::set<std::string> possible = {"well|known|words|", "well-known|words|", "well|-known|words|"};
    std::atomic<int> odd{0};
    std::vector<std::thread> cutting;
    for (int i = 0; i < 3; ++i)
        cutting.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                if (possible.count(words_of(tk, "well-known words")) == 0)
                    ++odd;
        });
    set_keep_hyphens();
    for (std::thread &t : cutting)
        t.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(words_of(tk, "well-known"), "well-known|");
    rm_tokenizer_o(tk, 0);
}
