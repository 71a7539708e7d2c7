// Fixtures of the sentence-automaton tests: a word dictionary built from a code list by the
// compiled-dictionary builder and a list of words with their codes, a byte tokenizer, and a
// canonical listing of automata so that a built automaton and one drawn by hand compare
// equal whatever their state numbers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tests/case_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace wdic_sentence_test {

// The compiled dictionary of a code list; the weighted builder when weighted.
inline mrph_dic *build_code_list(const std::string &list, bool weighted)
{
    FILE *in = qv_test::stream_of(list);
    if (in == nullptr)
        return nullptr;
    // The weighted tag set's own entry point builds without weights: the weighted builder
    // is called with its grammars.
    mrph_dic *md = weighted ? build_mrph_dic_with_weights(in, ',', 0, nullptr, gram_emd06_weight_v1,
                                                          gram_default_emd06_weight_v1)
                            : build_mrph_dic_emd06_v1(in, ',', 0, nullptr);
    fclose(in);
    return md;
}

// The words automaton: each word's terminal value is its code plus 1.
inline fso *words_automaton(const std::vector<std::pair<const char *, uint32_t>> &words)
{
    at_l13 *a = init_at_l13(100);
    if (a == nullptr)
        return nullptr;
    add_state_atl13(a);
    for (const auto &[word, code] : words)
        add_path_tree_atl13(a, 0, word, code + 1);
    return at_l13_to_fsobject(a);
}

// The text of a letter of band b, or its number when the band has no alphabet (weights).
inline std::string letter_text(fso *f, uint32_t b, uint32_t letter)
{
    alph_o *alph = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    if (alph == nullptr || alph->type == ALPH_INT)
        return std::to_string(letter);
    d_string *text = init_d_string(20);
    std::string out = getDString_alph_o(alph, text, letter) == 1 ? get_buff_d_string(text) : "?" + std::to_string(letter);
    free_d_string(text);
    return out;
}

// The automaton renumbered breadth-first from state 0, each state's transitions in the order
// of their label texts (readings automata are deterministic, so the order is unique): one
// line per state, "final" or "-", then "label -> target" for each transition; the labels of
// several bands joined by "/". Unreached states are not listed.
inline std::string canonical(fso *f)
{
    const uint32_t dim = f->slots.spaceDim(f);
    std::vector<uint32_t> number(f->nb_states, QV_NONE), order{0};
    number[0] = 0;
    std::string out;
    fso_trans_iterator it(f);
    std::vector<uint32_t> L(dim);
    for (size_t i = 0; i < order.size(); i++) {
        const uint32_t s = order[i];
        std::vector<std::pair<std::string, uint32_t>> trans;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L.data(), t);
            std::string label;
            for (uint32_t b = 0; b < dim; b++)
                label += (b > 0 ? "/" : "") + letter_text(f, b, L[b]);
            trans.emplace_back(label, f->slots.arrStateX(f, t));
        }
        std::sort(trans.begin(), trans.end());
        out += std::to_string(i) + (f->slots.stateType(f, s) != 0 ? " final:" : " -:");
        for (const auto &[label, target] : trans) {
            if (number[target] == QV_NONE) {
                number[target] = static_cast<uint32_t>(order.size());
                order.push_back(target);
            }
            out += " " + label + "->" + std::to_string(number[target]);
        }
        out += "\n";
    }
    return out;
}

inline std::string canonical(at_l44 *a)
{
    a->count++;   // the wrapper's use is given back below; a stays the caller's
    fso *f = at_l44_to_fsobject(a);
    std::string out = canonical(f);
    free_fso_surface(&f);
    a->count--;
    return out;
}

// A hand-drawn automaton: transitions "from label to" (labels of the drawing's own
// alphabet), the listed states final.
struct drawn_transition {
    uint32_t from;
    const char *label;
    uint32_t to;
};
inline std::string canonical_drawing(uint32_t nb_states, const std::vector<drawn_transition> &trans,
                                     const std::vector<uint32_t> &finals)
{
    at_l44 *a = init_at_l44(nb_states);
    alph_o *alph = init_default_alph_o(10);
    set_alph_o_at_l44(a, alph);
    for (uint32_t s = 0; s < nb_states; s++)
        add_state_at_l44(a);
    for (const drawn_transition &t : trans)
        add_tr_at_l44_ordered(a, t.from, inAddString_alph_o(alph, t.label), t.to);
    for (uint32_t s : finals)
        set_type_at_l44(a, s, 5);
    std::string out = canonical(a);
    free_at_l44(a);
    return out;
}

// Nouns, plural nouns and verbs; code 3 the default ("inc", word).
inline const char kCodeList[] = "3\nnoun, plural, verb\n:Ns\n1:Npl\n:V,1:V3sg\n";
// Weighted: "Ns" weighs 3, "Npl" 5; the default code carries no weight.
inline const char kWeightedCodeList[] = "2\nweighted noun, plural\n:Ns_3\n1:Npl_5\n";

// Case directions: a lower-case word, first or not, is looked up as it is; a capitalised
// one as written, then lowered (a first word also as a proper noun); an upper-case one as a
// proper noun.
inline const char kCaseRules[] = "START_UPPER: [START_UPPER][LOWER]\n"
                                 "LOWER: [LOWER]\n"
                                 "FIRST_WORD LOWER: [LOWER]\n"
                                 "FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]\n"
                                 "ANY_WORD UPPER: [PN]\n";

// The case-semantics table of the rules over the Latin letters; null after its error.
inline case_semantic *case_rules()
{
    FILE *rules = qv_test::stream_of("CASE_STANDARD\n" + case_test::latin_alphabet() + kCaseRules);
    case_semantic *cs = read_from_txt_file_case_semantic(rules);
    fclose(rules);
    return cs;
}

// The dictionary's tokenizer: the built-in lexer with the case rules, which the readings
// follow (it keeps its table through the dictionary's file).
inline tokenizer_o *case_tokenizer()
{
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    case_semantic *cs = case_rules();
    if (tk == nullptr || cs == nullptr)
        return nullptr;
    tk->slots.setCaseSemantic(tk, cs);
    return tk;
}

// A word dictionary over kCodeList (or the weighted list) with its case tokenizer, the
// byte tokenizer that cuts texts, and an engine.
class WdicFixture : public ::testing::Test {
  protected:
    void make(bool weighted)
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        md_ = build_code_list(weighted ? kWeightedCodeList : kCodeList, weighted);
        ASSERT_NE(md_, nullptr);
        fso *words = weighted ? words_automaton({{"cat", 0}, {"cats", 1}})
                              : words_automaton({{"cat", 0}, {"dog", 0}, {"cats", 1}, {"runs", 2}});
        ASSERT_NE(words, nullptr);
        tokenizer_o *case_tk = case_tokenizer();
        ASSERT_NE(case_tk, nullptr);
        w_ = make_wdic_from_fso(words, md_, case_tk, nullptr);
        ASSERT_NE(w_, nullptr);
        tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
        ASSERT_NE(tk_, nullptr);
        e_ = init_mrph_engine();
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override
    {
        for (sent_info *si : sentences_)
            rm_sent_info(si, nullptr, 0);
        rm_mrph_engine(e_, 0);   // its sentence records go through the tokenizer first
        rm_tokenizer_o(tk_, 0);
        rm_wdic(w_, 0);
    }

    // The sentence of the words of text (split at spaces), each classified by the case rules
    // of the dictionary's tokenizer, as a tagger fills its records.
    sent_info *sentence(const std::string &text)
    {
        sent_info *si = init_sent_info();
        sentences_.push_back(si);
        const case_semantic *cs = w_->tokenizer->slots.caseSemantic(w_->tokenizer);
        int32_t at = 0, n = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start) {
                const std::string word = text.substr(start, end - start);
                add_word2_si(si, nullptr, cs, word.c_str(), at + static_cast<int32_t>(start),
                             at + static_cast<int32_t>(end) - 1, n, n);
                n++;
            }
            start = end + 1;
        }
        return si;
    }

    mrph_dic *md_ = nullptr;
    tokenizer_o *tk_ = nullptr;
    wdic *w_ = nullptr;
    mrph_engine *e_ = nullptr;
    std::vector<sent_info *> sentences_;
};

}   // namespace wdic_sentence_test
