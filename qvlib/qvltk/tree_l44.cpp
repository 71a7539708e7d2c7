// tree_l44: life cycle, the build engine, the build over a bracketed automaton and the
// node queries.
//
// Counts of paths grow exponentially with ambiguity, so the build keeps them in 64 bits
// saturating at a cap; a count at the cap proves nothing, and no node is made from it.
#include "qvltk/tree_l44.h"

#include <algorithm>
#include <vector>

#include "qvfs/repr/at_l44.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"
#include "zade/l_list.h"
#include "zade/stacks.h"

// Per-state working arrays of one build.
struct tree_l44_work {
    std::vector<uint32_t> order;                       // reachable states, topological
    std::vector<uint32_t> in_degree;
    std::vector<uint32_t> expected;                    // forward: the close letter awaited
    std::vector<uint32_t> expected_back;               // backward: the open letter awaited
    std::vector<std::vector<uint32_t>> enclosing;      // open states of the innermost constituent
    // A region is named by the state just after an open bracket, or by state 0 for the part
    // outside all brackets. A state has several when paths from different brackets meet in it.
    std::vector<std::vector<uint32_t>> regions;        // ascending region starts
    std::vector<std::vector<uint32_t>> opens_inside;   // per region start
    std::vector<std::vector<uint32_t>> closes;         // per region start
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> incoming;   // (source, letter)
    // Paths from the region's start to the state, and from the state to the region's end. A nested
    // constituent counts as one step, however many paths run inside it.
    std::vector<uint64_t> forward, backward;
};

namespace {

constexpr uint64_t COUNT_CAP = uint64_t{1} << 62;
constexpr uint32_t LIST_BLOCK = 4096;

// Both arguments are at most 2^62, so the sum is at most 2^63 and cannot wrap before it is cut to
// the cap.
uint64_t add_count(uint64_t a, uint64_t b) { return std::min(a + b, COUNT_CAP); }
uint64_t mul_count(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    // Dividing avoids an overflowing product, and the zero test above keeps b from being a zero
    // divisor. The result may round up: with b = 3 and a = 2^62 / 3 rounded down, the product is
    // one below the cap, yet the cap is returned. That can only cost a node, since make_nodes
    // skips a region whose count is at the cap.
    return a >= COUNT_CAP / b ? COUNT_CAP : a * b;
}
// The tree's tables hold int32 values, so 3000000000 is stored as 2147483647. Decisions about
// nodes use the unclipped counts.
int32_t clip_count(uint64_t c) { return static_cast<int32_t>(std::min<uint64_t>(c, INT32_MAX)); }

void add_unique(std::vector<uint32_t> &v, uint32_t x)
{
    if (std::find(v.begin(), v.end(), x) == v.end())
        v.push_back(x);
}
void add_all_unique(std::vector<uint32_t> &v, const std::vector<uint32_t> &from)
{
    for (uint32_t x : from)
        add_unique(v, x);
}
void add_sorted(std::vector<uint32_t> &v, uint32_t x)
{
    auto at = std::lower_bound(v.begin(), v.end(), x);
    if (at == v.end() || *at != x)
        v.insert(at, x);
}
void add_all_sorted(std::vector<uint32_t> &v, const std::vector<uint32_t> &from)
{
    for (uint32_t x : from)
        add_sorted(v, x);
}

uint32_t close_of(const tree_l44_engine *e, uint32_t letter)
{
    return get_info_hash_long(static_cast<int32_t>(letter), e->open_to_close);
}
uint32_t open_of(const tree_l44_engine *e, uint32_t letter)
{
    return get_info_hash_long(static_cast<int32_t>(letter), e->close_to_open);
}

void fill_pairs(tree_l44_engine *e, const uint32_t *pairs)
{
    // The first set of pairs stays in the engine: once it holds any, a new array is ignored until
    // clear_bld_engine_tree_l44 or update_with_par_bld_engine_tree_l44 empties the tables.
    if (pairs == nullptr || nb_elt_hash_long(e->open_to_close) != 0)
        return;
    // The array is flat, open then close, so {5, 6, 7, 8, TREE_L44_END} pairs 5 with 6 and 7 with
    // 8. The first slot is tested first, so a single end mark is enough.
    for (const uint32_t *p = pairs; p[0] != TREE_L44_END && p[1] != TREE_L44_END; p += 2) {
        add_elt_hash_long(e->open_to_close, static_cast<int32_t>(p[0]), p[1]);
        add_elt_hash_long(e->close_to_open, static_cast<int32_t>(p[1]), p[0]);
    }
}

// The states reachable from 0 in topological order (Kahn's order over the reachable part);
// false when a cycle is reachable.
bool order_states(const at_l44 *a, tree_l44_engine *e)
{
    tree_l44_work &w = *e->work;
    const uint32_t n = a->nb_states;
    w.order.clear();
    w.in_degree.assign(n, 0);
    if (n == 0)
        return true;
    std::vector<uint8_t> seen(n, 0);
    // The first walk counts only transitions that leave reachable states. One from an unreachable
    // state would never be taken off again in the second walk and would hold its target back.
    clear_lstack(e->stack);
    push_lstack(e->stack, 0);
    seen[0] = 1;
    while (!eolstack(e->stack)) {
        const uint32_t s = static_cast<uint32_t>(pop_lstack(e->stack));
        for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next) {
            // The second walk applies the same range test, so each count added here is matched by
            // one decrement, parallel transitions included.
            if (t->target >= n)
                continue;
            w.in_degree[t->target]++;
            if (seen[t->target] == 0) {
                seen[t->target] = 1;
                push_lstack(e->stack, static_cast<int32_t>(t->target));
            }
        }
    }
    const uint32_t reachable = static_cast<uint32_t>(std::count(seen.begin(), seen.end(), 1));
    // Every counted transition starts at a state reachable from 0, so one that enters 0 closes a
    // cycle.
    if (w.in_degree[0] != 0)
        return false;
    push_lstack(e->stack, 0);
    while (!eolstack(e->stack)) {
        const uint32_t s = static_cast<uint32_t>(pop_lstack(e->stack));
        w.order.push_back(s);
        for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
            if (t->target < n && --w.in_degree[t->target] == 0)
                push_lstack(e->stack, static_cast<int32_t>(t->target));
    }
    // A state on a cycle never drops to zero. With 0→1, 1→2 and 2→1, state 1 starts at 2 and falls
    // only to 1, so one state is ordered out of three reachable ones.
    return w.order.size() == reachable;
}

uint32_t transition_count(const at_l44 *a, uint32_t s)
{
    uint32_t c = 0;
    for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
        c++;
    return c;
}

bool bad_node(uint32_t node, const tree_l44 *t)
{
    // A cleared tree has no nodes, so even index 0 is refused then. After a build the root is
    // always there as node 0.
    if (node < t->nb_nodes)
        return false;
    QV_RAISE(QV_ERR_WARNING, "The node index %d is larger than the number of nodes %d", static_cast<int>(node),
             static_cast<int>(t->nb_nodes));
    return true;
}

l_list *list_of_sorted(const std::vector<uint32_t> &v, plmr *pool)
{
    l_list *head = nullptr;
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        add_elt_l_list(&head, static_cast<int32_t>(*it), pool);
    return head;
}

void size_lists(l_list ***lists, uint32_t *capacity, uint32_t n)
{
    if (n <= *capacity) {
        // The whole capacity is emptied, not just n entries, so no pointer to an earlier build's
        // list cells remains. The cells belong to the pool, which is why replacing the array frees
        // no lists.
        std::fill(*lists, *lists + *capacity, nullptr);
        return;
    }
    delete[] *lists;
    *lists = new l_list *[n]();
    *capacity = n;
}

// Spreads counts, regions and awaited close letters along the topological order, so a state's
// values are complete before its own transitions are followed. It also records the incoming
// transitions and enclosing open states that backward_pass reads, and must therefore run first.
void forward_pass(const at_l44 *a, tree_l44_engine *e)
{
    tree_l44_work &w = *e->work;
    w.forward[0] = 1;
    w.regions[0] = {0};
    for (uint32_t f : w.order) {
        for (const at_l44_trans *t = first_trans_at_l44(a, f); t != nullptr; t = t->next) {
            const uint32_t o = t->target;
            if (o >= a->nb_states)
                continue;
            w.incoming[o].push_back({f, t->label});
            const uint32_t c = close_of(e, t->label);
            if (c != QV_NONE) {
                // The target starts a region named after itself and its count restarts there,
                // while f is noted as an open state in each region it lies in.
                add_unique(w.enclosing[o], f);
                add_sorted(w.regions[o], o);
                for (uint32_t r : w.regions[f])
                    add_unique(w.opens_inside[r], f);
                w.expected[o] = c;
                w.forward[o] = add_count(w.forward[o], 1);
            } else if (t->label == w.expected[f] && !w.enclosing[f].empty()) {
                // Past the close, the path resumes from the states before the open bracket. If two
                // paths reach p and three run inside from its bracket to f, o gains 2 and not 6.
                // As the automaton has no cycle, o is neither f nor p, so the lists being read do
                // not grow.
                for (uint32_t p : w.enclosing[f]) {
                    w.forward[o] = add_count(w.forward[o], w.forward[p]);
                    add_all_unique(w.enclosing[o], w.enclosing[p]);
                    add_all_sorted(w.regions[o], w.regions[p]);
                }
                for (uint32_t r : w.regions[f])
                    add_unique(w.closes[r], f);
                // One open state stands for all of them here: the states that share a constituent
                // are taken to await the same outer close.
                w.expected[o] = w.expected[w.enclosing[f][0]];
            } else {
                // Ordinary letters come here, and so does a close bracket that is not the one
                // awaited; either leaves the region unchanged.
                add_all_unique(w.enclosing[o], w.enclosing[f]);
                add_all_sorted(w.regions[o], w.regions[f]);
                w.expected[o] = w.expected[f];
                w.forward[o] = add_count(w.forward[o], w.forward[f]);
            }
        }
    }
}

// Mirrors forward_pass from the end state. The reverse order means that all contributions to a
// state's count arrive before the state itself is visited.
void backward_pass(tree_l44_engine *e, uint32_t end)
{
    tree_l44_work &w = *e->work;
    w.backward[end] = 1;
    for (auto it = w.order.rbegin(); it != w.order.rend(); ++it) {
        const uint32_t h = *it;
        if (w.backward[h] == 0)
            continue;   // no path from h to the end
        // Just the transitions that forward_pass saw are listed, so unreachable sources never take
        // part.
        for (const auto &[x, letter] : w.incoming[h]) {
            const uint32_t open = open_of(e, letter);
            if (open == QV_NONE) {
                if (letter == w.expected_back[h] && close_of(e, letter) != QV_NONE)
                    continue;   // leaves h's constituent: counted at its close
                w.backward[x] = add_count(w.backward[x], w.backward[h]);
                w.expected_back[x] = w.expected_back[h];
            } else {
                // Inside the constituent the count restarts at 1 for each close. What follows the
                // close is credited to the open states p, which is why the matching open
                // transition is skipped when it is met later; otherwise p would mix paths inside
                // with paths outside.
                w.backward[x] = add_count(w.backward[x], 1);
                for (uint32_t p : w.enclosing[x]) {
                    w.backward[p] = add_count(w.backward[p], w.backward[h]);
                    w.expected_back[p] = w.expected_back[h];
                }
                w.expected_back[x] = open;
            }
        }
    }
}

void add_node(tree_l44 *t, uint32_t start, uint32_t end, uint32_t label)
{
    const uint32_t k = t->nb_nodes++;
    set_at_dl_tab(t->start, k, static_cast<int32_t>(start));
    set_at_dl_tab(t->end, k, static_cast<int32_t>(end));
    set_at_dl_tab(t->label, k, static_cast<int32_t>(label));
    set_at_dl_tab(t->nb_children, k, 0);
}

// Makes a node for each constituent that all paths of its parent region pass through, with one way
// in and one way out. The root must already be node 0, and each new node is visited in turn by the
// same loop, which finds the nested ones.
void make_nodes(tree_l44 *t, const at_l44 *a, tree_l44_engine *e)
{
    tree_l44_work &w = *e->work;
    for (uint32_t k = 0; k < t->nb_nodes; k++) {   // nodes are appended: breadth first
        const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(t->start, k));
        const uint64_t v = w.backward[start];
        if (v == 0 || v >= COUNT_CAP)
            continue;
        for (uint32_t s : w.opens_inside[start]) {
            // The product is the number of region paths through s, so equality with v means none
            // avoids it. With v = 6, a state with 2 paths before and 3 after qualifies; one with 1
            // and 3 is on only half of them.
            const uint64_t through = mul_count(w.forward[s], w.backward[s]);
            const at_l44_trans *tr = first_trans_at_l44(a, s);
            if (through != v || tr == nullptr || tr->next != nullptr || tr->target >= a->nb_states)
                continue;
            const uint32_t m = tr->target;
            // The sole transition must be an open bracket, and its region must be left from a
            // single state; otherwise the constituent has no definite end.
            if (close_of(e, tr->label) == QV_NONE || w.closes[m].size() != 1)
                continue;
            const uint32_t end = w.closes[m][0];
            // The close must be the only way out of the end state. The capacity test keeps the new
            // index within the children array.
            if (transition_count(a, end) != 1 || t->nb_nodes >= t->children_capacity)
                continue;
            // The current node count is the index add_node is about to assign, so the link must be
            // made before that call. The node runs from just after the open bracket to just before
            // the close.
            add_elt_l_list(&t->children[k], static_cast<int32_t>(t->nb_nodes), t->pool);
            add_at_dl_tab(t->nb_children, k, 1);
            add_node(t, m, end, tr->label);
        }
    }
}

void word_positions(tree_l44 *t, const at_l44 *a, tree_l44_engine *e, uint32_t word_mark)
{
    // A state keeps the largest word count over the paths that reach it: paths with 2 and 3 words
    // give 3. Topological order makes that maximum final before it is passed on.
    for (uint32_t f : e->work->order) {
        const int32_t here = get_at_dl_tab(t->words, f);
        for (const at_l44_trans *tr = first_trans_at_l44(a, f); tr != nullptr; tr = tr->next) {
            if (tr->target >= a->nb_states)
                continue;
            const bool word = word_mark == TREE_L44_EVERY_WORD
                                  ? close_of(e, tr->label) == QV_NONE && open_of(e, tr->label) == QV_NONE
                                  : tr->label == word_mark;
            const int32_t there = here + (word ? 1 : 0);
            if (there > get_at_dl_tab(t->words, tr->target))
                set_at_dl_tab(t->words, tr->target, there);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- life cycle

tree_l44 *init_tree_l44(uint32_t size)
{
    // At least one slot, because the root node is made even for an empty automaton.
    const uint32_t n = std::max<uint32_t>(size, 1);
    tree_l44 *t = new tree_l44{};
    t->start = init_dl_tab(n);
    t->end = init_dl_tab(n);
    t->label = init_dl_tab(n);
    t->nb_children = init_dl_tab(n);
    t->forward = init_dl_tab(n);
    t->backward = init_dl_tab(n);
    t->words = init_dl_tab(n);
    t->pool = init_plmr(LIST_BLOCK);
    t->children = new l_list *[n]();
    t->children_capacity = n;
    t->regions = new l_list *[n]();
    t->regions_capacity = n;
    t->second = static_cast<int32_t>(QV_NONE);
    return t;
}

void clear_tree_l44(tree_l44 *t)
{
    if (t == nullptr)
        return;
    t->first = 0;
    // The tree owns its automaton, so a rebuild into the same tree must be given a different one:
    // ubuild_tree_l44 clears the tree before it reads the new automaton.
    free_at_l44(t->automaton);
    t->automaton = nullptr;
    t->nb_nodes = 0;
    for (dl_tab *d : {t->start, t->end, t->label, t->nb_children, t->forward, t->backward, t->words})
        clear_dl_tab(d);
    // The lists are made of pool cells, so the pointers are dropped along with the cells. The
    // arrays themselves are kept for the next build.
    std::fill(t->children, t->children + t->children_capacity, nullptr);
    std::fill(t->regions, t->regions + t->regions_capacity, nullptr);
    clear_plmr(t->pool);
}

void free_tree_l44(tree_l44 *t)
{
    if (t == nullptr)
        return;
    free_at_l44(t->automaton);
    for (dl_tab *d : {t->start, t->end, t->label, t->nb_children, t->forward, t->backward, t->words})
        free_dl_tab(d);
    delete[] t->children;
    delete[] t->regions;
    free_plmr(t->pool);
    delete t;
}

tree_l44_engine *init_bld_engine_tree_l44(uint32_t size)
{
    const uint32_t n = std::max<uint32_t>(size, 16);
    tree_l44_engine *e = new tree_l44_engine{};
    e->size = n;
    // The doubling is done in 64 bits, since 2 * n would wrap in 32 bits from n = 2^31, and is
    // then cut to the largest block the pool takes.
    e->pool = init_plmr(static_cast<uint32_t>(std::min<uint64_t>(2ull * n, PLMR_MAX_BLOCK)));
    e->stack = init_lstack(n);
    e->open_to_close = init_hash_long(n);
    e->close_to_open = init_hash_long(n);
    e->work = new tree_l44_work{};
    return e;
}

void new_ana_tree_engine_l44(tree_l44_engine *e)
{
    if (e == nullptr)
        return;
    // The bracket pairs are kept, so an engine can serve many automata over the same brackets;
    // clear_bld_engine_tree_l44 drops them as well.
    clear_plmr(e->pool);
    clear_lstack(e->stack);
}

void clear_bld_engine_tree_l44(tree_l44_engine *e)
{
    if (e == nullptr)
        return;
    new_ana_tree_engine_l44(e);
    clear_hash_long(e->open_to_close);
    clear_hash_long(e->close_to_open);
}

void free_bld_engine_tree_l44(tree_l44_engine *e)
{
    if (e == nullptr)
        return;
    free_plmr(e->pool);
    free_lstack(e->stack);
    free_hash_long(e->open_to_close);
    free_hash_long(e->close_to_open);
    delete e->work;
    delete e;
}

void update_with_par_bld_engine_tree_l44(tree_l44_engine *e, uint32_t count, const uint32_t *opens,
                                         const uint32_t *closes)
{
    // Replaces the pairs instead of adding to them. With a count of 0 the engine is left without
    // any, and the next build loads its own.
    clear_hash_long(e->open_to_close);
    clear_hash_long(e->close_to_open);
    for (uint32_t i = 0; i < count; i++) {
        add_elt_hash_long(e->open_to_close, static_cast<int32_t>(opens[i]), closes[i]);
        add_elt_hash_long(e->close_to_open, static_cast<int32_t>(closes[i]), opens[i]);
    }
}

// ---------------------------------------------------------------- building

int check_parenth_at_l44(const at_l44 *a, const uint32_t *pairs, tree_l44_engine *e)
{
    // The pairs may be null when the engine already holds them, which is how ubuild_tree_l44 calls
    // this.
    fill_pairs(e, pairs);
    // A cycle gives 0 without the warning below. The call also refills the engine's order, with
    // the same result for the same automaton, so a build can go on using it.
    if (!order_states(a, e))
        return 0;
    // Per state: the open state of the innermost open bracket and the close it awaits.
    std::vector<std::pair<uint32_t, uint32_t>> open(a->nb_states, {QV_NONE, QV_NONE});
    std::vector<uint8_t> set(a->nb_states, 0);
    int consistent = 1;
    if (a->nb_states != 0)
        set[0] = 1;
    for (uint32_t f : e->work->order) {
        // A path may not end inside a bracket, so a final state with a pending open state makes
        // the automaton inconsistent.
        if (get_type_at_l44(a, f) != 0 && open[f].first != QV_NONE)
            consistent = 0;
        for (const at_l44_trans *t = first_trans_at_l44(a, f); t != nullptr; t = t->next) {
            if (t->target >= a->nb_states || set[t->target] != 0)
                continue;
            // No stack is needed: a close copies the pair of the state where the bracket was
            // opened. For 0 -(→ 1 -[→ 2 -]→ 3, state 2 holds (1, "]") and state 3 takes over the
            // pair of state 1, which is (0, ")").
            const uint32_t c = close_of(e, t->label);
            if (c != QV_NONE)
                open[t->target] = {f, c};
            else if (open[f].first != QV_NONE && t->label == open[f].second)
                open[t->target] = open[open[f].first];
            else
                open[t->target] = open[f];
            set[t->target] = 1;
        }
    }
    if (consistent == 0)
        QV_RAISE(QV_ERR_WARNING, "Inconsistant automaton");
    return consistent;
}

tree_l44 *ubuild_tree_l44(tree_l44 *t, at_l44 *a, const uint32_t *pairs, uint32_t word_mark, tree_l44_engine *e)
{
    const uint32_t n = a != nullptr ? a->nb_states : 0;
    if (t == nullptr)
        t = init_tree_l44(n);
    else
        clear_tree_l44(t);
    tree_l44_engine *own = nullptr;
    if (e == nullptr)
        e = own = init_bld_engine_tree_l44(n);
    // Ownership passes to the tree here, before any test, so the automaton is released with the
    // tree even when it turns out to have a cycle.
    t->automaton = a;
    size_lists(&t->children, &t->children_capacity, std::max<uint32_t>(n, 1));
    size_lists(&t->regions, &t->regions_capacity, std::max<uint32_t>(n, 1));
    fill_pairs(e, pairs);
    tree_l44_work &w = *e->work;
    // An engine may come from an earlier build, so every working array is reset to the size of
    // this automaton.
    w.expected.assign(n, QV_NONE);
    w.expected_back.assign(n, QV_NONE);
    for (auto *lists : {&w.enclosing, &w.regions, &w.opens_inside, &w.closes}) {
        lists->assign(n, {});
    }
    w.incoming.assign(n, {});
    w.forward.assign(n, 0);
    w.backward.assign(n, 0);

    // The root: from state 0 to the first final state without transitions.
    uint32_t root_end = 0;
    bool ordered = n == 0 || order_states(a, e);
    if (!ordered) {
        // The caller still gets a tree, which holds only the root from state 0 to state 0.
        QV_RAISE(QV_ERR_ERROR, "The bracketed automaton has a cycle");
        w.order.clear();
    } else if (n != 0) {
        (void)check_parenth_at_l44(a, nullptr, e);
        // The bracket check above only warns and the build continues. Paths to other final states
        // get no backward count, since backward_pass starts from this one alone.
        for (uint32_t s : w.order)
            if (get_type_at_l44(a, s) != 0 && first_trans_at_l44(a, s) == nullptr) {
                root_end = s;
                break;
            }
    }
    add_node(t, 0, root_end, TREE_L44_ROOT_LABEL);
    if (ordered && n != 0) {
        forward_pass(a, e);
        backward_pass(e, root_end);
        make_nodes(t, a, e);
        word_positions(t, a, e, word_mark);
        // The engine's arrays are overwritten by its next build, so the results are copied into
        // the tree, with the lists in the tree's own pool.
        for (uint32_t s = 0; s < n; s++) {
            set_at_dl_tab(t->forward, s, clip_count(w.forward[s]));
            set_at_dl_tab(t->backward, s, clip_count(w.backward[s]));
            t->regions[s] = list_of_sorted(w.regions[s], t->pool);
        }
    }
    // A caller's engine keeps its bracket pairs. The pointer freed next is null in that case, and
    // only an engine made here is released.
    new_ana_tree_engine_l44(e);
    free_bld_engine_tree_l44(own);
    return t;
}

// ---------------------------------------------------------------- queries

uint32_t nb_uchild(uint32_t node, const tree_l44 *t)
{
    if (bad_node(node, t))
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(t->nb_children, node));
}

uint32_t has_uchild(dl_tab *positions, uint32_t node, uint32_t child, const tree_l44 *t)
{
    if (bad_node(node, t))
        return 0;
    uint32_t found = 0, at = 0;
    // Positions count from 0 and go to the first entries of the table; entries past the returned
    // count are not touched.
    for (const l_list *l = t->children[node]; l != nullptr; l = l->next, at++)
        if (static_cast<uint32_t>(l->value) == child)
            set_at_dl_tab(positions, found++, static_cast<int32_t>(at));
    return found;
}

uint32_t get_uchild(uint32_t node, uint32_t position, const tree_l44 *t)
{
    if (bad_node(node, t))
        return 0;
    uint32_t at = 0;
    for (const l_list *l = t->children[node]; l != nullptr; l = l->next, at++)
        if (at == position)
            return static_cast<uint32_t>(l->value);
    QV_RAISE(QV_ERR_ERROR, "The node doesn't have this number of children");
    // Node 0 is the root and is never linked as a child, so 0 cannot be mistaken for a real
    // answer.
    return 0;
}

uint32_t label_of_ind(uint32_t node, const tree_l44 *t)
{
    if (bad_node(node, t))
        return TREE_L44_ROOT_LABEL;
    return static_cast<uint32_t>(get_at_dl_tab(t->label, node));
}

uint32_t has_ufeature(dl_tab *found, const tree_l44 *t, uint32_t node, const uint32_t *features)
{
    if (bad_node(node, t))
        return TREE_L44_ROOT_LABEL;
    const at_l44 *a = t->automaton;
    if (a == nullptr || features == nullptr)
        return 0;
    const int32_t start = get_at_dl_tab(t->start, node);
    uint32_t count = 0;
    // Regions are those of the innermost constituent, so a letter inside a nested bracket is not
    // found for the outer node. Only the first region start in a state's list is compared, and the
    // state must have a single transition.
    for (uint32_t s = 0; s < a->nb_states && s < t->regions_capacity; s++) {
        const l_list *r = t->regions[s];
        const at_l44_trans *tr = first_trans_at_l44(a, s);
        if (r == nullptr || r->value != start || tr == nullptr || tr->next != nullptr)
            continue;
        // A letter is stored once for each state that carries it: with features {7, 9,
        // TREE_L44_END} and two matching states on 7, the table gets 7, 7 and the count is 2.
        for (const uint32_t *f = features; *f != TREE_L44_END; f++)
            if (*f == tr->label)
                set_at_dl_tab(found, count++, static_cast<int32_t>(*f));
    }
    return count;
}
