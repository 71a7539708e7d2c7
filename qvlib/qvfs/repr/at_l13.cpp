// at_l13: the record, its cells, editing with the table's growth policy, checks, the
// reusable pools and the debug output. The body's reader and writer are in at_l13_io.cpp.
#include "qvfs/repr/at_l13.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

// The table's records live in one block; a new block and array replace the old ones whole,
// so a failed allocation leaves the automaton as it was.
bool regrow_table_at_l13(at_l13 *a, uint32_t n)
{
    // The block holds the records and table[i] points at record i, so both are replaced together.
    // An at_l13_state pointer kept across this call dangles, while cell pointers stay good because
    // the cells live in the cell pool.
    auto *block = static_cast<at_l13_state *>(qv_alloc(sizeof(at_l13_state) * static_cast<uint64_t>(n)));
    auto **table = static_cast<at_l13_state **>(qv_alloc(sizeof(at_l13_state *) * static_cast<uint64_t>(n)));
    // With n 0 a null from the allocator is no failure: the table is simply empty.
    if ((block == nullptr || table == nullptr) && n > 0) {
        qv_free(block);
        qv_free(table);
        return false;
    }
    // Records are copied by value, so each list moves with its head pointer and no cell is
    // touched. Growing from 10 to 20 slots copies records 0 to 9 and starts 10 to 19 with type 0
    // and no transitions. An n below the number of states would lose the records past it, so
    // callers rule that out.
    for (uint32_t i = 0; i < n; i++) {
        block[i] = i < a->size_tab ? *a->state[i] : at_l13_state{0, nullptr};
        table[i] = &block[i];
    }
    // The old arrays can go only now, since the loop above still reads the records through them.
    qv_free(a->state_block);
    qv_free(a->state);
    a->state_block = block;
    a->state = table;
    a->size_tab = n;
    return true;
}

// These values describe an automaton without states. The cell-level editing functions below do not
// revise them, so a caller that adds transitions must correct whichever flags stop holding.
void mark_default_props_at_l13(props *p)
{
    p->tree = PROP_YES;
    p->deterministic = PROP_YES;
    p->subsequential[0] = PROP_YES;
    p->pruned = PROP_YES;
    p->acyclic = PROP_YES;
    p->minimal = PROP_YES;
}

// Takes the cell from the automaton's pool, so it must not be freed singly: it goes when the pool
// is cleared or freed. It is linked nowhere yet, and nb_trans is left to the caller.
at_l13_cell *new_cell_at_l13(at_l13 *a, uint32_t label, uint32_t target)
{
    auto *node = static_cast<at_l13_cell *>(plmr_alloc(a->cell_pool, sizeof(at_l13_cell)));
    if (node == nullptr)
        return nullptr;
    node->cell = make_cell_13(label, target);
    node->next = nullptr;
    return node;
}

// Reverses in place by turning each next pointer round, without allocating. The old head becomes
// the tail, so the caller must store the returned head. An empty list gives null.
template <class Cell>
Cell *reverse_cells(Cell *list)
{
    Cell *reversed = nullptr;
    while (list != nullptr) {
        Cell *next = list->next;
        list->next = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}

// Meant for cells that were allocated one by one on the heap. The cells of a state come from the
// cell pool and must not be passed here.
template <class Cell>
void free_heap_cells(Cell **list)
{
    for (Cell *node = *list; node != nullptr;) {
        Cell *next = node->next;
        qv_free(node);
        node = next;
    }
    *list = nullptr;
}

}   // namespace

// Both the reader and init_at_l13 come here; only the public constructor applies the
// 16,777,216 limit, since a body of that many states needs a table one larger.
at_l13 *new_at_l13(uint32_t n)
{
    // The zeroed record starts with use count 0, owner 0 and null pointers, which lets free_at_l13
    // take it half built. n sizes the table only: the automaton has no states until
    // add_state_atl13 is called.
    auto *a = static_cast<at_l13 *>(qv_alloc0(sizeof(at_l13)));
    if (a == nullptr)
        return nullptr;
    a->props = init_props(1);
    a->cell_pool = init_plmr(AT_L13_CELL_POOL_BLOCK);
    if (a->props == nullptr || a->cell_pool == nullptr || !regrow_table_at_l13(a, n)) {
        free_at_l13(a);
        return nullptr;
    }
    mark_default_props_at_l13(a->props);
    return a;
}

at_l13 *init_at_l13(uint32_t n)
{
    // The bound itself is refused: 16777215 slots pass and 16777216 do not.
    if (n >= AT_L13_MAX_STATES) {
        QV_RAISE(QV_ERR_ERROR,
                 "Number of states %d is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44\n",
                 static_cast<int>(n));
        return nullptr;
    }
    return new_at_l13(n);
}

// Resets the flags this file sets by default and leaves the other fields of the record as they
// were.
props *clear_props_at_l13(at_l13 *a)
{
    mark_default_props_at_l13(a->props);
    return a->props;
}

// Empties the automaton but keeps its table, so that refilling it needs no new table up to the
// same size. Cells obtained before this call must no longer be used.
props *clear_at_l13(at_l13 *a)
{
    // The list heads are reset so that none is left pointing into the pool cleared below.
    for (uint32_t s = 0; s < a->nb_states && s < a->size_tab; s++)
        *a->state[s] = at_l13_state{0, nullptr};
    clear_plmr(a->cell_pool);
    a->nb_states = 0;
    a->nb_trans = 0;
    return clear_props_at_l13(a);
}

// Count 0 is what get_at_l13 looks for, so this gives an automaton of the thread's list back for
// reuse. The use count is overwritten, not lowered, whatever number of uses was held.
void release_at_l13(at_l13 *a)
{
    clear_at_l13(a);
    a->count = 0;
}

// A call with another owner tag does nothing. A count of 0 or 1 both mean the last use, so a
// record that was never counted is freed by the first matching call.
void rm_at_l13(at_l13 *a, int32_t owner)
{
    if (a == nullptr || owner != a->owner)
        return;
    if (a->count > 1)
        a->count--;
    else
        free_at_l13(a);
}

// Frees at once, without looking at the count or the owner. The transitions need no walk, since
// their cells go with the pool.
void free_at_l13(at_l13 *a)
{
    if (a == nullptr)
        return;
    free_plmr(a->cell_pool);
    if (a->props != nullptr)
        free_props(a->props);
    qv_free(a->state_block);
    qv_free(a->state);
    qv_free(a);
}

// The copy's table has exactly nb_states slots, so the first state added to it makes the table
// grow. The copy starts with use count 0, whatever the source's count is.
at_l13 *duplicate_at_l13(const at_l13 *a)
{
    at_l13 *copy = new_at_l13(a->nb_states);
    if (copy == nullptr)
        return nullptr;
    cp_props(copy->props, a->props);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        copy->state[s]->type = a->state[s]->type;
        // Appending through the tail link keeps the source's order without searching for the place
        // of each cell. The pointer stays valid because the table does not grow during the copy.
        at_l13_cell **tail = &copy->state[s]->trans;
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next) {
            at_l13_cell *node = new_cell_at_l13(copy, 0, 0);
            if (node == nullptr) {
                free_at_l13(copy);
                return nullptr;
            }
            // The packed word is copied whole, replacing the label and target 0 given above.
            node->cell = c->cell;
            *tail = node;
            tail = &node->next;
        }
    }
    copy->nb_states = a->nb_states;
    copy->nb_trans = a->nb_trans;
    return copy;
}

// States keep their numbers, so the source must number its states from 0 to nb_states - 1. A
// source whose states are named by their bases, as in at_dir_13, does not fit.
at_l13 *fso_char_to_at_l13(fso *f)
{
    // The extra slot keeps add_state_atl13 from growing the table: for 5 states it has 6 slots,
    // and the last addition sees 4 states, below the limit of 5.
    at_l13 *a = new_at_l13(f->nb_states + 1);
    if (a == nullptr)
        return nullptr;
    fso_trans_iterator holder(f);
    void *t = holder.get();
    if (t == nullptr) {
        free_at_l13(a);
        return nullptr;
    }
    // The states are all made before any transition, so a transition may lead to a higher state
    // number than its own.
    bool ok = true;
    for (uint32_t s = 0; s < f->nb_states && ok; s++)
        ok = add_state_atl13(a) != 0;
    for (uint32_t s = 0; s < f->nb_states && ok; s++) {
        const int32_t type = f->slots.stateType(f, s);
        if (type != 0)
            a->state[s]->type = static_cast<uint32_t>(type);
        // The single iterator t is moved along in place. Insertion by label sorts each list even
        // when the source gives its labels in another order.
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr && ok; it = f->slots.nextTransX(f, t))
            ok = add_tr_atl13_ordered(a, s, f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t)) != nullptr;
    }
    if (!ok) {
        free_at_l13(a);
        return nullptr;
    }
    // The default says tree, but nothing here tests whether two transitions reach the same state.
    a->props->tree = PROP_UNKNOWN;
    return a;
}

// ---------------------------------------------------------------- cells

at_l13_cell *reverse_cell_at_l13(at_l13_cell *list) { return reverse_cells(list); }
void det_cell_at_l13(at_l13_cell **list) { free_heap_cells(list); }
tr_l143_cell *reverse_cell_tr_l143(tr_l143_cell *list) { return reverse_cells(list); }
void det_cell_tr_l143(tr_l143_cell **list) { free_heap_cells(list); }

// Orders by label first, then by output; the target is not compared, so cells that differ only
// there give 0. Comparing instead of subtracting keeps the sign right for large unsigned values.
int cell_tr_l143_cmp(const tr_l143_cell *node, uint32_t label, uint32_t output)
{
    const uint32_t own = cel_g1_l143(node);
    if (own != label)
        return own > label ? 1 : -1;
    if (node->output != output)
        return node->output > output ? 1 : -1;
    return 0;
}

// Links a new cell in front of the list, from the pool when one is given, else from the heap. Its
// word and output are not set, so the caller must fill both. On failure the list is unchanged.
static tr_l143_cell *push_cell_tr_l143(tr_l143_cell **list, plmr *pool)
{
    auto *node = static_cast<tr_l143_cell *>(pool != nullptr ? plmr_alloc(pool, sizeof(tr_l143_cell))
                                                             : qv_alloc(sizeof(tr_l143_cell)));
    if (node == nullptr)
        return nullptr;
    node->next = *list;
    *list = node;
    return node;
}

// Cells go in at the head, so a list built by repeated calls comes out in reverse order of
// insertion; reverse_cell_tr_l143 turns it round. The label replaces the top byte of the target,
// so only the target's low 24 bits are kept.
tr_l143_cell *add_elt_cell_tr_l143(tr_l143_cell **list, uint32_t label, uint32_t output, uint32_t target, plmr *pool)
{
    tr_l143_cell *node = push_cell_tr_l143(list, pool);
    if (node == nullptr)
        return nullptr;
    node->word = target;   // the whole word first, then the label over its top byte
    set_cel_g1_l143(node, label);
    node->output = output;
    return node;
}

tr_l143_cell *add_elt_cp_cell_tr_l143(tr_l143_cell **list, const tr_l143_cell *node, plmr *pool)
{
    const uint32_t word = node->word, output = node->output;   // node may be the head itself
    tr_l143_cell *copy = push_cell_tr_l143(list, pool);
    if (copy == nullptr)
        return nullptr;
    // The word carries the label and the target together, so this one copy takes both.
    copy->word = word;
    copy->output = output;
    return copy;
}

// ---------------------------------------------------------------- editing

uint32_t add_state_atl13(at_l13 *a)
{
    if (a->nb_states >= AT_L13_MAX_STATES - 1) {
        QV_RAISE(QV_ERR_ERROR, "Reached the maximum number of states in AT_L13 (3 bytes). Please use AT_L44.");
        // The state numbered 16,777,215 still fits in a cell; none beyond it does.
        if (a->nb_states >= AT_L13_MAX_STATES)
            return 0;
    }
    // Past the first 10 slots, the table grows while one slot is still free. With 10 slots, nine
    // states go in and the tenth call doubles the table to 20 before storing its state.
    if (a->size_tab == 0) {
        if (!regrow_table_at_l13(a, 10))
            return 0;
    } else if (a->nb_states >= a->size_tab - 1) {
        if (a->size_tab >= AT_L13_MAX_TABLE) {
            QV_RAISE(QV_ERR_ERROR,
                     "The number of states in a single automaton is bounded by MAX_AT_L13_STATES=%u. It is thus "
                     "impossible to add a new state.\n",
                     AT_L13_MAX_TABLE);
            return 0;
        }
        // Doubling in 64 bits keeps the product from wrapping before it is held to the maximum
        // size.
        const uint64_t doubled = 2 * static_cast<uint64_t>(a->size_tab);
        const uint32_t before = a->size_tab;
        adjust_to_size_atl13(a, static_cast<uint32_t>(doubled < AT_L13_MAX_TABLE ? doubled : AT_L13_MAX_TABLE));
        // Refused even with a slot left: the allocator has reported it, and a caller that
        // went on would hold a result made through a failure it never heard of.
        if (a->size_tab == before)
            return 0;
    }
    // A state dropped by setStateNumber may have left its record behind.
    *a->state[a->nb_states] = at_l13_state{0, nullptr};
    // The new count is returned, so the added state's number is the result minus 1, and 0 is left
    // to mean failure.
    return ++a->nb_states;
}

// Only ever enlarges the table; a size between the number of states and the present size changes
// nothing. A failed allocation is seen only by comparing size_tab before and after, as
// add_state_atl13 does.
void adjust_to_size_atl13(at_l13 *a, uint32_t n)
{
    if (n < a->nb_states) {
        qv_diag(QV_DIAG_WARNING, "WARNING adjust_to_size_atl13 0.\n");
        qv_diag(QV_DIAG_ERROR, "I can't make the size of the automaton smaller than the number of states + 1.\n");
        return;
    }
    if (n <= a->size_tab)
        return;
    regrow_table_at_l13(a, n);
}

at_l13_cell *add_tr_atl13_ordered(at_l13 *a, uint32_t s, uint32_t label, uint32_t target)
{
    return add_tr_atl13_ordered_after(a, s, nullptr, label, target);
}

// The hint saves walking the list from its head when labels arrive in rising order. It must be a
// cell of state s itself, since the new cell is linked behind it. A hint whose label is greater
// than the new one is ignored.
at_l13_cell *add_tr_atl13_ordered_after(at_l13 *a, uint32_t s, at_l13_cell *hint, uint32_t label, uint32_t target)
{
    at_l13_cell *node = new_cell_at_l13(a, label, target);
    if (node == nullptr)
        return nullptr;
    // Cells are compared by one byte, so the label is cut to one byte before the search.
    label &= 0xFFu;
    at_l13_cell **link = hint != nullptr && cel_g_13(hint) <= label ? &hint->next : &a->state[s]->trans;
    // Passing equal labels puts a duplicate after those already there. With labels a, b, b, c, a
    // new b lands just before c. Duplicates are kept and counted, and the list must already be
    // ordered for the place to be right.
    while (*link != nullptr && cel_g_13(*link) <= label)
        link = &(*link)->next;
    node->next = *link;
    *link = node;
    a->nb_trans++;
    return node;
}

// Follows the part of the word that already has a path and adds a branch for the rest. In a tree
// holding "cat", adding "car" reuses the states for c and a and makes one new state for r. The
// empty word changes nothing, not even the type of s.
void add_path_tree_atl13(at_l13 *a, uint32_t s, const char *word, uint32_t type)
{
    if (word[0] == '\0')
        return;
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    uint32_t current = s;
    size_t i = 0;
    for (; bytes[i] != 0; i++) {
        const at_l13_cell *c = a->state[current]->trans;
        while (c != nullptr && cel_g_13(c) != bytes[i])
            c = c->next;
        if (c == nullptr)
            break;
        current = cel_d_13(c);
    }
    // The whole word already has a path. A type is set only where there was none; the same type
    // again is accepted, and a different one raises the error and keeps the old type.
    if (bytes[i] == 0) {
        const uint32_t old = a->state[current]->type;
        if (old == 0)
            a->state[current]->type = type;
        else if (old != type)
            QV_RAISE(QV_ERR_ERROR,
                     "The automaton contains a path labeled \"%s\", associated with a terminal state of type %d, "
                     "which is incompatible with the new one (%d).\n",
                     word, static_cast<int>(old), static_cast<int>(type));
    } else {
        for (; bytes[i] != 0; i++) {
            // States are numbered in order of addition, so the count before the call is the new
            // state's number.
            const uint32_t target = a->nb_states;
            if (add_state_atl13(a) == 0)
                return;   // the error is raised; the branch stays cut short, its end not terminal
            if (add_tr_atl13_ordered(a, current, bytes[i], target) == nullptr) {
                // Takes back the state just added, as no transition leads to it.
                a->nb_states--;
                return;
            }
            current = target;
        }
        a->state[current]->type = type;
    }
    a->props->minimal = PROP_NO;
}

// Builds a chain in which state i is reached after i bytes: "ab" gives states 0, 1 and 2, with 2
// terminal. The empty word gives a single terminal state. After a failure the chain stays partial
// and has no terminal state.
void string_to_at_l13_buff(at_l13 *a, const char *word)
{
    clear_at_l13(a);
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    if (add_state_atl13(a) == 0)
        return;
    for (size_t i = 0; bytes[i] != 0; i++) {
        if (add_state_atl13(a) == 0 || add_tr_atl13_ordered(a, static_cast<uint32_t>(i), bytes[i],
                                                           static_cast<uint32_t>(i + 1)) == nullptr)
            return;
    }
    a->state[a->nb_states - 1]->type = AT_L13_TERMINAL;
}

// ---------------------------------------------------------------- checks

int is_trans_of_state_ordered_at_l13(const at_l13 *a, uint32_t s)
{
    // Equal neighbouring labels count as ordered, and so do empty and one-cell lists.
    const at_l13_cell *c = a->state[s]->trans;
    for (; c != nullptr && c->next != nullptr; c = c->next)
        if (cel_g_13(c->next) < cel_g_13(c))
            return 0;
    return 1;
}

// Stops at the first state out of order and reports it through bad, which may be null and is
// untouched when the result is 1.
int is_trans_ordered_l13(const at_l13 *a, uint32_t *bad)
{
    for (uint32_t s = 0; s < a->nb_states; s++)
        if (!is_trans_of_state_ordered_at_l13(a, s)) {
            if (bad != nullptr)
                *bad = s;
            return 0;
        }
    return 1;
}

// Tests the flag against the lists only when it says yes; any other value passes without a check.
int check_prop_at_l13(const at_l13 *a)
{
    uint32_t bad = 0;
    if (a->props->trans_ordered == PROP_YES && !is_trans_ordered_l13(a, &bad)) {
        qv_diag(QV_DIAG_PROGRESS, "The transitions should be ordered and it is not the case at the state number %d.\n",
                static_cast<int>(bad));
        return 0;
    }
    return 1;
}

// Requires every transition to lead to a higher number, so a loop from 3 to 3 fails as well.
// Result 1 rules out cycles, while 0 may come from the numbering alone. The first offending pair
// is stored through s and t, which must not be null, and they are untouched otherwise.
int is_topo_order_at_l13(const at_l13 *a, uint32_t *s, uint32_t *t)
{
    for (uint32_t from = 0; from < a->nb_states; from++)
        for (const at_l13_cell *c = a->state[from]->trans; c != nullptr; c = c->next)
            if (cel_d_13(c) <= from) {
                *s = from;
                *t = cel_d_13(c);
                return 0;
            }
    return 1;
}

int assert_specific_at_l13(const at_l13 *a)
{
    assert_struct_props(a->props);
    assert_struct_plmr(a->cell_pool);
    return 1;
}

// Counts table slots, not states, so the spare ones are included.
uint64_t mem_at_l13(const at_l13 *a)
{
    return mem_props(a->props) + 24 * static_cast<uint64_t>(a->size_tab) + mem_plmr(a->cell_pool);
}

void reset_call_to_double_buff_cell_at_l13() {}
uint32_t get_call_to_double_buff_cell_at_l13() { return 0; }

// ---------------------------------------------------------------- pools

namespace {

// Each thread reuses its own automata, so the pool needs no lock; what a thread leaves
// unused goes with it.
struct at_l13_list {
    at_l13 **entries = nullptr;
    uint32_t size = 0;

    // Runs at thread exit. Automata with a nonzero count are left alone, as someone still holds
    // them.
    ~at_l13_list()
    {
        for (uint32_t i = 0; i < size; i++)
            if (entries[i] != nullptr && entries[i]->count == 0)
                free_at_l13(entries[i]);
        qv_free(entries);
    }
};

thread_local at_l13_list list_of_at_l13;

// size must not be below the present size, or the copy would overrun the new array. The added
// entries have to be null, because get_at_l13 reads null as an automaton not made yet.
bool grow_list_of_at_l13(uint32_t size)
{
    auto **grown = static_cast<at_l13 **>(qv_alloc0(sizeof(at_l13 *) * static_cast<uint64_t>(size)));
    if (grown == nullptr)
        return false;
    // On the first call there is no old array, and memcpy must not be given a null pointer even
    // for 0 bytes.
    if (list_of_at_l13.size > 0)
        memcpy(grown, list_of_at_l13.entries, sizeof(at_l13 *) * list_of_at_l13.size);
    qv_free(list_of_at_l13.entries);
    list_of_at_l13.entries = grown;
    list_of_at_l13.size = size;
    return true;
}

}   // namespace

void init_list_of_at_l13()
{
    if (list_of_at_l13.size == 0)
        grow_list_of_at_l13(1);
}

// The list grows 0, 1, 2, 4 and so on. After a failed allocation the size is unchanged, which is
// how get_at_l13 notices.
void double_list_of_at_l13()
{
    if (list_of_at_l13.size == 0)
        init_list_of_at_l13();
    else
        grow_list_of_at_l13(2 * list_of_at_l13.size);
}

// Gives the first entry that is null or has count 0, without raising its count: until the caller
// does so, the next call returns the same automaton. Return it through release_at_l13, since the
// list keeps its pointer and freeing the record would leave that dangling.
at_l13 *get_at_l13()
{
    init_list_of_at_l13();
    uint32_t i = 0;
    while (i < list_of_at_l13.size && list_of_at_l13.entries[i] != nullptr && list_of_at_l13.entries[i]->count != 0)
        i++;
    if (i == list_of_at_l13.size) {
        const uint32_t before = list_of_at_l13.size;
        double_list_of_at_l13();
        if (list_of_at_l13.size == before)
            return nullptr;
    }
    // When this allocation fails the entry stays null, so null is returned and a later call tries
    // again.
    if (list_of_at_l13.entries[i] == nullptr)
        list_of_at_l13.entries[i] = init_at_l13(10000);
    return list_of_at_l13.entries[i];
}

// The two tables run in parallel: in_use holds 1 at index i while automaton i is lent out, else 0.
at_l13_engine *init_at_l13_engine()
{
    auto *e = static_cast<at_l13_engine *>(qv_alloc0(sizeof(at_l13_engine)));
    if (e == nullptr)
        return nullptr;
    e->automata = init_dp_tab(20);
    e->in_use = init_d_string(20);
    if (e->automata == nullptr || e->in_use == nullptr) {
        free_dp_tab(e->automata);
        free_d_string(e->in_use);
        qv_free(e);
        return nullptr;
    }
    return e;
}

// Reuses the first automaton not lent out before making a new one. The engine keeps ownership, so
// the caller hands it back through release_aut_at_l13_engine.
at_l13 *get_aut_at_l13_engine(at_l13_engine *e)
{
    for (uint32_t i = 0; i < e->nb; i++)
        if (get_at_d_string(e->in_use, i) == 0) {
            set_at_d_string(e->in_use, i, 1);
            return static_cast<at_l13 *>(get_at_dp_tab(e->automata, i));
        }
    at_l13 *a = init_at_l13(1000);
    if (a == nullptr)
        return nullptr;
    // nb is raised only after both tables are filled, so an entry written before a failure lies
    // beyond nb and is not read.
    if (call_set_at_dp_tab(e->automata, e->nb, a) == nullptr || set_at_d_string(e->in_use, e->nb, 1) == nullptr) {
        free_at_l13(a);
        return nullptr;
    }
    // This use is the engine's own, the one rm_at_l13_engine gives up.
    if (a->owner == 0)
        a->count++;
    e->nb++;
    return a;
}

// The automaton is emptied even when the engine does not hold it. Its table is kept for the next
// borrower, and pointers to its cells end here.
void release_aut_at_l13_engine(at_l13_engine *e, at_l13 *a)
{
    clear_at_l13(a);
    for (uint32_t i = 0; i < e->nb; i++)
        if (get_at_dp_tab(e->automata, i) == a && get_at_d_string(e->in_use, i) != 0) {
            set_at_d_string(e->in_use, i, 0);
            return;
        }
}

void rm_at_l13_engine(at_l13_engine *e, int32_t owner)
{
    if (e == nullptr)
        return;
    // The last use frees the engine whatever owner is passed; the owner tag matters only while
    // further uses remain. Automata that someone else also counts survive, since rm_at_l13 then
    // just lowers their count.
    if (e->count < 2) {
        for (uint32_t i = 0; i < e->nb; i++)
            rm_at_l13(static_cast<at_l13 *>(get_at_dp_tab(e->automata, i)), 0);
        free_dp_tab(e->automata);
        free_d_string(e->in_use);
        qv_free(e);
    } else if (owner == e->owner) {
        e->count--;
    }
}

// ---------------------------------------------------------------- display

void display_state_at_l13(FILE *file, const at_l13 *a, uint32_t s)
{
    // A state 0 that is not final, with a transition on a to state 1, prints as "[0,0]:-a->1,".
    // Labels are written as raw bytes, so unprintable ones reach the output unchanged.
    fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(a->state[s]->type));
    for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
        fprintf(file, "-%c->%d,", static_cast<int>(cel_g_13(c)), static_cast<int>(cel_d_13(c)));
    fprintf(file, "\n");
}

// Level 0 prints everything, 1 the counts and the states, 2 the counts alone and 3 the properties
// alone. Any other level leaves just the title.
void display_at_l13(FILE *file, const at_l13 *a, int level)
{
    fprintf(file, "AUTOMATON OF TYPE AT_L13.\n\n");
    if (level == 0 || level == 3) {
        fprintf(file, "--- PROPERTIES-----------.\n");
        display_props(file, a->props);
    }
    if (level >= 0 && level <= 2) {
        fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(a->nb_states));
        fprintf(file, "SIZE OF STATE TAB : %d.\n", static_cast<int>(a->size_tab));
        fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(a->nb_trans));
    }
    if (level == 0 || level == 1) {
        fprintf(file, "---  STATES  -----------.\n");
        fprintf(file, "(%d : NOT TERMINAL; %d : TERMINAL)\n", 0, static_cast<int>(AT_L13_TERMINAL));
        for (uint32_t s = 0; s < a->nb_states; s++)
            display_state_at_l13(file, a, s);
    }
}

void display_at_l13_std(const at_l13 *a, int level) { display_at_l13(qv_diag_stream(QV_DIAG_OUTPUT), a, level); }

// Writes one line per state, with no separator between the state's type and its transitions: state
// 0 of type 1 with a to 2 gives "0 1a2". Digits used as labels therefore run into the numbers.
void print_string_at_l13(FILE *file, const at_l13 *a)
{
    for (uint32_t s = 0; s < a->nb_states; s++) {
        fprintf(file, "%d %d", static_cast<int>(s), static_cast<int>(a->state[s]->type));
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            fprintf(file, "%c%d", static_cast<int>(cel_g_13(c)), static_cast<int>(cel_d_13(c)));
        fprintf(file, "\n");
    }
}

void atl13__struc_rec_2_c(FILE *) {}

void pup_2_c_at_l13(FILE *file, const at_l13 *a, const char *name, int no_header)
{
    if (no_header == 0)
        atl13__struc_rec_2_c(file);
    fprintf(file, "#include\"atl13.h\"\n");
    fprintf(file, "\n");
    fprintf(file, "AT_L13 %s(void){\n", name);
    fprintf(file, "  AT_L13 aut;\n");
    fprintf(file, "\n");
    fprintf(file, "  aut=init_at_l13(%d);\n", static_cast<int>(a->size_tab));
    fprintf(file, "  aut->nb_states=%d;\n", static_cast<int>(a->nb_states));
    for (uint32_t s = 0; s < a->nb_states; s++)
        fprintf(file, "  aut->state[%d]->type=%d;\n", static_cast<int>(s), static_cast<int>(a->state[s]->type));
    fprintf(file, "  return aut;\n}\n");
}
