// li_trigset: the compact form's row-displacement packing and its consistency check, the
// list form's dynamic triggers, transition access over both forms, and the file block.
#include "qvkowa/li/li_trigset.h"

#include <algorithm>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_match";

// A count of 0 still asks for one element, so that null can be read as lack of memory even for an
// automaton without transitions, where m is 0.
template <class T> T *alloc_array(uint64_t count)
{
    return static_cast<T *>(qv_alloc0(std::max<uint64_t>(count, 1) * sizeof(T)));
}

// Releases the arrays of the compact form. The list is not among them: a list-form set only
// borrows it, and whoever made it still has to release it.
void free_arrays(li_trigset *t)
{
    qv_free(t->state_types);
    qv_free(t->out_degrees);
    qv_free(t->or_flags);
    qv_free(t->trans_starts);
    qv_free(t->trans);
    qv_free(t->bases);
    qv_free(t->check);
    qv_free(t->targets);
}

// The list pointer alone tells the two forms apart, so a compact set must keep it null.
bool compact(const li_trigset *t) { return t->list == nullptr; }

// The transitions of one state as the automaton gives them.
struct source_state {
    int32_t type = 0;
    std::vector<uint32_t> pairs;   // letter, target, ...
};

// Fills states, which the caller has already sized to the number of states, keeping the
// transitions in the automaton's order. Repeated letters are kept here and dealt with later.
bool read_automaton(fso *f, std::vector<source_state> &states)
{
    fso_trans_iterator it(f);
    if (!it.ok())
        return false;
    // The buffer has one place per dimension of the automaton, and at least one; only the first
    // label is used as the letter.
    std::vector<uint32_t> labels(std::max<uint32_t>(spaceDim_fsobject(f), 1));
    for (uint32_t s = 0; s < states.size(); s++) {
        states[s].type = stateType_fsobject(f, s);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            labelsX_fsobject(f, labels.data(), t);
            states[s].pairs.push_back(labels[0]);
            states[s].pairs.push_back(arrStateX_fsobject(f, t));
        }
    }
    return true;
}

// Row bases: each state takes the first free base at or after the previous state's whose
// slots for all its letters are free; distinct bases keep two states with the same letters
// from sharing a row.
bool place_rows(const std::vector<source_state> &states, std::vector<uint32_t> &bases, std::vector<uint32_t> &check,
                std::vector<uint32_t> &targets, uint64_t &m)
{
    std::vector<bool> base_used, occupied;
    std::vector<uint32_t> letters;
    // b is not reset between states, so bases rise from state to state. With letters {1,3} state 0
    // takes base 0 and slots 1 and 3. For letters {1,2} state 1 then finds base 0 used and slot 3
    // taken at bases 1 and 2, and settles on base 3 with slots 4 and 5; m ends as 6.
    uint64_t b = 0;
    m = 0;
    for (uint32_t s = 0; s < states.size(); s++) {
        letters.clear();
        for (size_t i = 0; i < states[s].pairs.size(); i += 2)
            letters.push_back(states[s].pairs[i]);
        std::sort(letters.begin(), letters.end());
        letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
        for (;; b++) {
            if (b < base_used.size() && base_used[b])
                continue;
            bool free = true;
            // Slots past the end of occupied count as free; the arrays grow when the row is
            // written.
            for (uint32_t x : letters)
                if (b + x < occupied.size() && occupied[b + x]) {
                    free = false;
                    break;
                }
            if (free)
                break;
        }
        // The letters are sorted, so back() gives the row's highest slot. Keeping it below
        // UINT32_MAX lets both the slot and m, which is one more, fit in 32 bits.
        if (b + (letters.empty() ? 0 : letters.back()) >= UINT32_MAX)
            return false;
        if (b >= base_used.size())
            base_used.resize(b + 1024, false);
        base_used[b] = true;
        bases[s] = static_cast<uint32_t>(b);
        for (size_t i = 0; i < states[s].pairs.size(); i += 2) {
            const uint64_t slot = b + states[s].pairs[i];
            if (slot >= occupied.size()) {
                // occupied, check and targets grow together to one size, by at least half, so that
                // a long run of new slots does not resize them each time.
                const uint64_t size = std::max<uint64_t>(slot + 1, occupied.size() * 3 / 2);
                occupied.resize(size, false);
                check.resize(size, 0);
                targets.resize(size, 0);
            }
            if (occupied[slot])
                continue;   // a second transition on one letter: the check reports it
            occupied[slot] = true;
            // The slot records the letter, not the state. That is enough because bases are
            // distinct: slot 5 holding letter 2 can only belong to the state with base 3.
            check[slot] = states[s].pairs[i];
            targets[slot] = states[s].pairs[i + 1];
            m = std::max(m, slot + 1);
        }
    }
    return true;
}

// Letter 0 cannot be told apart from an unused slot, which also holds 0: it is looked up in
// the state's own run.
int find_in_run(const li_trigset *t, li_trigset_cursor *cursor, uint32_t state, uint32_t letter)
{
    // Steps over letter and target pairs up to the end mark. The cursor's own position is left
    // alone, so the caller's setting of it stands.
    for (uint32_t at = t->trans_starts[state]; t->trans[at] != QV_END_OF_LIST; at += 2)
        if (t->trans[at] == letter) {
            cursor->letter = letter;
            cursor->target = t->trans[at + 1];
            return 1;
        }
    return 0;
}

}  // namespace

// Collects the automaton in vectors, packs the rows, then copies everything into flat arrays. The
// set is returned only after the consistency check has passed; an automaton without states gives
// null.
li_trigset *build_from_fso_li_trigset(fso *f)
{
    // The automaton is read through its X transition slots and its state types.
    if (QV_FAILED(f != nullptr && f->slots.getTransX != nullptr && f->slots.stateType != nullptr &&
                  f->slots.labelsX != nullptr && f->slots.arrStateX != nullptr))
        return nullptr;
    const uint32_t n = nbStates_fsobject(f);
    if (n == 0)
        return nullptr;
    std::vector<source_state> states(n);
    if (!read_automaton(f, states))
        return nullptr;
    std::vector<uint32_t> bases(n), check, targets;
    uint64_t m = 0;
    if (!place_rows(states, bases, check, targets, m)) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Trigger letters too large for the automaton\n");
        return nullptr;
    }
    // Each state needs two places per transition plus one for its end mark: two transitions take 5
    // places.
    uint64_t length = 0;
    for (const source_state &s : states)
        length += s.pairs.size() + 1;
    auto *t = static_cast<li_trigset *>(qv_alloc0(sizeof(li_trigset)));
    if (t == nullptr)
        return nullptr;
    t->n = n;
    t->trans_length = static_cast<uint32_t>(length);
    t->m = static_cast<uint32_t>(m);
    t->state_types = alloc_array<int32_t>(n);
    t->out_degrees = alloc_array<int32_t>(n);
    t->or_flags = alloc_array<uint8_t>(n);
    t->trans_starts = alloc_array<uint32_t>(n);
    t->bases = alloc_array<uint32_t>(n);
    t->trans = alloc_array<uint32_t>(length);
    t->check = alloc_array<uint32_t>(m);
    t->targets = alloc_array<uint32_t>(m);
    // One test covers all the allocations, and free_arrays then releases whichever of them
    // succeeded.
    if (t->state_types == nullptr || t->out_degrees == nullptr || t->or_flags == nullptr ||
        t->trans_starts == nullptr || t->bases == nullptr || t->trans == nullptr || t->check == nullptr ||
        t->targets == nullptr) {
        free_arrays(t);
        qv_free(t);
        return nullptr;
    }
    // Runs are laid end to end: a state 0 with two transitions fills places 0 to 3, has its end
    // mark at 4, and state 1 starts at 5.
    uint32_t at = 0;
    for (uint32_t s = 0; s < n; s++) {
        t->state_types[s] = states[s].type;
        t->out_degrees[s] = static_cast<int32_t>(states[s].pairs.size() / 2);
        t->trans_starts[s] = at;
        std::copy(states[s].pairs.begin(), states[s].pairs.end(), t->trans + at);
        at += static_cast<uint32_t>(states[s].pairs.size());
        t->trans[at++] = QV_END_OF_LIST;
        t->bases[s] = bases[s];
        const uint64_t slot = static_cast<uint64_t>(bases[s]) + LI_TOP_START_RTN;
        // Whether the state has a transition on LI_TOP_START_RTN is worked out once here, by the
        // same slot test as a letter lookup, so that state_has_rtn_li only reads a flag.
        t->or_flags[s] = slot < m && check[slot] == LI_TOP_START_RTN ? 1 : 0;
    }
    std::copy_n(check.begin(), m, t->check);
    std::copy_n(targets.begin(), m, t->targets);
    // This is where repeated letters are judged. Transitions 3 to 7 and 3 to 9 from one state are
    // refused, since the packed row kept only target 7; 3 to 7 given twice passes.
    if (check_consistency_li_trigset(t) != 1) {
        rm_li_trigset(t, 0);
        return nullptr;
    }
    return t;
}

// Wraps the list without copying it, so the list must outlive the set. n is the state count at
// this moment, whereas the lookups read the list's own count and so see states added later.
li_trigset *init_list_li_trigset(at_l44 *list)
{
    if (QV_FAILED(list != nullptr))
        return nullptr;
    auto *t = static_cast<li_trigset *>(qv_alloc0(sizeof(li_trigset)));
    if (t == nullptr)
        return nullptr;
    t->list = list;
    t->n = list->nb_states;
    return t;
}

// A call with another owner number changes nothing. A set with a count above 1 only loses one
// reference; the memory goes when the count is 1 or 0.
void rm_li_trigset(li_trigset *trigset, uint32_t owner)
{
    if (trigset == nullptr || trigset->owner != owner)
        return;
    if (trigset->count > 1) {
        trigset->count--;
        return;
    }
    free_arrays(trigset);
    qv_free(trigset);
}

int first_trans_li_trigset(const li_trigset *trigset, li_trigset_cursor *cursor, uint32_t state)
{
    if (QV_FAILED(trigset != nullptr && cursor != nullptr))
        return 0;
    if (!compact(trigset)) {
        if (state >= trigset->list->nb_states)
            return 0;
        // list_next holds the transition still to be delivered, so the first one can be fetched by
        // the ordinary step.
        cursor->list_next = first_trans_at_l44(trigset->list, state);
        return next_trans_li_trigset(trigset, cursor);
    }
    if (state >= trigset->n)
        return 0;
    cursor->at = trigset->trans_starts[state];
    return next_trans_li_trigset(trigset, cursor);
}

int next_trans_li_trigset(const li_trigset *trigset, li_trigset_cursor *cursor)
{
    if (QV_FAILED(trigset != nullptr && cursor != nullptr))
        return 0;
    if (!compact(trigset)) {
        const at_l44_trans *tr = cursor->list_next;
        if (tr == nullptr)
            return 0;
        cursor->letter = tr->label;
        cursor->target = tr->target;
        cursor->list_next = tr->next;
        return 1;
    }
    // The position stays on the end mark, so further calls keep returning 0. The length test
    // serves a cursor left at trans_length by a letter lookup.
    if (cursor->at >= trigset->trans_length || trigset->trans[cursor->at] == QV_END_OF_LIST)
        return 0;
    cursor->letter = trigset->trans[cursor->at];
    cursor->target = trigset->trans[cursor->at + 1];
    cursor->at += 2;
    return 1;
}

int first_trans_with_let_li_trigset(const li_trigset *trigset, li_trigset_cursor *cursor, uint32_t state,
                                    uint32_t letter)
{
    if (QV_FAILED(trigset != nullptr && cursor != nullptr))
        return 0;
    if (!compact(trigset)) {
        if (state >= trigset->list->nb_states)
            return 0;
        for (const at_l44_trans *tr = first_trans_at_l44(trigset->list, state); tr != nullptr; tr = tr->next)
            if (tr->label == letter) {
                cursor->letter = letter;
                cursor->target = tr->target;
                // In the list form stepping on continues with the state's remaining transitions,
                // whatever their letters, unlike in the compact form.
                cursor->list_next = tr->next;
                return 1;
            }
        return 0;
    }
    if (state >= trigset->n)
        return 0;
    // One transition per letter: stepping on from here finds no more, never the pairs of
    // the run the cursor stood in before.
    cursor->at = trigset->trans_length;
    if (letter == 0)
        return find_in_run(trigset, cursor, state, letter);
    // Added in 64 bits, so a large letter lands past m and is refused instead of wrapping onto
    // another row's slot.
    const uint64_t slot = static_cast<uint64_t>(trigset->bases[state]) + letter;
    if (slot >= trigset->m || trigset->check[slot] != letter)
        return 0;
    cursor->letter = letter;
    cursor->target = trigset->targets[slot];
    return 1;
}

int32_t out_degree_li_trigset(const li_trigset *trigset, uint32_t state)
{
    if (QV_FAILED(trigset != nullptr))
        return 0;
    // The list form keeps no degrees and answers 1 for any state number, so the result is not a
    // count there.
    if (!compact(trigset))
        return 1;
    return state < trigset->n ? trigset->out_degrees[state] : 0;
}

int state_has_rtn_li(const li_trigset *trigset, uint32_t state)
{
    if (QV_FAILED(trigset != nullptr))
        return 0;
    // or_flags is filled only for the compact form; a list-form set answers 0 for every state.
    return trigset->or_flags != nullptr && state < trigset->n && trigset->or_flags[state] == 1 ? 1 : 0;
}

int32_t state_type_li_trigset(const li_trigset *trigset, uint32_t state)
{
    if (QV_FAILED(trigset != nullptr))
        return 0;
    if (!compact(trigset))
        return state < trigset->list->nb_states ? static_cast<int32_t>(get_type_at_l44(trigset->list, state)) : 0;
    return state < trigset->n ? trigset->state_types[state] : 0;
}

// Walks each state's run and looks every letter up again through the packed row, which proves that
// both layouts give the same targets. It accepts the compact form only.
int check_consistency_li_trigset(const li_trigset *trigset)
{
    if (QV_FAILED(trigset != nullptr && compact(trigset)))
        return 0;
    for (uint32_t s = 0; s < trigset->n; s++) {
        // Two cursors are needed: the letter lookup moves its cursor to trans_length, which would
        // end the walk after one transition if they shared it.
        li_trigset_cursor walk{}, found{};
        for (int more = first_trans_li_trigset(trigset, &walk, s); more == 1;
             more = next_trans_li_trigset(trigset, &walk)) {
            if (first_trans_with_let_li_trigset(trigset, &found, s, walk.letter) != 1) {
                QV_RAISE_AT(kModule, __LINE__, "check_consistency_li_trigset", "Incompatible set of transitions\n");
                return 0;
            }
            if (found.target != walk.target) {
                QV_RAISE_AT(kModule, __LINE__, "check_consistency_li_trigset", "Incompatible arrival state\n");
                return 0;
            }
        }
    }
    return 1;
}
