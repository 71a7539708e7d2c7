// One automaton tokenizer with every kind of resource, and the standard Unicode word
// tokenizer, each shared by several threads through its tokenizer object, each thread with
// tokens of its own: every thread reads what one reads alone.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPasses = 20;

std::vector<std::string> pass(tokenizer_o *tk, const char *text)
{
    std::vector<std::string> out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out.push_back(aut_test::describe(k, true));
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

// Each of kThreads threads cuts text kPasses times through tk: every pass gives what one
// pass alone gives.
void expect_every_thread_alike(tokenizer_o *tk, const char *text)
{
    const std::vector<std::string> alone = pass(tk, text);
    ASSERT_GT(alone.size(), 8u);
    std::latch start(kThreads);
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int p = 0; p < kPasses; p++)
                same[i] += pass(tk, text) == alone ? 1 : 0;
        });
    for (std::thread &th : threads)
        th.join();
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(same[i], kPasses) << "thread " << i;
}

TEST(AutTokenizerThreads, SharedTokenizerGivesEveryThreadTheSameTokens)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    aut_tokenizer *at = aut_test::build(dir, {"[^ ]+,2\n[A-Za-z']+,2\n[0-9]+,4\n[.],5\nMr,TRAIL,[.],2\n",
                                              "New York\nNew York City:7:city\n", "don't:do/n't:2\n",
                                              "\\x3a\\x29,5\n", true});
    ASSERT_NE(at, nullptr);
    add_case_mapping_aut_tokenizer(at, aut_test::write_ascii_case_mapping(dir).c_str());
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
    expect_every_thread_alike(tk, "Mr. Smith don't live in New York City 42 times hi:) ...");
    rm_tokenizer_o(tk, 0);
}

// The standard Unicode word tokenizer's normaliser keeps what it learns in each token.
TEST(AutTokenizerThreads, TheStandardUnicodeTokenizerLowersAlikeInEveryThread)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    tokenizer_o *tk = aut_test::unicode_tokenizer_of(dir, "00C9;LATIN CAPITAL LETTER E WITH ACUTE;Lu;0;L;;;;;N;;;;00E9;\n"
                                                          "0391;GREEK CAPITAL LETTER ALPHA;Lu;0;L;;;;;N;;;;03B1;\n"
                                                          "0420;CYRILLIC CAPITAL LETTER ER;Lu;0;L;;;;;N;;;;0440;\n"
                                                          "2014;EM DASH;Pd;0;ON;;;;;N;;;;;\n");
    ASSERT_NE(tk, nullptr);
    expect_every_thread_alike(tk, "\xC3\x89" "COLE \xCE\x91\xCE\x91 \xD0\xA0\xD0\xA0\xE2\x80\x94x well-known a b c "
                                  "d \xC3\x89t\xC3\xA9");
    rm_tokenizer_o(tk, 0);
}

}  // namespace
