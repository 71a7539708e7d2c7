// The pair-list table automaton: appends, the union with a linear word, compilation from
// any fso, the file body, display, the fso slots and the per-thread engine. Readers check
// that the lists follow one another up to cells_used and that every target names a state,
// so walks check nothing.
#include "qvfs/repr/at_lt44.h"

#include <cstring>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

constexpr char kCorrupt[] = "Corrupt AT_LT44 automaton: %s\n";
constexpr char kWhat[] = "AT_LT44 automaton";

// A count of 0 still gives one entry, which is why init_at_lt44 records a capacity of 1 for it.
template <typename T> T *table(uint64_t n)
{
    return static_cast<T *>(qv_alloc0((n == 0 ? 1 : n) * sizeof(T)));
}

template <typename T> bool regrow(T **array, uint64_t keep, uint64_t capacity)
{
    T *grown = table<T>(capacity);
    if (grown == nullptr)
        return false;
    if (*array != nullptr && keep > 0)
        memcpy(grown, *array, keep * sizeof(T));
    qv_free(*array);
    *array = grown;
    return true;
}

// Room for index in cells (twice the capacity at least).
bool hold_cell(at_lt44 *a, uint64_t index)
{
    if (index < a->cell_capacity)
        return true;
    // From a capacity of 100, index 150 gives 200 cells and index 250 gives 251. The second test
    // also gets a capacity of 0 going, which doubling leaves at 0.
    uint64_t wanted = 2 * uint64_t{a->cell_capacity};
    if (wanted <= index)
        wanted = index + 1;
    if (wanted > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT44 holds at most %u cells\n", UINT32_MAX);
        return false;
    }
    // cells_used is the index of the last cell in use, not a count. Without the + 1 the last
    // closing mark would be lost in the copy.
    if (!regrow(&a->cells, uint64_t{a->cells_used} + 1, wanted))
        return false;
    a->cell_capacity = static_cast<uint32_t>(wanted);
    return true;
}

// Does for the two per-state arrays what hold_cell does for the cells. If only the first one
// grows, it is larger than recorded and the table goes on at its old capacity. Past the 32-bit
// limit it fails without raising an error.
bool hold_state(at_lt44 *a, uint64_t index)
{
    if (index < a->state_capacity)
        return true;
    uint64_t wanted = 2 * uint64_t{a->state_capacity};
    if (wanted <= index)
        wanted = index + 1;
    if (wanted > UINT32_MAX)
        return false;
    if (!regrow(&a->list_start, a->nb_states, wanted) || !regrow(&a->int_types, a->nb_states, wanted))
        return false;
    a->state_capacity = static_cast<uint32_t>(wanted);
    return true;
}

// Index one past the pairs of s's list: its closing AT_LT44_END.
uint32_t list_end(const at_lt44 *a, uint32_t s)
{
    uint32_t p = a->list_start[s];
    while (a->cells[p] != AT_LT44_END)
        p += 2;
    return p;
}

// Leaves the record and its alphabet to the caller, since init_at_lt44 and free_at_lt44 treat them
// differently.
void free_tables(at_lt44 *a)
{
    free_props(a->props);
    qv_free(a->list_start);
    qv_free(a->cells);
    qv_free(a->int_types);
}

// Null when the lists follow one another to cells_used and every target names a state.
const char *table_fault(const at_lt44 *a, char *detail, size_t size)
{
    // This comes first because the walk below reads cells up to cells_used, which must therefore
    // lie inside the array.
    if (a->nb_states > a->state_capacity || a->cells_used >= a->cell_capacity) {
        snprintf(detail, size, "%u states in %u, last list end %u in %u cells", a->nb_states, a->state_capacity,
                 a->cells_used, a->cell_capacity);
        return detail;
    }
    // expected is the cell where the next list must start, one past the closing mark of the list
    // before. Take two states with list_start {0, 3} and the cells 5, 1, mark, mark: state 0 has
    // one pair to state 1 and ends at 2, state 1 is empty and ends at 3, which is cells_used. The
    // sums are 64-bit so that p + 2 cannot wrap near the top of the 32-bit range.
    uint64_t expected = 0, transitions = 0;
    for (uint32_t s = 0; s < a->nb_states; s++) {
        if (a->list_start[s] != expected) {
            snprintf(detail, size, "the list of state %u starts at %u, not %llu", s, a->list_start[s],
                     static_cast<unsigned long long>(expected));
            return detail;
        }
        uint64_t p = expected;
        while (p <= a->cells_used && a->cells[p] != AT_LT44_END) {
            // The index test stands first so that the target cell is not read when a label sits in
            // the last used cell.
            if (p + 1 > a->cells_used || a->cells[p + 1] >= a->nb_states) {
                snprintf(detail, size, "state %u has a pair at %llu past the lists or the states", s,
                         static_cast<unsigned long long>(p));
                return detail;
            }
            p += 2;
            transitions++;
        }
        if (p > a->cells_used) {
            snprintf(detail, size, "the list of state %u does not end", s);
            return detail;
        }
        expected = p + 1;
    }
    if (a->nb_states > 0 && expected != uint64_t{a->cells_used} + 1) {
        snprintf(detail, size, "the lists end at %llu, not at %u", static_cast<unsigned long long>(expected - 1),
                 a->cells_used);
        return detail;
    }
    if (transitions != a->nb_transitions) {
        snprintf(detail, size, "%llu pairs for %u transitions", static_cast<unsigned long long>(transitions),
                 a->nb_transitions);
        return detail;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and editing.

at_lt44 *init_at_lt44(uint32_t states, uint32_t cells)
{
    if (states == QV_NONE)
        states = AT_LT44_DEFAULT_STATES;
    if (cells == QV_NONE)
        cells = AT_LT44_DEFAULT_CELLS;
    auto *a = static_cast<at_lt44 *>(qv_alloc0(sizeof(at_lt44)));
    if (a == nullptr)
        return nullptr;
    a->props = init_props(1);
    a->list_start = table<uint32_t>(states);
    a->int_types = table<int32_t>(states);
    a->cells = table<uint32_t>(cells);
    a->state_capacity = states == 0 ? 1 : states;
    a->cell_capacity = cells == 0 ? 1 : cells;
    if (a->props == nullptr || a->list_start == nullptr || a->int_types == nullptr || a->cells == nullptr) {
        free_tables(a);
        qv_free(a);
        return nullptr;
    }
    // Even without states, cell 0 is a closing mark and cells_used is its index. The first
    // add_state_at_lt44 turns it into the empty list of state 0.
    a->cells[0] = AT_LT44_END;
    return a;
}

// Returns the new number of states, not the index, so that 0 can mean failure. The new state is
// the returned number minus 1 and starts with type 0 and no transitions.
uint32_t add_state_at_lt44(at_lt44 *a)
{
    if (!hold_state(a, uint64_t{a->nb_states} + 1))
        return 0;
    const uint32_t s = a->nb_states;
    if (s == 0) {
        if (!hold_cell(a, 0))
            return 0;
        a->list_start[0] = 0;
        a->cells_used = 0;
    } else {
        if (!hold_cell(a, uint64_t{a->cells_used} + 3))
            return 0;
        // The new list opens just after the last closing mark: if that is cell 2, the list starts
        // at 3 and cell 3 becomes its own mark.
        a->list_start[s] = ++a->cells_used;
    }
    a->cells[a->cells_used] = AT_LT44_END;
    a->int_types[s] = 0;
    return ++a->nb_states;
}

// Appends to the last state only, because every earlier list is followed directly by the next one.
// A table is therefore built state by state, with all pairs of one state before the next is added.
// The target is not checked here, so it may name a state that is still to come.
int add_tr_at_lt44(at_lt44 *a, uint32_t label, uint32_t target)
{
    if (a->nb_states == 0 || label == AT_LT44_END) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT44 transition refused: %s\n",
                 a->nb_states == 0 ? "no state to add it to" : "its label closes the lists");
        return 0;
    }
    if (!hold_cell(a, uint64_t{a->cells_used} + 3))
        return 0;
    // The label overwrites the old closing mark and a new mark goes two cells further. With
    // cells_used 3, the pair (5, 2) fills cells 3 and 4, and the mark and cells_used move to 5.
    a->cells[a->cells_used] = label;
    a->cells[a->cells_used + 1] = target;
    a->cells[a->cells_used + 2] = AT_LT44_END;
    a->cells_used += 2;
    a->nb_transitions++;
    return 1;
}

int adjust_to_size_at_lt44(at_lt44 *a, uint32_t n)
{
    if (n <= a->state_capacity)
        return 1;
    if (!regrow(&a->list_start, a->nb_states, n) || !regrow(&a->int_types, a->nb_states, n))
        return 0;
    a->state_capacity = n;
    return 1;
}

// m counts cells, not transitions: two for each pair and one for the end of each list.
int adjust_to_trans_size_at_lt44(at_lt44 *a, uint32_t m)
{
    if (m <= a->cell_capacity)
        return 1;
    if (!regrow(&a->cells, uint64_t{a->cells_used} + 1, m))
        return 0;
    a->cell_capacity = m;
    return 1;
}

// Returns the address of the first matching pair, label at [0] and target at [1]. It points into
// a->cells, so it holds only until the cells are regrown or a union moves the lists.
const uint32_t *first_trans_let_at_lt44(const at_lt44 *a, uint32_t state, uint32_t letter)
{
    if (state >= a->nb_states)
        return nullptr;
    for (uint32_t p = a->list_start[state]; a->cells[p] != AT_LT44_END; p += 2)
        if (a->cells[p] == letter)
            return a->cells + p;
    return nullptr;
}

namespace {

// What makes the union's preconditions fail, or null.
const char *union_fault(const at_lt44 *a, const at_lt44 *w)
{
    if (a->nb_states == 0)
        return "the automaton has no state";
    // The last state must be final and empty because the union reuses it: its list is the last one
    // in cells and so still open for appending, and it becomes the place of w's state 1.
    const uint32_t last = a->nb_states - 1;
    if (a->int_types[last] == 0 || a->cells[a->list_start[last]] != AT_LT44_END)
        return "the automaton's last state is not a final state without transitions";
    for (uint32_t s = 0; s < last; s++)
        if (a->int_types[s] != 0)
            return "the automaton has another final state than its last";
    if (w->nb_states < 2)
        return "the word has fewer than two states";
    const uint32_t final = w->nb_states - 1;
    if (w->int_types[final] == 0 || w->cells[w->list_start[final]] != AT_LT44_END)
        return "the word's last state is not a final state without transitions";
    // Any shape whose inner states stay its own: the readings of a template branch and join
    // again, and only a way back into the start state would mix them with a's.
    for (uint32_t s = 0; s < final; s++) {
        if (w->int_types[s] != 0)
            return "the word has a final state before its last";
        for (uint32_t p = w->list_start[s]; w->cells[p] != AT_LT44_END; p += 2)
            if (w->cells[p + 1] == 0 || w->cells[p + 1] > final)
                return "the word leads back to its start state or out of its states";
    }
    return nullptr;
}

}  // namespace

// Joins w to a so that both share one start state and one final state. w's state 0 merges with
// a's, its state 1 takes over a's old final state L, the other inner states get new numbers, and
// both final states become F, the new last state. With N = 3 and n = 4, L is 2 and F is 4; map
// sends 1 to 2, 2 to 3 and 3 to 4, and the result has N + n - 2 = 5 states.
int union_add_simple_at_lt44(at_lt44 *a, const at_lt44 *w)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(w != nullptr))
        return 0;
    if (const char *fault = union_fault(a, w)) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT44 union refused: %s\n", fault);
        return 0;
    }
    const uint32_t N = a->nb_states, n = w->nb_states, L = N - 1, F = N + n - 3;
    auto map = [N, n, F](uint32_t t) { return t == n - 1 ? F : N + t - 2; };
    // All room is taken before the first change to a, so the add calls below find their cells and
    // states there and do not run out halfway through the union. It is F + 1 because
    // add_state_at_lt44 asks for one index past the new state.
    if (!hold_cell(a, uint64_t{a->cells_used} + w->cells_used + 4) || !hold_state(a, uint64_t{F} + 1))
        return 0;
    // Transitions into the old final state now go to the common one.
    for (uint32_t s = 0; s < N; s++)
        for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2)
            if (a->cells[p + 1] == L)
                a->cells[p + 1] = F;
    // The start transitions of w go at the end of state 0's list; the later lists move up.
    const uint32_t start_pairs = (list_end(w, 0) - w->list_start[0]) / 2;
    // The redirection above has to be done by now: map sends w's state 1 to L, and pairs put in
    // earlier would be turned to F along with the old ones.
    const uint32_t at = list_end(a, 0), shift = 2 * start_pairs;
    // Moves everything from the closing mark of state 0 to the last mark, both included; the
    // ranges may overlap. With at = 4, cells_used = 9 and 2 start pairs, the 6 cells 4 to 9 go to
    // 8 to 13.
    memmove(a->cells + at + shift, a->cells + at, (uint64_t{a->cells_used} - at + 1) * sizeof(uint32_t));
    for (uint32_t s = 1; s < N; s++)
        a->list_start[s] += shift;
    for (uint32_t i = 0; i < start_pairs; i++) {
        a->cells[at + 2 * i] = w->cells[w->list_start[0] + 2 * i];
        a->cells[at + 2 * i + 1] = map(w->cells[w->list_start[0] + 2 * i + 1]);
    }
    a->cells_used += shift;
    a->nb_transitions += start_pairs;
    // w's inner states: state 1 takes L's place (the last list), the others follow.
    for (uint32_t t = 1; t + 1 < n; t++) {
        if (t > 1 && add_state_at_lt44(a) == 0)
            return 0;
        for (uint32_t p = w->list_start[t]; w->cells[p] != AT_LT44_END; p += 2)
            if (add_tr_at_lt44(a, w->cells[p], map(w->cells[p + 1])) == 0)
                return 0;
    }
    // With n = 2 the word has no inner states and F equals L, so no state is added.
    if (n > 2 && add_state_at_lt44(a) == 0)
        return 0;
    // The order matters for n = 2, where L and F are the same state: clearing it second would
    // leave the union without its final state.
    a->int_types[L] = 0;
    a->int_types[F] = static_cast<int32_t>(FSO_FINAL);
    return 1;
}

// Weight i belongs to the i-th pair in list order, so the weights are merged in the order the
// union gives its pairs: a's start pairs, w's start pairs, the rest of a, the rest of w. If a has
// 5 pairs and w has 3, with 2 and 1 of them in state 0, the result is a0 a1 w0 a2 a3 a4 w1 w2.
int union_add_simple_with_weights_at_lt44(at_lt44 *a, dl_tab *a_weights, const at_lt44 *w, const dl_tab *w_weights,
                                          dl_tab *scratch)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(w != nullptr) || QV_FAILED(a_weights != nullptr) ||
        QV_FAILED(w_weights != nullptr) || QV_FAILED(scratch != nullptr))
        return 0;
    if (const char *fault = union_fault(a, w)) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT44 union refused: %s\n", fault);
        return 0;
    }
    // Counted in cells, which is more than enough: each weight belongs to a pair and a pair takes
    // two cells.
    const uint64_t room = uint64_t{a->cells_used} + w->cells_used + 3;
    if (room > UINT32_MAX || dl_tab_adapt_size(a_weights, static_cast<uint32_t>(room)) == 0 ||
        dl_tab_adapt_size(scratch, static_cast<uint32_t>(room)) == 0)
        return 0;
    // Measured before the union, which lengthens state 0's list and raises a->nb_transitions.
    const uint32_t a_start = (list_end(a, 0) - a->list_start[0]) / 2;
    const uint32_t w_start = (list_end(w, 0) - w->list_start[0]) / 2;
    uint32_t k = 0;
    for (uint32_t i = 0; i < a_start; i++)
        set_at_dl_tab(scratch, k++, get_at_dl_tab(a_weights, i));
    for (uint32_t i = 0; i < w_start; i++)
        set_at_dl_tab(scratch, k++, get_at_dl_tab(w_weights, i));
    for (uint32_t i = a_start; i < a->nb_transitions; i++)
        set_at_dl_tab(scratch, k++, get_at_dl_tab(a_weights, i));
    for (uint32_t i = w_start; i < w->nb_transitions; i++)
        set_at_dl_tab(scratch, k++, get_at_dl_tab(w_weights, i));
    if (union_add_simple_at_lt44(a, w) == 0)
        return 0;
    // The weights go back only after the union has succeeded. That is what scratch is for: a
    // failed union leaves the values in a_weights as they were.
    for (uint32_t i = 0; i < k; i++)
        set_at_dl_tab(a_weights, i, get_at_dl_tab(scratch, i));
    return 1;
}

// Writes the cells directly instead of going through add_state_at_lt44 and add_tr_at_lt44, so it
// closes each list and sets the counts itself. No alphabet is attached: alph stays null and the
// labels are bare numbers.
at_lt44 *fsobject_to_at_lt44(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    if (f->slots.spaceDim != nullptr && f->slots.spaceDim(f) != 1) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT44 compiles one-band automata only (%u bands)\n", f->slots.spaceDim(f));
        return nullptr;
    }
    const uint32_t n = f->nb_states;
    uint64_t pairs = 0;
    {
        fso_trans_iterator it(f);
        if (!it.ok())
            return nullptr;
        for (uint32_t s = 0; s < n; s++)
            for (void *x = it.first(s); x != nullptr; x = it.next())
                pairs++;
    }
    // Two cells for each pair and one closing mark for each state: 4 transitions in 3 states take
    // 11 cells, and cells_used ends at 10.
    const uint64_t cells = 2 * pairs + (n == 0 ? 1 : n);
    if (cells > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT44 holds at most %u cells\n", UINT32_MAX);
        return nullptr;
    }
    at_lt44 *a = init_at_lt44(n == 0 ? 1 : n, static_cast<uint32_t>(cells));
    if (a == nullptr)
        return nullptr;
    fso_trans_iterator it(f);
    if (!it.ok()) {   // an empty table here would pass for the automaton
        free_at_lt44(a);
        return nullptr;
    }
    uint64_t p = 0;
    for (uint32_t s = 0; s < n; s++) {
        a->list_start[s] = static_cast<uint32_t>(p);
        a->int_types[s] = f->slots.stateType(f, s);
        // The bound on p leaves a cell after the pair for the closing mark of the list.
        for (void *x = it.first(s); x != nullptr && p + 2 < cells; x = it.next()) {
            a->cells[p++] = f->slots.labelX(f, x, 0);
            a->cells[p++] = f->slots.arrStateX(f, x);
            a->nb_transitions++;
        }
        a->cells[p++] = AT_LT44_END;
    }
    a->nb_states = n;
    // p stands one past the last closing mark, while cells_used names the mark itself. Without
    // states it is the mark that init_at_lt44 put in cell 0.
    a->cells_used = n == 0 ? 0 : static_cast<uint32_t>(p - 1);
    return a;
}

// Only the lists go. The arrays with their capacities, the props and the alphabet stay, and cell 0
// is a closing mark again, as init_at_lt44 leaves it.
void clear_at_lt44(at_lt44 *a)
{
    a->nb_states = 0;
    a->nb_transitions = 0;
    a->cells_used = 0;
    a->cells[0] = AT_LT44_END;
}

void free_at_lt44(at_lt44 *a)
{
    if (a == nullptr)
        return;
    if (a->owner == -1) {
        // A head over an image: the arrays lie in the image; the relocated alphabet shell goes
        // in any case, the props head and the record unless a region holds them.
        if (a->alph != nullptr)
            rm_alph_o(a->alph, 0);
        if (!a->in_region) {
            rm_client_shmem_props(a->props);
            qv_free(a);
        }
        return;
    }
    free_tables(a);
    // The record holds a use only on an alphabet nobody else owns (see the engine and the
    // reader); another owner's alphabet stays its owner's.
    if (a->alph != nullptr && a->alph->owner == 0)
        rm_alph_o(a->alph, 0);
    qv_free(a);
}

void rm_at_lt44(at_lt44 *a, int32_t owner)
{
    if (a == nullptr)
        return;
    // Counts of 0 and 1 both stand for the last use, and then the owner is not compared. With two
    // or more uses, a caller with another owner changes nothing.
    if (a->count < 2)
        free_at_lt44(a);
    else if (a->owner == owner)
        a->count--;
}

// ---------------------------------------------------------------------------------------
// Body: see the header.

int write_at_lt44(FILE *file, at_lt44 *a)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    // The body always holds an alphabet record, so a table without one gets a plain integer
    // alphabet here. It stays attached with a counted use, so the first write can change a.
    if (a->alph == nullptr) {
        a->alph = new_alp_int_alph_o(ALP_INT_PLAIN);
        if (a->alph == nullptr)
            return 0;
        add_count_alph_o(a->alph);
    }
    qv_file_sink out(file);
    out.i32(AT_LT44_OBJECT_HEADER);
    out.i32(AT_LT44_TYPE);
    if (!out.ok || write_alph_o(file, a->alph) == 0 || write_props(file, a->props) == 0)
        return 0;
    out.u32(a->nb_states);
    out.u32(a->nb_transitions);
    out.u32(a->state_capacity);
    out.u32(a->cell_capacity);
    out.u32(a->cells_used);
    out.words(a->list_start, a->nb_states);
    out.words(a->cells, uint64_t{a->cells_used} + 1);
    out.words(a->int_types, a->nb_states);
    return out.ok ? 1 : 0;
}

namespace {

// n words into the first entries of into.
template <typename T> bool read_words(qv_file_source &in, uint64_t n, T *into)
{
    // The sizes are written as 4 * n, so T must be a 32-bit type. The caller provides room for n
    // entries.
    if (!in.need(4 * n, kWhat))
        return false;
    if (n == 0)
        return true;
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, 4 * n));
    if (raw == nullptr)
        return false;
    for (uint64_t i = 0; i < n; i++)
        into[i] = static_cast<T>(qv_decode_le(raw + 4 * i, 4));
    qv_free(raw);
    return true;
}

// The record starts zeroed, so its owner is 0 and free_at_lt44 takes the path for owned arrays,
// however far the reading got.
at_lt44 *refuse_read(at_lt44 *a)
{
    free_at_lt44(a);
    return nullptr;
}

}  // namespace

at_lt44 *read_at_lt44(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t header = 0, type = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, kWhat) || !in.i32(&header) || !in.i32(&type))
            return nullptr;
    }
    if (type != AT_LT44_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type\n");
        return nullptr;
    }
    auto *a = static_cast<at_lt44 *>(qv_alloc0(sizeof(at_lt44)));
    if (a == nullptr)
        return nullptr;
    a->alph = read_alph_o(file);
    if (a->alph == nullptr)
        return refuse_read(a);
    add_count_alph_o(a->alph);
    a->props = read_props(file);
    if (a->props == nullptr)
        return refuse_read(a);
    qv_file_source in(file);
    if (!in.need(20, kWhat) || !in.u32(&a->nb_states) || !in.u32(&a->nb_transitions) || !in.u32(&a->state_capacity) ||
        !in.u32(&a->cell_capacity) || !in.u32(&a->cells_used))
        return refuse_read(a);
    // The tables are made at their capacities: the counts must fit them and the bytes that follow.
    if (a->nb_states > a->state_capacity || a->cells_used >= a->cell_capacity ||
        !in.need(8 * uint64_t{a->nb_states} + 4 * (uint64_t{a->cells_used} + 1), kWhat)) {
        // Separates the two reasons for refusal: only counts past their capacities are reported as
        // corrupt here, while a body that is too short is left to the error of need.
        if (a->nb_states > a->state_capacity || a->cells_used >= a->cell_capacity)
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "counts past the capacities");
        return refuse_read(a);
    }
    // Capacities beyond what the body holds are allocated lazily by growth, never trusted whole.
    const uint64_t states = a->state_capacity, cells = a->cell_capacity;
    // With 10 states, a state capacity of up to 40 + 1048576 is accepted as it stands. If either
    // capacity is past its limit, both shrink to what the body fills, and hold_state and hold_cell
    // enlarge them again when needed.
    if (states > 4 * uint64_t{a->nb_states} + (1u << 20) || cells > 4 * uint64_t{a->cells_used} + (1u << 20)) {
        a->state_capacity = a->nb_states == 0 ? 1 : a->nb_states;
        a->cell_capacity = a->cells_used + 1;
    }
    a->list_start = table<uint32_t>(a->state_capacity);
    a->int_types = table<int32_t>(a->state_capacity);
    a->cells = table<uint32_t>(a->cell_capacity);
    if (a->list_start == nullptr || a->int_types == nullptr || a->cells == nullptr)
        return refuse_read(a);
    if (!read_words(in, a->nb_states, a->list_start) || !read_words(in, uint64_t{a->cells_used} + 1, a->cells) ||
        !read_words(in, a->nb_states, a->int_types))
        return refuse_read(a);
    char detail[160];
    if (table_fault(a, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(a);
    }
    return a;
}

// ---------------------------------------------------------------------------------------
// Display.

void display_at_lt44(FILE *file, at_lt44 *a, int detail)
{
    fprintf(file, "AUTOMATON OF TYPE AT_LT44.\n\n");
    // detail picks the parts: 0 prints all, 1 the counts and the states, 2 the counts alone, 3 the
    // properties alone, and another value just the title.
    if (detail == 0 || detail == 3) {
        fprintf(file, "--- PROPERTIES-----------.\n");
        display_props(file, a->props);
    }
    if (detail >= 0 && detail <= 2) {
        fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(a->nb_states));
        fprintf(file, "SIZE OF STATE TAB : %d.\n", static_cast<int>(a->state_capacity));
        fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(a->nb_transitions));
        fprintf(file, "SIZE OF TRANSITION TAB : %d\n", static_cast<int>(a->cell_capacity));
    }
    if (detail == 0 || detail == 1) {
        fprintf(file, "---  STATES  -----------.\n");
        d_string *text = init_d_string(16);
        for (uint32_t s = 0; s < a->nb_states; s++) {
            fprintf(file, "[%d,%d]:", static_cast<int>(s), a->int_types[s]);
            for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2) {
                // A label is printed as a number when there is no alphabet, no text for it, or no
                // memory for the string.
                const bool named = text != nullptr && a->alph != nullptr && getDString_alph_o(a->alph, text, a->cells[p]) == 1;
                if (named)
                    fprintf(file, "-%s->%d,", get_buff_d_string(text), static_cast<int>(a->cells[p + 1]));
                else
                    fprintf(file, "-%u->%d,", a->cells[p], static_cast<int>(a->cells[p + 1]));
            }
            fprintf(file, "\n");
        }
        free_d_string(text);
    }
}

void display_at_lt44_std(at_lt44 *a)
{
    display_at_lt44(qv_diag_stream(QV_DIAG_OUTPUT), a, 1);
}

int assert_struct_at_lt44(at_lt44 *a)
{
    assert_struct_props(a->props);
    fso *f = at_lt44_to_fsobject(a);
    if (f != nullptr) {
        assert_struct_fsobject(f);
        free_fso_surface(&f);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Memory image.

namespace {

uint64_t state_words(const at_lt44 *a)
{
    return 4 * uint64_t{a->nb_states};
}
uint64_t cell_words(const at_lt44 *a)
{
    return 4 * (uint64_t{a->cells_used} + 1);
}

// Measuring, writing and relocating walk this one list, so an array added here reaches all three.
// The alphabet goes through operations of its own.
const image_field<at_lt44> kImageFields[] = {
    image_nested<at_lt44>(offsetof(at_lt44, alph), alph_o_nested_image_ops),
    image_props_field<at_lt44>(offsetof(at_lt44, props)),
    image_array<at_lt44>(offsetof(at_lt44, list_start), state_words),
    image_array<at_lt44>(offsetof(at_lt44, cells), cell_words),
    image_array<at_lt44>(offsetof(at_lt44, int_types), state_words),
};

void fill_head(at_lt44 *head, const at_lt44 *a)
{
    head->nb_states = a->nb_states;
    head->nb_transitions = a->nb_transitions;
    head->cells_used = a->cells_used;
    head->state_capacity = a->nb_states;
    // cells_used is an index, so this is the smallest capacity that table_fault accepts.
    head->cell_capacity = a->cells_used + 1;
}

// The alphabet must have an image of its own (its error is raised otherwise).
bool alphabet_has_image(const at_lt44 *a)
{
    return a->alph == nullptr || mem_alph_o(a->alph) != 0;
}

}  // namespace

// 0 means that the alphabet has no image. memO_at_lt44 hands that 0 on instead of adding the size
// of the object to it.
uint64_t mem_at_lt44(const at_lt44 *a)
{
    return alphabet_has_image(a) ? mem_image_fields(a, kImageFields) : 0;
}

uint64_t serialize_at_lt44(void *buffer, const at_lt44 *a)
{
    return alphabet_has_image(a) ? serialize_image_fields(buffer, a, kImageFields, {fill_head}) : 0;
}

uint64_t serialize_to_file_at_lt44(FILE *file, const at_lt44 *a)
{
    if (a->alph != nullptr) {
        serialize_to_file_alph_o(file, a->alph);   // raises its refusal
        return 0;
    }
    return serialize_to_file_image_fields(file, a, kImageFields, {fill_head});
}

at_lt44 *offset_pointers_at_lt44_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    at_lt44 head;
    // Mirrors free_at_lt44 for a mapped head: the alphabet is released in any case, the props only
    // without a pool.
    auto refuse = [&head, pool]() -> at_lt44 * {
        if (head.alph != nullptr)
            rm_alph_o(head.alph, 0);
        if (pool == nullptr)
            rm_client_shmem_props(head.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const at_lt44 *>(image), &head, pool, kImageFields))
        return refuse();
    char detail[160];
    // The head's capacities are the counts' own: edits would grow arrays the image holds.
    head.state_capacity = head.nb_states;
    head.cell_capacity = head.cells_used + 1;
    // The null tests stand before table_fault, which reads list_start and cells without testing
    // them.
    if (head.props == nullptr || head.list_start == nullptr || head.cells == nullptr || head.int_types == nullptr ||
        table_fault(&head, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *a = static_cast<at_lt44 *>(pool != nullptr ? plmr_alloc(pool, sizeof(at_lt44)) : qv_alloc(sizeof(at_lt44)));
    if (a == nullptr)
        return refuse();
    memcpy(static_cast<void *>(a), &head, sizeof head);
    a->count = 0;
    a->owner = -1;
    a->in_region = pool != nullptr ? 1 : 0;
    return a;
}

at_lt44 *offset_pointers_at_lt44(const void *image, const image_extent *extent)
{
    return offset_pointers_at_lt44_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// The fso slots. A transition iterator is 8 bytes: the address of the current pair. The old
// interface's handle is the pair's index + 1 (0: none).

namespace {

at_lt44 *automaton_of(fso *f)
{
    return static_cast<at_lt44 *>(f->surface);
}

// Returns a reference, so callers both read and move the iterator through it. As it holds an
// address and not an index, an iterator is dead once the cells have been regrown, for example by
// adding a transition.
uint32_t *&pair_of(void *t)
{
    return *static_cast<uint32_t **>(t);
}

int32_t stateType_at_lt44(fso *f, uint32_t s)
{
    const at_lt44 *a = automaton_of(f);
    return s < a->nb_states ? a->int_types[s] : 0;
}

void setStateType_at_lt44(fso *f, uint32_t s, int32_t v)
{
    at_lt44 *a = automaton_of(f);
    if (s < a->nb_states)
        a->int_types[s] = v;
}

alph_o *getAlph_at_lt44(fso *f, uint32_t)
{
    return automaton_of(f)->alph;
}

// Unlike add_state_at_lt44, which returns the count, this returns the index of the new state, and
// QV_NONE on failure.
uint32_t addState_at_lt44(fso *f)
{
    const uint32_t count = add_state_at_lt44(automaton_of(f));
    if (count == 0)
        return QV_NONE;
    f->nb_states = count;
    return count - 1;
}

// The state argument is ignored: the pair goes to the state added last, so callers add transitions
// before the next state.
void addTrans_at_lt44(fso *f, uint32_t, const uint32_t *L, uint32_t target)
{
    at_lt44 *a = automaton_of(f);
    if (add_tr_at_lt44(a, L[0], target) == 0)
        return;
    // A new pair can close a cycle or give a state a second way in, so a yes is no longer known to
    // hold. A no for acyclic can stay, since adding a pair never removes a cycle.
    if (a->props->tree == PROP_YES)
        a->props->tree = PROP_UNKNOWN;
    if (a->props->acyclic == PROP_YES)
        a->props->acyclic = PROP_UNKNOWN;
    f->nb_transitions = a->nb_transitions;
}

uint32_t sizeTransX_at_lt44(fso *)
{
    return sizeof(uint32_t *);
}

void *getTransX_at_lt44(fso *)
{
    // The zeroed iterator holds a null address, so a first call must succeed before next, label or
    // target are asked for.
    return qv_alloc0(sizeof(uint32_t *));
}

void freeTransX_at_lt44(fso *, void *t)
{
    qv_free(t);
}

void *firstTransX_at_lt44(fso *f, void *t, uint32_t s)
{
    at_lt44 *a = automaton_of(f);
    if (s >= a->nb_states || a->cells[a->list_start[s]] == AT_LT44_END)
        return nullptr;
    pair_of(t) = a->cells + a->list_start[s];
    return t;
}

void *nextTransX_at_lt44(fso *, void *t)
{
    // The third cell from the current label is either the next label or the closing mark. At the
    // end t stays on the last pair.
    if (pair_of(t)[2] == AT_LT44_END)
        return nullptr;
    pair_of(t) += 2;
    return t;
}

// Starts with the current pair, so nextTransLetX_at_lt44 has to step on before calling it. The
// iterator moves only on a match.
void *seek_letter(void *t, uint32_t l)
{
    for (uint32_t *p = pair_of(t); *p != AT_LT44_END; p += 2)
        if (*p == l) {
            pair_of(t) = p;
            return t;
        }
    return nullptr;
}

void *firstTransLetX_at_lt44(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    return firstTransX_at_lt44(f, t, s) != nullptr ? seek_letter(t, l) : nullptr;
}

void *nextTransLetX_at_lt44(fso *, void *t, uint32_t l, uint32_t)
{
    if (*pair_of(t) == AT_LT44_END)
        return nullptr;
    uint32_t *current = pair_of(t);
    pair_of(t) = current + 2;
    if (seek_letter(t, l) != nullptr)
        return t;
    // The iterator was moved past its pair for the search. Putting it back leaves t on the last
    // match after a miss.
    pair_of(t) = current;
    return nullptr;
}

uint32_t labelX_at_lt44(fso *, void *t, uint32_t)
{
    return pair_of(t)[0];
}

void labelsX_at_lt44(fso *, uint32_t *L, void *t)
{
    L[0] = pair_of(t)[0];
}

uint32_t arrStateX_at_lt44(fso *, void *t)
{
    return pair_of(t)[1];
}

void chgLabelX_at_lt44(fso *, void *t, uint32_t, uint32_t l)
{
    // The closing mark as a label would end the list at this pair and hide the pairs behind it.
    if (l != AT_LT44_END)
        pair_of(t)[0] = l;
}

void chgArrStateX_at_lt44(fso *, void *t, uint32_t s)
{
    pair_of(t)[1] = s;
}

// The old interface.
uint32_t firstTrans_at_lt44(fso *f, uint32_t s)
{
    const at_lt44 *a = automaton_of(f);
    if (s >= a->nb_states || a->cells[a->list_start[s]] == AT_LT44_END)
        return 0;
    return a->list_start[s] + 1;
}

// For handle h the label is cell h - 1, the target cell h, and cell h + 1 the next label or the
// closing mark. A pair at cell 4 has handle 5, and if cell 6 is not a mark the next handle is 7.
// Being indexes, these handles stay valid when the cells are regrown.
uint32_t nextTrans_at_lt44(fso *f, uint32_t h)
{
    const at_lt44 *a = automaton_of(f);
    return h == 0 || a->cells[h + 1] == AT_LT44_END ? 0 : h + 2;
}

uint32_t label_at_lt44(fso *f, uint32_t h, uint32_t)
{
    return h == 0 ? QV_NONE : automaton_of(f)->cells[h - 1];
}

void labels_at_lt44(fso *f, uint32_t *L, uint32_t h)
{
    L[0] = label_at_lt44(f, h, 0);
}

uint32_t arrState_at_lt44(fso *f, uint32_t h)
{
    return h == 0 ? QV_NONE : automaton_of(f)->cells[h];
}

void chgLabel_at_lt44(fso *f, uint32_t h, uint32_t l, uint32_t)
{
    if (h != 0 && l != AT_LT44_END)
        automaton_of(f)->cells[h - 1] = l;
}

void chgArrState_at_lt44(fso *f, uint32_t h, uint32_t s)
{
    if (h != 0)
        automaton_of(f)->cells[h] = s;
}

void vlabel_at_lt44(d_string *ds, fso *f, uint32_t h, uint32_t)
{
    at_lt44 *a = automaton_of(f);
    clear_d_string(ds);
    if (h == 0)
        return;
    if (a->alph == nullptr || getDString_alph_o(a->alph, ds, a->cells[h - 1]) != 1) {
        // Sixteen bytes hold the ten digits of the largest 32-bit number and the terminator.
        char number[16];
        snprintf(number, sizeof number, "%u", a->cells[h - 1]);
        strcpy_d_string(ds, number);
    }
}

int write_slot_at_lt44(fso *f, FILE *file)
{
    qv_file_sink out(file);
    // The body starts after this tag, and read_slot_at_lt44 begins at the body, so the tag must be
    // consumed before that call.
    out.i32(AT_LT44_TYPE);
    return out.ok && write_at_lt44(file, automaton_of(f)) != 0 ? 1 : 0;
}

int read_slot_at_lt44(fso *f, FILE *file)
{
    at_lt44 *a = read_at_lt44(file);
    if (a == nullptr)
        return 0;
    return take_read_surface_fso(f, a, rm_at_lt44, static_cast<uint32_t>(AT_LT44_TYPE), a->nb_states,
                                 a->nb_transitions);
}

void release_automaton(fso *f)
{
    if (f->surface != nullptr)
        rm_at_lt44(automaton_of(f), 0);
}

void rmO_at_lt44(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_automaton);
}

struct props *props_at_lt44(fso *f)
{
    return automaton_of(f)->props;
}

uint64_t memFSO_at_lt44(fso *f)
{
    return memO_at_lt44(f);
}

uint64_t serializeFSO_at_lt44(fso *f, void *place)
{
    return serializeO_at_lt44(f, place);
}

const fso_slots at_lt44_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_lt44,
    .setStateType = setStateType_at_lt44,
    .firstTrans = firstTrans_at_lt44,
    .nextTrans = nextTrans_at_lt44,
    .sizeTransX = sizeTransX_at_lt44,
    .getTransX = getTransX_at_lt44,
    .freeTransX = freeTransX_at_lt44,
    .firstTransX = firstTransX_at_lt44,
    .nextTransX = nextTransX_at_lt44,
    .firstTransLetX = firstTransLetX_at_lt44,
    .nextTransLetX = nextTransLetX_at_lt44,
    .labelsX = labelsX_at_lt44,
    .labelX = labelX_at_lt44,
    .arrStateX = arrStateX_at_lt44,
    .chgArrStateX = chgArrStateX_at_lt44,
    .chgLabelX = chgLabelX_at_lt44,
    .label = label_at_lt44,
    .labels = labels_at_lt44,
    .arrState = arrState_at_lt44,
    .vlabel = vlabel_at_lt44,
    .addState = addState_at_lt44,
    .addTrans = addTrans_at_lt44,
    .init_new_fso = init_new_fso_at_lt44,
    .chgLabel = chgLabel_at_lt44,
    .chgArrState = chgArrState_at_lt44,
    .getAlph = getAlph_at_lt44,
    .write = write_slot_at_lt44,
    .read = read_slot_at_lt44,
    .rmO = rmO_at_lt44,
    .freeSurface = free_fso_record,
    .props = props_at_lt44,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .memFSO = memFSO_at_lt44,
    .serializeFSO = serializeFSO_at_lt44,
};

}  // namespace

fso *init_fso_at_lt44()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = at_lt44_slots;
    f->type = static_cast<uint32_t>(AT_LT44_TYPE);
    return f;
}

// The object gets copies of the two counts. Once wrapped, states and transitions should be added
// through the slots, which refresh the copies; add_state_at_lt44 and add_tr_at_lt44 called
// directly change only the table.
fso *at_lt44_to_fsobject(at_lt44 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    return wrap_fsobject(a, static_cast<uint32_t>(AT_LT44_TYPE), at_lt44_slots, a->nb_states, a->nb_transitions);
}

// Objects of other types, and null, come back unchanged. For the two types named here the result
// is a new object over a fresh table, or null on failure, and f is not released, so the caller has
// to compare the result with f to know what it holds.
fso *laid_as_table_fso(fso *f)
{
    if (f == nullptr || (f->type != FSO_AT_L44 && f->type != FSO_AT_L13))
        return f;
    at_lt44 *table = fsobject_to_at_lt44(f);
    fso *laid = table != nullptr ? at_lt44_to_fsobject(table) : nullptr;
    if (laid == nullptr && table != nullptr)
        free_at_lt44(table);
    return laid;
}

uint64_t memO_at_lt44(fso *f)
{
    const uint64_t table = mem_at_lt44(automaton_of(f));
    return table == 0 ? 0 : mem_fso_image(f, table);
}

uint64_t serializeO_at_lt44(fso *f, void *buffer)
{
    // Tested before serialize_fso_image starts, so a refused alphabet leaves the buffer untouched.
    if (!alphabet_has_image(automaton_of(f)))
        return 0;
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_at_lt44(place, static_cast<const at_lt44 *>(surface));
    });
}

fso *offset_pointersFSO_at_lt44(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(AT_LT44_TYPE), init_fso_at_lt44,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_at_lt44_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *a = static_cast<const at_lt44 *>(surface);
                                  *nb_states = a->nb_states;
                                  *nb_transitions = a->nb_transitions;
                              });
}

fso *init_new_fso_at_lt44(fso *model)
{
    const uint32_t states = model != nullptr ? model->nb_states : QV_NONE;
    const uint32_t bands = model != nullptr && model->slots.spaceDim != nullptr ? model->slots.spaceDim(model) : QV_NONE;
    at_lt44 *a = init_at_lt44(states, bands);
    if (a == nullptr)
        return nullptr;
    fso *f = at_lt44_to_fsobject(a);
    if (f == nullptr)
        free_at_lt44(a);
    return f;
}

// ---------------------------------------------------------------------------------------
// Engine.

at_lt44_engine *init_at_lt44_engine()
{
    auto *e = static_cast<at_lt44_engine *>(qv_alloc0(sizeof(at_lt44_engine)));
    if (e == nullptr)
        return nullptr;
    e->capacity = 20;
    e->automata = table<at_lt44 *>(e->capacity);
    e->in_use = table<uint8_t>(e->capacity);
    if (e->automata == nullptr || e->in_use == nullptr) {
        qv_free(e->automata);
        qv_free(e->in_use);
        qv_free(e);
        return nullptr;
    }
    return e;
}

// Hands out a free automaton with the very same alphabet object, compared by address, where null
// matches null; otherwise it makes a new one. A reused automaton comes back with the contents it
// had when it was released, and clear_at_lt44 empties it.
at_lt44 *get_at_lt44_at_lt44_engine(at_lt44_engine *e, alph_o *alph)
{
    for (uint32_t i = 0; i < e->nb; i++)
        if (e->in_use[i] == 0 && e->automata[i]->alph == alph) {
            e->in_use[i] = 1;
            return e->automata[i];
        }
    if (e->nb == e->capacity) {
        const uint32_t wanted = 2 * e->capacity;
        if (!regrow(&e->automata, e->nb, wanted) || !regrow(&e->in_use, e->nb, wanted))
            return nullptr;
        e->capacity = wanted;
    }
    at_lt44 *a = init_at_lt44(100, 100);
    if (a == nullptr)
        return nullptr;
    a->alph = alph;
    // A use is counted only on an alphabet with owner 0, in step with free_at_lt44. Any other is
    // borrowed, and as free_at_lt44 reads its owner, it must outlive the automaton.
    if (alph != nullptr && alph->owner == 0)
        add_count_alph_o(alph);
    a->count++;
    e->automata[e->nb] = a;
    e->in_use[e->nb++] = 1;
    return a;
}

// Only marks the automaton as free and keeps it for a later request. One that is not in this
// engine, or is released already, is ignored.
void release_at_lt44_at_lt44_engine(at_lt44_engine *e, at_lt44 *a)
{
    for (uint32_t i = 0; i < e->nb; i++)
        if (e->in_use[i] != 0 && e->automata[i] == a) {
            e->in_use[i] = 0;
            return;
        }
}

void rm_at_lt44_engine(at_lt44_engine *e, int32_t owner)
{
    if (e == nullptr)
        return;
    if (e->count >= 2) {
        if (e->owner == owner)
            e->count--;
        return;
    }
    // Automata still in use go too, whatever their use counts, so pointers handed out by the
    // engine end with it.
    for (uint32_t i = 0; i < e->nb; i++)
        free_at_lt44(e->automata[i]);
    qv_free(e->automata);
    qv_free(e->in_use);
    qv_free(e);
}
