// One Thai tokenizer shared by threads, each with its own token: every thread gets the words
// a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

TEST(ThaiUtkzoThreadTest, ThreadsSharingOneTokenizerGetTheSameWords)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *shell = init_u_tokenizer_o_thai(
        thai_support::make_thai_utkzo({{u"กข", ""}, {u"คงจ", ""}, {u"กขคงจ", "2/3"}}, {u"ฯ"}));
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(get_thai_utkzo(shell), nullptr);
    const std::vector<std::u16string> texts = {u"กขคงจ ฉฉกข\nabcกขฉ", u"คงจฯกขกข คงจ", u"ฉ"};
    std::vector<std::string> expected;
    utoken *token = get_token_u_tokenizer_o(shell);
    ASSERT_NE(token, nullptr);
    for (const auto &t : texts)
        expected.push_back(thai_support::words_of(shell, token, t));
    rm_token_u_tokenizer_o(shell, token, token->owner);

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < mismatches.size(); i++)
        threads.emplace_back([&, i] {
            utoken *own = get_token_u_tokenizer_o(shell);
            if (own == nullptr) {
                mismatches[i]++;
                return;
            }
            for (int round = 0; round < 50; round++)
                for (size_t k = 0; k < texts.size(); k++)
                    mismatches[i] += thai_support::words_of(shell, own, texts[k]) != expected[k] ? 1 : 0;
            rm_token_u_tokenizer_o(shell, own, own->owner);
        });
    for (auto &t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    rm_u_tokenizer_o(shell, 0);
}

}  // namespace
