// One Korean dictionary tokenizer shared by threads: each thread with its own token cuts the
// same tokens, with the same analyses, as a thread alone, in coarse and in fine grain.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

TEST(KUtkzoThreads, OneTokenizerServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    // The grain is the dictionary's switch, set before the threads: one tokenizer per grain.
    u_tokenizer_o *coarse = k_utkzo_support::tokenizer_of(true);
    u_tokenizer_o *fine = k_utkzo_support::tokenizer_of(true);
    ASSERT_NE(coarse, nullptr);
    ASSERT_NE(fine, nullptr);
    set_korean_fine_grain_u_tokenizer_o(fine, 1);
    const std::u16string text = u"abc \uB2E4\uB294 \u6F22\u5B57\uAC00\uB098\uB2E4 \uB77C, x1 \uAC00";
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        for (u_tokenizer_o *tokenizer : {coarse, fine}) {
            utoken *token = get_token_u_tokenizer_o(tokenizer);
            for (int pass = 0; pass < 3; pass++)
                for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
                     t = next_token_u_tokenizer_o(tokenizer, token, units))
                    answer += std::to_string(t->start) + "-" + std::to_string(t->end) + ":" + std::to_string(t->type) +
                              ":" + std::to_string(get_korean_token_type_utoken(t)) + ":" +
                              std::to_string(last_c_d_ustring(t->info)) + " ";
            answer += "| ";
            rm_token_u_tokenizer_o(tokenizer, token, 0);
        }
        return answer;
    });
    rm_u_tokenizer_o(coarse, 0);
    rm_u_tokenizer_o(fine, 0);
}

}   // namespace
