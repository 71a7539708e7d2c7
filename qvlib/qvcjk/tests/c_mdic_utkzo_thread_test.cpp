// One spcmdic tokenizer shared by threads: each thread with its own token, on UCS-2 and on
// UTF-8 texts, cuts the same tokens, infos and compounds as a thread alone.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

TEST(CMdicUtkzoThreads, OneSpcmdicTokenizerServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    c_mdic *dic = c_mdic_utkzo_support::fixture_dictionary();
    ASSERT_NE(dic, nullptr);
    add_comp_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"\u5317\u4EAC\u5927\u5B66", 3}}));
    // The tokenizer is complete, compound list included, before any thread starts. The threads
    // share it as it is.
    u_tokenizer_o *tokenizer = spcmdic_to_u_tokenizer_o(dic);
    ASSERT_NE(tokenizer, nullptr);
    const std::u16string text = u"ab-cd \u5317\u4EAC\u5927\u5B66\u65E5\u672C x1 \u4E2D\u534E\u4EBA\u6C11\u5927";
    const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
    // The UTF-8 text differs from the UCS-2 one, so offsets or tokens carried over from the other
    // walk would change the answer.
    const char *utf8 = "ab \u65E5\u672C\u5317\u4EAC 12 \u5927\u5B66";
    // Each run of this body takes its own token, which holds the state of a walk; only the
    // tokenizer and the two constant texts are shared.
    qv_test::expect_same_answer_in_threads([&] {
        utoken *token = get_token_u_tokenizer_o(tokenizer);
        std::string answer;
        // Three rounds on one token alternate the two text forms, so a token that does not start
        // afresh gives a later round a different answer.
        for (int pass = 0; pass < 3; pass++) {
            // The answer records the info by its length alone, next to offsets, number and
            // compound flag.
            for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
                 t = next_token_u_tokenizer_o(tokenizer, token, units))
                answer += std::to_string(t->start) + "-" + std::to_string(t->end) + "#" +
                          std::to_string(t->token_number) + ":" + std::to_string(last_c_d_ustring(t->info)) + ":" +
                          std::to_string(t->is_compound) + " ";
            for (utoken *t = first_utf_token_u_tokenizer_o(tokenizer, token, utf8); t != nullptr;
                 t = next_utf_token_u_tokenizer_o(tokenizer, token))
                answer += std::to_string(start_utoken(t)) + "-" + std::to_string(end_utoken(t)) + ":" +
                          get_utf_string_utoken(t) + " ";
        }
        rm_token_u_tokenizer_o(tokenizer, token, 0);
        return answer;
    });
    // Released after the threaded call has returned, when no body uses it any more.
    rm_u_tokenizer_o(tokenizer, 0);
}

}   // namespace
