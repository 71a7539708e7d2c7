// Small word dictionaries for the record, image and thread tests: a hand-made compiled
// dictionary of two codes, a word automaton and its dictionary, a character-class tokenizer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace wdic_test {

template <typename T> T *copy_array(std::initializer_list<T> values)
{
    auto *a = static_cast<T *>(qv_alloc(sizeof(T) * values.size()));
    uint32_t i = 0;
    for (T v : values)
        a[i++] = v;
    return a;
}

// Two codes, each one transition into its final state: code 0 labelled "N", code 1 "V".
// with_alph false leaves the labels as bare numbers (no alphabet).
inline mrph_dic *make_mrph_dic(bool with_alph = true)
{
    mrph_dic *md = init_mrph_dic();
    uint32_t n = 1, v = 2, sep = 3;
    if (with_alph) {
        md->alph = init_default_alph_o(16);
        add_count_alph_o(md->alph);
        sep = inAddString_alph_o(md->alph, "##");
        n = inAddString_alph_o(md->alph, "N");
        v = inAddString_alph_o(md->alph, "V");
    }
    const uint32_t end = MRPH_DIC_END;
    md->word_separator = sep;
    md->default_code = 1;
    md->n_codes = 2;
    md->code_states = copy_array<uint32_t>({2, 2});
    md->n_state_values = 4;
    md->state_values = copy_array<uint32_t>({0, MRPH_DIC_TERMINAL_VALUE, 0, MRPH_DIC_TERMINAL_VALUE});
    md->n_trans = 8;
    md->trans = copy_array<uint32_t>({n, 1, end, end, v, 1, end, end});
    md->code_trans_start = copy_array<uint32_t>({0, 4});
    md->code_state_start = copy_array<uint32_t>({0, 2});
    md->code_n_can = copy_array<unsigned char>({0, 0});
    md->code_can_start = copy_array<uint32_t>({0, 0});
    md->code_can_pos_start = copy_array<uint32_t>({0, 0});
    md->code_word_pos_start = copy_array<uint32_t>({0, 1});
    md->n_word_pos = 2;
    md->word_pos = copy_array<uint32_t>({end, end});
    return md;
}

// The dictionary of "cat" (code 1) and "walks" (code 2), its automaton's values the codes.
inline mdic *make_dictionary()
{
    return mdic_test::make_mdic({{"cat", 1}, {"walks", 2}}, mdic_test::code_file({"0:N", "1:V"}));
}

inline tokenizer_o *make_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// A word dictionary with all parts, or without tokenizer and dictionary. Registers the
// kinds first (before any thread of the test starts).
inline wdic *make_wdic(bool full = true, bool with_alph = true)
{
    EXPECT_EQ(register_qvcl_kinds(), 1);
    mdic *dictionary = make_dictionary();
    fso *words = dictionary->words;
    wdic *w = make_wdic_from_fso(words, make_mrph_dic(with_alph), full ? make_tokenizer() : nullptr,
                                 full ? dictionary : nullptr);
    if (!full)
        rm_mdic(dictionary, 0);   // the record keeps its own use of the automaton
    return w;
}

inline std::string display_of(const wdic *w)
{
    return qv_test::bytes_written_by([&](FILE *f) {
        display_wdic(f, w);
        return true;
    });
}

inline std::string stored(const wdic *w)
{
    return qv_test::bytes_written_by([&](FILE *f) { return write_wdic(f, w) == 1; });
}

}  // namespace wdic_test
