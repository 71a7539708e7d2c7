// One wrapper shared by threads, each with its own token records: the same tokens as alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Cuts three texts on one thread first, then has four threads cut them 50 times each through the
// same tokenizer and counts the differences. tokens_of takes a fresh token record per call, so
// only the tokenizer itself is shared.
TEST(ChineseTkzoThreadTest, ThreadsSharingOneTokenizerCutAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    tokenizer_o *tk = chinese_tkzo_support::wrap(
        chinese_utf8_support::segmenter_of(chinese_tkzo_support::fixture_words()), nullptr);
    ASSERT_NE(tk, nullptr);
    const std::vector<std::string> texts = {
        "\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x88\x91\xE4\xBB\xAC\xE4\xB8\xAD\xE5\x9B\xBD", "ab \xE6\x97\xA5\xE6\x9C\xAC cd",
        "\xE4\xBA\xBA\xE6\xB0\x91 12 \xC3\xA9"};
    std::vector<std::string> alone;
    for (const std::string &t : texts)
        alone.push_back(chinese_tkzo_support::tokens_of(tk, t, true));
    // One counter per worker, written by that worker alone and read after the joins, so plain ints
    // are enough. Comparing inside the loop catches a wrong answer in any round, not just the
    // last.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t w = 0; w < mismatches.size(); w++)
        threads.emplace_back([&, w] {
            for (int round = 0; round < 50; round++)
                for (size_t i = 0; i < texts.size(); i++)
                    if (chinese_tkzo_support::tokens_of(tk, texts[i], true) != alone[i])
                        mismatches[w]++;
        });
    for (std::thread &t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
