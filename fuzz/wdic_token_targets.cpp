// Token readings over outside text: the first byte picks the token's case class, the second
// its first-word and compound flags, the rest up to a NUL is its text. A small word
// dictionary compiled from a code list reads it through every token and word form; each
// automaton made must end in its one final state.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::MemFile;

namespace {

case_semantic *g_semantics = nullptr;   // what the stub tokenizer answers

case_semantic *semantics_from_text()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        text += std::string(1, c) + static_cast<char>(c + 32) + "\n";
    text += "\nSTART_UPPER: [START_UPPER][LOWER]\nLOWER: [LOWER]\n"
            "FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]\nANY_WORD UPPER: [PN][LOWER]\n";
    MemFile in(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    return read_from_txt_file_case_semantic(in.get());
}

fso *words_of(const std::string &list)
{
    MemFile in(reinterpret_cast<const uint8_t *>(list.data()), list.size());
    at_l13 *a = lst_atl13(in.get(), 1, ',', 10);
    fso *editable = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    fso *packed = editable != nullptr ? at_l13_fso_to_at_dir_13_fso(editable) : nullptr;
    rm_fsobject(editable);
    return packed;
}

// A made automaton ends in its one final state, its last.
void check(const at_lt44 *a)
{
    if (a == nullptr)
        return;
    if (a->nb_states == 0 || a->int_types[a->nb_states - 1] != FSO_FINAL)
        __builtin_trap();
}

}  // namespace

QV_FUZZ_TARGET(wdic_token)
{
    qv_fuzz::quiet_errors();
    if (size < 2)
        return 0;
    const std::string all(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::string text = all.substr(0, all.find('\0'));
    const std::string codes = "2\nignored\n0:V,s:V3sg,ed:Vpt\n:PN\n";
    MemFile code_list(reinterpret_cast<const uint8_t *>(codes.data()), codes.size());
    mrph_dic *md = build_mrph_dic_emd01_v1(code_list.get(), ',', 0, nullptr);
    fso *words = words_of("paris,1\nwalk,0\n");
    g_semantics = semantics_from_text();
    tokenizer_o tokenizer{};
    tokenizer.slots.caseSemantic = [](tokenizer_o *) { return g_semantics; };
    at_lt44 *a = init_at_lt44(10, 10), *second = init_at_lt44(10, 10);
    d_string *scratch = init_d_string(8), *variant = init_d_string(8);
    dl_tab *weights = init_dl_tab(1), *second_weights = init_dl_tab(1), *merge = init_dl_tab(1);
    token *t = init_token();
    if (md != nullptr && words != nullptr && g_semantics != nullptr && a != nullptr && second != nullptr &&
        scratch != nullptr && variant != nullptr && weights != nullptr && second_weights != nullptr &&
        merge != nullptr && t != nullptr && strcpy_d_string(t->text, text.c_str()) != 0) {
        wdic w{};
        w.mrph_dic = md;
        w.words = words;
        w.tokenizer = &tokenizer;
        t->case_type = data[0] % 8;   // 6 and 7 are classes no tokenizer gives
        t->word_start = (data[1] & 1) != 0 ? 0 : 1;
        t->dash_glued = (data[1] & 2) != 0 ? 1 : 0;
        check(token_to_at_lt44_wdic(a, t, &w, scratch, variant, second));
        check(token_to_at_lt44_with_weights_wdic(a, weights, t, &w, scratch, variant, second, second_weights, merge,
                                                  nullptr));
        check(token_to_at_lt44_wdic_old(a, t, &w, scratch));
        check(token_to_at_lt44_with_weights_wdic_old(a, weights, t, &w, scratch));
        std::string word = text;
        check(word_to_at_lt44_wdic(a, word.data(), &w, scratch));
        word = text;
        check(word_to_at_lt44_with_weights_wdic(a, weights, word.data(), &w, scratch));
        check(digit_at_lt44_wdic(a, text.c_str(), &w, scratch));
        check(slash_at_lt44_wdic(a, text.c_str(), &w, scratch));
        check(separator_at_lt44_wdic(a, text.c_str(), &w, scratch));
        (void)is_word_digit_wdic(text.c_str(), &w);
        (void)number_class_wdic(text.c_str());
    }
    rm_token(t, t != nullptr ? t->owner : 0);
    free_dl_tab(weights);
    free_dl_tab(second_weights);
    free_dl_tab(merge);
    free_d_string(scratch);
    free_d_string(variant);
    rm_at_lt44(a, 0);
    rm_at_lt44(second, 0);
    rm_case_semantic(g_semantics, 0);
    g_semantics = nullptr;
    rm_fsobject(words);
    rm_mrph_dic(md, 0);
    return 0;
}

QV_FUZZ_SEEDS(wdic_token)
{
    for (const char *text : {"Walk", "walk", "PARIS", "Paris", "sky-walk", "1999", "'60s", "/", ";", "Zork"})
        for (int c = 0; c < 6; c++)
            for (int flags = 0; flags < 4; flags++)
                sink.add(std::string(1, static_cast<char>(c)) + static_cast<char>(flags) + text);
}
