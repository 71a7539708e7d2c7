// Small parts that tests, fuzz seed writers and benchmarks put into dictionary taggers: a
// packed word list, a dictionary over such a list, a letters-and-digits tokenizer, and the
// analysis lattice the taggers build. Each part is null when it could not be made; the
// callers then refuse the tagger. Framework-free so that every kind of caller can include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace dtagger_samples {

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

// words as for sample_automaton; codes: the dictionary's code text.
inline mdic *sample_mdic(const char *words, uint32_t count, const char *codes)
{
    fso *list = sample_automaton(words, count);
    FILE *code_file = tmpfile();
    mdic *md = nullptr;
    if (list != nullptr && code_file != nullptr) {
        fputs(codes, code_file);
        rewind(code_file);
        md = mk_mdic_from_fso(list, code_file, nullptr);
    }
    if (code_file != nullptr)
        fclose(code_file);
    if (md == nullptr)
        rm_fsobject(list);
    return md;
}

// "dog" a noun, "the" a determiner.
inline mdic *sample_mdic()
{
    return sample_mdic("dog,0\nthe,1\n", 2, "2\n100\n0:NN\n0:DT\n");
}

// The tokenizer carries the holder's use.
inline tokenizer_o *sample_tokenizer(const char *charset = "[A-Za-z0-9]")
{
    charset_tkize *cs = init_from_regset_charset_tkize(charset);
    tokenizer_o *tk = cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
    if (tk != nullptr)
        tk->count++;
    return tk;
}

using analyses_of_tokens = std::vector<std::vector<std::string>>;   // per token, "roots:tags"

// The lattice as the taggers build it, from analysis texts.
inline fso *lattice_of(const analyses_of_tokens &tokens)
{
    fso *f = at_l13_to_fsobject(init_at_l13(1000));
    const auto n = static_cast<uint32_t>(tokens.size());
    for (uint32_t i = 0; i <= n; i++) {
        addState_fsobject(f);
        if (i > 0)
            setStateType_fsobject(f, i, static_cast<int32_t>(i));
    }
    for (uint32_t i = 0; i < n; i++)
        for (const std::string &a : tokens[i]) {
            uint32_t s = i;
            for (unsigned char c : a) {
                const uint32_t next = addState_fsobject(f) - 1, label = c;
                addTrans_fsobject(f, s, &label, next);
                s = next;
            }
            const uint32_t blank = ' ';
            addTrans_fsobject(f, s, &blank, i + 1);
        }
    return f;
}

}   // namespace dtagger_samples
