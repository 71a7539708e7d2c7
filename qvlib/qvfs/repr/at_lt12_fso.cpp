// The fso slots of AT_LT12, its conversion to AT_L13 through them, display and checks. A
// transition iterator is one cell index.
#include <cstring>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

// The surface is cast without a check of type or null, so a slot that calls this needs a record
// that already holds an AT_LT12.
at_lt12 *lattice(fso *f)
{
    return static_cast<at_lt12 *>(f->surface);
}

// Gives a reference, so assigning to the result moves the iterator itself. Cell 0 means "no
// transition".
uint32_t &cell_of(void *t)
{
    return *static_cast<uint32_t *>(t);
}

int32_t stateType_at_lt12(fso *f, uint32_t s)
{
    return static_cast<int32_t>(state_type_at_lt12(lattice(f), s));
}

void setStateType_at_lt12(fso *f, uint32_t s, int32_t v)
{
    at_lt12 *a = lattice(f);
    if (a->type_kind == AT_LT12_LONG_TYPES)
        set_long_type_at_lt12(a, s, v);
    else if (a->type_kind == AT_LT12_FLOAT_TYPES)
        set_float_type_at_lt12(a, s, static_cast<float>(static_cast<uint32_t>(v)));
}

uint32_t epsilon_at_lt12(fso *f)
{
    return lattice(f)->props->epsilon[0];
}

uint32_t interog_at_lt12(fso *f)
{
    return lattice(f)->props->defaults[0];
}

// add_state_at_lt12 gives the new number of states, so the state just added is that number minus
// one: the first state brings the count to 1 and is state 0. The record keeps its own copy of the
// count, which has to follow.
uint32_t addState_at_lt12(fso *f)
{
    const uint32_t count = add_state_at_lt12(lattice(f));
    if (count == 0)
        return QV_NONE;   // the error is raised
    f->nb_states = count;
    return count - 1;
}

// Labels are cut to their low byte: 321 is added as 65.
void addTrans_at_lt12(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    at_lt12 *a = lattice(f);
    // Success does not prove that a transition was added, because a label equal to the separator
    // is ignored and still gives 1. The difference of the counts is then 0 and the record's count
    // stays right.
    const uint32_t before = a->nb_transitions;
    if (add_tr_at_lt12(a, s, static_cast<uint8_t>(L[0]), target) == 0)
        return;
    if (a->props->tree == PROP_YES)
        a->props->tree = PROP_UNKNOWN;
    // A new transition may close a cycle, so a yes is no longer known. A no stays, since adding a
    // transition cannot remove a cycle.
    if (a->props->acyclic == PROP_YES)
        a->props->acyclic = PROP_UNKNOWN;
    f->nb_transitions += a->nb_transitions - before;
}

// The new automaton stores its state types the same way as the one in f.
fso *init_new_fso_at_lt12(fso *f)
{
    at_lt12 *a = init_at_lt12(lattice(f)->type_kind);
    if (a == nullptr)
        return nullptr;
    fso *made = at_lt12_to_fsobject(a);
    // Without a record nothing else refers to the new automaton, so it is released here.
    if (made == nullptr)
        rm_at_lt12(a, 0);
    return made;
}

struct props *props_at_lt12(fso *f)
{
    return lattice(f)->props;
}

// The tag written here comes ahead of the body, which begins with the same tag. read_slot_at_lt12
// starts at the body, so its caller must have consumed this first one.
int write_slot_at_lt12(fso *f, FILE *file)
{
    qv_file_sink out(file);
    out.i32(AT_LT12_TYPE);
    return out.ok && write_at_lt12(file, lattice(f)) != 0 ? 1 : 0;
}

int read_slot_at_lt12(fso *f, FILE *file)
{
    // On failure f is left as it was.
    at_lt12 *a = read_at_lt12(file);
    if (a == nullptr)
        return 0;
    return take_read_surface_fso(f, a, rm_at_lt12, static_cast<uint32_t>(AT_LT12_TYPE), a->nb_states,
                                 a->nb_transitions);
}

void clear_slot_at_lt12(fso *f)
{
    f->nb_states = 0;
    f->nb_transitions = 0;
    clear_at_lt12(lattice(f));
}

alph_o *getAlph_at_lt12(fso *f, uint32_t)
{
    return first_use_alph_fsobject(f, &f->alph0, [f] {
        // When the automaton has no epsilon, the alphabet is built with the character '0' instead.
        const uint32_t epsilon = lattice(f)->props->epsilon[0];
        return get_alp_ascii_alph_o(epsilon == QV_NONE ? '0' : static_cast<char>(epsilon));
    });
}

void setAlph_at_lt12(fso *, uint32_t, alph_o *)
{
    QV_RAISE(QV_ERR_ERROR, "Not implemented\n");
}

// A record from init_fso_at_lt12 that has read no body has no automaton to release.
void release_lattice(fso *f)
{
    if (f->surface != nullptr)
        rm_at_lt12(lattice(f), 0);
}

void rmO_at_lt12(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_lattice);
}

uint32_t sizeTransX_at_lt12(fso *)
{
    return sizeof(uint32_t);
}

void *getTransX_at_lt12(fso *)
{
    return qv_alloc0(sizeof(uint32_t));
}

void freeTransX_at_lt12(fso *, void *t)
{
    qv_free(t);
}

// Starting one cell before the state's first cell makes the chain walk examine that first cell
// too. With first_cell 5 the walk starts from 4 and gives 5, or, if cell 5 is a terminator linked
// to 12, gives 12. A state with first_cell 0 is kept apart, as 0 - 1 would wrap around.
void *firstTransX_at_lt12(fso *f, void *t, uint32_t s)
{
    const at_lt12 *a = lattice(f);
    if (s >= a->nb_states)
        return nullptr;
    // Only a terminator-only first block (after deletions) needs resolving.
    cell_of(t) = a->first_cell[s] == 0 ? 0 : next_cell_in_chain_at_lt12(a, a->first_cell[s] - 1);
    return cell_of(t) == 0 ? nullptr : t;
}

void *nextTransX_at_lt12(fso *f, void *t)
{
    cell_of(t) = next_cell_in_chain_at_lt12(lattice(f), cell_of(t));
    return cell_of(t) == 0 ? nullptr : t;
}

uint32_t labelX_at_lt12(fso *f, void *t, uint32_t)
{
    return lattice(f)->labels[cell_of(t)];
}

void labelsX_at_lt12(fso *f, uint32_t *L, void *t)
{
    L[0] = lattice(f)->labels[cell_of(t)];
}

// In a terminator the same field holds a block link, so the iterator must stand on a transition
// cell.
uint32_t arrStateX_at_lt12(fso *f, void *t)
{
    return lattice(f)->targets[cell_of(t)];
}

void deleteFirstTransX_at_lt12(fso *f, uint32_t s)
{
    at_lt12 *a = lattice(f);
    if (s >= a->nb_states || a->first_cell[s] == 0)
        return;
    // No cell is rewritten, just the state's start moves on. With transitions in cells 5 and 6 the
    // start becomes 6, and after a second deletion 0, which means no transitions.
    a->first_cell[s] = next_cell_in_chain_at_lt12(a, a->first_cell[s]);
    a->nb_transitions--;
    f->nb_transitions--;
}

// Deletes the transition at t, where tp stands on the one before it in the same chain. tp stays
// valid, and t moves to the next transition, or null is given when there is none.
void *deleteTransX_at_lt12(fso *f, uint32_t, void *tp, void *t)
{
    at_lt12 *a = lattice(f);
    // Must be found before the cells change, since the terminator written below may overwrite the
    // cell of t.
    const uint32_t following = next_cell_in_chain_at_lt12(a, cell_of(t));
    // Cut to 16 bits, a link to 65,536 would become 0 and end the chain early. The test precedes
    // the writes, so on refusal nothing has changed and t still stands on its transition.
    if (following > AT_LT12_MAX_LINK) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 block link %u does not fit in 16 bits\n", following);
        return t;
    }
    // The cell after tp becomes a terminator that skips the deleted one. With tp at 5, t at 6 and
    // 7 next, cell 6 becomes a terminator linked to 7. If t instead begins another block, at 12,
    // cell 6 is already the terminator and is relinked from 12 to 13.
    const uint32_t end = cell_of(tp) + 1;
    a->labels[end] = a->separator;
    a->targets[end] = static_cast<uint16_t>(following);
    a->nb_transitions--;
    f->nb_transitions--;
    cell_of(t) = following;
    return following == 0 ? nullptr : t;
}

// freeSurface must leave the automaton alive: the conversion, display and check functions below
// wrap a caller's automaton briefly and then drop the wrapper. Releasing the automaton goes
// through rmO.
const fso_slots at_lt12_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_lt12,
    .setStateType = setStateType_at_lt12,
    .sizeTransX = sizeTransX_at_lt12,
    .getTransX = getTransX_at_lt12,
    .freeTransX = freeTransX_at_lt12,
    .firstTransX = firstTransX_at_lt12,
    .nextTransX = nextTransX_at_lt12,
    .labelsX = labelsX_at_lt12,
    .labelX = labelX_at_lt12,
    .arrStateX = arrStateX_at_lt12,
    .deleteFirstTransX = deleteFirstTransX_at_lt12,
    .deleteTransX = deleteTransX_at_lt12,
    .epsilon = epsilon_at_lt12,
    .interog = interog_at_lt12,
    .addState = addState_at_lt12,
    .addTrans = addTrans_at_lt12,
    .init_new_fso = init_new_fso_at_lt12,
    .getAlph = getAlph_at_lt12,
    .setAlph = setAlph_at_lt12,
    .write = write_slot_at_lt12,
    .read = read_slot_at_lt12,
    .clear = clear_slot_at_lt12,
    .rmO = rmO_at_lt12,
    .freeSurface = free_fso_record,
    .props = props_at_lt12,
    .orderTrans = fso_on_surface<order_transitions_at_lt12>,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
};

}  // namespace

fso *init_fso_at_lt12()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = at_lt12_slots;
    f->type = static_cast<uint32_t>(AT_LT12_TYPE);
    return f;
}

// The counts are copied into the record now, so later edits should go through the slots, which
// update both copies. When this gives null, a still belongs to the caller.
fso *at_lt12_to_fsobject(at_lt12 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    return wrap_fsobject(a, static_cast<uint32_t>(AT_LT12_TYPE), at_lt12_slots, a->nb_states, a->nb_transitions);
}

at_l13 *at_lt12_to_at_l13(at_lt12 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    fso *f = at_lt12_to_fsobject(a);
    if (f == nullptr)
        return nullptr;
    at_l13 *l13 = init_at_l13(a->nb_states + 1);
    bool ok = l13 != nullptr;
    // All states come before any transition, because a transition may lead to a higher-numbered
    // state.
    for (uint32_t s = 0; ok && s < a->nb_states; s++)
        ok = add_state_atl13(l13) != 0;
    // The iterator works on f, so its scope closes before f is freed.
    if (ok) {
        fso_trans_iterator it(f);
        ok = it.ok();
        for (uint32_t s = 0; ok && s < a->nb_states; s++) {
            // For float types the bit pattern is passed on, not the number: 1.0 arrives as
            // 1065353216.
            set_type_at_l13(l13, s, static_cast<uint32_t>(f->slots.stateType(f, s)));
            for (void *t = it.first(s); ok && t != nullptr; t = it.next())
                ok = add_tr_atl13_ordered(l13, s, f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t)) != nullptr;
        }
    }
    free_fso_surface(&f);
    // A partly filled copy is never handed out.
    if (!ok) {
        free_at_l13(l13);
        return nullptr;
    }
    return l13;
}

void display_at_lt12(FILE *file, at_lt12 *a)
{
    fprintf(file, "Automaton of type AT_LT12.\n");
    fso *f = at_lt12_to_fsobject(a);
    if (f == nullptr)
        return;
    display_fso(file, f, 1);
    free_fso_surface(&f);
}

void display_at_lt12_std(at_lt12 *a)
{
    display_at_lt12(qv_diag_stream(QV_DIAG_OUTPUT), a);
}

int assert_specific_at_lt12(const at_lt12 *a)
{
    // Every chain ends: each cell is visited at most once over all states.
    uint64_t visited = 0;
    // Terminators count as visits too: transitions in cells 1 and 2 with a terminator in 3 make
    // three. Were that terminator linked back to 1, the walk would stop once the visits exceed
    // cell_capacity, which is what the test below detects.
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (uint32_t c = a->first_cell[s]; c != 0 && visited <= a->cell_capacity; visited++)
            c = a->labels[c] == a->separator ? a->targets[c] : c + 1;
    if (visited > a->cell_capacity)
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 chains of cells do not end\n");
    return 1;
}

int assert_struct_at_lt12(at_lt12 *a)
{
    fso *f = at_lt12_to_fsobject(a);
    if (f != nullptr) {
        assert_struct_fsobject(f);
        free_fso_surface(&f);
    }
    assert_specific_at_lt12(a);
    return 1;
}
