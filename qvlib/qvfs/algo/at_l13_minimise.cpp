// AT_L13 minimisers: partition refinement over the cells, and the acyclic one by heights.
// The refinement's class numbers decide the states' numbers in mode 1, so its order of
// visits and of opening classes is part of the result. Signatures hold the whole 32-bit
// type, so types 65,536 apart never merge, and their store is sized from the cells of the
// height being grouped.
#include "qvfs/algo/at_l13_minimise.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_prune.h"
#include "qvfs/core/minimise_work.h"
#include "qvfs/core/props.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

uint32_t count_cells(const at_l13 *a)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            n++;
    return n;
}

constexpr int32_t UNMEASURED = -1;
constexpr int32_t ON_PATH = -2;      // being walked: met again means a cycle
constexpr int32_t ON_CYCLE = -3;     // on or before a cycle: never merged

// Heights from start, depth first without recursion (words may be long).
void measure_heights(const at_l13 *a, uint32_t start, std::vector<int32_t> &height)
{
    const uint32_t n = a->nb_states;
    std::vector<int32_t> highest(n, -1);   // greatest height of the targets seen so far
    std::vector<std::pair<uint32_t, const at_l13_cell *>> stack;
    auto enter = [&](uint32_t s) {
        height[s] = ON_PATH;
        stack.emplace_back(s, a->state[s]->trans);
    };
    if (height[start] == UNMEASURED)
        enter(start);
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        const uint32_t s = stack[top].first;
        if (const at_l13_cell *c = stack[top].second; c != nullptr) {
            stack[top].second = c->next;
            const uint32_t t = cel_d_13(c);
            if (t >= n)
                continue;
            if (height[t] == UNMEASURED) {
                enter(t);
                continue;
            }
            if (height[t] < 0 || highest[s] == ON_CYCLE)
                highest[s] = ON_CYCLE;
            else
                highest[s] = std::max(highest[s], height[t]);
            continue;
        }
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

constexpr uint32_t NO_CLASS = QV_NONE;   // a key without a class, the end of a class list
constexpr uint32_t LABELS = 256;

// Partition refinement over the cells themselves. Classes are lists threaded through one
// link per state, each pushed at its head; a split opens classes at the end, numbered in
// the order their first member is met, and the final numbering follows from that order.
class refinement {
  public:
    refinement(at_l13 *a, plmr *pool) : a_(a), n_(a->nb_states), memory_(pool)
    {
        in_part_ = memory_.words(n_, NO_CLASS);
        link_ = memory_.words(n_, NO_CLASS);
        head_ = memory_.words(n_, NO_CLASS);
        part_arr_ = memory_.words(n_, NO_CLASS);
        used_arr_ = memory_.words(n_, 0);
        cursor_ = static_cast<const at_l13_cell **>(memory_.bytes(sizeof(at_l13_cell *) * uint64_t{n_}));
        std::fill(std::begin(part_alph_), std::end(part_alph_), NO_CLASS);
    }
    refinement(const refinement &) = delete;
    refinement &operator=(const refinement &) = delete;

    bool ready() const
    {
        return in_part_ != nullptr && link_ != nullptr && head_ != nullptr && part_arr_ != nullptr &&
               used_arr_ != nullptr && cursor_ != nullptr;
    }

    // One class per state type, numbered in the order of each type's first state.
    void make_initial_partition()
    {
        std::unordered_map<uint32_t, uint32_t> class_of_type;   // types may be any 32-bit value
        for (uint32_t s = 0; s < n_; s++) {
            const auto [it, added] = class_of_type.try_emplace(a_->state[s]->type, nb_classes_);
            if (added)
                open_class();
            push(s, it->second);
            in_part_[s] = it->second;
        }
    }

    // Passes over the classes, those opened during a pass included, until one splits nothing.
    void divide_until_stable()
    {
        for (bool split = true; split;) {
            split = false;
            for (uint32_t c = 0; c < nb_classes_; c++)
                if (split_partition(c))
                    split = true;
        }
    }

    // Every target other than 0 goes to its class's head, or to 0 in state 0's class;
    // every state stays with its type.
    void renumber_states()
    {
        const uint32_t zero = in_part_[0];
        for (uint32_t s = 0; s < n_; s++)
            for (at_l13_cell *c = a_->state[s]->trans; c != nullptr; c = c->next)
                if (const uint32_t t = cel_d_13(c); t != 0)
                    set_cel_d_13(c, in_part_[t] == zero ? 0 : head_[in_part_[t]]);
    }

    // One state per class, the head's type and cells in order; state 0's class and class 0
    // exchange numbers, the others keep theirs. False without memory (a unchanged).
    bool renumber_states_reduc()
    {
        const uint32_t zero = in_part_[0];
        auto number = [zero](uint32_t c) { return c == zero ? 0 : c == 0 ? zero : c; };
        at_l13 *r = new_at_l13(a_->size_tab);
        if (r == nullptr)
            return false;
        for (uint32_t c = 0; c < nb_classes_; c++) {
            const uint32_t h = head_[c], to = number(c);
            r->state[to]->type = a_->state[h]->type;
            at_l13_cell **tail = &r->state[to]->trans;
            for (const at_l13_cell *cell = a_->state[h]->trans; cell != nullptr; cell = cell->next) {
                auto *node = static_cast<at_l13_cell *>(plmr_alloc(r->cell_pool, sizeof(at_l13_cell)));
                if (node == nullptr) {
                    free_at_l13(r);
                    return false;
                }
                const uint32_t t = cel_d_13(cell);
                node->cell = make_cell_13(cel_g_13(cell), t == 0 ? 0 : number(in_part_[t]));
                node->next = nullptr;
                *tail = node;
                tail = &node->next;
            }
        }
        std::swap(a_->state, r->state);
        std::swap(a_->state_block, r->state_block);
        std::swap(a_->cell_pool, r->cell_pool);
        a_->nb_states = nb_classes_;
        free_at_l13(r);
        return true;
    }

  private:
    uint32_t open_class()
    {
        head_[nb_classes_] = NO_CLASS;
        return nb_classes_++;
    }
    void push(uint32_t s, uint32_t c)
    {
        link_[s] = head_[c];
        head_[c] = s;
    }
    uint32_t class_keyed(uint32_t *key)
    {
        if (*key == NO_CLASS)
            *key = open_class();
        return *key;
    }

    // Splits class c against its head, cell by cell; true when a member left it. Targets
    // are judged by the classes that held when the split began.
    bool split_partition(uint32_t c)
    {
        const uint32_t pivot = head_[c];
        if (link_[pivot] == NO_CLASS)
            return false;
        const uint32_t first_opened = nb_classes_;
        uint32_t used_alph[LABELS];
        uint32_t nb_used_alph = 0;
        auto alph_class = [&](uint32_t label) {
            if (part_alph_[label] == NO_CLASS)
                used_alph[nb_used_alph++] = label;
            return class_keyed(&part_alph_[label]);
        };
        for (uint32_t m = link_[pivot]; m != NO_CLASS; m = link_[m])
            cursor_[m] = a_->state[m]->trans;
        for (const at_l13_cell *pc = a_->state[pivot]->trans; pc != nullptr && link_[pivot] != NO_CLASS;
             pc = pc->next) {
            const uint32_t label = cel_g_13(pc), target_class = in_part_[cel_d_13(pc)];
            uint32_t exhausted = NO_CLASS, nb_used_arr = 0;
            for (uint32_t prev = pivot, m = link_[pivot]; m != NO_CLASS;) {
                const uint32_t next = link_[m];
                const at_l13_cell *mc = cursor_[m];
                uint32_t to = NO_CLASS;
                if (mc == nullptr) {
                    to = class_keyed(&exhausted);
                } else if (cel_g_13(mc) != label) {
                    to = alph_class(cel_g_13(mc));
                } else if (const uint32_t mt = in_part_[cel_d_13(mc)]; mt != target_class) {
                    if (part_arr_[mt] == NO_CLASS)
                        used_arr_[nb_used_arr++] = mt;
                    to = class_keyed(&part_arr_[mt]);
                } else {
                    cursor_[m] = mc->next;
                }
                if (to == NO_CLASS) {
                    prev = m;
                } else {
                    link_[prev] = next;
                    push(m, to);
                }
                m = next;
            }
            for (uint32_t k = 0; k < nb_used_arr; k++)
                part_arr_[used_arr_[k]] = NO_CLASS;
        }
        // Members with more cells than the pivot part by the label of their next cell.
        for (uint32_t prev = pivot, m = link_[pivot]; m != NO_CLASS;) {
            const uint32_t next = link_[m];
            if (cursor_[m] != nullptr) {
                link_[prev] = next;
                push(m, alph_class(cel_g_13(cursor_[m])));
            } else {
                prev = m;
            }
            m = next;
        }
        for (uint32_t k = 0; k < nb_used_alph; k++)
            part_alph_[used_alph[k]] = NO_CLASS;
        for (uint32_t k = first_opened; k < nb_classes_; k++)
            for (uint32_t s = head_[k]; s != NO_CLASS; s = link_[s])
                in_part_[s] = k;
        return nb_classes_ > first_opened;
    }

    at_l13 *a_;
    uint32_t n_;
    work_memory memory_;        // pool1's, cleared when the run ends
    uint32_t *in_part_;         // per state: its class
    uint32_t *link_;            // per state: the next state of its class list
    uint32_t *head_;            // per class: the first state of its list (the pivot)
    uint32_t *part_arr_;        // per target class: the class opened for it at this pivot cell
    uint32_t *used_arr_;        // the part_arr_ keys set at this pivot cell
    const at_l13_cell **cursor_;   // per state: its next cell to compare
    uint32_t part_alph_[LABELS];   // per label: the class opened for it during this split
    uint32_t nb_classes_ = 0;
};

}  // namespace

uint32_t keep_reachable_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    const uint32_t n = a->nb_states;
    if (n == 0)
        return 0;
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
    uint32_t kept = 0;
    for (uint32_t s = 0; s < n; s++)
        if (rank[s] != QV_NONE)
            rank[s] = kept++;
    if (kept == n)
        return kept;
    at_l13 *r = new_at_l13(std::max(a->size_tab, kept + 1));
    if (r == nullptr)
        return 0;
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
            last = add_tr_atl13_ordered_after(r, to, hint, label, t < n ? rank[t] : t);
            if (last == nullptr) {
                free_at_l13(r);
                return 0;
            }
        }
    }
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
    bool done = true;
    if (a->nb_states > 0) {
        refinement r(a, pool1);
        done = r.ready();
        if (done) {
            r.make_initial_partition();
            r.divide_until_stable();
            if (mode == GMNM_ATL13_REDUCE)
                done = r.renumber_states_reduc();
            else
                r.renumber_states();
        }
    }
    if (pool2 != nullptr)
        clear_plmr(pool2);   // the key lists live among the work arrays; the pool is left cleared all the same
    if (!done)
        return 0;   // the automaton is as it was, language and all, and not passed on as minimal
    a->nb_trans = count_cells(a);
    a->props->minimal = PROP_YES;
    a->props->tree = PROP_UNKNOWN;
    if (mode != GMNM_ATL13_REDUCE)
        a->props->accessible = PROP_UNKNOWN;   // merged states stay, without predecessors
    return 1;
}

int mnm_ac_atl13(at_l13 *a, uint32_t start, uint32_t leaf)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(start < a->nb_states))
        return 0;
    const uint32_t n = a->nb_states;
    std::vector<int32_t> height(n, UNMEASURED);
    if (leaf != MNM_AC_NO_LEAF) {
        if (leaf < n)
            height[leaf] = 0;
    } else {
        for (uint32_t s = 0; s < n; s++)
            if (a->state[s]->type != 0 && a->state[s]->trans == nullptr)
                height[s] = 0;
    }
    measure_heights(a, start, height);
    int32_t top = -1;
    for (uint32_t s = 0; s < n; s++)
        top = std::max(top, height[s]);
    std::vector<std::vector<uint32_t>> by_height(static_cast<size_t>(top + 1));
    for (uint32_t s = 0; s < n; s++)
        if (height[s] >= 0)
            by_height[static_cast<size_t>(height[s])].push_back(s);

    std::vector<uint32_t> rep(n, QV_NONE);
    auto target_of = [&](uint32_t t) { return t < n && rep[t] != QV_NONE ? rep[t] : t; };
    std::vector<uint32_t> store, begin, order;
    for (const std::vector<uint32_t> &states : by_height) {
        // Signature: the type, then each cell with its target's representative.
        store.clear();
        begin.clear();
        for (uint32_t s : states) {
            begin.push_back(static_cast<uint32_t>(store.size()));
            store.push_back(a->state[s]->type);
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                store.push_back(make_cell_13(cel_g_13(c), target_of(cel_d_13(c))));
        }
        begin.push_back(static_cast<uint32_t>(store.size()));
        auto sig = [&](size_t i) {
            return std::pair<const uint32_t *, const uint32_t *>(store.data() + begin[i], store.data() + begin[i + 1]);
        };
        order.resize(states.size());
        std::iota(order.begin(), order.end(), 0u);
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
                if (!std::equal(fb, fe, jb, je))
                    break;
                rep[states[order[j]]] = states[order[i]];
                j++;
            }
            i = j;
        }
    }
    for (uint32_t s = 0; s < n; s++)
        for (at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            if (const uint32_t t = cel_d_13(c); t < n && rep[t] != QV_NONE)
                set_cel_d_13(c, rep[t]);
    return prune_at_l13(a);
}
