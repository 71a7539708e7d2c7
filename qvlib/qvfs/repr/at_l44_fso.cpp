// The AT_L44 slots of the finite-state object: one static row, installed whole by
// init_fso_at_l44. Iterators of the X interface are 8 bytes holding the current transition.
// Handles of the old interface are 32-bit numbers, so they cannot carry an address on a
// 64-bit machine: they number the 16-byte places of the transition memory (the pool's
// blocks, or the fixed-block region's chunks) from 1, in chain order, so every transition
// of an automaton has one, and they stay valid until the automaton is cleared.
#include "qvfs/repr/at_l44_fso.h"

#include "qvfs/repr/at_l44.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Nothing else is taken from the transition memory, whose blocks and chunks are whole
// multiples of a transition: every transition starts at a multiple of its size.
constexpr uint64_t HANDLE_UNIT = sizeof(at_l44_trans);

// The cast is unchecked: the record must carry the AT_L44 slots and a surface. A record fresh from
// init_fso_at_l44 has none until one is read in.
at_l44 *aut(fso *f) { return static_cast<at_l44 *>(f->surface); }
// Gives a reference into the iterator's 8 bytes, so the same call serves to read the current
// transition and to move the iterator.
at_l44_trans *&trans_of(void *t) { return *static_cast<at_l44_trans **>(t); }

// Calls visit(memory, bytes) for each piece of transition memory in chain order until it
// gives true.
template <typename Visit> void for_each_piece(const at_l44 *a, Visit visit)
{
    // A fixed-block region, when there is one, takes the pool's place. Its chunks share one size,
    // while each pool block has its own. handle_of and trans_of_handle both number places through
    // this walk, so a change of order here changes what each handle means.
    if (a->fb != nullptr) {
        for (uint32_t i = 0; i < a->fb->chunk_count; i++)
            if (visit(static_cast<const char *>(get_at_dp_tab(a->fb->chunks, i)), uint64_t{a->fb->chunk_size}))
                return;
        return;
    }
    for (const plmr_block *b = a->pool->first; b != nullptr; b = b->next)
        if (visit(static_cast<const char *>(b->memory), uint64_t{b->size}))
            return;
}

// Turns an address into its place number by adding up the pieces before it. With 16-byte
// transitions, one that starts 48 bytes into the second piece, after a first piece of 1600 bytes,
// gets (1600 + 48) / 16 + 1 = 104. The + 1 keeps 0 free for "no transition". The cost grows with
// the number of pieces.
uint32_t handle_of(const at_l44 *a, const at_l44_trans *t)
{
    if (t == nullptr)
        return 0;
    const char *place = reinterpret_cast<const char *>(t);
    uint64_t before = 0, handle = 0;
    for_each_piece(a, [&](const char *memory, uint64_t bytes) {
        if (memory != nullptr && place >= memory && place < memory + bytes) {
            handle = (before + static_cast<uint64_t>(place - memory)) / HANDLE_UNIT + 1;
            return true;
        }
        before += bytes;
        return false;
    });
    // A place number beyond 32 bits becomes 0 instead of wrapping round to the handle of another
    // transition.
    return handle <= UINT32_MAX ? static_cast<uint32_t>(handle) : 0;
}

// The inverse of handle_of: handle 104 gives offset 1648, the first piece of 1600 bytes is taken
// off, and the place is 48 bytes into the second. A number past the last piece gives null. Only
// the bounds of the memory are checked, not whether a transition was ever placed there, so h must
// come from handle_of.
at_l44_trans *trans_of_handle(const at_l44 *a, uint32_t h)
{
    if (h == 0)
        return nullptr;
    uint64_t offset = (static_cast<uint64_t>(h) - 1) * HANDLE_UNIT;
    const char *place = nullptr;
    for_each_piece(a, [&](const char *memory, uint64_t bytes) {
        if (offset < bytes) {
            place = memory + offset;
            return true;
        }
        offset -= bytes;
        return false;
    });
    return reinterpret_cast<at_l44_trans *>(const_cast<char *>(place));
}

// Scans to the end of the list without relying on label order, since chgLabelX_at_l44 can leave a
// list unsorted.
at_l44_trans *first_with_label(at_l44_trans *t, uint32_t l)
{
    while (t != nullptr && t->label != l)
        t = t->next;
    return t;
}

// Stores the position even when it is null, so an exhausted iterator holds null while the caller
// gets null back. The memory still belongs to the caller, who must keep the original pointer to
// free it.
void *positioned(void *t, at_l44_trans *at)
{
    trans_of(t) = at;
    return at != nullptr ? t : nullptr;
}

int32_t stateType_at_l44(fso *f, uint32_t s) { return static_cast<int32_t>(aut(f)->states[s]->type); }
void setStateType_at_l44(fso *f, uint32_t s, int32_t v) { aut(f)->states[s]->type = static_cast<uint32_t>(v); }

uint32_t firstTrans_at_l44(fso *f, uint32_t s)
{
    QV_RAISE(QV_ERR_WARNING,
             "This function should not be used anymore; it is not 64 bit compatible. Use firstTransX_at_l44() "
             "instead.\n");
    return handle_of(aut(f), aut(f)->states[s]->trans);
}

// Decodes the handle and encodes the successor, so each step walks the pieces twice. The X
// iterators follow the pointer directly.
uint32_t nextTrans_at_l44(fso *f, uint32_t h)
{
    const at_l44_trans *t = trans_of_handle(aut(f), h);
    return t != nullptr ? handle_of(aut(f), t->next) : 0;
}

void *getTransX_at_l44(fso *)
{
    // The new iterator stands on nothing: a firstTransX or firstTransLetX call must position it
    // before any slot that reads through it.
    void *t = qv_alloc(AT_L44_TRANS_X_SIZE);
    if (t != nullptr)
        trans_of(t) = nullptr;
    return t;
}

void freeTransX_at_l44(fso *, void *t) { qv_free(t); }
void *firstTransX_at_l44(fso *f, void *t, uint32_t s) { return positioned(t, aut(f)->states[s]->trans); }
// Reads through the current transition, so the iterator must stand on one. Once null has been
// returned it may not be advanced again.
void *nextTransX_at_l44(fso *, void *t) { return positioned(t, trans_of(t)->next); }

void *firstTransLetX_at_l44(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    return positioned(t, first_with_label(aut(f)->states[s]->trans, l));
}

void *nextTransLetX_at_l44(fso *, void *t, uint32_t l, uint32_t)
{
    // Starts at the successor, so several transitions of one state with the same label are found
    // one after the other.
    return positioned(t, first_with_label(trans_of(t)->next, l));
}

void labelsX_at_l44(fso *, uint32_t *L, void *t) { L[0] = trans_of(t)->label; }
uint32_t labelX_at_l44(fso *, void *t, uint32_t) { return trans_of(t)->label; }
uint32_t arrStateX_at_l44(fso *, void *t) { return trans_of(t)->target; }
void chgArrStateX_at_l44(fso *, void *t, uint32_t s) { trans_of(t)->target = s; }
// Writes the label in place and leaves the transition where it is in the list. The orderTrans slot
// is what sorts the lists again.
void chgLabelX_at_l44(fso *, void *t, uint32_t, uint32_t l) { trans_of(t)->label = l; }

void deleteFirstTransX_at_l44(fso *f, uint32_t s)
{
    at_l44 *a = aut(f);
    at_l44_trans *first = a->states[s]->trans;
    if (first == nullptr)
        return;
    a->states[s]->trans = first->next;
    // The record keeps its own copy of the transition count, so both counts must go down together.
    // The transition is unlinked but its memory is not given back here.
    a->nb_trans--;
    f->nb_transitions--;
}

// tp must stand on the transition just before t, unless t is on the state's first. In a list A, B,
// C with tp on A and t on B, A is linked to C and t moves to C. A loop that deletes must therefore
// not advance t after a deletion, and tp stays where it is.
void *deleteTransX_at_l44(fso *f, uint32_t s, void *tp, void *t)
{
    at_l44 *a = aut(f);
    at_l44_trans *gone = trans_of(t);
    // The first transition has none before it: its predecessor is the state itself.
    if (a->states[s]->trans == gone || tp == nullptr || trans_of(tp) == nullptr)
        a->states[s]->trans = gone->next;
    else
        trans_of(tp)->next = gone->next;
    a->nb_trans--;
    f->nb_transitions--;
    return positioned(t, gone->next);
}

uint32_t label_at_l44(fso *f, uint32_t h, uint32_t)
{
    const at_l44_trans *t = trans_of_handle(aut(f), h);
    // A handle without a transition gives QV_NONE, which arrState_at_l44 uses in the same way.
    return t != nullptr ? t->label : QV_NONE;
}

void labels_at_l44(fso *f, uint32_t *L, uint32_t h) { L[0] = label_at_l44(f, h, 0); }

uint32_t arrState_at_l44(fso *f, uint32_t h)
{
    const at_l44_trans *t = trans_of_handle(aut(f), h);
    return t != nullptr ? t->target : QV_NONE;
}

void chgArrState_at_l44(fso *f, uint32_t h, uint32_t s)
{
    if (at_l44_trans *t = trans_of_handle(aut(f), h))
        t->target = s;
}

void chgLabel_at_l44(fso *f, uint32_t h, uint32_t l, uint32_t)
{
    QV_RAISE(QV_ERR_WARNING,
             "Use chgLabelX_at_l44() instead (and check the order of the parameters, i.e. <let> vs. <pos>)\n");
    if (at_l44_trans *t = trans_of_handle(aut(f), h))
        t->label = l;
}

void vlabel_at_l44(d_string *ds, fso *f, uint32_t h, uint32_t)
{
    alph_o *alph = aut(f)->alph;
    const at_l44_trans *t = trans_of_handle(aut(f), h);
    // Without an alphabet or a transition, ds is left as it was, not cleared.
    if (alph != nullptr && t != nullptr)
        label_text_at_l44(alph, ds, t->label);
}

void deleteFirstTrans_at_l44(fso *, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }
void deleteTrans_at_l44(fso *, uint32_t, uint32_t, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }

uint32_t addState_at_l44(fso *f)
{
    // The result is the new number of states, 0 on failure, so the index of the new state is one
    // less: the first state added gives 1 and is state 0.
    const uint32_t count = add_state_at_l44(aut(f));
    if (count == 0)
        return QV_NONE;   // reported
    f->nb_states = count;
    return count - 1;
}

void addTrans_at_l44(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    at_l44 *a = aut(f);
    add_tr_at_l44_ordered(a, s, L[0], target);
    // A new transition may close a cycle or give a state a second way in, so a YES is no longer
    // known to hold. A NO stays true, because adding a transition cannot undo it.
    if (a->props->acyclic == PROP_YES)
        a->props->acyclic = PROP_UNKNOWN;
    if (a->props->tree == PROP_YES)
        a->props->tree = PROP_UNKNOWN;
    // Copied rather than incremented, so the record agrees with the automaton even when the
    // insertion added nothing.
    f->nb_transitions = a->nb_trans;
}

alph_o *getAlph_at_l44(fso *f, uint32_t) { return aut(f)->alph; }

void setAlph_at_l44(fso *f, uint32_t, alph_o *alph)
{
    at_l44 *a = aut(f);
    // Without this test, setting the same alphabet again would give back its use before storing
    // it, which could free it.
    if (alph == a->alph)
        return;
    if (a->alph != nullptr)
        rm_alph_o(a->alph, f->owner);
    a->alph = alph;
    // A use is taken only when the alphabet and the record have the same owner; otherwise the
    // pointer is held without being counted.
    if (alph != nullptr && alph->owner == f->owner)
        add_count_alph_o(alph);
}

int write_at_l44_fso(fso *f, FILE *file)
{
    qv_file_sink sink(file);
    sink.i32(AT_L44_TYPE);
    return sink.ok && write_at_l44(file, aut(f)) != 0 ? 1 : 0;
}

int read_at_l44_fso(fso *f, FILE *file)
{
    at_l44 *a = read_at_l44(file);
    if (a == nullptr)
        return 0;
    return take_read_surface_fso(f, a, rm_at_l44, FSO_AT_L44, a->nb_states, a->nb_trans);
}

void clear_at_l44_fso(fso *f)
{
    f->nb_states = 0;
    f->nb_transitions = 0;
    clear_at_l44(aut(f));
}

void destroy_at_l44(fso *f)
{
    // Frees the automaton outright, without passing an owner, whereas release_surface_at_l44 gives
    // back one use as owner 0.
    free_at_l44(aut(f));
    free_fso_record(f);
}

void release_surface_at_l44(fso *f)
{
    if (f->surface != nullptr)
        rm_at_l44(aut(f), 0);
}

void rmO_at_l44(fso *f, int32_t owner) { release_fsobject(f, owner, release_surface_at_l44); }
struct props *props_at_l44(fso *f) { return aut(f)->props; }

// Designated initializers must follow the declaration order of fso_slots. A slot not named here
// gets its default value.
const fso_slots at_l44_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_l44,
    .setStateType = setStateType_at_l44,
    .firstTrans = firstTrans_at_l44,
    .nextTrans = nextTrans_at_l44,
    .sizeTransX = fso_constant<uint32_t{AT_L44_TRANS_X_SIZE}>,
    .getTransX = getTransX_at_l44,
    .freeTransX = freeTransX_at_l44,
    .firstTransX = firstTransX_at_l44,
    .nextTransX = nextTransX_at_l44,
    .firstTransLetX = firstTransLetX_at_l44,
    .nextTransLetX = nextTransLetX_at_l44,
    .labelsX = labelsX_at_l44,
    .labelX = labelX_at_l44,
    .arrStateX = arrStateX_at_l44,
    .chgArrStateX = chgArrStateX_at_l44,
    .deleteFirstTransX = deleteFirstTransX_at_l44,
    .deleteTransX = deleteTransX_at_l44,
    .chgLabelX = chgLabelX_at_l44,
    .label = label_at_l44,
    .labels = labels_at_l44,
    .arrState = arrState_at_l44,
    .vlabel = vlabel_at_l44,
    .addState = addState_at_l44,
    .addTrans = addTrans_at_l44,
    .init_new_fso = init_new_fso_at_l44,
    .deleteFirstTrans = deleteFirstTrans_at_l44,
    .deleteTrans = deleteTrans_at_l44,
    .chgLabel = chgLabel_at_l44,
    .chgArrState = chgArrState_at_l44,
    .getAlph = getAlph_at_l44,
    .setAlph = setAlph_at_l44,
    .write = write_at_l44_fso,
    .read = read_at_l44_fso,
    .clear = clear_at_l44_fso,
    .destroy = destroy_at_l44,
    .rmO = rmO_at_l44,
    .freeSurface = free_fso_record,
    .props = props_at_l44,
    .orderTrans = fso_on_surface<order_transitions_at_l44>,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .assertFSO = fso_on_surface<assert_specific_at_l44>,
};

}   // namespace

fso *init_fso_at_l44()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = at_l44_slots;
    f->type = FSO_AT_L44;
    return f;
}

fso *at_l44_to_fsobject(at_l44 *a)
{
    return wrap_fsobject(a, FSO_AT_L44, at_l44_slots, a->nb_states, a->nb_trans);
}

fso *init_new_fso_at_l44(fso *model)
{
    at_l44 *a = init_at_l44(model->nb_states);
    if (a == nullptr)
        return nullptr;
    // The model may be of another kind, so its alphabet is asked for through its own slot; a kind
    // without that slot leaves the new automaton with none.
    if (model->slots.getAlph != nullptr)
        set_alph_o_at_l44(a, model->slots.getAlph(model, 0));
    fso *f = at_l44_to_fsobject(a);
    // Without a record nothing else refers to the new automaton, so it must be freed here.
    if (f == nullptr)
        free_at_l44(a);
    return f;
}

int assert_struct_at_l44(at_l44 *a)
{
    // The result is 1 on every path, even when no temporary record could be made, so it carries no
    // verdict.
    assert_specific_at_l44(a);
    fso *f = at_l44_to_fsobject(a);
    if (f == nullptr)
        return 1;
    assert_struct_common_fsobject(f);
    free_fso_surface(&f);
    return 1;
}
