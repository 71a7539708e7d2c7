// The weighted tag automaton the word tagger's tests, fuzz seeds and benchmarks share: kept
// free of the test framework so that all three can include it.
#pragma once

#include <cstdint>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "zade/alph_o.h"

namespace wtagger_test {

// One rule of the model: a tag and the weight the best path gains through it.
struct weighted_tag {
    const char *tag;
    int32_t weight;
};

// The model: from state 0, each tag to the final state 1 with its weight (a one-letter rule).
inline fso *make_model(alph_o *letters, const std::vector<weighted_tag> &rules)
{
    alph_o *ints = init_alph_o_from_type(ALPH_INT);
    alph_o *bands[2] = {letters, ints};
    fso *f = init_fso_from_model(2, bands, 1);
    if (ints != nullptr && ints->count == 0)
        rm_alph_o(ints, 0);
    if (f == nullptr)
        return nullptr;
    f->slots.addState(f);
    f->slots.addState(f);
    f->slots.setStateType(f, 1, FSO_FINAL);
    for (const weighted_tag &r : rules) {
        const uint32_t L[2] = {inAddString_alph_o(letters, r.tag), static_cast<uint32_t>(r.weight)};
        f->slots.addTrans(f, 0, L, 1);
    }
    return f;
}

// Plurals and third-person verbs win over their other readings.
inline const std::vector<weighted_tag> kRules = {{"Npl", 5}, {"V3sg", 3}};

}  // namespace wtagger_test
