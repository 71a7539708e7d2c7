// A grammar's rules automaton read once into plain arrays (per state its final flag and its
// transitions sorted by label), so that the parser and the flattening walk it without
// going through the slots of its representation on every step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/rtn.h"
#include "qvstd/qv_defs.h"

struct rtn_view {
    struct arc {
        uint32_t label, target;
    };
    std::vector<uint32_t> first;   // per state, its first arc; one entry past the last state
    std::vector<arc> arcs;
    std::vector<uint8_t> final;
    uint64_t source_serial = 0;    // the record it was read from (serials are never reused)
    uint32_t source_transitions = 0;

    uint32_t nb_states() const { return static_cast<uint32_t>(final.size()); }
    // The arcs of s labelled l: [begin, end).
    std::pair<const arc *, const arc *> arcs_with(uint32_t s, uint32_t l) const
    {
        const arc *b = arcs.data() + first[s], *e = arcs.data() + first[s + 1];
        auto lo = std::lower_bound(b, e, l, [](const arc &a, uint32_t v) { return a.label < v; });
        auto hi = lo;
        while (hi != e && hi->label == l)
            hi++;
        return {lo, hi};
    }
    std::pair<const arc *, const arc *> arcs_of(uint32_t s) const
    {
        return {arcs.data() + first[s], arcs.data() + first[s + 1]};
    }
};

// Reads f into v unless v already holds it. Targets past the states (a damaged grammar)
// are dropped.
inline void read_rtn_view(rtn_view *v, fso *f)
{
    if (v->source_serial != 0 && v->source_serial == f->serial && v->source_transitions == f->nb_transitions && v->nb_states() == f->nb_states)
        return;
    v->first.assign(1, 0);
    v->arcs.clear();
    v->final.clear();
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states && it.ok(); s++) {
        v->final.push_back(f->slots.stateType(f, s) != 0 ? 1 : 0);
        const size_t at = v->arcs.size();
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (target < f->nb_states)
                v->arcs.push_back({f->slots.labelX(f, t, 0), target});
        }
        std::stable_sort(v->arcs.begin() + static_cast<long>(at), v->arcs.end(),
                         [](const rtn_view::arc &a, const rtn_view::arc &b) { return a.label < b.label; });
        v->first.push_back(static_cast<uint32_t>(v->arcs.size()));
    }
    v->source_serial = f->owner == -1 ? 0 : f->serial;   // an image's record keeps no serial
    v->source_transitions = f->nb_transitions;
}
