// One shared tokenizer of each rule-based kind cutting on several threads at once, each
// thread with tokens of its own: every thread sees the tokens a single thread sees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/file_cookies.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Number of threads that share one tokenizer in both tests.
constexpr int kThreads = 4;

// Writes each token as its start offset and word, so "Mr." at the head of the text gives "0:Mr.|".
// A token with the right word at the wrong place therefore still shows up as a difference.
std::string tokens_of(tokenizer_o *tk, const std::string &text)
{
    std::string out;
    // Each call takes a token of its own, and the cutting position lives there. Sharing one
    // between threads would mix their positions.
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, text.c_str()))
        out += std::to_string(k->start) + ":" + f_token_word(k) + "|";
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

void expect_same_cuts_in_threads(tokenizer_o *tk, const std::string &text)
{
    // The lambda refers to the caller's tokenizer and text, so both must stay alive and unchanged
    // until the threads are done.
    qv_test::expect_same_answer_in_threads([&] { return tokens_of(tk, text); }, kThreads, 20);
}

}  // namespace

// Repeats abbreviations, a contraction, a number and a URL, so the threads walk the shared
// automaton and the rules together.
TEST(RuleTokenizerThreads, GrammarTokenizerSharedByThreadsWithTheirOwnCursors)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    at_l13 *a = init_at_l13(20);
    ASSERT_NE(add_state_atl13(a), 0u);
    add_path_tree_atl13(a, 0, "Mr.", 5);
    add_path_tree_atl13(a, 0, "Dr.", 5);
    const std::string abbrev = dir.at("abbrev.l13");
    ASSERT_EQ(save_at_l13(abbrev.c_str(), a), 1);
    // The configuration reaches the automaton by its path, so the one in memory can go once it is
    // saved.
    free_at_l13(a);
    const std::string config = "ALPHABETIC=[a-zA-Z]\nSEPERATOR=[.,!?']\nDIGIT=[0-9]\nLANGUAGE=english\nABREV=" +
                               abbrev + "\n";
    FILE *stream = qv_test::stream_of(config);
    gram_tokenizer *gt = read_ascii_gram_tokenizer(stream);
    p_fclose(stream);
    ASSERT_NE(gt, nullptr);
    ASSERT_NE(gt->abbreviations, nullptr);
    tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);

    std::string text;
    for (int i = 0; i < 100; i++)
        text += "Mr. Smith" + std::to_string(i) + " met Dr. Who's friend, 3,5 don't e.g. www.x.org! ";
    expect_same_cuts_in_threads(tk, text);
    rm_tokenizer_o(tk, 0);
}

// The lexer's reading state lives in each thread's token, not in the shared record.
TEST(RuleTokenizerThreads, LanguageTokenizerSharedByThreadsWithTheirOwnLexerState)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    // The result of init_lang_tokenizer is passed on unchecked, so the check below looks at the
    // wrapped object.
    tokenizer_o *english = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    tokenizer_o *russian = create_russian_tokenizer_o();
    ASSERT_NE(english->object, nullptr);
    ASSERT_NE(russian, nullptr);
    // The text mixes ASCII words with Cyrillic letters in UTF-8, and both tokenizers cut the same
    // text.
    std::string text;
    for (int i = 0; i < 100; i++)
        text += "word" + std::to_string(i) + ", \xD0\xBC\xD0\xB8\xD1\x80. x;y ";
    expect_same_cuts_in_threads(english, text);
    expect_same_cuts_in_threads(russian, text);
    rm_tokenizer_o(english, 0);
    rm_tokenizer_o(russian, 0);
}
