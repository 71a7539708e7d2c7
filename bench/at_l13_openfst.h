// An AT_L13 handed to OpenFst for the benchmarks' peer runs: the same states, arcs and
// final states (weight One).
#pragma once

#include <vector>

#include "openfst_peer.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"

namespace qv_bench {

inline openfst_acceptor *openfst_of(at_l13 *a)
{
    std::vector<byte_arc> arcs;
    std::vector<uint32_t> finals;
    fso *f = at_l13_to_fsobject(a);
    fso_trans_iterator t(f);
    uint32_t L[1];
    for (uint32_t s = 0; s < a->nb_states; s++) {
        if (f->slots.stateType(f, s) != 0)
            finals.push_back(s);
        for (void *c = t.first(s); c != nullptr; c = t.next()) {
            f->slots.labelsX(f, L, c);
            arcs.push_back({s, L[0], f->slots.arrStateX(f, c)});
        }
    }
    free_fso_surface(&f);
    return make_openfst(a->nb_states, arcs, finals);
}

}   // namespace qv_bench
