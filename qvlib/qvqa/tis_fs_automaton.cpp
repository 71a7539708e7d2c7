/*
 * Makes, fills and finishes the word graphs that the router-graph builders lay out. A builder
 * readies an automaton, adds states and three-band transitions to it, and then has the result
 * minimised and pruned. The record's graph and work automata trade places in the finishing step,
 * so a pointer taken before it no longer names the finished graph. Running out of states surfaces
 * as an exception while a graph is laid; the union step instead returns early and keeps the graph
 * it started with.
 */
#include "qvqa/tis_fs_automaton.h"

#include <cstring>
#include <new>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/mul_l4.h"
#include "qvqa/tis_fs.h"
#include "qvstd/qv_defs.h"

bool ready_automaton_tis_fs(fso **slot)
{
    if (*slot == nullptr && (*slot = new_fso_mul_l4(MUL_L4_FIRST_CAPACITY, TIS_FS_GRAPH_BANDS)) == nullptr)
        return false;
    clear_fsobject(*slot);
    return true;
}

uint32_t float_letter_tis_fs(float weight)
{
    // The bits are copied unchanged, so two weights share a letter only when their bit patterns
    // are equal: with IEEE floats 1.0f gives 0x3F800000 and 0.0f gives 0.
    uint32_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    return bits;
}

void set_default_letter_tis_fs(fso *f, uint32_t letter)
{
    props *p = f->slots.props(f);
    if (p != nullptr && p->defaults != nullptr && p->dim > 0)
        p->defaults[0] = letter;
}

void finish_exact_graph_tis_fs(tis_fs *graph)
{
    fso *f = graph->graph;
    gmnm_fso(f, 0, nullptr, nullptr, nullptr);
    prune_fso_buff(graph->work, f, nullptr, PRUNE_INTO_RESULT);
    graph->graph = graph->work;
    graph->work = f;
}

void join_spare_graph_tis_fs(tis_fs *graph)
{
    fso *det = det_fsobject(nullptr, graph->spare1, 1);
    if (det == nullptr)
        return;
    fso *joined = union_fso(graph->graph, det);
    rm_fsobject(det);
    if (joined == nullptr)
        return;
    gmnm_fso(joined, 0, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(joined, PRUNE_INTO_RESULT);
    rm_fsobject(joined);
    if (pruned == nullptr)
        return;
    // The old graph is released only once its replacement exists, which is why each early return
    // above can leave it in place.
    rm_fsobject(graph->graph);
    graph->graph = pruned;
}

void lay_scrambled_graph_tis_fs(fso *f, const std::vector<std::vector<tis_fs_term>> &positions, size_t last_concept,
                                uint32_t any, int32_t final_type)
{
    const uint32_t zero = float_letter_tis_fs(0.0f), one = float_letter_tis_fs(1.0f);
    new_state_tis_fs(f);
    uint32_t bound = 0;
    for (size_t q = 0; q < positions.size(); q++) {
        // Taken before this position adds states, so its words never start from one another. With
        // two plain one-word positions, the first makes state 1 from state 0, and the second makes
        // state 2 from both 0 and 1, which lets a path leave the first word out.
        const uint32_t last = f->nb_states - 1;
        for (const tis_fs_term &term : positions[q]) {
            const uint32_t v = new_state_tis_fs(f);
            for (uint32_t s = bound; s <= last; s++)
                add_transition_tis_fs(f, s, term.letter, one, term.is_concept ? 1 : 0, v);
            if (term.is_concept)
                bound = v;
            if (last_concept == SIZE_MAX || q < last_concept) {
                add_transition_tis_fs(f, v, any, zero, 0, v);
                continue;
            }
            f->slots.setStateType(f, v, final_type);
            if (q + 1 == positions.size())
                continue;
            // The gap state absorbs other words before the next position. It is not given
            // final_type, so a match cannot end on such filler.
            const uint32_t gap = new_state_tis_fs(f);
            add_transition_tis_fs(f, v, any, zero, 0, gap);
            add_transition_tis_fs(f, gap, any, zero, 0, gap);
        }
    }
}

uint32_t new_state_tis_fs(fso *f)
{
    const uint32_t s = f->slots.addState(f);
    if (s == QV_NONE)
        throw std::bad_alloc();
    return s;
}

void add_transition_tis_fs(fso *f, uint32_t from, uint32_t letter, uint32_t weight, uint32_t value, uint32_t to)
{
    const uint32_t labels[TIS_FS_GRAPH_BANDS] = {letter, weight, value};
    f->slots.addTrans(f, from, labels, to);
}
