// One tagger tokenizer shared by threads: each thread's tokens carry their own result, so the
// words every thread sees are those one thread alone sees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Gives each token as "start-end:text " with end inclusive, so "0-1:ab 3-4:cd " for two words.
// Each call takes its own token through held_token, so calls running at the same time share the
// tokenizer but not the token.
std::string words_of(tokenizer_o *tk, const char *text)
{
    std::string words;
    held_token held(tk);
    token *t = held.get();
    if (t == nullptr)
        return "no token";
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text))
        words += std::to_string(at->start) + "-" + std::to_string(at->end) + ":" + f_token_word(at) + " ";
    return words;
}

TEST(TaggerOThreadTest, ThreadsShareOneTaggerTokenizer)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    dtagger_parts_test::PartsMaker parts;
    auto *tagger = reinterpret_cast<tagger_o *>(parts.thai());
    ASSERT_NE(tagger, nullptr);
    // This use belongs to the test and is given back by rm_tagger_o at the end; the tokenizer
    // takes a further use of its own.
    set_incrmnt_count_tagger_o(tagger);
    tokenizer_o *tk = to_tokenizer_o_tagger_o(tagger);
    ASSERT_NE(tk, nullptr);

    const std::vector<std::string> texts = {"the dog. the cat", "cat cat dog", "zzz 42 .", "a b c d e f g"};
    std::vector<std::string> alone;
    // The expected words are gathered before any thread starts.
    for (const std::string &text : texts)
        alone.push_back(words_of(tk, text.c_str()));

    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; round++)
                for (size_t k = 0; k < texts.size(); k++) {
                    // Thread i begins at text i, so the threads work on different texts at the
                    // same time; thread 1 takes texts 1, 2, 3, 0.
                    const std::string words = words_of(tk, texts[(k + i) % texts.size()].c_str());
                    // One round is kept, so seen[i][k] is thread i's k-th text. Each thread
                    // appends to its own inner vector, which needs no lock.
                    if (round == 0)
                        seen[i].push_back(words);
                }
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; i++)
        for (size_t k = 0; k < texts.size(); k++)
            EXPECT_EQ(seen[i][k], alone[(k + i) % texts.size()]) << i << " " << k;
    rm_tokenizer_o(tk, 0);
    rm_tagger_o(tagger, 0);
}

}  // namespace
