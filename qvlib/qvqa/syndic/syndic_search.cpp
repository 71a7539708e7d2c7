// Breadth-first matching of a question lattice against the dictionary automaton.
#include "qvqa/syndic/syndic_search.h"

#include <algorithm>
#include <climits>

#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_trans.h"
#include "qvstd/qv_defs.h"

namespace {

// Stores dictionary keys as a trie, converts the trie to an automaton, and finds the heaviest key
// that spans a whole question lattice. Keys must all be in the trie before conversion, which keeps
// its state numbers. For each question the lattice is refilled and then walked in step with the
// automaton, using the queue, trail and reached map held by the engine, so an engine can serve one
// search at a time. A dictionary state's type links the two halves: zero where no key ends,
// otherwise the entry number plus one.
constexpr int32_t LATTICE_FINAL = 5;
constexpr uint32_t MAX_BANDS = 16;   // label buffers hold this many bands

// The target of state's transition on letter (band 0), or QV_NONE.
uint32_t step(fso *f, void *t, uint32_t state, uint32_t letter)
{
    // Uses the automaton's direct lookup when it has one, and otherwise scans the state's
    // transitions in turn.
    if (f->slots.firstTransLetX != nullptr) {
        void *at = f->slots.firstTransLetX(f, t, state, letter, 0);
        return at != nullptr ? f->slots.arrStateX(f, at) : QV_NONE;
    }
    uint32_t labels[MAX_BANDS];
    for (void *at = f->slots.firstTransX(f, t, state); at != nullptr; at = f->slots.nextTransX(f, at)) {
        f->slots.labelsX(f, labels, at);
        if (labels[0] == letter)
            return f->slots.arrStateX(f, at);
    }
    return QV_NONE;
}

}  // namespace

void add_key_syndic_trie(syndic_trie *trie, const int32_t *letters, int32_t entry)
{
    int32_t state = 0;
    // Shares prefixes. Adding 5, 7 as entry 0 makes states 1 and 2; adding 5, 9 as entry 1 then
    // reuses state 1 and makes state 3, leaving types 0, 0, 1, 2.
    for (const int32_t *l = letters; *l != SYNDIC_END; l++) {
        auto found = trie->next[state].find(*l);
        if (found != trie->next[state].end()) {
            state = found->second;
            continue;
        }
        // The new state's number is the size before growth. next and type must grow together, as
        // one index serves both.
        int32_t fresh = static_cast<int32_t>(trie->next.size());
        trie->next[state].emplace(*l, fresh);
        trie->next.emplace_back();
        trie->type.push_back(0);
        state = fresh;
    }
    // The plus one keeps entry 0 distinct from "no key ends here".
    if (trie->type[state] == 0)
        trie->type[state] = entry + 1;
}

fso *fso_of_syndic_trie(const syndic_trie &trie)
{
    fso *f = new_fso_mul_l4(MUL_L4_FIRST_CAPACITY, 1);
    if (f == nullptr)
        return nullptr;
    // All states are added before any transition, because transitions lead to higher-numbered
    // states.
    for (size_t s = 0; s < trie.next.size(); s++)
        if (f->slots.addState(f) == QV_NONE) {
            rm_fsobject(f);
            return nullptr;
        }
    for (size_t s = 0; s < trie.next.size(); s++) {
        for (const auto &[letter, target] : trie.next[s]) {
            const uint32_t label = static_cast<uint32_t>(letter);
            f->slots.addTrans(f, static_cast<uint32_t>(s), &label, static_cast<uint32_t>(target));
        }
        f->slots.setStateType(f, static_cast<uint32_t>(s), trie.type[s]);
    }
    return f;
}

fso *init_lattice_syndic()
{
    return new_fso_mul_l4(MUL_L4_FIRST_CAPACITY, 2);
}

int fill_lattice_syndic(fso *lattice, const std::vector<syndic_lattice_edge> &edges, int32_t nb_states)
{
    clear_fsobject(lattice);
    // Leaves the lattice empty, which the search reports as no match.
    if (nb_states <= 0)
        return 1;
    for (int32_t s = 0; s < nb_states; s++)
        if (lattice->slots.addState(lattice) == QV_NONE)
            return 0;
    for (const syndic_lattice_edge &e : edges) {
        // Bad edges are skipped without failing the fill. Refusing any edge that does not run
        // forward is what guarantees that the search ends.
        if (e.from < 0 || e.to <= e.from || e.to >= nb_states || e.letter < 0 || e.weight < 0)
            continue;
        const uint32_t labels[2] = {static_cast<uint32_t>(e.letter), static_cast<uint32_t>(e.weight)};
        lattice->slots.addTrans(lattice, static_cast<uint32_t>(e.from), labels, static_cast<uint32_t>(e.to));
    }
    lattice->slots.setStateType(lattice, static_cast<uint32_t>(nb_states - 1), LATTICE_FINAL);
    return 1;
}

int inter_fso_syndic(syndic_match *match, fso *lattice, fso *dictionary, syndic_engine *engine)
{
    match->entry = -1;
    match->weight = 0;
    match->path.clear();
    if (lattice == nullptr || dictionary == nullptr || engine == nullptr || engine->queue == nullptr ||
        lattice->nb_states == 0 || dictionary->nb_states == 0 || spaceDim_fsobject(lattice) != 2 ||
        spaceDim_fsobject(dictionary) > MAX_BANDS)
        return 0;
    // Separate iterators let step look up dictionary transitions without disturbing the lattice
    // transition being visited.
    fso_trans_iterator lattice_it(lattice);
    fso_trans_iterator dictionary_it(dictionary);
    if (!lattice_it.ok() || !dictionary_it.ok())
        return 0;
    // Items: lattice state, dictionary state, weight so far, the trail index of the item it
    // came from. Every item taken from the queue stays in the trail so that the winner's
    // path can be walked back; the lattice only moves forward, so the search ends.
    isyn_fifo *queue = engine->queue;
    std::vector<isyn_item> &trail = engine->trail;
    clear_isyn_fifo(queue);
    trail.clear();
    engine->reached.clear();
    // Parent -1 marks the start pair and later stops the walk back.
    if (push_isyn_fifo(queue, 0, 0, 0, -1) == 0)
        return 0;
    int32_t best = -1;
    int32_t best_weight = 0;
    isyn_item item;
    uint32_t labels[MAX_BANDS];
    while (pop_isyn_fifo(&item[0], &item[1], &item[2], &item[3], queue)) {
        trail.push_back(item);
        const int32_t at = static_cast<int32_t>(trail.size()) - 1;
        const uint32_t l = static_cast<uint32_t>(item[0]);
        const uint32_t d = static_cast<uint32_t>(item[1]);
        if (lattice->slots.stateType(lattice, l) != 0) {
            const int32_t type = dictionary->slots.stateType(dictionary, d);
            // The strict comparison keeps the first of equal weights. Over the same two words, a
            // key made of word edges weighs 2000 and loses to one using a concept of weight 2500.
            if (type > 0 && (best < 0 || item[2] > best_weight)) {
                best = at;
                best_weight = item[2];
            }
        }
        for (void *t = lattice_it.first(l); t != nullptr; t = lattice_it.next()) {
            lattice->slots.labelsX(lattice, labels, t);
            const uint32_t next = step(dictionary, dictionary_it.get(), d, labels[0]);
            if (next == QV_NONE)
                continue;
            const uint32_t to = lattice->slots.arrStateX(lattice, t);
            // Summed in 64 bits and capped: 2147483000 plus 1000 would pass INT32_MAX, so it
            // becomes 2147483647 and does not turn negative.
            const int64_t sum = int64_t{item[2]} + labels[1];
            const int32_t weight = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
            // A pair already reached at least as heavily was reached first and expands the
            // same way: dropping the later item keeps every answer and stops overlapping
            // concepts from multiplying the items without bound.
            auto [seen, fresh] = engine->reached.try_emplace((uint64_t{to} << 32) | next, weight);
            if (!fresh) {
                if (seen->second >= weight)
                    continue;
                // A heavier arrival is queued again so that its successors are weighed anew; the
                // lighter item stays in the queue.
                seen->second = weight;
            }
            if (push_isyn_fifo(queue, static_cast<int32_t>(to), static_cast<int32_t>(next), weight, at) == 0)
                return 0;
        }
    }
    if (best < 0)
        return 0;
    match->entry = dictionary->slots.stateType(dictionary, static_cast<uint32_t>(trail[best][1])) - 1;
    match->weight = best_weight;
    // Follows parents from the winner, giving for example 4, 1, 0, which the reversal turns into
    // 0, 1, 4.
    for (int32_t at = best; at >= 0; at = trail[at][3])
        match->path.push_back(trail[at][0]);
    std::reverse(match->path.begin(), match->path.end());
    return 1;
}
