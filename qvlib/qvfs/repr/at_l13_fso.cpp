// The AT_L13 slots of the finite-state object: one static row, installed whole by
// init_fso_at_l13. Iterators of the X interface are 8 bytes holding the current cell node;
// handles of the old interface number the 8-byte units of the cell pool's blocks from 1,
// in chain order, so a handle stays valid until the automaton is cleared.
#include "qvfs/repr/at_l13_fso.h"

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr char DEFAULT_EPSILON_CHAR = '0';   // 48: the CHAR alphabet's epsilon when props name none
constexpr uint64_t HANDLE_UNIT = 8;          // cell nodes are 8-aligned in the pool

at_l13 *aut(fso *f) { return static_cast<at_l13 *>(f->surface); }
// Returns a reference into the iterator's own storage, so assigning through it moves the iterator.
at_l13_cell *&node_of(void *t) { return *static_cast<at_l13_cell **>(t); }

// Adds the sizes of the blocks before the node's own, then counts in units of 8. With a first
// block of 160000 bytes, a node 16 bytes into the second gives (160000 + 16) / 8 + 1 = 20003. The
// + 1 keeps 0 free to mean no transition.
uint32_t handle_of_cell(const at_l13 *a, const at_l13_cell *node)
{
    if (node == nullptr)
        return 0;
    const char *place = reinterpret_cast<const char *>(node);
    uint64_t before = 0;
    for (const plmr_block *b = a->cell_pool->first; b != nullptr; b = b->next) {
        if (place >= b->memory && place < b->memory + b->size) {
            const uint64_t handle = (before + static_cast<uint64_t>(place - b->memory)) / HANDLE_UNIT + 1;
            return handle <= UINT32_MAX ? static_cast<uint32_t>(handle) : 0;
        }
        before += b->size;
    }
    return 0;
}

// The inverse walk: handle 20003 becomes offset 160016, the first block takes off 160000, and 16
// is left inside the second. Each lookup walks the block chain again, which the X iterators avoid
// by holding the node itself.
at_l13_cell *cell_of_handle(const at_l13 *a, uint32_t h)
{
    if (h == 0)
        return nullptr;
    uint64_t offset = (static_cast<uint64_t>(h) - 1) * HANDLE_UNIT;
    for (const plmr_block *b = a->cell_pool->first; b != nullptr; b = b->next) {
        if (offset < b->size)
            return reinterpret_cast<at_l13_cell *>(b->memory + offset);
        offset -= b->size;
    }
    return nullptr;
}

// Tests c itself first, so a caller looking for a further match must pass the next cell. The
// search runs to the end of the list and does not stop at a greater label, so it also finds cells
// in a list that is out of label order.
at_l13_cell *first_with_label(at_l13_cell *c, uint32_t l)
{
    while (c != nullptr && cel_g_13(c) != l)
        c = c->next;
    return c;
}

// Types are unsigned in the automaton and signed in the interface; the bits are kept, so
// 4294967295 reads as -1 and is stored back unchanged.
int32_t stateType_at_l13(fso *f, uint32_t s) { return static_cast<int32_t>(aut(f)->state[s]->type); }
void setStateType_at_l13(fso *f, uint32_t s, int32_t v) { aut(f)->state[s]->type = static_cast<uint32_t>(v); }

void setStateNumber_at_l13(fso *f, uint32_t n)
{
    // n equal to the table size also grows it, which keeps one entry spare: with 100 entries, 99
    // fits as it is and 100 asks for 101.
    at_l13 *a = aut(f);
    // A count past the table would send every reader outside it.
    if (n >= a->size_tab) {
        adjust_to_size_atl13(a, n + 1);
        // The growth call returns nothing, so the size is read again to learn whether it worked.
        if (n >= a->size_tab)
            return;   // no memory: reported by the allocator, nothing changed
    }
    // The count lives in both the automaton and the record; the two must change together or
    // generic code and AT_L13 code would see different states.
    a->nb_states = n;
    f->nb_states = n;
}

uint32_t firstTrans_at_l13(fso *f, uint32_t s) { return handle_of_cell(aut(f), aut(f)->state[s]->trans); }
// h must be the handle of a cell: the looked-up node is followed without a null test, so 0 may not
// be passed back in.
uint32_t nextTrans_at_l13(fso *f, uint32_t h) { return handle_of_cell(aut(f), cell_of_handle(aut(f), h)->next); }

// A new iterator stands on no cell. One of the first... slots must place it before a label or
// target is read through it.
void *getTransX_at_l13(fso *)
{
    void *t = qv_alloc(AT_L13_TRANS_X_SIZE);
    if (t != nullptr)
        node_of(t) = nullptr;
    return t;
}

void freeTransX_at_l13(fso *, void *t) { qv_free(t); }

// Gives back t itself as a found sign, or null for a state without cells. The storage stays the
// caller's either way, so the original pointer must be kept for freeTransX.
void *firstTransX_at_l13(fso *f, void *t, uint32_t s)
{
    node_of(t) = aut(f)->state[s]->trans;
    return node_of(t) != nullptr ? t : nullptr;
}

// Needs an iterator that stands on a cell; once null has come back there is no node left to step
// from.
void *nextTransX_at_l13(fso *, void *t)
{
    node_of(t) = node_of(t)->next;
    return node_of(t) != nullptr ? t : nullptr;
}

void *firstTransLetX_at_l13(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    node_of(t) = first_with_label(aut(f)->state[s]->trans, l);
    return node_of(t) != nullptr ? t : nullptr;
}

// Starts one cell further on, so cells sharing a label come out one by one: for a:3, a:5, b:2 and
// label a, the targets are 3, then 5, then null.
void *nextTransLetX_at_l13(fso *, void *t, uint32_t l, uint32_t)
{
    node_of(t) = first_with_label(node_of(t)->next, l);
    return node_of(t) != nullptr ? t : nullptr;
}

void labelsX_at_l13(fso *, uint32_t *L, void *t) { L[0] = cel_g_13(node_of(t)); }
uint32_t labelX_at_l13(fso *, void *t, uint32_t) { return cel_g_13(node_of(t)); }
uint32_t arrStateX_at_l13(fso *, void *t) { return cel_d_13(node_of(t)); }
void chgArrStateX_at_l13(fso *, void *t, uint32_t s) { set_cel_d_13(node_of(t), s); }

void deleteFirstTransX_at_l13(fso *f, uint32_t s)
{
    at_l13 *a = aut(f);
    at_l13_cell *first = a->state[s]->trans;
    // Leaves before the counts are touched; on an empty state the unsigned decrements could wrap
    // below zero.
    if (first == nullptr)
        return;
    a->state[s]->trans = first->next;
    a->nb_trans--;
    f->nb_transitions--;
}

// Unlinks the cell under t, with tp on the cell before it, and moves t to the following one. With
// cells A, B, C, tp on A and t on B, A now leads to C and t stands on C. tp is then already the
// right predecessor for deleting C, so a loop moves it only past cells it keeps.
void *deleteTransX_at_l13(fso *f, uint32_t s, void *tp, void *t)
{
    at_l13 *a = aut(f);
    at_l13_cell *gone = node_of(t);
    // The first cell has no cell before it: its predecessor is the state itself.
    if (a->state[s]->trans == gone || tp == nullptr || node_of(tp) == nullptr)
        a->state[s]->trans = gone->next;
    else
        node_of(tp)->next = gone->next;
    a->nb_trans--;
    f->nb_transitions--;
    // The unlinked node is still readable here because its memory belongs to the cell pool and is
    // given back only when the whole pool is cleared.
    node_of(t) = gone->next;
    return node_of(t) != nullptr ? t : nullptr;
}

uint32_t firstTransLet_at_l13(fso *f, uint32_t s, uint32_t l, uint32_t)
{
    return handle_of_cell(aut(f), first_with_label(aut(f)->state[s]->trans, l));
}

uint32_t nextTransLet_at_l13(fso *f, uint32_t l, uint32_t, uint32_t h)
{
    return handle_of_cell(aut(f), first_with_label(cell_of_handle(aut(f), h)->next, l));
}

uint32_t label_at_l13(fso *f, uint32_t h, uint32_t) { return cel_g_13(cell_of_handle(aut(f), h)); }
void labels_at_l13(fso *f, uint32_t *L, uint32_t h) { L[0] = cel_g_13(cell_of_handle(aut(f), h)); }
uint32_t arrState_at_l13(fso *f, uint32_t h) { return cel_d_13(cell_of_handle(aut(f), h)); }

void vlabel_at_l13(d_string *, fso *, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, "Erroneous code, please see source file\n");
}

uint32_t epsilon_at_l13(fso *f) { return aut(f)->props->epsilon[0]; }
uint32_t interog_at_l13(fso *f) { return aut(f)->props->defaults[0]; }

uint32_t addState_at_l13(fso *f)
{
    // The call returns the new number of states, not the new state: a result of 8 means state 7
    // was added. Success gives at least 1, which leaves 0 for failure.
    const uint32_t count = add_state_atl13(aut(f));
    if (count == 0)
        return QV_NONE;   // the error is raised
    f->nb_states = count;
    return count - 1;
}

void addTrans_at_l13(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    at_l13 *a = aut(f);
    add_tr_atl13_ordered(a, s, L[0], target);
    // A new transition may close a cycle, so a yes can no longer be vouched for. A no stays, since
    // adding a transition cannot break an existing cycle.
    if (a->props->acyclic == PROP_YES)
        a->props->acyclic = PROP_UNKNOWN;
    if (a->props->tree == PROP_YES)
        a->props->tree = PROP_UNKNOWN;
    // Copied instead of incremented, so the record follows the automaton's own count even when the
    // insertion found no memory.
    f->nb_transitions = a->nb_trans;
}

void deleteFirstTrans_at_l13(fso *, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }
void deleteTrans_at_l13(fso *, uint32_t, uint32_t, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }
// Rewrites the label in place without moving the cell, so keeping the list in label order is up to
// the caller.
void chgLabel_at_l13(fso *f, uint32_t h, uint32_t l, uint32_t) { set_cel_g_13(cell_of_handle(aut(f), h), l); }
void chgArrState_at_l13(fso *f, uint32_t h, uint32_t s) { set_cel_d_13(cell_of_handle(aut(f), h), s); }

// One band: the band number is not looked at.
void setAlph_at_l13(fso *f, uint32_t, alph_o *alphabet) { keep_alph_fsobject(&f->alph0, alphabet, f->owner); }

alph_o *getAlph_at_l13(fso *f, uint32_t)
{
    return first_use_alph_fsobject(f, &f->alph0, [f] {
        // An epsilon named in the props wins, so 95 gives '_'; only QV_NONE falls back to '0'.
        const uint32_t epsilon = aut(f)->props->epsilon[0];
        return get_alp_ascii_alph_o(epsilon == QV_NONE ? DEFAULT_EPSILON_CHAR : static_cast<char>(epsilon));
    });
}

// Puts the type word 24 in front of the body. read_at_l13_fso starts at the body, so whoever calls
// it must already have consumed that word.
int write_at_l13_fso(fso *f, FILE *file)
{
    qv_file_sink sink(file);
    sink.i32(AT_L13_TYPE);
    return sink.ok && write_at_l13(file, aut(f)) != 0 ? 1 : 0;
}

int read_at_l13_fso(fso *f, FILE *file)
{
    at_l13 *a = read_at_l13(file);
    if (a == nullptr)
        return 0;
    return take_read_surface_fso(f, a, rm_at_l13, FSO_AT_L13, a->nb_states, a->nb_trans);
}

void clear_at_l13_fso(fso *f)
{
    f->nb_states = 0;
    f->nb_transitions = 0;
    clear_at_l13(aut(f));
}

// Frees the automaton whatever its reference count, unlike rmO_at_l13, whose release drops one
// reference. The automaton goes first because it is reached through the record.
void destroy_at_l13(fso *f)
{
    free_at_l13(aut(f));
    free_fso_record(f);
}

// Drops the reference under owner tag 0; rm_at_l13 changes nothing when the tag differs.
void release_surface_at_l13(fso *f)
{
    if (f->surface != nullptr)
        rm_at_l13(aut(f), 0);
}

void rmO_at_l13(fso *f, int32_t owner) { release_fsobject(f, owner, release_surface_at_l13); }
struct props *props_at_l13(fso *f) { return aut(f)->props; }

// Designated initialisers must follow the declaration order of fso_slots, so a new slot has to be
// inserted at its matching place.
const fso_slots at_l13_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_l13,
    .setStateType = setStateType_at_l13,
    .setStateNumber = setStateNumber_at_l13,
    .firstTrans = firstTrans_at_l13,
    .nextTrans = nextTrans_at_l13,
    .sizeTransX = fso_constant<uint32_t{AT_L13_TRANS_X_SIZE}>,
    .getTransX = getTransX_at_l13,
    .freeTransX = freeTransX_at_l13,
    .firstTransX = firstTransX_at_l13,
    .nextTransX = nextTransX_at_l13,
    .firstTransLetX = firstTransLetX_at_l13,
    .nextTransLetX = nextTransLetX_at_l13,
    .labelsX = labelsX_at_l13,
    .labelX = labelX_at_l13,
    .arrStateX = arrStateX_at_l13,
    .chgArrStateX = chgArrStateX_at_l13,
    .deleteFirstTransX = deleteFirstTransX_at_l13,
    .deleteTransX = deleteTransX_at_l13,
    .firstTransLet = firstTransLet_at_l13,
    .nextTransLet = nextTransLet_at_l13,
    .label = label_at_l13,
    .labels = labels_at_l13,
    .arrState = arrState_at_l13,
    .vlabel = vlabel_at_l13,
    .epsilon = epsilon_at_l13,
    .interog = interog_at_l13,
    .addState = addState_at_l13,
    .adjustStateSize = fso_on_surface<adjust_to_size_atl13>,
    .addTrans = addTrans_at_l13,
    .init_new_fso = init_new_fso_at_l13,
    .deleteFirstTrans = deleteFirstTrans_at_l13,
    .deleteTrans = deleteTrans_at_l13,
    .chgLabel = chgLabel_at_l13,
    .chgArrState = chgArrState_at_l13,
    .getAlph = getAlph_at_l13,
    .setAlph = setAlph_at_l13,
    .write = write_at_l13_fso,
    .read = read_at_l13_fso,
    .clear = clear_at_l13_fso,
    .destroy = destroy_at_l13,
    .rmO = rmO_at_l13,
    .freeSurface = free_fso_record,
    .props = props_at_l13,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .assertFSO = fso_on_surface<assert_specific_at_l13>,
};

}   // namespace

// Attaches no automaton, so slots that work on the surface need one first, for instance from the
// read slot.
fso *init_fso_at_l13()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = at_l13_slots;
    f->type = FSO_AT_L13;
    return f;
}

fso *at_l13_to_fsobject(at_l13 *a)
{
    // The counts are copied at this moment. Later edits made directly on the automaton do not
    // reach the record, while the add and delete slots update both.
    return wrap_fsobject(a, FSO_AT_L13, at_l13_slots, a->nb_states, a->nb_trans);
}

// Takes only the state count from the model, as table size: a model of 1000 states gives 1000
// entries and an automaton with no states yet. A model of 16,777,216 states or more is refused by
// init_at_l13.
fso *init_new_fso_at_l13(fso *model)
{
    at_l13 *a = init_at_l13(model->nb_states);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

int assert_struct_at_l13(at_l13 *a)
{
    assert_specific_at_l13(a);
    fso *f = at_l13_to_fsobject(a);
    // Without a record the common check is skipped, and the result is still 1.
    if (f == nullptr)
        return 1;
    assert_struct_common_fsobject(f);
    free_fso_surface(&f);
    return 1;
}
