// Small two-band models of fact rules for the model tests.
#pragma once

#include <cstdint>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "zade/alph_o.h"

namespace lei_model_test {

// Removes its automaton at the end of the scope. Do not copy a holder: both copies would remove
// the same automaton.
struct fso_holder {
    fso *f;
    ~fso_holder() { rm_fsobject(f); }
};

// The texts are borrowed and must live until make_model has added them to the alphabet.
struct edge {
    uint32_t from;
    const char *input;
    const char *output;
    uint32_t to;
};

// A two-band model over one dictionary alphabet; the listed states are final.
inline fso *make_model(uint32_t nb_states, const std::vector<edge> &edges, const std::vector<uint32_t> &finals)
{
    alph_o *labels = new_alp_dic_d143_alph_o(100);
    alph_o *bands[2] = {labels, labels};
    fso *f = init_fso_from_model(2, bands, 1);
    // States come first, numbered from 0, because finals and edges refer to them by number.
    for (uint32_t s = 0; s < nb_states; s++)
        addState_fsobject(f);
    for (uint32_t s : finals)
        setStateType_fsobject(f, s, FSO_FINAL);
    for (const edge &e : edges) {
        const uint32_t L[2] = {inAddString_alph_o(labels, e.input), inAddString_alph_o(labels, e.output)};
        addTrans_fsobject(f, e.from, L, e.to);
    }
    return f;
}

// Has no states, as needed for a target of apply_subst_fso; all its bands share one new alphabet.
inline fso *empty_like(uint32_t nb_bands)
{
    alph_o *labels = new_alp_dic_d143_alph_o(100);
    std::vector<alph_o *> bands(nb_bands, labels);
    return init_fso_from_model(nb_bands, bands.data(), 1);
}

}  // namespace lei_model_test
