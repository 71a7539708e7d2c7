// The heaviest path of items through the lattice automaton, and pruning of the items that
// lost against it.
#include <initializer_list>
#include <vector>

#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/dt_engine.h"

namespace {

uint32_t get(const dl_tab *t, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(t, i));
}

void put(dl_tab *t, uint32_t i, uint32_t v)
{
    set_at_dl_tab(t, i, static_cast<int32_t>(v));
}

// One flag per item, set for the items of the path (entries without item skipped).
std::vector<char> path_items(const tei *lattice, uint32_t length, const dl_tab *path)
{
    std::vector<char> marked(lattice->nb_items, 0);
    for (uint32_t i = 0; i < length; i++) {
        uint32_t item = get(path, i);
        if (item < lattice->nb_items)
            marked[item] = 1;
    }
    return marked;
}

// Adds to the set every item joined to one of its items by a chain of relations other than
// exclusions, following the lists (relations ending, or starting, at each item) and taking
// the far end of each relation from ends.
void spread(std::vector<char> &set, const dl_tab *counts, const dl2_tab *lists, const dl_tab *ends, const tei *lattice,
            std::vector<uint32_t> &pending)
{
    const tei_rel *r = lattice->relations;
    pending.clear();
    for (uint32_t i = 0; i < lattice->nb_items; i++)
        if (set[i])
            pending.push_back(i);
    while (!pending.empty()) {
        uint32_t x = pending.back();
        pending.pop_back();
        auto n = get(counts, x);
        for (uint32_t k = 0; k < n; k++) {
            auto rel = static_cast<uint32_t>(get_at_dl2_tab(lists, x, k));
            if (rel >= r->nb_relations || get_at_dl_tab(r->types, rel) == TEI_REL_EXCLUDE)
                continue;
            uint32_t y = get(ends, rel);
            if (y < lattice->nb_items && !set[y]) {
                set[y] = 1;
                pending.push_back(y);
            }
        }
    }
}

}  // namespace

uint32_t find_best_path_tei(dl_tab *out, tei *lattice, lei_engine *scratch)
{
    tei_fso *a = lattice->graph;
    if (a->nb_states == 0)
        return 0;
    // Per state: rank and order of the sort, best weight, predecessor, path length, the
    // item of the incoming transition, and whether it was reached.
    dt_engine *pool = scratch->dt_engine;
    dt_lent_dl rank(pool), order(pool), weight(pool), pred(pool), steps(pool), incoming(pool), reached(pool);
    for (const dt_lent_dl *lent : {&rank, &order, &weight, &pred, &steps, &incoming, &reached})
        if (lent->item == nullptr)
            return 0;
    fso *view = lattice->graph_fso;
    view->nb_states = a->nb_states;   // states the word layer added to the automaton directly
    uint32_t count = 0;
    topo_sort_fso(rank.item, order.item, view, &count, 0);
    // No state placed, not even 0: the search had no memory, and the tables hold only what
    // an earlier lattice left.
    if (count == 0)
        return 0;
    const uint32_t n = a->nb_states;
    const uint32_t begin = n - count;   // the visited states fill the last positions
    for (uint32_t p = begin; p < n; p++)
        put(reached.item, get(order.item, p), 0);
    put(weight.item, 0, 0);
    put(steps.item, 0, 0);
    put(reached.item, 0, 1);

    fso_trans_iterator it(view);
    if (!it.ok())
        return 0;
    for (uint32_t p = begin; p < n; p++) {
        uint32_t s = get(order.item, p);
        uint32_t ws = get(weight.item, s);
        for (void *c = it.first(s); c != nullptr; c = it.next()) {
            uint32_t item = view->slots.labelX(view, c, 1);
            uint32_t d = view->slots.arrStateX(view, c);
            uint32_t candidate = ws;
            if (const tei_item *carried = item != QV_NONE ? get_item_tei(lattice, item) : nullptr)
                candidate += static_cast<uint32_t>(carried->weight);
            // Strictly greater only: on equal weight the path found first stays.
            if (get(reached.item, d) == 0 || candidate > get(weight.item, d)) {
                put(reached.item, d, 1);
                put(weight.item, d, candidate);
                put(pred.item, d, s);
                put(steps.item, d, get(steps.item, s) + 1);
                put(incoming.item, d, item);
            }
        }
    }
    // The path ends at the last state in topological order, final or not.
    uint32_t end = get(order.item, n - 1);
    uint32_t length = get(steps.item, end);
    for (uint32_t x = end, walked = 0; x != 0 && walked < length; x = get(pred.item, x), walked++)
        put(out, get(steps.item, x) - 1, get(incoming.item, x));
    return length;
}

void remove_mutually_exclusive_pos_tei(tei *lattice, uint32_t length, const dl_tab *path)
{
    std::vector<char> marked = path_items(lattice, length, path);
    const tei_rel *r = lattice->relations;
    for (uint32_t rel = 0; rel < r->nb_relations; rel++) {
        if (get_at_dl_tab(r->types, rel) != TEI_REL_EXCLUDE)
            continue;
        uint32_t a = get(r->sources, rel), b = get(r->targets, rel);
        if (a >= lattice->nb_items || b >= lattice->nb_items)
            continue;
        if (!marked[a] && marked[b])
            disable_item_tei(lattice, a);
        else if (marked[a] && !marked[b])
            disable_item_tei(lattice, b);
    }
}

void remove_non_connected_items_tei(tei *lattice, uint32_t length, const dl_tab *path)
{
    std::vector<char> reaching = path_items(lattice, length, path);
    std::vector<char> reached = reaching;
    const tei_rel *r = lattice->relations;
    std::vector<uint32_t> pending;
    // Each set grows along the per-item relation lists, so every relation is looked at once
    // per direction however the relations were ordered.
    spread(reaching, r->in_counts, r->in_lists, r->sources, lattice, pending);
    spread(reached, r->out_counts, r->out_lists, r->targets, lattice, pending);
    for (uint32_t i = 0; i < lattice->nb_items; i++) {
        tei_item *item = get_item_tei(lattice, i);
        // An item already disabled (an excluded tag) is left as it is.
        if (!reaching[i] && !reached[i] && item != nullptr && item->active != 0)
            disable_item_tei(lattice, i);
    }
}

int best_path_tei(tei *lattice, lei_engine *scratch)
{
    dt_lent_dl path(scratch->dt_engine);
    if (path.item == nullptr)
        return 1;
    uint32_t length = find_best_path_tei(path.item, lattice, scratch);
    remove_mutually_exclusive_pos_tei(lattice, length, path.item);
    remove_non_connected_items_tei(lattice, length, path.item);
    return 1;
}
