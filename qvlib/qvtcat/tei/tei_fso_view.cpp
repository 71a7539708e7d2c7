// The generic fso face of the lattice automaton: each slot reads or writes the tei_fso the
// view holds, so generic algorithms walk the lattice in place.
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"

namespace {

// Does not look at the view's type: the slots below are installed together with FSO_TEI, and other
// callers go through tei_fso_of_fsobject, which checks. The slots that read the automaton need a
// view that already has one.
tei_fso *of(fso *view)
{
    return static_cast<tei_fso *>(view->surface);
}

uint32_t current(void *cursor)
{
    return *static_cast<uint32_t *>(cursor);
}

uint32_t at(const tei_fso *a, uint32_t transition, tei_fso_field which)
{
    return static_cast<uint32_t>(get_at_dl_tab(a->trans_table, transition + which));
}

}  // namespace

uint32_t spaceDim_tei_fso(fso *view)
{
    return of(view)->dimension;
}

int32_t stateType_tei_fso(fso *view, uint32_t state)
{
    return get_at_dl_tab(of(view)->state_types, state);
}

void setStateType_tei_fso(fso *view, uint32_t state, int32_t type)
{
    set_at_dl_tab(of(view)->state_types, state, type);
}

// A cursor is one uint32_t, the identifier of the current transition, hence four bytes; getTransX
// allocates eight.
uint32_t sizeTransX_tei_fso(fso *)
{
    return 4;
}

void *getTransX_tei_fso(fso *)
{
    return qv_alloc0(8);
}

void freeTransX_tei_fso(fso *, void *cursor)
{
    qv_free(cursor);
}

// Starts at the head of the state's list. The state is checked against the automaton's own count
// because entries beyond it may survive from before a clear. On null the cursor is left unwritten,
// so it must not be read.
void *firstTransX_tei_fso(fso *view, void *cursor, uint32_t state)
{
    tei_fso *a = of(view);
    if (cursor == nullptr || state >= a->nb_states)   // no cursor: getTransX had no memory
        return nullptr;
    auto first = static_cast<uint32_t>(get_at_dl_tab(a->first_trans, state));
    if (first == QV_NONE)
        return nullptr;
    *static_cast<uint32_t *>(cursor) = first;
    return cursor;
}

// Needs a cursor that firstTransX has set. At the end of the list it returns null and leaves the
// cursor on the last transition.
void *nextTransX_tei_fso(fso *view, void *cursor)
{
    uint32_t next = at(of(view), current(cursor), TEI_FSO_NEXT);
    if (next == QV_NONE)
        return nullptr;
    *static_cast<uint32_t *>(cursor) = next;
    return cursor;
}

void labelsX_tei_fso(fso *view, uint32_t *labels, void *cursor)
{
    tei_fso *a = of(view);
    // The label fields are adjacent, so bands 0 and 1 read offsets 4 and 5; labels needs room for
    // two values.
    for (uint32_t b = 0; b < a->dimension; b++)
        labels[b] = at(a, current(cursor), static_cast<tei_fso_field>(TEI_FSO_LABEL0 + b));
}

// The band is added to offset 4 unchecked and must be 0 or 1: 2 would give offset 6, already in
// the following record.
uint32_t labelX_tei_fso(fso *view, void *cursor, uint32_t band)
{
    return at(of(view), current(cursor), static_cast<tei_fso_field>(TEI_FSO_LABEL0 + band));
}

uint32_t arrStateX_tei_fso(fso *view, void *cursor)
{
    return at(of(view), current(cursor), TEI_FSO_ARRIVAL);
}

uint32_t addState_tei_fso(fso *view)
{
    // The view keeps its own copy of the count, refreshed here; when memory ran out both stay as
    // they were.
    view->nb_states = add_state_tei_fso(of(view));
    return view->nb_states;
}

void addTrans_tei_fso(fso *view, uint32_t source, const uint32_t *labels, uint32_t arrival)
{
    tei_fso *a = of(view);
    add_trans_tei_fso(a, source, labels[0], labels[1], arrival);
    // A new transition may break what was known of the graph's shape.
    if (a->properties->tree == PROP_YES)
        a->properties->tree = PROP_UNKNOWN;
    // Only a known yes is withdrawn: a graph that already has a cycle keeps it whatever is added.
    if (a->properties->acyclic == PROP_YES)
        a->properties->acyclic = PROP_UNKNOWN;
    // Taken from the live count rather than incremented, so a refused transition is not counted
    // and earlier deletions show up.
    view->nb_transitions = static_cast<uint32_t>(a->nb_trans);
}

alph_o *getAlph_tei_fso(fso *view, uint32_t band)
{
    tei_fso *a = of(view);
    return band < a->dimension ? a->alphabets[band] : nullptr;
}

void setAlph_tei_fso(fso *view, uint32_t band, alph_o *alphabet)
{
    tei_fso *a = of(view);
    if (band < a->dimension)
        keep_alph_fsobject(&a->alphabets[band], alphabet, view->owner);
}

void clearFSO_tei_fso(fso *view)
{
    clear_tei_fso(of(view));
    view->nb_states = 0;
    view->nb_transitions = 0;
}

void rmO_tei_fso(fso *view, int32_t owner)
{
    // The last use gives back the view's use of the automaton before the record goes; a view that
    // never got an automaton passes null, which rm_tei_fso accepts. With more uses, a matching
    // owner just lowers the view's count and the automaton is not touched.
    if (view->count < 2) {
        rm_tei_fso(of(view), owner);
        view->surface = nullptr;
        free_fso_record(view);
    } else if (view->owner == owner) {
        view->count--;
    }
}

props *props_tei_fso(fso *view)
{
    return of(view)->properties;
}

// The slots the lattice offers, in slot order; the others keep the generic empty default.
static const fso_slots tei_fso_slots = {
    .spaceDim = spaceDim_tei_fso,
    .stateType = stateType_tei_fso,
    .setStateType = setStateType_tei_fso,
    .sizeTransX = sizeTransX_tei_fso,
    .getTransX = getTransX_tei_fso,
    .freeTransX = freeTransX_tei_fso,
    .firstTransX = firstTransX_tei_fso,
    .nextTransX = nextTransX_tei_fso,
    .labelsX = labelsX_tei_fso,
    .labelX = labelX_tei_fso,
    .arrStateX = arrStateX_tei_fso,
    .addState = addState_tei_fso,
    .addTrans = addTrans_tei_fso,
    .getAlph = getAlph_tei_fso,
    .setAlph = setAlph_tei_fso,
    .clear = clearFSO_tei_fso,
    .rmO = rmO_tei_fso,
    .props = props_tei_fso,
};

fso *init_fso_tei_fso()
{
    fso *view = init_fso();
    if (view == nullptr)
        return nullptr;
    view->type = FSO_TEI;
    view->slots = tei_fso_slots;
    return view;
}

fso *tei_fso_to_fsobject(tei_fso *automaton)
{
    fso *view = init_fso_tei_fso();
    if (view == nullptr)
        return nullptr;
    view->surface = automaton;
    // The counts are a snapshot. States or transitions added directly to the automaton later do
    // not reach these two fields until a slot of this view refreshes them.
    view->nb_states = automaton->nb_states;
    view->nb_transitions = static_cast<uint32_t>(automaton->nb_trans);
    // Taken last, so a failed view leaves the use count alone; rmO gives this use back. The
    // automaton must not be null.
    automaton->count++;
    return view;
}

tei_fso *tei_fso_of_fsobject(fso *view)
{
    return view != nullptr && view->type == FSO_TEI ? of(view) : nullptr;
}
