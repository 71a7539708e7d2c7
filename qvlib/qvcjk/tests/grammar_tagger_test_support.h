// Small grammar-matching taggers assembled by hand: a segmenting dictionary of a few words,
// a tokenizer that cuts at blanks (digits are numbers, a lone punctuation byte is
// punctuation), a grammar list and noun-phrase expressions written to a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/np_expressions.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace grammar_tagger_test {

constexpr uint32_t kBlankTokenizerKind = 777001;

// Fills t with the next run of bytes that are not blanks, starting at from, and gives nullptr when
// just blanks or the end remain. Only ' ' separates: a tab or a newline would become part of a
// token.
inline token *scan_from(token *t, const char *text, int32_t from)
{
    int32_t i = from;
    while (text[i] == ' ')
        i++;
    if (text[i] == '\0')
        return nullptr;
    int32_t j = i;
    // Starting from true is enough to mean "digits only", because the text at i is neither a blank
    // nor the end and the loop therefore sees at least one byte.
    bool digits = true;
    while (text[j] != '\0' && text[j] != ' ') {
        digits = digits && isdigit(static_cast<unsigned char>(text[j]));
        j++;
    }
    t->start = i;
    // end is the last byte of the token while progress is the one after it, where the next scan
    // resumes. "42 a" gives start 0, end 1 and progress 2.
    t->end = j - 1;
    t->progress = j;
    memcpy_d_string(t->text, text + i, static_cast<uint64_t>(j - i));
    // Digits are tested first, and punctuation must be a single byte: "," is punctuation, but "--"
    // and "4,2" are simple words. The casts to unsigned char keep isdigit and ispunct defined for
    // the bytes of Korean text.
    t->type = digits ? TOKEN_NUM
                     : (j - i == 1 && ispunct(static_cast<unsigned char>(text[i])) ? TOKEN_PUNCT : TOKEN_SIMPLE_WORD);
    return t;
}

inline tokenizer_o *blank_tokenizer()
{
    tokenizer_o_slots slots;
    slots.first_token = [](tokenizer_o *, token *t, const char *text) { return scan_from(t, text, 0); };
    // The place in the text is kept in the token itself, so the caller must hand back the token of
    // the previous call unchanged.
    slots.next_token = [](tokenizer_o *, token *t, const char *text) { return scan_from(t, text, t->progress); };
    slots.getToken = [](tokenizer_o *) { return init_token(); };
    slots.rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); };
    slots.rm = [](tokenizer_o *tk, int32_t owner) {
        // The memory goes only when release_use_tokenizer_o reports that it may.
        if (release_use_tokenizer_o(tk, owner))
            qv_free(tk);
    };
    return init_tokenizer_o_of_kind(kBlankTokenizerKind, slots);
}

inline fso *grammar_list(const std::vector<std::string> &entries, const qv_test::ScratchDir &dir)
{
    std::string text;
    for (const std::string &e : entries)
        text += e + "\n";
    // The entries, one to a line, are first built as a list automaton and then converted to the
    // form the search reads. The list is freed here; the converted grammar belongs to the caller.
    fso *list = build_fso_mdic_o(dir.write("grammar.txt", text).c_str(), 0);
    fso *g = at_l13_fso_to_at_dir_13_fso(list);
    rm_fsobject(list);
    return g;
}

// The parts every member record holds, filled into tagger (any of the three records).
template <class T>
void fill(T *tagger, const seg_test::hand_dictionary &words, const std::vector<std::string> &grammar,
          const std::string &expressions, const qv_test::ScratchDir &dir)
{
    seg_mdic *d = seg_test::make_seg_mdic(words, dir.path());
    tagger->mdic = init_mdic_mdic_o(reinterpret_cast<mdic_o *>(d));
    tagger->tokenizer = blank_tokenizer();
    tagger->sentence_tokenizer = nullptr;
    tagger->grammar = grammar_list(grammar, dir);
    tagger->np_grammar = build_np_grammar(dir.write("np.txt", expressions).c_str());
    // The checks sit at the end, after every field has been set. A failed ASSERT returns from fill
    // only, so the calling test goes on unless it looks for the failure itself.
    ASSERT_NE(tagger->mdic, nullptr);
    ASSERT_NE(tagger->grammar, nullptr);
    ASSERT_NE(tagger->np_grammar, nullptr);
}

// Each result as "start-end tag root word".
inline std::vector<std::string> results_of(const dtagger_result *r)
{
    // Positions are byte offsets into the tagged text with an inclusive end, so a three-byte
    // syllable at the start reads "0-2".
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_results_dtagger_result(r); i++)
        out.push_back(std::to_string(get_char_start_pos_dtagger_result(r, i)) + "-" +
                      std::to_string(get_char_end_pos_dtagger_result(r, i)) + " " + get_tag_name_dtagger_result(r, i) +
                      " " + get_root_dtagger_result(r, i) + " " + get_word_dtagger_result(r, i));
    return out;
}

// Each phrase as "start-end text roots first-last".
inline std::vector<std::string> phrases_of(const dtagger_result *r)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_np_results_dtagger_result(r); i++)
        out.push_back(std::to_string(get_np_start_pos_dtagger_result(r, i)) + "-" +
                      std::to_string(get_np_end_pos_dtagger_result(r, i)) + " " + get_np_dtagger_result(r, i) + " " +
                      get_root_np_dtagger_result(r, i) + " " + std::to_string(get_word_pos_start_dtagger_result(r, i)) +
                      "-" + std::to_string(get_word_pos_end_dtagger_result(r, i)));
    return out;
}

using strings = std::vector<std::string>;

}   // namespace grammar_tagger_test
