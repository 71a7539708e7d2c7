// Breadth-first and depth-first walks over the fso slots. The depth-first search is
// iterative over an npath so that deep automata (long word lists) cannot overflow the
// stack; its steps are exported for the callers that keep tables across searches.
#include "qvfs/algo/fso_traversal.h"

#include <cstring>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

// The values of a table grown to hold n entries, or null without memory.
int32_t *grown_values(dl_tab *table, uint32_t n)
{
    // Tables only grow here; a longer one keeps its size. The pointer is asked for after the
    // growth, so it is the one that belongs to the new size.
    if (n > table->size && dl_tab_adapt_size(table, n) == 0)
        return nullptr;
    return get_pointer_dl_tab(table);
}

void set_time(dl_tab *table, uint32_t state, uint32_t time)
{
    // A null table means that the caller does not want these times.
    if (table != nullptr)
        set_at_dl_tab(table, state, static_cast<int32_t>(time));
}

// The iterator place of an entry; the slots may answer with another place, whose bytes
// are then copied so that the path keeps the iterator.
void *iter_place(npath *p, uint32_t entry) { return p->iters + uint64_t{entry} * p->iter_bytes; }

void keep_iterator(npath *p, uint32_t entry, void *answer)
{
    // live tells whether the entry still stands on a transition. At the end of a state's
    // transitions the bytes of the place are left as they are, so they may be read only while live
    // is 1.
    void *place = iter_place(p, entry);
    p->live[entry] = answer != nullptr ? 1 : 0;
    if (answer != nullptr && answer != place)
        std::memcpy(place, answer, p->f->slots.sizeTransX(p->f));
}

// The arguments of one search step under one name. It is rebuilt on each exported call; what lasts
// between calls is what its pointers lead to: the path, the colours, the clock and the count.
struct dfs_run {
    npath *path;
    fso *f;
    uint8_t *colours;
    dl_tab *discovery;
    dl_tab *finishing;
    uint32_t *time;
    int *acyclic;
    dfs_callback on_discovery;
    dfs_callback on_finish;
    void *user;
    uint32_t *finished;
};

// Grey, timed and on the path with its first transition; 0 without memory for the path.
int discover(const dfs_run &r, uint32_t s)
{
    npath *p = r.path;
    // Room is made before anything is marked, so without memory the state stays white and neither
    // the clock nor the callback has moved.
    if (p->depth >= p->size && adapt_size_npath_fso(p, p->depth + 1) == 0)
        return 0;
    r.colours[s] = DFS_GREY;
    // The clock ticks before it is used, here and at each finish, so times start at 1 and a search
    // over n states ends at 2n.
    ++*r.time;
    set_time(r.discovery, s, *r.time);
    if (r.on_discovery != nullptr)
        r.on_discovery(s, *r.time, r.user);
    const uint32_t entry = p->depth++;
    p->states[entry] = s;
    keep_iterator(p, entry, r.f->slots.firstTransX(r.f, iter_place(p, entry), s));
    return 1;
}

// Descends through white targets from the deepest entry's current transition until one
// state finishes. 1 while the path goes on, QV_NONE once it is empty.
uint32_t descend(const dfs_run &r)
{
    npath *p = r.path;
    fso *f = r.f;
    while (p->depth > 0) {
        const uint32_t entry = p->depth - 1;
        // Fetched anew on each round, because discover may have moved the iterator array by
        // growing it.
        void *t = iter_place(p, entry);
        uint32_t white = QV_NONE;
        while (p->live[entry]) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (r.colours[target] == DFS_WHITE) {
                white = target;
                break;
            }
            // A grey target is still on the path, so this transition closes a cycle; a self-loop
            // counts, its state being grey already. A black target is finished and closes none.
            if (r.colours[target] == DFS_GREY)
                *r.acyclic = 0;
            keep_iterator(p, entry, f->slots.nextTransX(f, t));
        }
        if (white != QV_NONE) {
            // The iterator is not moved on before the descent: the entry stays on the transition
            // that led to the white target while that target's part is searched.
            if (discover(r, white) == 0)
                return QV_NONE;   // memory error raised; the search stops
            continue;
        }
        // No transition is left, so the state is finished. It turns black, and on_finish runs
        // while its entry is still on the path.
        const uint32_t s = p->states[entry];
        r.colours[s] = DFS_BLACK;
        ++*r.time;
        set_time(r.finishing, s, *r.time);
        if (r.on_finish != nullptr)
            r.on_finish(s, *r.time, r.user);
        ++*r.finished;
        p->depth--;
        // Control goes back after each finished state, so a caller can look at its tables between
        // two of them.
        return p->depth > 0 ? 1 : QV_NONE;
    }
    return QV_NONE;
}

}   // namespace

npath *init_npath_fso(fso *f, uint32_t n)
{
    // Zeroed memory matters: adapt_size_npath_fso reads size and the three array pointers, and
    // rm_npath_fso must be able to run on a path whose arrays were only partly made.
    auto *p = static_cast<npath *>(qv_alloc0(sizeof(npath)));
    if (p == nullptr)
        return nullptr;
    p->f = f;
    // The iterator size is rounded up to a multiple of 8 so that each place in the shared array
    // starts at one: 20 becomes 24, and 0 is raised to 8 below.
    p->iter_bytes = (f->slots.sizeTransX(f) + 7) / 8 * 8;
    if (p->iter_bytes == 0)
        p->iter_bytes = 8;
    if (adapt_size_npath_fso(p, n < 16 ? 16 : n) == 0) {
        rm_npath_fso(p);
        return nullptr;
    }
    return p;
}

int adapt_size_npath_fso(npath *p, uint32_t n)
{
    if (n <= p->size)
        return 1;
    // At least doubles, so that growing one entry at a time stays cheap: from size 16, a request
    // for 17 gives 32 and one for 100 gives 100.
    const uint64_t size = n < 2 * uint64_t{p->size} ? 2 * uint64_t{p->size} : n;
    // Each new pointer is stored as soon as it is there and size is raised last, so a failure part
    // way never leaves size above what the three arrays hold. Places got from iter_place before
    // the call may be stale after it.
    auto *states = static_cast<uint32_t *>(qv_realloc(p->states, 4 * size));
    if (states == nullptr)
        return 0;
    p->states = states;
    auto *live = static_cast<uint8_t *>(qv_realloc(p->live, size));
    if (live == nullptr)
        return 0;
    p->live = live;
    auto *iters = static_cast<unsigned char *>(qv_realloc(p->iters, size * p->iter_bytes));
    if (iters == nullptr)
        return 0;
    p->iters = iters;
    p->size = static_cast<uint32_t>(size);
    return 1;
}

// The automaton that the path walks is not freed; it belongs to whoever made it.
void rm_npath_fso(npath *p)
{
    if (p == nullptr)
        return;
    qv_free(p->states);
    qv_free(p->live);
    qv_free(p->iters);
    qv_free(p);
}

// Walks from state 0 and gives the greatest distance found, in transitions. With levels given,
// each state's distance stays there, and a state that cannot be reached keeps QV_NONE.
uint32_t breath_first_search_fso(dl_tab *levels, fso *f, bfs_callback on_discovery, bfs_callback on_scan)
{
    const uint32_t n = f->nb_states;
    if (n == 0)
        return 0;
    std::vector<int32_t> scratch;
    int32_t *level = nullptr;
    if (levels != nullptr) {
        level = grown_values(levels, n);
        if (level == nullptr)
            return 0;
    } else {
        scratch.resize(n);
        level = scratch.data();
    }
    // The level table doubles as the seen marks; each state enters the queue once, so a
    // plain array of n entries is the queue.
    std::fill(level, level + n, static_cast<int32_t>(QV_NONE));
    // head never passes tail, and tail stops at n because a state enters just once, when its level
    // is first set.
    std::vector<uint32_t> queue(n);
    uint32_t head = 0, tail = 0, counter = 0, deepest = 0;
    level[0] = 0;
    queue[tail++] = 0;
    if (on_discovery != nullptr)
        on_discovery(0, counter);
    // The counter ticks once for each discovery and once for each transition, with or without
    // callbacks. The start takes 0; a first transition to a new state takes 1 for the discovery
    // and 2 for the scan.
    counter++;
    fso_local_iterator it(f);
    if (it.get() == nullptr)
        return 0;
    while (head < tail) {
        const uint32_t s = queue[head++];
        const int32_t next_level = level[s] + 1;
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const uint32_t target = f->slots.arrStateX(f, t);
            // The first arrival sets the level for good. The queue hands out states in order of
            // level, so no later arrival could be shorter.
            if (level[target] == static_cast<int32_t>(QV_NONE)) {
                level[target] = next_level;
                queue[tail++] = target;
                if (static_cast<uint32_t>(next_level) > deepest)
                    deepest = static_cast<uint32_t>(next_level);
                if (on_discovery != nullptr)
                    on_discovery(s, counter);
                counter++;
            }
            if (on_scan != nullptr)
                on_scan(s, counter);
            counter++;
        }
    }
    return deepest;
}

uint32_t depth_fso(dl_tab *levels, fso *f) { return breath_first_search_fso(levels, f, nullptr, nullptr); }

uint32_t depth_histo_fso(dl_tab *table, fso *f)
{
    // The levels and the counts share one table. For levels 0, 1, 1, 2 the counts 1, 2, 1 are
    // built at entries 4 to 6, behind the levels they are read from, and then moved to entries 0
    // to 2. Entries past the depth hold leftovers and are not part of the answer.
    const uint32_t n = f->nb_states;
    if (n == 0) {
        set_at_dl_tab(table, 0, 0);
        return 0;
    }
    const uint32_t d = breath_first_search_fso(table, f, nullptr, nullptr);
    int32_t *values = grown_values(table, n + d + 1);
    if (values == nullptr)
        return 0;
    int32_t *counts = values + n;
    std::fill(counts, counts + d + 1, 0);
    // States that cannot be reached have no level and are left out of the counts.
    for (uint32_t s = 0; s < n; s++)
        if (values[s] != static_cast<int32_t>(QV_NONE))
            counts[values[s]]++;
    std::memmove(values, counts, 4 * (uint64_t{d} + 1));
    return d;
}

uint32_t first_path_dfs_fso(npath *path, fso *f, uint32_t start, uint8_t *colours, dl_tab *discovery,
                            dl_tab *finishing, uint32_t *time, int *acyclic, dfs_callback on_discovery,
                            dfs_callback on_finish, void *user, uint32_t *finished)
{
    // Starts a path at start and runs until the first state finishes. The colours, the clock,
    // acyclic and finished are not reset, so searches from several starts can run on over the same
    // tables; the caller sets them up once and passes a white start.
    const dfs_run r{path, f, colours, discovery, finishing, time, acyclic, on_discovery, on_finish, user, finished};
    path->depth = 0;
    if (discover(r, start) == 0)
        return QV_NONE;
    return descend(r);
}

uint32_t next_path_dfs_fso(npath *path, fso *f, uint8_t *colours, dl_tab *discovery, dl_tab *finishing,
                           uint32_t *time, int *acyclic, dfs_callback on_discovery, dfs_callback on_finish,
                           void *user, uint32_t *finished)
{
    // An empty path means that this search is over; a new one needs first_path_dfs_fso.
    if (path->depth == 0)
        return QV_NONE;
    const dfs_run r{path, f, colours, discovery, finishing, time, acyclic, on_discovery, on_finish, user, finished};
    // The deepest entry stands on the transition to the state that finished last.
    const uint32_t entry = path->depth - 1;
    // The state behind this transition is black by now, so the walk moves on to the next one
    // before descending again.
    if (path->live[entry])
        keep_iterator(path, entry, f->slots.nextTransX(f, iter_place(path, entry)));
    return descend(r);
}

int depth_first_search_fso(dl_tab *discovery, dl_tab *finishing, fso *f, dfs_callback on_discovery,
                           dfs_callback on_finish, void *user, int start_only, uint32_t *count)
{
    // For the chain 0, 1, 2 the discovery times are 1, 2, 3 and the finishing times 6, 5, 4: the
    // deepest state finishes first and the start last.
    const uint32_t n = f->nb_states;
    uint32_t finished = 0, time = 0;
    int acyclic = 1;
    if (count != nullptr)
        *count = 0;
    if (n == 0)
        return 1;
    if ((discovery != nullptr && grown_values(discovery, 2 * n) == nullptr) ||
        (finishing != nullptr && grown_values(finishing, 2 * n) == nullptr))
        return 0;
    std::vector<uint8_t> colours(n, DFS_WHITE);
    npath *path = init_npath_fso(f, n);
    if (path == nullptr)
        return 0;
    // Each state still white starts a tree of its own, so states out of reach of state 0 are
    // covered too. With start_only the loop ends after state 0.
    for (uint32_t start = 0; start < n; start++) {
        if (colours[start] != DFS_WHITE)
            continue;
        uint32_t step = first_path_dfs_fso(path, f, start, colours.data(), discovery, finishing, &time, &acyclic,
                                           on_discovery, on_finish, user, &finished);
        while (step == 1)
            step = next_path_dfs_fso(path, f, colours.data(), discovery, finishing, &time, &acyclic, on_discovery,
                                     on_finish, user, &finished);
        if (start_only)
            break;
    }
    rm_npath_fso(path);
    // Equals the number of states when all starts are tried and the search runs to its end; with
    // start_only, the number reached from state 0.
    if (count != nullptr)
        *count = finished;
    return acyclic;
}

void final_topo_sort_fso(uint32_t state, uint32_t, void *order_record)
{
    // A state finishes after the states it leads to, unless there is a cycle. Filling the order
    // from its last place backwards therefore puts each state ahead of its targets.
    auto *o = static_cast<topo_order *>(order_record);
    set_at_dl_tab(o->order, o->position, static_cast<int32_t>(state));
    set_at_dl_tab(o->rank, state, static_cast<int32_t>(o->position));
    o->position--;
}

int topo_sort_fso(dl_tab *rank, dl_tab *order, fso *f, uint32_t *count, int all_states)
{
    const uint32_t n = f->nb_states;
    int32_t *ranks = grown_values(rank, n);
    if (ranks == nullptr || grown_values(order, n) == nullptr)
        return 0;
    // States that the search does not reach keep QV_NONE, by which reorder_topo_sort_fso knows
    // that a state was dropped.
    std::fill(ranks, ranks + n, static_cast<int32_t>(QV_NONE));
    // Filling starts at n - 1. With 5 states of which 3 are reached, places 4, 3 and 2 are used
    // and the order begins at n - count = 2, not at 0.
    topo_order o{rank, order, n - 1};
    return depth_first_search_fso(nullptr, nullptr, f, nullptr, final_topo_sort_fso, &o, all_states ? 0 : 1, count);
}

fso *reorder_topo_sort_fso(fso *result, fso *f, int *acyclic)
{
    const uint32_t n = f->nb_states;
    dl_tab *rank = init_dl_tab(n);
    dl_tab *order = init_dl_tab(n);
    fso *made = nullptr;   // the result made here, freed again when the copy fails
    bool ok = false;
    if (rank == nullptr || order == nullptr)
        goto done;
    {
        // The inner block is there for the goto above: C++ forbids a jump into the scope of a
        // variable past its initialisation.
        uint32_t k = 0;
        // Only the part reached from state 0 is sorted, so the copy drops all other states. State
        // 0 finishes last and so becomes state 0 of the copy.
        const int no_cycle = topo_sort_fso(rank, order, f, &k, 0);
        if (acyclic != nullptr)
            *acyclic = no_cycle;
        if (result == nullptr) {
            result = made = init_fso_from_fso_model(f, 1);
            if (result == nullptr)
                goto done;
        }
        // f is read after this, so result must be another automaton than f.
        result->slots.clear(result);
        const int32_t *ranks = get_pointer_dl_tab(rank);
        const int32_t *states = get_pointer_dl_tab(order);
        const uint32_t first = n - k;
        // All states come before any transition, because a transition may name a target that is
        // copied later.
        for (uint32_t i = 0; i < k; i++)
            result->slots.addState(result);
        std::vector<uint32_t> letters(f->slots.spaceDim(f) + 1);
        fso_local_iterator it(f);
        if (!it.ok())
            goto done;   // no memory for the walk: an empty copy is no result
        // Ranks are places in the full table, so first is taken off to get the new numbers: with n
        // 5 and k 3, places 2, 3, 4 become states 0, 1, 2. The targets need no test, since
        // whatever a reached state leads to is reached as well.
        for (uint32_t pos = first; pos < n; pos++) {
            const auto s = static_cast<uint32_t>(states[pos]);
            const int32_t type = f->slots.stateType(f, s);
            if (type != 0)
                result->slots.setStateType(result, pos - first, type);
            for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
                f->slots.labelsX(f, letters.data(), t);
                const uint32_t target = f->slots.arrStateX(f, t);
                result->slots.addTrans(result, pos - first, letters.data(),
                                       static_cast<uint32_t>(ranks[target]) - first);
            }
        }
        // After the edits, which may have marked the flags unknown.
        if (result->slots.props != nullptr && f->slots.props != nullptr) {
            // The flags are copied whole, then the two that the renumbering touches are set again:
            // acyclic from this search, and the trash state by its new number, or QV_NONE when it
            // was not reached.
            props *p = result->slots.props(result);
            cp_props(p, f->slots.props(f));
            p->acyclic = no_cycle ? PROP_YES : PROP_NO;
            // The trash state keeps its role under its new number, when it is kept.
            const uint32_t trash = p->trash_state;
            p->trash_state = trash < n && ranks[trash] != static_cast<int32_t>(QV_NONE)
                                 ? static_cast<uint32_t>(ranks[trash]) - first
                                 : QV_NONE;
        }
        ok = true;
    }
done:
    free_dl_tab(rank);
    free_dl_tab(order);
    if (ok)
        return result;
    // Only an automaton made here is removed after a failure.
    if (made != nullptr)
        made->slots.rmO(made, 0);
    return nullptr;   // a given result is the caller's, left as it is
}

int is_acyclic_fso(fso *f)
{
    if (f->nb_states == 0)
        return 1;
    // Searches from state 0 alone, so a cycle among states that it does not reach is not looked
    // at. No tables are kept, just the colours and the path.
    return depth_first_search_fso(nullptr, nullptr, f, nullptr, nullptr, nullptr, 1, nullptr);
}

int is_topo_order_fso(fso *f, uint32_t *bad_state, uint32_t *bad_target)
{
    // Holds when each transition leads to a higher state number, so a self-loop breaks the order.
    // The first offender goes to the two outputs; a 0 that leaves them untouched means there was
    // no iterator to walk with.
    fso_local_iterator it(f);
    if (it.get() == nullptr)
        return 0;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (s >= target) {
                *bad_state = s;
                *bad_target = target;
                return 0;
            }
        }
    return 1;
}
