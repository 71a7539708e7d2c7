// The automaton steps the grammar builds share: letter names, pruning that keeps the
// alphabets, determinise-minimise-prune, and the relabelling of band 0 by first bytes.
#include "qvltk/fpat_build_support.h"

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/prune.h"
#include "qvltk/fgram_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace qvltk_build {

// Turns the intermediate automata of the grammar builds into smaller ones or into ones that read
// bytes. det_min_prune determinises into a holder, minimises that automaton in place and passes it
// to pruned, so only the last result leaves. transducer_over_letters copies an automaton state by
// state into a new two-band one and asks name_of for the text of each band 0 symbol.
bool name_of(alph_o *a, uint32_t letter, std::string &out)
{
    out.clear();
    d_string *s = init_d_string(32);
    if (s == nullptr)
        return false;
    const int got = getDString_alph_o(a, s, letter);
    if (got == 1)
        out = get_buff_d_string(s);
    free_d_string(s);
    return got != static_cast<int>(QV_NONE) || letter == 0;
}

fso *pruned(fso *f)
{
    fso *out = prune_fso(f, PRUNE_INTO_RESULT);
    if (out == nullptr || out->slots.getAlph == nullptr || out->slots.setAlph == nullptr)
        return out;
    const uint32_t bands = f->slots.spaceDim(f);
    for (uint32_t b = 0; b < bands; b++) {
        alph_o *a = f->slots.getAlph(f, b);
        // A band for which f has no alphabet stays as the pruning left it.
        if (a != nullptr && out->slots.getAlph(out, b) != a)
            out->slots.setAlph(out, b, a);
    }
    return out;
}

fso *det_min_prune(fso *f)
{
    fso_holder det(det_fsobject(nullptr, f, 0));
    if (det.f == nullptr)
        return nullptr;
    gmnm_fso(det.f, 1, nullptr, nullptr, nullptr);
    return pruned(det.f);
}

fso *transducer_over_letters(fgram_builder *b, fso *f, alph_o *band1)
{
    alph_o *bands[2] = {get_alp_ascii_alph_o(0), band1};
    if (bands[0] == nullptr)
        return nullptr;
    fso_holder out(init_fso_from_model(2, bands, 1));
    if (out.f == nullptr) {
        // No automaton has taken over the byte alphabet yet, so it is released here; band1 stays
        // the caller's.
        rm_alph_o(bands[0], 0);
        return nullptr;
    }
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out.f->slots.addState(out.f);
        // State s of f must become state s here, because the transitions below reuse f's state
        // numbers unchanged.
        if (out.f->nb_states != s + 1)
            return nullptr;   // memory ran out
        out.f->slots.setStateType(out.f, s, f->slots.stateType(f, s));
    }
    fso_trans_iterator it(f);
    if (!it.ok())
        return nullptr;
    uint32_t labels[2];
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, labels, it.get());
            std::string name;
            if (!name_of(b->symbols, labels[0], name))
                return nullptr;
            // A symbol named "cat" becomes 99, the byte of "c", and an empty name gives label 0.
            // The cast keeps bytes above 127 from turning negative.
            labels[0] = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
            out.f->slots.addTrans(out.f, s, labels, f->slots.arrStateX(f, it.get()));
        }
    return out.release();
}

}  // namespace qvltk_build
