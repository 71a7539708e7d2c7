// One loaded character-set tokenizer shared by several threads, each cutting with token
// records of its own, in table mode and in UTF-8 mode: every thread sees the tokens a
// single thread sees.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

constexpr int kThreads = 4;

std::string tokens_of(tokenizer_o *tk, const std::string &text)
{
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, text.c_str()))
        out += std::to_string(k->start) + ":" + f_token_word(k) + "|";
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

void expect_same_cuts_in_threads(tokenizer_o *tk, const std::string &text)
{
    qv_test::expect_same_answer_in_threads([&] { return tokens_of(tk, text); }, kThreads, 20);
}

}  // namespace

TEST(CharsetTkizeThreads, ThreadsCutWithOneTokenizerAndTheirOwnTokens)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    std::string text;
    for (int i = 0; i < 200; i++)
        text += "word" + std::to_string(i) + (i % 3 == 0 ? ", \xE4\xB8\xAD" : " x\xE3\x80\x82") + "y ";

    tokenizer_o *table = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    expect_same_cuts_in_threads(table, text);
    rm_tokenizer_o(table, 0);

    qv_test::ScratchDir dir;
    const std::string path = dir.write("chars.txt", "E3 80 82,0\n20,0\n2C,0\nE4 B8 AD,1\n");
    tokenizer_o *utf8 = charset_tkize_to_tokenizer_o(init_from_file_charset_utf8_tkize(path.c_str()));
    expect_same_cuts_in_threads(utf8, text);
    rm_tokenizer_o(utf8, 0);
}
