// The dictionary the benches build of a word list such as wamerican: each word its own root
// with tag W (code "0:W"), a possessive ("dog's") the noun without its "'s" (code "2:POSS").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"

namespace qv_bench {

inline bool possessive(const std::string &w)
{
    return w.size() > 2 && w.compare(w.size() - 2, 2, "'s") == 0;
}

// The dictionary of words, which are sorted without repeats; null on failure.
inline mdic *american_mdic(const std::vector<std::string> &words)
{
    std::string list;
    for (const std::string &w : words)
        list += w + "," + (possessive(w) ? "1" : "0") + "\n";   // a line's type is its number + 1
    FILE *in = fmemopen(list.data(), list.size(), "r");
    if (in == nullptr)
        return nullptr;
    at_l13 *a = dicnum_aut(in, ',', 65536, DICT_WORD_NUMBER);
    fclose(in);
    fso *plain = at_l13_to_fsobject(a);
    fso *words_fso = at_l13_fso_to_at_dir_13_fso(plain);
    rm_fsobject(plain);
    std::string codes = "2\n16\n0:W\n2:POSS\n";
    FILE *code_file = fmemopen(codes.data(), codes.size(), "r");
    if (code_file == nullptr) {
        rm_fsobject(words_fso);
        return nullptr;
    }
    mdic *md = mk_mdic_from_fso(words_fso, code_file, nullptr);
    fclose(code_file);
    return md;
}

}  // namespace qv_bench
