// One noun-phrase grammar and one sentence tokenizer shared by threads: each thread with its
// own result and token finds the same phrases and sentences as a thread alone.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/dtagger_result.h"
#include "qvcjk/np_expressions.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_sentence_tkzo.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Runs the same work in several threads against one shared object and expects every thread to
// return the same string. What a thread changes, the tagger result or the sentence token, is made
// and released inside the lambda. The grammar and the tokenizer are built before the threads run
// and released after the call that runs them.
TEST(NpExpressionsThreads, OneGrammarServesEveryThreadAlike)
{
    fso *grammar = regex_to_fso_treg(" (?:A )*N(?: N)* ", nullptr, nullptr, nullptr);
    ASSERT_NE(grammar, nullptr);
    qv_test::expect_same_answer_in_threads([&] {
        dtagger_result *result = init_dtagger_result(DTAGGER_FA);
        set_original_string_dtagger_result(result, "big old car park is near");
        // The tags A A N N V P let the expression match from the first A to the second N, so each
        // thread should find one phrase, "big old car park".
        const char *tags[] = {"A", "A", "N", "N", "V", "P"};
        const int32_t starts[] = {0, 4, 8, 12, 17, 20};
        const int32_t ends[] = {2, 6, 10, 15, 18, 23};
        for (int i = 0; i < 6; i++)
            add_dtagger_result(result, starts[i], ends[i], tags[i], tags[i], tags[i]);
        std::string answer;
        const uint32_t found = extract_np_expressions(result, grammar);
        for (uint32_t i = 0; i < found; i++)
            answer += std::string(get_np_dtagger_result(result, i)) + "|";
        // The phrases have been copied into the answer by now, so the result can go before the
        // return.
        free_dtagger_result(result);
        return answer;
    });
    rm_fsobject(grammar);
}

TEST(NpExpressionsThreads, OneSentenceTokenizerServesEveryThreadAlike)
{
    // The kinds are registered once, before the tokenizer is built and before any thread runs.
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_sentence_tkzo *tokenizer = build_u_sentence_tkzo(nullptr);
    ASSERT_NE(tokenizer, nullptr);
    const std::u16string text = u"One. Two! Three\u3002 Four";
    qv_test::expect_same_answer_in_threads([&] {
        u_sentence_token *token = get_token_u_sentence_tkzo(tokenizer);
        const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
        std::string answer;
        // The token made above carries the position in the text: the first call and the later ones
        // all get that same token, and null ends the loop.
        for (u_sentence_token *t = first_token_u_sentence_tkzo(token, units, tokenizer); t != nullptr;
             t = next_token_u_sentence_tkzo(token, units, tokenizer))
            answer += std::to_string(get_start_u_sentence_token(t)) + "-" + std::to_string(get_end_u_sentence_token(t)) + " ";
        rm_token_u_sentence_tkzo(token, tokenizer, 0);
        return answer;
    });
    rm_u_sentence_tkzo(tokenizer, 0);
}

}   // namespace
