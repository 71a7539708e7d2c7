// Debugging checks over the fso slots. They print to the caller's stream and raise
// through the error core; none of them edits the automaton.
#include "qvfs/core/fso_checks.h"

#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/word_count_sweeps.h"
#include "qvfs/core/props.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/lset.h"

namespace {

// A template because the slots are function pointers of many different types. The slot is only
// compared with null, never called.
template <typename Slot> int set(Slot slot) { return slot != nullptr ? 1 : 0; }

// Appends one value at *at, growing the table; 0 without memory.
int put(dl_tab *out, uint32_t *at, uint32_t value)
{
    // The cast lets any 32-bit value go into the signed table, markers such as QV_NONE included.
    // The place advances only once the store has succeeded, so after a failure *at still names the
    // entry that was not written.
    if (set_at_dl_tab(out, *at, static_cast<int32_t>(value)) == nullptr)
        return 0;
    ++*at;
    return 1;
}

}   // namespace

// Prints 1 for a filled slot and 0 for a null one. The X traversal slots are not in the list, so
// zeros for firstTrans and nextTrans do not mean that the automaton cannot be walked:
// firstTrans_fsobject serves such a kind over its X slots.
void check_protocol_fso(FILE *file, fso *f)
{
    const fso_slots &x = f->slots;
    fprintf(file, "spaceDim: %d\n", set(x.spaceDim));
    fprintf(file, "stateType: %d\n", set(x.stateType));
    fprintf(file, "setStateType: %d\n", set(x.setStateType));
    fprintf(file, "setStateNumber: %d\n", set(x.setStateNumber));
    fprintf(file, "firstTrans: %d\n", set(x.firstTrans));
    fprintf(file, "nextTrans: %d\n", set(x.nextTrans));
    fprintf(file, "firstTransLet: %d\n", set(x.firstTransLet));
    fprintf(file, "nextTransLet: %d\n", set(x.nextTransLet));
    fprintf(file, "label: %d\n", set(x.label));
    fprintf(file, "labels: %d\n", set(x.labels));
    fprintf(file, "arrState: %d\n", set(x.arrState));
    fprintf(file, "vlabel: %d\n", set(x.vlabel));
    fprintf(file, "epsilon: %d\n", set(x.epsilon));
    fprintf(file, "interog: %d\n", set(x.interog));
    fprintf(file, "addState: %d\n", set(x.addState));
    fprintf(file, "adjustStateSize: %d\n", set(x.adjustStateSize));
    fprintf(file, "addTrans: %d\n", set(x.addTrans));
    fprintf(file, "init_new_fso: %d\n", set(x.init_new_fso));
    fprintf(file, "duplicate: %d\n", set(x.duplicate));
    fprintf(file, "deleteFirstTrans: %d\n", set(x.deleteFirstTrans));
    fprintf(file, "deleteTrans: %d\n", set(x.deleteTrans));
    fprintf(file, "chgLabel: %d\n", set(x.chgLabel));
    fprintf(file, "chgArrState: %d\n", set(x.chgArrState));
    fprintf(file, "getAlph: %d\n", set(x.getAlph));
    fprintf(file, "setAlph: %d\n", set(x.setAlph));
    fprintf(file, "write: %d\n", set(x.write));
    fprintf(file, "read: %d\n", set(x.read));
    fprintf(file, "clear: %d\n", set(x.clear));
    fprintf(file, "destroy: %d\n", set(x.destroy));
    fprintf(file, "props: %d\n", set(x.props));
    fprintf(file, "addRho: %d\n", set(x.addRho));
}

// Gives 1 when every transition arrives at a state below nb_states. At the first one that does
// not, it gives 0 with the source in *s and the target in *x: with 3 states, a transition from 1
// to 3 sets *s = 1 and *x = 3. A 0 for an empty slot or for want of an iterator leaves both as
// they were, so a caller that reads them should set them beforehand.
int arr_state_exists_fso(fso *f, uint32_t *s, uint32_t *x)
{
    assert_fso_x(f, __FILE__, __LINE__, __func__);
    if (f->slots.getTransX == nullptr || f->slots.firstTransX == nullptr || f->slots.nextTransX == nullptr ||
        f->slots.arrStateX == nullptr)
        return 0;   // raised above; nothing can be walked
    // Must come after the slot test above, since the constructor calls getTransX without testing
    // it.
    fso_trans_iterator it(f);
    if (it.get() == nullptr)
        return 0;
    for (uint32_t q = 0; q < f->nb_states; q++)
        for (void *t = f->slots.firstTransX(f, it.get(), q); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (target >= f->nb_states) {
                *s = q;
                *x = target;
                return 0;
            }
        }
    return 1;
}

// Walks from state 0 and gives 1 while each transition met arrives at a state not seen before.
// With 0 to 1, 0 to 2 and 1 to 2, state 2 is reached twice and the answer is 0; two parallel
// transitions to one state fail in the same way. States the walk does not reach are not looked at.
// An empty automaton counts as a tree, and want of an iterator gives 0.
int is_tree_fso(fso *f)
{
    const uint32_t n = f->nb_states;
    if (n == 0)
        return 1;
    std::vector<uint8_t> seen(n, 0);
    std::vector<uint32_t> stack;
    stack.reserve(64);
    fso_trans_iterator it(f);
    if (it.get() == nullptr)
        return 0;
    seen[0] = 1;
    stack.push_back(0);
    while (!stack.empty()) {
        const uint32_t s = stack.back();
        stack.pop_back();
        // The transitions of one state are finished before the next state is popped, so a single
        // iterator serves the whole walk.
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (target == 0 || target >= n || seen[target])
                return 0;
            // Marked when pushed, not when popped, so a second arrival is caught even while the
            // state still waits on the stack.
            seen[target] = 1;
            stack.push_back(target);
        }
    }
    return 1;
}

void log_has_epsi_fso(FILE *file, fso *f)
{
    fprintf(file, "Checks the epsilon transitions.\n");
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "log_has_epsi_fso(FILE,FSOBJECT)\n");
    const uint32_t dim = f->slots.spaceDim(f);
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    bool missing = false;
    // The loop goes through every band so that each one without an epsilon gets its own line. One
    // such band settles the question, because an epsilon transition needs the epsilon letter on
    // all bands at once.
    for (uint32_t b = 0; b < dim; b++)
        if (p == nullptr || b >= p->dim || p->epsilon[b] == QV_NONE) {
            fprintf(file, "There is no epsilon defined on band %d and therefore no possible epsilon transition.\n",
                    static_cast<int>(b));
            missing = true;
        }
    if (missing)
        return;
    const bool old = f->slots.firstTrans != nullptr && f->slots.nextTrans != nullptr && f->slots.labels != nullptr &&
                     f->slots.arrState != nullptr;
    const bool x = f->slots.getTransX != nullptr && f->slots.firstTransX != nullptr && f->slots.labelsX != nullptr;
    if ((!old && !x) || f->nb_states == 0) {
        fprintf(file, "No epsilon transition in the %d accessible states.\n", 0);
        return;
    }
    std::vector<uint32_t> letters(dim + 1);
    auto all_epsilon = [&]() {
        for (uint32_t b = 0; b < dim; b++)
            if (letters[b] != p->epsilon[b])
                return false;
        return true;
    };
    fso_trans_iterator it(f);
    // With 5 states and transitions 0 to 2 and 2 to 1, highest becomes 2, states 0, 1 and 2 are
    // opened and visited ends at 3. That count is printed only when no epsilon was found, in which
    // case no state's walk was cut short.
    uint32_t highest = 0, visited = 0;
    bool found = false;
    // States from 0 up to the highest target met so far: the accessible part when the
    // numbering grows away from the start, as building numbers it.
    for (uint32_t s = 0; s <= highest && s < f->nb_states; s++) {
        visited++;
        bool here = false;
        if (old) {
            for (uint32_t h = f->slots.firstTrans(f, s); h != 0 && !here; h = f->slots.nextTrans(f, h)) {
                f->slots.labels(f, letters.data(), h);
                const uint32_t target = f->slots.arrState(f, h);
                if (target > highest)
                    highest = target;
                here = all_epsilon();
            }
        } else if (it.get() != nullptr) {
            for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr && !here; t = f->slots.nextTransX(f, t)) {
                f->slots.labelsX(f, letters.data(), t);
                const uint32_t target = f->slots.arrStateX(f, t);
                if (target > highest)
                    highest = target;
                here = all_epsilon();
            }
        }
        if (here) {
            fprintf(file, "State %d has a epsilon transition.\n", static_cast<int>(s));
            found = true;
        }
    }
    if (!found)
        fprintf(file, "No epsilon transition in the %d accessible states.\n", static_cast<int>(visited));
}

// Writes the state as a flat list: its type, then for each transition the letters of all bands and
// the target. A one-band state of type 5 with letter 7 to state 2 and letter 9 to state 3 gives 5,
// 7, 2, 9, 3 and the end mark. Transitions keep the order the slots give them, so the same set in
// another order makes a different list.
void converts_state_to_long_buff_fso(dl_tab *out, fso *f, uint32_t s)
{
    const uint32_t dim = f->slots.spaceDim(f);
    uint32_t at = 0;
    if (!put(out, &at, static_cast<uint32_t>(f->slots.stateType(f, s))))
        return;
    if (f->slots.firstTrans != nullptr && f->slots.nextTrans != nullptr && f->slots.label != nullptr &&
        f->slots.arrState != nullptr) {
        for (uint32_t h = f->slots.firstTrans(f, s); h != 0; h = f->slots.nextTrans(f, h)) {
            for (uint32_t b = 0; b < dim; b++)
                if (!put(out, &at, f->slots.label(f, h, b)))
                    return;
            if (!put(out, &at, f->slots.arrState(f, h)))
                return;
        }
    } else {
        fso_trans_iterator it(f);
        if (it.get() == nullptr)
            return;
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            for (uint32_t b = 0; b < dim; b++)
                if (!put(out, &at, f->slots.labelX(f, t, b)))
                    return;
            if (!put(out, &at, f->slots.arrStateX(f, t)))
                return;
        }
    }
    // The table is refilled from entry 0 for each state, so values of a longer earlier list may
    // remain beyond this mark. Readers given only the pointer, as in_add_lset is, depend on it.
    put(out, &at, QV_END_OF_LIST);
}

// Gives 1 when no two states have the same signature. Otherwise *pos is the later state and *other
// the earlier one. A 0 with both still QV_NONE means that memory ran out. Targets are compared by
// state number, so two states match only when their transitions lead to the very same states.
int check_min_fsobject(uint32_t *pos, uint32_t *other, fso *f)
{
    *pos = QV_NONE;
    *other = QV_NONE;
    const uint32_t n = f->nb_states;
    if (n < 2)
        return 1;
    // Signatures are interned: a signature met before names the earlier state with it.
    lset *signatures = init_lset(n, 10 * n);
    dl_tab *signature = init_dl_tab(64);
    if (signatures == nullptr || signature == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "Can't allocate tab_hash in check_min_fsobject");
        free_lset(signatures);
        free_dl_tab(signature);
        return 0;
    }
    std::vector<uint32_t> state_of(n, QV_NONE);
    int minimal = 1;
    for (uint32_t s = 0; s < n; s++) {
        converts_state_to_long_buff_fso(signature, f, s);
        // Taken before the insertion: an id below this count was already there, a new one is not.
        // For signatures A, B, A the ids are 0, 1, 0; at state 2 the count is 2 and the id 0, so
        // *pos = 2 and *other = 0.
        const uint32_t before = nb_elts_lset(signatures);
        const uint32_t id = in_add_lset(signatures, get_pointer_dl_tab(signature));
        if (id == QV_NONE) {
            minimal = 0;   // memory error raised
            break;
        }
        if (id < before) {
            *pos = s;
            *other = state_of[id];
            minimal = 0;
            break;
        }
        state_of[id] = s;
    }
    free_lset(signatures);
    free_dl_tab(signature);
    return minimal;
}

// Fills cards, indexed by state, through count_words_by_sweeps, which learns finality and targets
// from the two lambdas. Gives 0 without memory or when a cycle makes the count impossible; an
// empty automaton gives 1 and leaves cards untouched.
int state_card_fso(dl_tab *cards, fso *f)
{
    const uint32_t n = f->nb_states;
    if (n == 0)
        return 1;
    if (n > cards->size && dl_tab_adapt_size(cards, n) == 0)
        return 0;
    // Fetched after the resize, which may move the storage.
    auto *card = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(cards));
    fso_trans_iterator it(f);
    if (it.get() == nullptr)
        return 0;
    std::vector<uint8_t> done;
    uint32_t stuck = count_words_by_sweeps(
        card, n, done, [f](uint32_t s) { return f->slots.stateType(f, s) != 0; },
        [f, &it](uint32_t s, auto visit) {
            for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t))
                if (!visit(f->slots.arrStateX(f, t)))
                    return;
        });
    if (stuck == QV_NONE)
        return 1;
    // What is left lies on or before a cycle, and every state left waits on another one
    // left: n steps along them end on the cycle.
    for (uint32_t step = 0; step < n; step++) {
        // Follows the first transition whose target is still uncounted. With 0 to 1, 1 to 2, 2 to
        // 1 and a start at 0, the three steps go 1, 2, 1 and end on the cycle, so the error names
        // a state of the cycle and not one that merely leads to it.
        void *t = f->slots.firstTransX(f, it.get(), stuck);
        while (t != nullptr && f->slots.arrStateX(f, t) < n && done[f->slots.arrStateX(f, t)])
            t = f->slots.nextTransX(f, t);
        if (t == nullptr || f->slots.arrStateX(f, t) >= n)
            break;
        stuck = f->slots.arrStateX(f, t);
    }
    raise_uncountable_cycle(stuck);
    return 0;
}

void mnm_ac_fso() {}
