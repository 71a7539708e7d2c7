// Letter costs, signed weights and prefix weights over the fso slots. Product states are
// numbered by interning their pairs, so a pair's number is its result state; they are
// processed in that order, which makes the letter-cost product a breadth-first unfolding.
#include "qvfs/algo/fso_weights.h"

#include <cstring>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

// Builds products of an automaton with a number: a count of one letter, or a running 32-bit sum.
// Each product keeps its pairs in an interning set that doubles as the work queue. Adding a new
// pair appends it, adding a known one gives back its number, and the walk ends when the index
// catches up with the set. state_maker keeps the result's states in step with those numbers, so a
// result must be emptied before the walk. The best-weight search follows a topological order
// instead, and the prefix unfolding first turns away sources with a cycle whose sum is not 0.
const char unbounded_cost[] = "The counted letter lies on a cycle: its cost has no bound\n";

// Result states are added up to number s before a transition names it.
class state_maker {
public:
    explicit state_maker(fso *f) : f_(f) {}
    bool reach(uint32_t s)
    {
        // With added_ at 1, reach(3) adds states 1, 2 and 3, and a later reach(2) adds nothing.
        // The numbers only agree if f had no states when the maker was built. Callers test for
        // QV_NONE first, as the loop would otherwise run up to it.
        while (added_ <= s) {
            if (f_->slots.addState(f_) == QV_NONE)
                return false;
            added_++;
        }
        return true;
    }

private:
    fso *f_;
    uint32_t added_ = 0;
};

// A product of source's kind with its set and cost table, freed at the end unless the
// result is handed on. A product that only answers a number does not share source's
// alphabets: taking a use of them would write to an automaton other threads may be reading.
struct scratch_product {
    scratch_product(fso *source, int share)
        : result(init_fso_from_fso_model(source, share)),
          set(init_lset(source->nb_states > 0 ? source->nb_states : 1,
                        source->nb_states > 0 ? 3 * source->nb_states : 3)),
          costs(init_dl_tab(source->nb_states))
    {
    }
    ~scratch_product()
    {
        // best_paths_fso sets result to null so that its automaton outlives this object; the set
        // and the cost table go either way.
        if (result != nullptr)
            rm_fsobject(result);
        free_lset(set);
        free_dl_tab(costs);
    }
    scratch_product(const scratch_product &) = delete;
    scratch_product &operator=(const scratch_product &) = delete;
    bool ready() const { return result != nullptr && set != nullptr && costs != nullptr; }
    fso *result;
    lset *set;
    dl_tab *costs;
};

// Copies the bytes of an iterator the slots answered with into the caller's place.
void *keep(fso *f, void *place, void *answer)
{
    // The slots may answer with a pointer other than the place they were given. Copying the answer
    // there keeps the position in the caller's own buffer, and the equality test avoids a memcpy
    // of a buffer onto itself.
    if (answer != nullptr && answer != place)
        std::memcpy(place, answer, f->slots.sizeTransX(f));
    return answer != nullptr ? place : nullptr;
}

// Deletes from every state of f the transitions whose target costs more than best.
void cut_costlier(fso *f, const int32_t *cost, uint32_t best)
{
    // Two positions are needed because deleteTransX is given the transition before the one to
    // remove. No state is removed: state 0 costs 0 and is never above best, so a costlier state
    // loses each transition into it and can no longer be reached.
    fso_trans_iterator before(f), at(f);
    if (before.get() == nullptr || at.get() == nullptr)
        return;
    auto costlier = [&](void *t) { return static_cast<uint32_t>(cost[f->slots.arrStateX(f, t)]) > best; };
    for (uint32_t s = 0; s < f->nb_states; s++) {
        // A refused deletion (raised by the representation) would come back for ever.
        void *t = keep(f, at.get(), f->slots.firstTransX(f, at.get(), s));
        // Leading transitions are handled apart, as nothing stands before them. With targets
        // costing 3, 4 and 1 and best at 2, this loop deletes two and stops at the third,
        // rereading the first transition after each deletion.
        while (t != nullptr && costlier(t)) {
            const uint32_t count = f->nb_transitions;
            f->slots.deleteFirstTransX(f, s);
            if (f->nb_transitions == count)
                return;
            t = keep(f, at.get(), f->slots.firstTransX(f, at.get(), s));
        }
        if (t == nullptr)
            continue;
        std::memcpy(before.get(), t, f->slots.sizeTransX(f));
        t = keep(f, at.get(), f->slots.nextTransX(f, t));
        while (t != nullptr) {
            if (costlier(t)) {
                const uint32_t count = f->nb_transitions;
                // The answer is taken as the transition that follows the deleted one, so before
                // stays where it is and moves on only when a transition is kept.
                t = keep(f, at.get(), f->slots.deleteTransX(f, s, before.get(), t));
                if (f->nb_transitions == count)
                    return;
            } else {
                std::memcpy(before.get(), t, f->slots.sizeTransX(f));
                t = keep(f, at.get(), f->slots.nextTransX(f, t));
            }
        }
    }
}

// A letter vector with room for every band and for the band asked about.
uint32_t letter_room(fso *f, uint32_t band)
{
    const uint32_t dim = f->slots.spaceDim(f);
    return (band < dim ? dim : band) + 1;
}

uint32_t wrap_add(uint32_t a, uint32_t b) { return a + b; }   // 32-bit sums wrap, as stored letters do

// Whether a cycle reachable from 0 has band letters that do not add up to 0 (32-bit sums):
// then the prefix weights of its states have no end. Inside each strongly connected
// component every closed walk weighs 0 exactly when a potential p with p(t) = p(s) + m
// holds along each of its transitions.
bool has_weighted_cycle(fso *source, uint32_t band)
{
    // source must have at least one state, since seen[0] is written without a test; the caller
    // deals with the empty automaton beforehand.
    const uint32_t n = source->nb_states;
    constexpr uint32_t unseen = QV_NONE;
    // The reachable graph, each state's transitions consecutive.
    std::vector<uint32_t> begin(n, 0), end(n, 0), target, weight, queue;
    std::vector<uint8_t> seen(n, 0);
    std::vector<uint32_t> letters(letter_room(source, band));
    fso_trans_iterator it(source);
    if (it.get() == nullptr)
        return false;
    // Entries are never removed from the queue: after the search it lists the reachable states,
    // and the potential pass goes through it again.
    queue.push_back(0);
    seen[0] = 1;
    for (size_t head = 0; head < queue.size(); head++) {
        const uint32_t s = queue[head];
        begin[s] = static_cast<uint32_t>(target.size());
        for (void *t = source->slots.firstTransX(source, it.get(), s); t != nullptr;
             t = source->slots.nextTransX(source, t)) {
            source->slots.labelsX(source, letters.data(), t);
            const uint32_t to = source->slots.arrStateX(source, t);
            target.push_back(to);
            weight.push_back(letters[band]);
            if (!seen[to]) {
                seen[to] = 1;
                queue.push_back(to);
            }
        }
        end[s] = static_cast<uint32_t>(target.size());
    }
    // Components (Tarjan, iterative): frames of (state, next transition).
    std::vector<uint32_t> index(n, unseen), low(n, 0), component(n, unseen), stack;
    std::vector<std::pair<uint32_t, uint32_t>> frames;
    std::vector<uint8_t> on_stack(n, 0);
    uint32_t counter = 0, components = 0;
    auto open = [&](uint32_t s) {
        index[s] = low[s] = counter++;
        stack.push_back(s);
        on_stack[s] = 1;
        frames.emplace_back(s, begin[s]);
    };
    open(0);
    while (!frames.empty()) {
        // s and e refer into frames, which open may reallocate. That is why e is advanced before
        // open is called and neither name is read after it.
        auto &[s, e] = frames.back();
        if (e < end[s]) {
            const uint32_t to = target[e++];
            // A new state is opened, and one still on the stack may lower low[s]. A state already
            // given to a component is ignored, because no path leads back from it to s.
            if (index[to] == unseen)
                open(to);
            else if (on_stack[to] && index[to] < low[s])
                low[s] = index[to];
            continue;
        }
        const uint32_t done = s;
        frames.pop_back();
        if (!frames.empty() && low[done] < low[frames.back().first])
            low[frames.back().first] = low[done];
        // Equal values mean that done reaches no earlier state on the stack, so done and
        // everything above it form one component.
        if (low[done] == index[done]) {
            uint32_t x = 0;
            do {
                x = stack.back();
                stack.pop_back();
                on_stack[x] = 0;
                component[x] = components;
            } while (x != done);
            components++;
        }
    }
    // Potentials spread inside each component from its first state met, then checked.
    std::vector<uint32_t> potential(n, 0);
    std::vector<uint8_t> placed(n, 0);
    std::vector<uint32_t> spread;
    // A component is strongly connected, so one spread from its first state places all its states,
    // and starting at 0 is as good as any other value. Take a cycle from 0 to 1 with 3 and back
    // with -3: potential[1] is 3, and the way back expects 3 - 3 = 0, which state 0 has. With -2
    // it expects 1 and the answer is true.
    for (uint32_t root : queue) {
        if (placed[root])
            continue;
        placed[root] = 1;
        spread.assign(1, root);
        while (!spread.empty()) {
            const uint32_t s = spread.back();
            spread.pop_back();
            for (uint32_t e = begin[s]; e < end[s]; e++) {
                const uint32_t to = target[e];
                // A transition between two components lies on no cycle, so its weight does not
                // matter.
                if (component[to] != component[s])
                    continue;
                const uint32_t expected = wrap_add(potential[s], weight[e]);
                if (!placed[to]) {
                    placed[to] = 1;
                    potential[to] = expected;
                    spread.push_back(to);
                } else if (potential[to] != expected) {
                    return true;
                }
            }
        }
    }
    return false;
}

}   // namespace

// result must not be source, as it is emptied before source is read. If letter is on the only
// transition, from 0 to 1, then (0, 0) becomes state 0 with cost 0 and (1, 1) state 1 with cost 1.
// After a failure, result keeps what was built so far. A source without states gives QV_NONE as
// the smallest cost and 0 as the largest.
uint32_t cost_char_path_fsobject(fso *result, dl_tab *costs, fso *source, uint32_t letter, uint32_t band,
                                 int minimal, lset *set, uint32_t limit, uint32_t *best, uint32_t *largest)
{
    uint32_t best_cost = QV_NONE, largest_cost = 0;
    result->slots.clear(result);
    clear_lset(set);
    const uint32_t n = source->nb_states;
    // No path needs more occurrences than there are states unless the letter lies on a
    // cycle: past n the unfolding would never end.
    const bool unbounded = !minimal && limit == QV_NONE;
    bool failed = false;
    if (n > 0) {
        const int32_t start[] = {0, 0, static_cast<int32_t>(QV_END_OF_LIST)};
        failed = in_add_lset(set, start) == QV_NONE;
        std::vector<uint32_t> letters(letter_room(source, band));
        state_maker states(result);
        fso_trans_iterator it(source);
        failed = failed || it.get() == nullptr;
        for (uint32_t i = 0; !failed && i < nb_elts_lset(set); i++) {
            const int32_t *pair = elt_lset(set, i);
            const auto s = static_cast<uint32_t>(pair[0]);
            const auto c = static_cast<uint32_t>(pair[1]);
            if (!states.reach(i)) {
                failed = true;
                break;
            }
            const int32_t type = source->slots.stateType(source, s);
            if (type != 0) {
                result->slots.setStateType(result, i, type);
                if (c < best_cost)
                    best_cost = c;
            }
            // The cost is stored when a state is processed, not when it is added, so a walk that
            // stops early leaves the later states without one.
            set_at_dl_tab(costs, i, static_cast<int32_t>(c));
            if (c > largest_cost)
                largest_cost = c;
            for (void *t = source->slots.firstTransX(source, it.get(), s); t != nullptr;
                 t = source->slots.nextTransX(source, t)) {
                source->slots.labelsX(source, letters.data(), t);
                int32_t next[] = {static_cast<int32_t>(source->slots.arrStateX(source, t)), static_cast<int32_t>(c),
                                  static_cast<int32_t>(QV_END_OF_LIST)};
                if (letters[band] == letter) {
                    // A limit of 2 allows costs 0, 1 and 2: from cost 2 a counted transition is
                    // dropped, while the others go on.
                    if (limit != QV_NONE && c >= limit)
                        continue;
                    // Neither cut changes the smallest cost. Costs do not fall along a path, so a
                    // step to best_cost or above cannot end below it, and some cheapest path meets
                    // no state twice and so counts fewer than n letters.
                    if (minimal && (c + 1 >= best_cost || c + 1 > n))
                        continue;
                    // Take one state with a counted loop, so n = 1. From (0, 0) the test 1 > 1
                    // fails and (0, 1) is added; from there 2 > 1 raises the error. The break
                    // leaves only the transition loop, and failed ends the outer one.
                    if (unbounded && c + 1 > n) {
                        QV_RAISE(QV_ERR_ERROR, unbounded_cost);
                        failed = true;
                        break;
                    }
                    next[1] = static_cast<int32_t>(c + 1);
                }
                // A pair met before gives back its old number, so a cycle that counts nothing
                // closes on itself instead of unfolding.
                const uint32_t j = in_add_lset(set, next);
                if (j == QV_NONE || !states.reach(j)) {
                    failed = true;
                    break;
                }
                result->slots.addTrans(result, i, letters.data(), j);
            }
        }
    }
    // A walk that failed may have met a final state already, but a cheaper one could have
    // followed, so its best cost is discarded.
    if (failed)
        best_cost = QV_NONE;
    if (best != nullptr)
        *best = best_cost;
    if (largest != nullptr)
        *largest = failed ? QV_NONE : largest_cost;
    return best_cost;
}

uint32_t min_cost_path_fso(fso *source, uint32_t letter, uint32_t band)
{
    scratch_product p(source, 0);
    if (!p.ready())
        return QV_NONE;
    return cost_char_path_fsobject(p.result, p.costs, source, letter, band, 1, p.set, QV_NONE, nullptr, nullptr);
}

uint32_t max_cost_path_fso(fso *source, uint32_t letter, uint32_t band)
{
    scratch_product p(source, 0);
    if (!p.ready())
        return QV_NONE;
    uint32_t largest = QV_NONE;
    cost_char_path_fsobject(p.result, p.costs, source, letter, band, 0, p.set, QV_NONE, nullptr, &largest);
    return largest;
}

uint32_t best_paths_fso_buff(fso *result, fso *source, uint32_t letter, uint32_t band, dl_tab *costs, lset *set)
{
    const uint32_t best =
        cost_char_path_fsobject(result, costs, source, letter, band, 1, set, QV_NONE, nullptr, nullptr);
    // A walk that stopped early can leave states past the end of the cost table. Sizing the table
    // first keeps cut_costlier within it; best is then QV_NONE, which no cost exceeds, and nothing
    // is cut.
    if (result->nb_states > costs->size && dl_tab_adapt_size(costs, result->nb_states) == 0)
        return QV_NONE;
    cut_costlier(result, get_pointer_dl_tab(costs), best);
    return best;
}

fso *best_paths_fso(fso *source, uint32_t letter, uint32_t band)
{
    scratch_product p(source, 1);
    if (!p.ready())
        return nullptr;
    best_paths_fso_buff(p.result, source, letter, band, p.costs, p.set);
    fso *result = p.result;
    p.result = nullptr;   // handed to the caller
    return result;
}

// The first pass finds each state's best weight and the second copies the transitions that achieve
// it. Sums are made unsigned, where overflow wraps, and are compared as signed values.
int32_t best_signed_weight_acyclic_fso_buff(fso *result, fso *source, uint32_t band, int largest)
{
    const auto none = static_cast<int32_t>(QV_NONE);
    const uint32_t n = source->nb_states;
    if (n == 0) {
        if (result != nullptr)
            result->slots.clear(result);
        return none;
    }
    dl_tab *rank = init_dl_tab(n);
    dl_tab *order = init_dl_tab(n);
    if (rank == nullptr || order == nullptr) {
        free_dl_tab(rank);
        free_dl_tab(order);
        return none;
    }
    uint32_t k = 0;
    if (topo_sort_fso(rank, order, source, &k, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, "The automaton has a cycle: no best weight\n");
        free_dl_tab(rank);
        free_dl_tab(order);
        return none;
    }
    const int32_t *ranks = get_pointer_dl_tab(rank);
    const int32_t *states = get_pointer_dl_tab(order);
    // The k sorted states occupy the last k places of order. With n = 5 and k = 3 they stand at
    // positions 2, 3 and 4, and subtracting first makes them result states 0, 1 and 2.
    const uint32_t first = n - k;
    auto better = [largest](uint32_t x, uint32_t y) {
        return largest ? static_cast<int32_t>(x) > static_cast<int32_t>(y)
                       : static_cast<int32_t>(x) < static_cast<int32_t>(y);
    };
    std::vector<uint32_t> weight(n, 0);
    // A weight of 0 alone could mean a state not reached yet, and it would then beat a negative
    // weight when the largest is wanted; this flag tells the two apart.
    std::vector<uint8_t> weighed(n, 0);
    weighed[0] = 1;
    bool found = false;
    uint32_t total = 0;
    fso_trans_iterator it(source);
    std::vector<uint32_t> letters(letter_room(source, band));
    // Predecessors come earlier in the order, so weight[s] is settled when s is met and one visit
    // per state is enough.
    for (uint32_t pos = first; pos < n && it.get() != nullptr; pos++) {
        const auto s = static_cast<uint32_t>(states[pos]);
        const uint32_t w = weight[s];
        if (source->slots.stateType(source, s) != 0 && (!found || better(w, total))) {
            total = w;
            found = true;
        }
        for (void *t = source->slots.firstTransX(source, it.get(), s); t != nullptr;
             t = source->slots.nextTransX(source, t)) {
            const uint32_t target = source->slots.arrStateX(source, t);
            source->slots.labelsX(source, letters.data(), t);
            const uint32_t reached = wrap_add(w, letters[band]);
            if (!weighed[target] || better(reached, weight[target])) {
                weight[target] = reached;
                weighed[target] = 1;
            }
        }
    }
    if (result != nullptr && it.get() != nullptr) {
        const uint32_t shared = result->slots.spaceDim(result) < source->slots.spaceDim(source)
                                    ? result->slots.spaceDim(result)
                                    : source->slots.spaceDim(source);
        for (uint32_t b = 0; b < shared && result->slots.setAlph != nullptr && source->slots.getAlph != nullptr; b++) {
            alph_o *a = source->slots.getAlph(source, b);
            if (a != nullptr)
                result->slots.setAlph(result, b, a);
        }
        result->slots.clear(result);
        // The states are all added before the first transition is written, because transitions
        // lead to states with higher numbers.
        for (uint32_t i = 0; i < k; i++)
            result->slots.addState(result);
        for (uint32_t pos = first; pos < n; pos++) {
            const auto s = static_cast<uint32_t>(states[pos]);
            const int32_t type = source->slots.stateType(source, s);
            // A path made of kept transitions adds up to the weight of its last state, so leaving
            // the type off final states with another weight leaves only paths that reach total.
            if (found && type != 0 && weight[s] == total)
                result->slots.setStateType(result, pos - first, type);
            for (void *t = source->slots.firstTransX(source, it.get(), s); t != nullptr;
                 t = source->slots.nextTransX(source, t)) {
                source->slots.labelsX(source, letters.data(), t);
                const uint32_t target = source->slots.arrStateX(source, t);
                // Suppose the largest is wanted and a state is reached by 5 from the start and by
                // 4 from a state weighing 2. Its weight is 6: the first transition gives 0 + 5 and
                // is dropped, the second gives 2 + 4 and is kept.
                if (weight[target] == wrap_add(weight[s], letters[band]))
                    result->slots.addTrans(result, pos - first, letters.data(),
                                           static_cast<uint32_t>(ranks[target]) - first);
            }
        }
        if (result->slots.props != nullptr && source->slots.props != nullptr) {
            props *p = result->slots.props(result);
            cp_props(p, source->slots.props(source));
            const uint32_t trash = p->trash_state;
            // cp_props has brought the trash state's number in source. It is turned into the
            // result's number, or QV_NONE if that state was not sorted.
            p->trash_state = trash < n && ranks[trash] != static_cast<int32_t>(QV_NONE)
                                 ? static_cast<uint32_t>(ranks[trash]) - first
                                 : QV_NONE;
        }
        // Dropped transitions and types leave states that no longer lead to a final state; pruning
        // removes them.
        prune_fso_buff(nullptr, result, nullptr, PRUNE_IN_PLACE);
    }
    free_dl_tab(rank);
    free_dl_tab(order);
    return found ? static_cast<int32_t>(total) : none;
}

// result must be a different automaton from source, because it is emptied before source is read. A
// source without states succeeds with an empty result.
int add_prefix_weight_fsobject_buff(fso *result, fso *source, uint32_t band, slp *pairs)
{
    result->slots.clear(result);
    if (result->slots.props != nullptr && source->slots.props != nullptr) {
        props *p = result->slots.props(result);
        cp_props(p, source->slots.props(source));
        p->trash_state = QV_NONE;   // a source state stands for several result states
    }
    clear_slp(pairs);
    if (source->nb_states == 0)
        return 1;
    // The loop below has no bound of its own, so its end depends on this test. A cycle of 3 and -3
    // comes back from (0, 0) to (0, 0), which already has a number; with 3 and -2 it would give
    // (0, 1), (0, 2) and so on.
    if (has_weighted_cycle(source, band)) {
        QV_RAISE(QV_ERR_ERROR, "The weights of a cycle do not add up to 0: the unfolding has no end\n");
        return 0;
    }
    if (in_add_slp(pairs, 0, 0) == QV_NONE)
        return 0;
    std::vector<uint32_t> letters(letter_room(source, band));
    state_maker states(result);
    fso_trans_iterator it(source);
    if (it.get() == nullptr)
        return 0;
    const bool rho = source->slots.firstRho != nullptr && source->slots.nextRho != nullptr;
    for (uint32_t i = 0; i < nb_elts_slp(pairs); i++) {
        int32_t s_signed = 0, w_signed = 0;
        get_pair_slp(&s_signed, &w_signed, i, pairs);
        const auto s = static_cast<uint32_t>(s_signed);
        const auto w = static_cast<uint32_t>(w_signed);
        if (!states.reach(i))
            return 0;
        const int32_t type = source->slots.stateType(source, s);
        uint32_t h = 0;
        if (type != 0) {
            result->slots.setStateType(result, i, type);
            h = w;
        }
        for (void *t = source->slots.firstTransX(source, it.get(), s); t != nullptr;
             t = source->slots.nextTransX(source, t)) {
            source->slots.labelsX(source, letters.data(), t);
            // m is saved because letters[band] is overwritten below, while the target's pair and
            // the sums need the letter as it was read.
            const uint32_t m = letters[band];
            const uint32_t target = source->slots.arrStateX(source, t);
            const uint32_t j = in_add_slp(pairs, static_cast<int32_t>(target), static_cast<int32_t>(w + m));
            if (j == QV_NONE || !states.reach(j))
                return 0;
            uint32_t extra = 0, sum = 0;
            bool has_extra = false;
            if (rho && source->slots.stateType(source, target) != 0)
                for (void *c = source->slots.firstRho(source, &extra, target, band); c != nullptr;
                     c = source->slots.nextRho(source, &extra, c)) {
                    sum += w + extra + m;
                    has_extra = true;
                }
            // Take w = 5 and m = 3. Without extra values a state that is not final writes 3, and a
            // final one, where h is w, writes 3 + 5 = 8. If the target yields the extra values 2
            // and 4, sum is 10 + 12 = 22: a final state writes 22 - 5 + 5 = 22, another one 17.
            letters[band] = has_extra ? sum - w + h : m + h;
            result->slots.addTrans(result, i, letters.data(), j);
        }
    }
    return 1;
}

fso *add_prefix_weight_fsobject(fso *result, fso *source, uint32_t band)
{
    slp *pairs = init_slp(source->nb_states > 0 ? 2 * source->nb_states : 2);
    if (pairs == nullptr)
        return nullptr;
    fso *made = nullptr;
    if (result == nullptr)
        result = made = init_fso_from_fso_model(source, 1);
    // made marks an automaton created here. Only that one is freed on failure; a result passed in
    // stays the caller's.
    if (result != nullptr && add_prefix_weight_fsobject_buff(result, source, band, pairs) == 0 && made != nullptr) {
        rm_fsobject(made);
        result = nullptr;
    }
    free_slp(pairs);
    return result;
}
