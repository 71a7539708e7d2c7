#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvltk/sentence_token.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtcat/tests/tei_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"

namespace {

using tei_test::Arc;
using tei_test::Labelled;

std::string label(const tei *t, uint32_t letter)
{
    d_string *s = init_d_string(16);
    getDString_alph_o(t->alphabet, s, letter);
    std::string out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

std::vector<std::string> word_labels(const tei *t)
{
    std::vector<std::string> out;
    for (uint32_t w = 0; w < t->nb_words; w++) {
        const tei_item *item = get_item_tei(t, static_cast<uint32_t>(get_at_dl_tab(t->word_items, w)));
        EXPECT_EQ(item->range->start.low, w);
        EXPECT_EQ(item->range->end.low, w + 1);
        EXPECT_EQ(item->weight, 1);
        out.push_back(label(t, item->letter));
    }
    return out;
}

std::string span(const tei *t, uint32_t first, uint32_t last)
{
    d_string *s = init_d_string(16);
    EXPECT_EQ(get_string_atpos_tei(s, first, last, t), 1);
    std::string out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

struct Tokenizer {
    tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
    ~Tokenizer() { rm_tokenizer_o(tk, 0); }
};

TEST(TeiWords, EmptyStringGivesNoWordsNoItemsAndAnEmptyPath)
{
    Tokenizer tk;   // outlives the lattice, whose tokens it made
    Labelled x;
    set_string_tei(x.l.t, "");
    EXPECT_EQ(tokenize_tei(x.l.t, tk.tk), 1);
    EXPECT_EQ(x.l.t->nb_words, 0u);
    EXPECT_EQ(x.l.t->nb_items, 0u);
    dl_tab *out = init_dl_tab(2);
    EXPECT_EQ(find_best_path_tei(out, x.l.t, &x.scratch.e), 0u);
    free_dl_tab(out);
}

TEST(TeiWords, TokensBecomeWordItemsInTheWorkingAlphabet)
{
    Tokenizer tk;
    Labelled x({"#wp", "cat"});
    set_string_tei(x.l.t, "the cat sat");
    EXPECT_EQ(tokenize_tei(x.l.t, tk.tk), 1);
    EXPECT_EQ(x.l.t->nb_words, 3u);
    EXPECT_EQ(word_labels(x.l.t), (std::vector<std::string>{"the", "cat", "sat"}));
    // The known word keeps its letter; new ones went into the copy, not the engine's alphabet.
    EXPECT_EQ(x.letter("cat"), inString_alph_o(x.engine_alphabet, "cat", nullptr));
    EXPECT_EQ(inString_alph_o(x.engine_alphabet, "sat", nullptr), QV_NONE);
    EXPECT_EQ(x.l.arcs().size(), 3u);
    EXPECT_EQ(x.l.t->graph->nb_states, 4u);
    // Byte positions, end inclusive, and the text between them.
    EXPECT_EQ(get_word_start_tei(1, x.l.t), 4u);
    EXPECT_EQ(get_word_end_tei(1, x.l.t), 6u);
    EXPECT_EQ(span(x.l.t, 4, 6), "cat");
    uint32_t start = 0, end = 0;
    d_string *s = init_d_string(8);
    EXPECT_EQ(get_word_info_tei(&start, &end, s, 2, x.l.t), 1);
    EXPECT_EQ(start, 8u);
    EXPECT_EQ(end, 10u);
    EXPECT_STREQ(get_buff_d_string(s), "sat");
    free_d_string(s);
}

TEST(TeiWords, TextWideWordNumbersAndOffsets)
{
    Tokenizer tk;   // outlives the lattice, whose tokens it made
    Labelled x;
    set_string_tei(x.l.t, "one two");
    tokenize_tei(x.l.t, tk.tk);
    // As if this were the second sentence of a text: 5 words and 40 bytes before it.
    x.l.t->word_base = 5;
    x.l.t->char_base = 40;
    EXPECT_EQ(get_word_start_tei(6, x.l.t), 44u);
    EXPECT_EQ(get_word_end_tei(6, x.l.t), 46u);
    // Past the sentence's words (or before them) the offsets read 0, as the tables do,
    // rather than reading past the tokens.
    EXPECT_EQ(get_word_start_tei(9, x.l.t), 40u);
    EXPECT_EQ(get_word_end_tei(2, x.l.t), 40u);
}

TEST(TeiWords, SpansOutsideTheTextAreCut)
{
    Labelled x;
    set_string_tei(x.l.t, "abc");
    const std::vector<std::tuple<uint32_t, uint32_t, std::string>> cases = {
        {0, 2, "abc"}, {1, 1, "b"}, {1, 99, "bc"}, {3, 5, ""}, {2, 1, ""}};
    for (const auto &[first, last, text] : cases)
        EXPECT_EQ(span(x.l.t, first, last), text) << first << "-" << last;
}

TEST(TeiWords, AnotherTokenizerIsReportedAndUsed)
{
    Tokenizer first, second;
    Labelled x;
    set_string_tei(x.l.t, "a b");
    tokenize_tei(x.l.t, first.tk);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(tokenize_tei(x.l.t, second.tk), 1);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "Incompatible tokenizer");
    EXPECT_EQ(x.l.t->tokenizer, second.tk);
    EXPECT_EQ(x.l.t->nb_words, 2u);
    // The same tokenizer again, or after a clear, is no change.
    tokenize_tei(x.l.t, second.tk);
    clear_tei(x.l.t);
    tokenize_tei(x.l.t, first.tk);
    EXPECT_EQ(errors.count(), 1u);
}

// A Unicode tokenizer cutting at spaces, enough to feed the lattice.
utoken *space_token(u_tokenizer_o *, utoken *token, const uint16_t *text, int32_t from)
{
    int32_t i = from;
    while (text[i] == ' ')
        i++;
    if (text[i] == 0)
        return nullptr;
    int32_t j = i;
    while (text[j] != 0 && text[j] != ' ')
        j++;
    token->start = i;
    token->end = j - 1;
    clear_d_ustring(token->text);
    for (int32_t k = i; k < j; k++)
        d_ustring_add_char(token->text, text[k]);
    return token;
}

u_tokenizer_o *space_tokenizer()
{
    u_tokenizer_o *tk = init_u_tokenizer_o();
    tk->slots.first_token = [](u_tokenizer_o *t, utoken *token, const uint16_t *text) {
        return space_token(t, token, text, 0);
    };
    tk->slots.next_token = [](u_tokenizer_o *t, utoken *token, const uint16_t *text, int32_t, int32_t, int32_t) {
        return space_token(t, token, text, token->end + 1);
    };
    tk->slots.getToken = [](u_tokenizer_o *) { return init_utoken(); };
    tk->slots.rmToken = [](u_tokenizer_o *, utoken *token, int32_t owner) { rm_utoken(token, owner); };
    return tk;
}

TEST(TeiWords, UnicodeTokensKeepByteOffsets)
{
    Labelled x;
    u_tokenizer_o *tk = space_tokenizer();
    set_string_tei(x.l.t, "d\xc3\xa9j\xc3\xa0 vu");   // "déjà vu": two-byte letters
    EXPECT_EQ(utokenize_tei(x.l.t, tk, nullptr, QV_ENCODING_UTF8), 1);
    EXPECT_EQ(x.l.t->unicode_mode, 1u);
    EXPECT_EQ(x.l.t->nb_words, 2u);
    EXPECT_EQ(word_labels(x.l.t), (std::vector<std::string>{"d\xc3\xa9j\xc3\xa0", "vu"}));
    EXPECT_EQ(get_word_start_tei(0, x.l.t), 0u);
    EXPECT_EQ(get_word_end_tei(0, x.l.t), 5u);   // the last byte of "à"
    EXPECT_EQ(get_word_start_tei(1, x.l.t), 7u);
    EXPECT_EQ(get_word_end_tei(1, x.l.t), 8u);
    EXPECT_EQ(span(x.l.t, 0, 5), "d\xc3\xa9j\xc3\xa0");
    // No tokens of a token tokenizer: the token reader gives nothing rather than reading past.
    uint32_t start = 1, end = 1;
    d_string *s = init_d_string(8);
    EXPECT_EQ(get_word_info_tei(&start, &end, s, 0, x.l.t), 1);
    EXPECT_EQ(end, 0u);
    free_d_string(s);
    // A clear ends the Unicode mode.
    clear_tei(x.l.t);
    EXPECT_EQ(x.l.t->unicode_mode, 0u);
    EXPECT_EQ(x.l.t->usentence->nb_words, 0);
    free_u_tokenizer_o(tk);
}

}  // namespace
