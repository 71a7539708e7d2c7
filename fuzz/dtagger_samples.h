// Small parts the dictionary tagger seed writers put into their taggers: a packed word list,
// a two-word dictionary and a letters-and-digits tokenizer. Each is null when it could not be
// made; the taggers' writers then refuse the tagger and no seed is written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace qv_fuzz {

// lines: "key,number" lines, count of them.
inline fso *sample_automaton(const char *lines, uint32_t count)
{
    FILE *words = tmpfile();
    if (words == nullptr)
        return nullptr;
    fputs(lines, words);
    rewind(words);
    at_l13 *a = lst_atl13(words, 1, ',', count + 1);
    fclose(words);
    fso *list = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    fso *packed = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
    rm_fsobject(list);
    return packed;
}

inline mdic *sample_mdic()
{
    fso *words = sample_automaton("dog,0\nthe,1\n", 2);
    FILE *codes = tmpfile();
    mdic *md = nullptr;
    if (words != nullptr && codes != nullptr) {
        fputs("2\n100\n0:NN\n0:DT\n", codes);
        rewind(codes);
        md = mk_mdic_from_fso(words, codes, nullptr);
    }
    if (codes != nullptr)
        fclose(codes);
    if (md == nullptr)
        rm_fsobject(words);
    return md;
}

// The tokenizer carries the holder's use.
inline tokenizer_o *sample_tokenizer()
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9]");
    tokenizer_o *tk = cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
    if (tk != nullptr)
        tk->count++;
    return tk;
}

}   // namespace qv_fuzz
