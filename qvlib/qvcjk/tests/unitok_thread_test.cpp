// One mixed-script tokenizer shared by threads, each with its own token (and so its own
// English token): every thread gets the tokens a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/unitok_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

TEST(UnitokThreadTest, ThreadsSharingOneTokenizerGetTheSameTokens)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    tokenizer_o *tk = unitok_support::unitok_tokenizer();
    ASSERT_NE(tk, nullptr);
    const std::vector<std::string> texts = {"\xE4\xB8\xAD" "abc 12\xE6\x96\x87 def", "   ", "x\xC3\xA9y\x80z",
                                            "\xEF\xBC\xA1\xEF\xBC\xA2 end."};
    std::vector<std::vector<std::string>> expected;
    for (const std::string &text : texts)
        expected.push_back(unitok_support::cut(tk, text.c_str()));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < mismatches.size(); i++)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; round++)
                for (size_t k = 0; k < texts.size(); k++)
                    mismatches[i] += unitok_support::cut(tk, texts[k].c_str()) != expected[k] ? 1 : 0;
        });
    for (auto &t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    rm_tokenizer_o(tk, tk->owner);
}

}  // namespace
