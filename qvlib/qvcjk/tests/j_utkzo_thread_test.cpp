// One Japanese tokenizer of each kind shared by threads: each thread with its own token
// (chunks, segments and engine) cuts the same tokens as a thread alone.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

TEST(JUtkzoThreads, OneTokenizerServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    j_mdic *d = j_mdic_test::make_j_mdic({{u"日本", u"noun"}, {u"日本語", u"noun"}, {u"語", u"suffix"}, {u"円", u"c"}});
    ASSERT_NE(d, nullptr);
    // Set before the threads start; from then on nothing in this test writes to d until they are
    // done.
    d->latin_tkzo = chinese_utf8_support::english_tokenizer();
    // sp takes a use of its own and jm takes over the one from make_j_mdic, so removing both at
    // the end also releases d, which is not removed separately.
    u_tokenizer_o *sp = spjmdic_to_u_tokenizer_o(d);
    u_tokenizer_o *jm = jmdic_to_u_tokenizer_o(d);
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(jm, nullptr);
    std::u16string text;
    // Each round adds 24 units, so 105 rounds give 2520 and the chunked kind needs at least three
    // chunks.
    while (text.size() < 2500)
        text += u"日本語の本、ab 12 1,000万円。\nテレビ";
    for (u_tokenizer_o *tokenizer : {sp, jm}) {
        qv_test::expect_same_answer_in_threads([&] {
            utoken *token = get_token_u_tokenizer_o(tokenizer);
            const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
            std::string answer;
            // The second pass reuses the token, so first_token must set it back to the start of
            // the text.
            for (int pass = 0; pass < 2; pass++)
                for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
                     t = next_token_u_tokenizer_o(tokenizer, token, units))
                    answer += std::to_string(t->start) + "-" + std::to_string(t->end) + ":" +
                              std::to_string(t->type) + " ";
            rm_token_u_tokenizer_o(tokenizer, token, 0);
            return answer;
        });
    }
    rm_u_tokenizer_o(sp, 0);
    rm_u_tokenizer_o(jm, 0);
}

}   // namespace
