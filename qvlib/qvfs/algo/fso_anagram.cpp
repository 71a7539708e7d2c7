// Anagram automata: a walk over pairs of a source state and the letter positions used.
#include "qvfs/algo/fso_anagram.h"

#include <algorithm>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/lset.h"

namespace {

// Explores the source automaton breadth-first, pairing each state reached with the letter
// positions consumed on the way, and writes one result state per distinct pair. state_of_pair
// keeps a pair's number and its result state number equal, so anagram_fso_buff can use k both as a
// place in the queue and as a state. The pair table is that queue: pairs found while one is
// expanded are appended and met later by the same loop. Flags are set before the final pruning.
// anagram_fso supplies the work tables and the iterator and releases them whatever the outcome.
constexpr int32_t ALL_USED = static_cast<int32_t>(QV_NONE);   // the positions of a pair that used every letter
constexpr int32_t END = static_cast<int32_t>(QV_END_OF_LIST);
constexpr uint32_t ANAGRAM_WORK_ROOM = 100;

// The result state of a pair: source state s and the used positions (ascending, or
// ALL_USED alone), added with a new state when new; QV_NONE when memory ran out.
uint32_t state_of_pair(fso *result, lset *pairs, std::vector<int32_t> &key, uint32_t s,
                       const std::vector<int32_t> &used)
{
    // The state goes first so that it can be read back from pair[0]: state 7 with positions 0 and
    // 2 used gives 7, 0, 2, END.
    key.assign(1, static_cast<int32_t>(s));
    key.insert(key.end(), used.begin(), used.end());
    key.push_back(END);
    const uint32_t id = in_add_lset(pairs, key.data());
    if (id == QV_NONE)
        return QV_NONE;
    // A known pair already has its state, so the loop runs only for a new one. Comparing the state
    // count before and after is what detects a refused addState; without it the loop would not
    // end.
    while (result->nb_states <= id) {
        const uint32_t before = result->nb_states;
        result->slots.addState(result);
        if (result->nb_states <= before)
            return QV_NONE;
    }
    return id;
}

}  // namespace

int anagram_fso_buff(fso *result, fso *source, const uint32_t *letters, uint32_t n, int mode, lset *pairs,
                     dl_tab *table, dl_tab *scratch, void *iterator)
{
    if (QV_FAILED(result != nullptr) || QV_FAILED(source != nullptr) || QV_FAILED(pairs != nullptr) ||
        QV_FAILED(table != nullptr) || QV_FAILED(scratch != nullptr) || QV_FAILED(iterator != nullptr) ||
        QV_FAILED(n == 0 || letters != nullptr))
        return ANAGRAM_FAILED;
    const bool extended = mode == ANAGRAM_EXTENDED;
    if (result->nb_states > 0 && result->slots.clear != nullptr)
        result->slots.clear(result);
    result->slots.setAlph(result, 0, source->slots.getAlph(source, 0));
    clear_lset(pairs);
    const uint32_t dim = source->slots.spaceDim(source);
    std::vector<uint32_t> labels(dim);
    std::vector<int32_t> key, used, next;
    const std::vector<int32_t> all_used{ALL_USED};
    int found = 0;
    bool ok = true;   // false when memory ran out
    // The table was just cleared, so the start pair must get number 0, which makes it the initial
    // state; another answer counts as failure. With n 0 no letter is owed and the start is already
    // complete.
    if (source->nb_states > 0)
        ok = state_of_pair(result, pairs, key, 0, n == 0 ? all_used : used) == 0;
    // Pairs in number order, those made meanwhile included.
    for (uint32_t k = 0; ok && k < nb_elts_lset(pairs); k++) {
        const int32_t *pair = elt_dl_lset(scratch, pairs, k);
        if (pair == nullptr) {
            ok = false;
            break;
        }
        const auto s = static_cast<uint32_t>(pair[0]);
        // The positions are copied out because state_of_pair adds to pairs while this pair's
        // transitions are still being followed.
        used.clear();
        for (const int32_t *p = pair + 1; *p != END; p++)
            used.push_back(*p);
        const bool all = used.size() == 1 && used[0] == ALL_USED;
        if (all && source->slots.stateType(source, s) != 0) {
            result->slots.setStateType(result, k, source->slots.stateType(source, s));
            found = 1;
        }
        for (void *t = source->slots.firstTransX(source, iterator, s); ok && t != nullptr;
             t = source->slots.nextTransX(source, t)) {
            source->slots.labelsX(source, labels.data(), t);
            const uint32_t target = source->slots.arrStateX(source, t);
            const std::vector<int32_t> *to = &used;
            if (!all) {
                // The first position holding the letter that is not used yet.
                uint32_t position = 0;
                // Taking the lowest free position gives a repeated letter a single order of use.
                // With letters a, a, b the word aab goes from no position to 0, then 0 and 1, then
                // ALL_USED; position 1 is never taken before 0, so no second pair arises for the
                // same progress.
                while (position < n && (letters[position] != labels[0] ||
                                        std::binary_search(used.begin(), used.end(), static_cast<int32_t>(position))))
                    position++;
                if (position < n) {
                    next = used;
                    next.insert(std::upper_bound(next.begin(), next.end(), static_cast<int32_t>(position)),
                                static_cast<int32_t>(position));
                    // A complete set collapses to the one marker, so the acceptance test above
                    // needs no count. With n 1 the first match already gets there.
                    to = next.size() == n ? &all_used : &next;
                } else if (!extended) {
                    // The exact mode drops a letter that is not owed; the extended mode goes on
                    // with the positions unchanged.
                    continue;
                }
            } else if (!extended) {
                // Once the letters are spent the exact mode can follow no transition of this
                // state, whose type was already copied above.
                break;
            }
            const uint32_t id = state_of_pair(result, pairs, key, target, *to);
            if (id == QV_NONE) {
                ok = false;
                break;
            }
            result->slots.addTrans(result, k, labels.data(), id);
        }
    }
    if (props *p = result->slots.props(result)) {
        const props *q = source->slots.props != nullptr ? source->slots.props(source) : nullptr;
        p->deterministic = PROP_UNKNOWN;
        p->epsilon_transitions = extended ? (q != nullptr ? q->epsilon_transitions : PROP_UNKNOWN) : PROP_NO;
        p->pruned = PROP_UNKNOWN;
        p->tree = PROP_UNKNOWN;
        p->minimal = PROP_UNKNOWN;
        // Each step of the exact mode uses one more letter; the extended one may follow cycles.
        p->acyclic = extended ? (q != nullptr ? q->acyclic : PROP_UNKNOWN) : PROP_YES;
    }
    // A result holding a word keeps its initial state: pruning it to nothing is a failure.
    if (result->nb_states > 0 && prune_fso_buff(nullptr, result, table, PRUNE_IN_PLACE) == 0 && found == 1)
        ok = false;
    // Failure overrides found, even when an accepting pair was met before memory ran out.
    return ok ? found : ANAGRAM_FAILED;
}

fso *anagram_fso(fso *source, const uint32_t *letters, int mode, uint32_t n)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    fso *result = init_fso_from_fso_model(source, 1);
    lset *pairs = init_lset(ANAGRAM_WORK_ROOM, ANAGRAM_WORK_ROOM);
    dl_tab *table = init_dl_tab(ANAGRAM_WORK_ROOM);
    dl_tab *scratch = init_dl_tab(ANAGRAM_WORK_ROOM);
    void *iterator = source->slots.getTransX(source);
    const bool ready = result != nullptr && pairs != nullptr && table != nullptr && scratch != nullptr && iterator != nullptr;
    // An answer of 0 still counts as made: the caller then gets an automaton without words, and
    // null is kept for failure.
    const bool made = ready && anagram_fso_buff(result, source, letters, n, mode, pairs, table, scratch, iterator) !=
                                   ANAGRAM_FAILED;
    if (iterator != nullptr)
        source->slots.freeTransX(source, iterator);
    free_dl_tab(scratch);
    free_dl_tab(table);
    free_lset(pairs);
    if (!made && result != nullptr) {
        rm_fsobject(result);
        result = nullptr;
    }
    return result;
}
