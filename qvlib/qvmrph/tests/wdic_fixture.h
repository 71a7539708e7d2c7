// The hand-made compiled dictionary of two codes under the small word dictionaries of the
// tests and the fuzz targets; free of the test framework so that both can build it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qvfs/alph/alph_dispatch.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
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

}  // namespace wdic_test
