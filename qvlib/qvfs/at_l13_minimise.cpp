// AT_L13 minimisers: the generic refinement through the fso slots, and the acyclic one by
// heights. Signatures hold the whole 32-bit type, so types 65,536 apart never merge, and
// their store is sized from the cells of the height being grouped.
#include "qvfs/at_l13_minimise.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "qvfs/at_l13.h"
#include "qvfs/at_l13_fso.h"
#include "qvfs/at_l13_prune.h"
#include "qvfs/fso.h"
#include "qvfs/fso_minimise.h"
#include "qvfs/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Walks every list instead of reading nb_trans; gmnm_atl13 resets that field from this count
// before and after refining.
uint32_t count_cells(const at_l13 *a)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            n++;
    return n;
}

// All three marks are negative, so a test for height >= 0 picks out the states that may be merged.
constexpr int32_t UNMEASURED = -1;
constexpr int32_t ON_PATH = -2;      // being walked: met again means a cycle
constexpr int32_t ON_CYCLE = -3;     // on or before a cycle: never merged

// Heights from start, depth first without recursion (words may be long).
void measure_heights(const at_l13 *a, uint32_t start, std::vector<int32_t> &height)
{
    const uint32_t n = a->nb_states;
    // The -1 start gives height 0 to a state with no usable target, since its height is highest +
    // 1.
    std::vector<int32_t> highest(n, -1);   // greatest height of the targets seen so far
    // Each entry pairs a state on the current path with the next cell to look at, so the walk
    // resumes where it left off when a target is finished.
    std::vector<std::pair<uint32_t, const at_l13_cell *>> stack;
    auto enter = [&](uint32_t s) {
        height[s] = ON_PATH;
        stack.emplace_back(s, a->state[s]->trans);
    };
    // A start that was given height 0 beforehand is not walked, and the states behind it stay
    // unmeasured.
    if (height[start] == UNMEASURED)
        enter(start);
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        const uint32_t s = stack[top].first;
        if (const at_l13_cell *c = stack[top].second; c != nullptr) {
            // The cursor moves on before enter() pushes the target, so this cell is not met again;
            // the target's height reaches s when the target is popped.
            stack[top].second = c->next;
            const uint32_t t = cel_d_13(c);
            if (t >= n)
                continue;
            if (height[t] == UNMEASURED) {
                enter(t);
                continue;
            }
            // UNMEASURED was dealt with above, so a negative height here means a cycle. The mark
            // sticks: later targets with a proper height cannot lift it.
            if (height[t] < 0 || highest[s] == ON_CYCLE)
                highest[s] = ON_CYCLE;
            else
                highest[s] = std::max(highest[s], height[t]);
            continue;
        }
        // Targets of heights 0 and 2 give height 3, so a measured state stands above each target
        // whose height went into it.
        const int32_t h = highest[s] == ON_CYCLE ? ON_CYCLE : highest[s] + 1;
        height[s] = h;
        stack.pop_back();
        if (!stack.empty()) {
            const uint32_t parent = stack.back().first;
            if (h < 0 || highest[parent] == ON_CYCLE)
                highest[parent] = ON_CYCLE;
            else
                highest[parent] = std::max(highest[parent], h);
        }
    }
}

}  // namespace

// Rebuilds the automaton with just the states reachable from 0 and returns how many there are. A
// result of 0 means a null or empty automaton or a failed allocation; the new table is swapped in
// at the very end, so a failure leaves a as it was.
uint32_t keep_reachable_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    const uint32_t n = a->nb_states;
    if (n == 0)
        return 0;
    // Serves twice: first as the visited mark, where 0 only means seen, then as the new state
    // number.
    std::vector<uint32_t> rank(n, QV_NONE);
    std::vector<uint32_t> todo{0};
    rank[0] = 0;
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            if (const uint32_t t = cel_d_13(c); t < n && rank[t] == QV_NONE) {
                rank[t] = 0;
                todo.push_back(t);
            }
    }
    // Numbers are given in rising order of the old ones, so state 0 stays 0: if 0, 2 and 5 are
    // reachable, they become 0, 1 and 2.
    uint32_t kept = 0;
    for (uint32_t s = 0; s < n; s++)
        if (rank[s] != QV_NONE)
            rank[s] = kept++;
    if (kept == n)
        return kept;
    at_l13 *r = new_at_l13(std::max(a->size_tab, kept + 1));
    if (r == nullptr)
        return 0;
    // All states are made before any cell, because a cell may lead to a higher-numbered state.
    for (uint32_t k = 0; k < kept; k++)
        if (add_state_atl13(r) == 0) {
            free_at_l13(r);
            return 0;
        }
    for (uint32_t s = 0; s < n; s++) {
        const uint32_t to = rank[s];
        if (to == QV_NONE)
            continue;
        set_type_at_l13(r, to, get_type_at_l13(a, s));
        at_l13_cell *last = nullptr;
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next) {
            const uint32_t label = cel_g_13(c), t = cel_d_13(c);
            // Unordered lists are copied as ordered ones: determinism is what matters.
            at_l13_cell *hint = last != nullptr && cel_g_13(last) <= label ? last : nullptr;
            // A target within range was visited through this very cell, so its rank is a real
            // number; a target at or beyond n is copied unchanged.
            last = add_tr_atl13_ordered_after(r, to, hint, label, t < n ? rank[t] : t);
            if (last == nullptr) {
                free_at_l13(r);
                return 0;
            }
        }
    }
    // The swap keeps the address of a and its props valid for callers, while r takes the old
    // storage and frees it. Pointers into the old states or cells are dead afterwards.
    std::swap(a->state, r->state);
    std::swap(a->state_block, r->state_block);
    std::swap(a->size_tab, r->size_tab);
    std::swap(a->cell_pool, r->cell_pool);
    std::swap(a->nb_states, r->nb_states);
    std::swap(a->nb_trans, r->nb_trans);
    free_at_l13(r);
    a->props->accessible = PROP_YES;
    return kept;
}

int gmnm_atl13(at_l13 *a, int mode, plmr *pool1, plmr *pool2)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    a->nb_trans = count_cells(a);
    // Unminimised, a table passed on as minimal would mislead every later step.
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        return 0;
    gmnm_fso(f, mode, pool1, pool2, nullptr);
    free_fso_surface(&f);
    // The test on nb_states comes first because an empty automaton also yields 0; with any state
    // present, state 0 is kept, so 0 can only mean failure.
    if (mode == GMNM_ATL13_REDUCE && a->nb_states != 0 && keep_reachable_at_l13(a) == 0) {
        a->nb_trans = count_cells(a);
        return 0;
    }
    a->nb_trans = count_cells(a);
    a->props->minimal = PROP_YES;
    // Merging can give a state several incoming transitions, so an earlier answer about the tree
    // shape no longer holds.
    a->props->tree = PROP_UNKNOWN;
    return 1;
}

// Merges states bottom up. Two states merge when they have the same height, type and cells, once
// targets are replaced by their representatives. States with a negative height are never merged,
// though their transitions are still redirected.
int mnm_ac_atl13(at_l13 *a, uint32_t start, uint32_t leaf)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(start < a->nb_states))
        return 0;
    const uint32_t n = a->nb_states;
    std::vector<int32_t> height(n, UNMEASURED);
    // A named leaf gets height 0 without its cells being followed. Otherwise every typed state
    // without transitions starts at 0, even one that start does not reach.
    if (leaf != MNM_AC_NO_LEAF) {
        if (leaf < n)
            height[leaf] = 0;
    } else {
        for (uint32_t s = 0; s < n; s++)
            if (a->state[s]->type != 0 && a->state[s]->trans == nullptr)
                height[s] = 0;
    }
    measure_heights(a, start, height);
    // When no state has a height, top stays -1, by_height is empty and nothing is merged.
    int32_t top = -1;
    for (uint32_t s = 0; s < n; s++)
        top = std::max(top, height[s]);
    std::vector<std::vector<uint32_t>> by_height(static_cast<size_t>(top + 1));
    for (uint32_t s = 0; s < n; s++)
        if (height[s] >= 0)
            by_height[static_cast<size_t>(height[s])].push_back(s);

    // QV_NONE marks a state that stands for itself. The first state of a group keeps that mark, so
    // one lookup in target_of is enough and chains never form.
    std::vector<uint32_t> rep(n, QV_NONE);
    auto target_of = [&](uint32_t t) { return t < n && rep[t] != QV_NONE ? rep[t] : t; };
    std::vector<uint32_t> store, begin, order;
    // Lower heights go first, so the representatives of a state's measured targets are settled
    // before its own signature is written.
    for (const std::vector<uint32_t> &states : by_height) {
        // Signature: the type, then each cell with its target's representative.
        store.clear();
        begin.clear();
        for (uint32_t s : states) {
            // Offsets are kept, not pointers, because store may move as it grows. Signatures of 3
            // and 1 words give begin = 0, 3, 4, the last entry closing the final one.
            begin.push_back(static_cast<uint32_t>(store.size()));
            store.push_back(a->state[s]->type);
            // Cells enter in list order, so states holding the same cells in a different order are
            // not merged.
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                store.push_back(make_cell_13(cel_g_13(c), target_of(cel_d_13(c))));
        }
        begin.push_back(static_cast<uint32_t>(store.size()));
        auto sig = [&](size_t i) {
            return std::pair<const uint32_t *, const uint32_t *>(store.data() + begin[i], store.data() + begin[i + 1]);
        };
        order.resize(states.size());
        std::iota(order.begin(), order.end(), 0u);
        // Brings equal signatures together; ties go by state number, which makes the
        // lowest-numbered state the representative whatever order the sort would leave equals in.
        std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
            const auto [xb, xe] = sig(x);
            const auto [yb, ye] = sig(y);
            if (std::lexicographical_compare(xb, xe, yb, ye))
                return true;
            if (std::lexicographical_compare(yb, ye, xb, xe))
                return false;
            return states[x] < states[y];
        });
        for (size_t i = 0; i < order.size();) {
            size_t j = i + 1;
            const auto [fb, fe] = sig(order[i]);
            while (j < order.size()) {
                const auto [jb, je] = sig(order[j]);
                // The four-iterator form also compares lengths, so a signature that is only a
                // prefix of another does not match.
                if (!std::equal(fb, fe, jb, je))
                    break;
                rep[states[order[j]]] = states[order[i]];
                j++;
            }
            i = j;
        }
    }
    // Cells change only after the last group. The merged states then lose their incoming
    // transitions, and pruning follows.
    for (uint32_t s = 0; s < n; s++)
        for (at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            if (const uint32_t t = cel_d_13(c); t < n && rep[t] != QV_NONE)
                set_cel_d_13(c, rep[t]);
    return prune_at_l13(a);
}
