// shortest_path: Dijkstra over an fso with a (distance, state) heap. Improved states are
// pushed again rather than moved up: the keyed heap's decrease-key searches its entries one
// by one, which would make a long line quadratic, and the pair key fixes the tie order.
// Distances are 64-bit with their own unreached mark: a long text's path cost passes any
// 32-bit "infinity", and a cap would lose the whole path.
#include "qvcjk/j_mdic/shortest_path.h"

#include <new>

#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr uint64_t kUnreached = UINT64_MAX;        // distance of a state not yet reached
constexpr uint32_t kNoPredecessor = UINT32_MAX;   // state 0, or a state not yet reached

}   // namespace

// The arrays of one search, grown to the largest automaton seen.
struct shortest_path_scratch {
    uint64_t *distance = nullptr;      // best distance found so far
    uint32_t *predecessor = nullptr;   // the state that gave it, kNoPredecessor for none
    uint8_t *settled = nullptr;        // 1 once the state left the queue at its distance
    n_long_info_heap *queue = nullptr; // (distance, state) pairs, smallest first
    uint32_t room = 0;                 // states the arrays hold
    ~shortest_path_scratch()
    {
        qv_free(distance);
        qv_free(predecessor);
        qv_free(settled);
        if (queue != nullptr)
            rm_n_long_info_heap(queue, 0);
    }
    bool prepare(uint32_t nb_states)
    {
        if (queue == nullptr && (queue = init_min_n_long_info_heap(nb_states < 16 ? 16 : nb_states, 3)) == nullptr)
            return false;
        clear_n_long_info_heap(queue);
        if (nb_states > room) {
            qv_free(distance);
            qv_free(predecessor);
            qv_free(settled);
            distance = static_cast<uint64_t *>(qv_alloc(sizeof(uint64_t) * uint64_t{nb_states}));
            predecessor = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * uint64_t{nb_states}));
            settled = static_cast<uint8_t *>(qv_alloc(nb_states));
            room = distance != nullptr && predecessor != nullptr && settled != nullptr ? nb_states : 0;
            if (room == 0)
                return false;
        }
        for (uint32_t s = 0; s < nb_states; s++) {
            distance[s] = kUnreached;
            predecessor[s] = kNoPredecessor;
            settled[s] = 0;
        }
        return true;
    }
};

namespace {

using search_scratch = shortest_path_scratch;

// Heap keys are (high word, low word, state): the lexicographic order of the words is the
// order of the 64-bit distances, and the state breaks ties.
bool push_state(n_long_info_heap *queue, uint64_t distance, uint32_t state)
{
    const uint32_t key[3] = {static_cast<uint32_t>(distance >> 32), static_cast<uint32_t>(distance), state};
    return push_n_long_info_heap(queue, key, static_cast<int32_t>(state)) != 0;
}

// Relaxes every transition of s; false when the queue could not grow.
bool relax_state(fso *f, void *cursor, search_scratch &scratch, uint32_t s, uint32_t band)
{
    const uint32_t nb_states = f->nb_states;
    for (void *t = f->slots.firstTransX(f, cursor, s); t != nullptr; t = f->slots.nextTransX(f, cursor)) {
        const uint32_t target = f->slots.arrStateX(f, t);
        if (target >= nb_states)
            continue;
        const uint64_t cost = band == SHORTEST_PATH_UNIT_COST ? 1 : f->slots.labelX(f, t, band);
        // Costs are 32-bit and a path has fewer than 2^32 steps, so the sum stays below
        // the unreached mark.
        const uint64_t candidate = scratch.distance[s] + cost;
        if (candidate >= scratch.distance[target])
            continue;
        scratch.distance[target] = candidate;
        scratch.predecessor[target] = s;
        if (!push_state(scratch.queue, candidate, target))
            return false;
    }
    return true;
}

// Writes the labels of the first transition from each path state to the next.
bool collect_labels(dl_tab *labels, fso *f, void *cursor, const dl_tab *path, uint32_t m)
{
    const uint32_t dim = f->slots.spaceDim(f);
    uint32_t local[SHORTEST_PATH_LABEL_BANDS];
    uint32_t *group = local;
    if (dim > SHORTEST_PATH_LABEL_BANDS &&
        (group = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * uint64_t{dim}))) == nullptr)
        return false;
    bool ok = true;
    uint32_t out = 0;
    for (uint32_t k = 0; ok && k + 1 < m; k++) {
        const uint32_t p = static_cast<uint32_t>(path->values[k]);
        const uint32_t q = static_cast<uint32_t>(path->values[k + 1]);
        void *t = f->slots.firstTransX(f, cursor, p);
        while (t != nullptr && f->slots.arrStateX(f, t) != q)
            t = f->slots.nextTransX(f, cursor);
        if (t == nullptr)
            continue;   // cannot happen: the search went through this transition
        f->slots.labelsX(f, group, t);
        for (uint32_t b = 0; b < dim && ok; b++)
            ok = set_at_dl_tab(labels, out++, static_cast<int32_t>(group[b])) != nullptr;
    }
    if (group != local)
        qv_free(group);
    return ok;
}

// The caller's transition iterator of f, or one made for the call and given back with it.
class call_cursor {
public:
    call_cursor(fso *f, void *given) : f_(f), given_(given), made_(given == nullptr ? f->slots.getTransX(f) : nullptr) {}
    ~call_cursor()
    {
        if (made_ != nullptr)
            f_->slots.freeTransX(f_, made_);
    }
    call_cursor(const call_cursor &) = delete;
    call_cursor &operator=(const call_cursor &) = delete;
    void *get() const { return given_ != nullptr ? given_ : made_; }

private:
    fso *f_;
    void *given_;
    void *made_;
};

// The states from state 0 (excluded) to s, forward, into path; their number, 0 without memory.
uint32_t write_path(dl_tab *path, const search_scratch &scratch, uint32_t s, uint32_t nb_states)
{
    uint32_t m = 0;
    for (uint32_t v = s; v != 0 && m <= nb_states; v = scratch.predecessor[v])
        m++;
    if (dl_tab_adapt_size(path, m) != 1)
        return 0;
    uint32_t v = s;
    for (uint32_t k = m; k > 0; k--) {
        path->values[k - 1] = static_cast<int32_t>(v);
        v = scratch.predecessor[v];
    }
    return m;
}

}   // namespace

shortest_path_scratch *init_shortest_path_scratch()
{
    void *room = qv_alloc(sizeof(shortest_path_scratch));
    return room != nullptr ? new (room) shortest_path_scratch() : nullptr;
}

void free_shortest_path_scratch(shortest_path_scratch *scratch)
{
    if (scratch == nullptr)
        return;
    scratch->~shortest_path_scratch();
    qv_free(scratch);
}

uint32_t shortest_path_fsobject(dl_tab *path, dl_tab *labels, uint32_t band, fso *f)
{
    shortest_path_scratch scratch;
    return shortest_path_fsobject(path, labels, band, f, &scratch, nullptr);
}

uint32_t shortest_path_fsobject(dl_tab *path, dl_tab *labels, uint32_t band, fso *f, shortest_path_scratch *kept,
                                void *given)
{
    if (path == nullptr || f == nullptr || f->nb_states == 0)
        return 0;
    if (band != SHORTEST_PATH_UNIT_COST && band >= f->slots.spaceDim(f)) {
        QV_RAISE(QV_ERR_ERROR, "Band %u is not a band of the automaton (%u bands)\n", band,
                 f->slots.spaceDim(f));
        return 0;
    }
    const uint32_t nb_states = f->nb_states;
    if (kept == nullptr)
        return shortest_path_fsobject(path, labels, band, f);
    search_scratch &scratch = *kept;
    if (!scratch.prepare(nb_states))
        return 0;   // the allocator reported it
    const call_cursor cursor(f, given);
    if (cursor.get() == nullptr)
        return 0;
    scratch.distance[0] = 0;
    if (!push_state(scratch.queue, 0, 0))
        return 0;
    uint32_t key[3];
    int32_t info = 0;
    while (pop_n_long_info_heap(key, scratch.queue, &info) == 1) {
        const uint32_t s = key[2];
        const uint64_t d = (uint64_t{key[0]} << 32) | key[1];
        if (scratch.settled[s] != 0 || d != scratch.distance[s])
            continue;   // an entry left behind by a later improvement
        scratch.settled[s] = 1;
        if (f->slots.stateType(f, s) != 0) {
            if (scratch.predecessor[s] == kNoPredecessor)
                return 0;   // state 0 itself accepts: no segment to report
            const uint32_t m = write_path(path, scratch, s, nb_states);
            if (m == 0)
                return 0;
            if (labels != nullptr && !collect_labels(labels, f, cursor.get(), path, m))
                return 0;
            return m;
        }
        if (!relax_state(f, cursor.get(), scratch, s, band))
            return 0;
    }
    return 0;
}
