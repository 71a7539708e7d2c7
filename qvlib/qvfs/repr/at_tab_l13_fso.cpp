// The fso slots of the table automaton. A transition iterator is 8 bytes: one past the
// state's last cell and the current cell. The automaton is frozen: every editing slot, and
// every slot of the handle interface, refuses with its message.
#include <cstring>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Lets generic fso code walk, save, load and release the flat table through a set of function
// slots. The record's surface pointer is the table, and most slots cast it and read the arrays
// directly, so a record must have a surface before they are called. A walk allocates an iterator,
// places it on a state with one of the first slots, moves it with the matching next slot and reads
// label and target at its current cell. Transition counts given to the generic code are the number
// of cells.
constexpr char kNotImplemented[] = "Not implemented\n";
constexpr char kUseX[] = "Use firstTransX() instead\n";
constexpr char kObsolete[] = "Obsolete function\n";

// Cell numbers are indexes into the whole cells array, not positions within the state. The
// iterator does not record its state or its table, so it must be used with the record it was
// opened on.
struct tab_transition {
    uint32_t end;       // one past the state's last cell
    uint32_t current;   // the current cell
};
static_assert(sizeof(tab_transition) == 8);

// No test is made here: on a record without a surface this gives null. Only release_table and
// destroy_at_tab_l13 allow for that.
at_tab_l13 *table_of(fso *f)
{
    return static_cast<at_tab_l13 *>(f->surface);
}

tab_transition *handle_of(void *t)
{
    return static_cast<tab_transition *>(t);
}

// A state number past the end answers 0, the same as a state that is not terminal.
int32_t stateType_at_tab_l13(fso *f, uint32_t s)
{
    const at_tab_l13 *t = table_of(f);
    return s < t->nb_states ? static_cast<int32_t>(t->types[s]) : 0;
}

// The editing slots.
void setStateType_refused(fso *, uint32_t, int32_t)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void setStateNumber_refused(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void clear_refused(fso *)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void setAlph_refused(fso *, uint32_t, alph_o *)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void chgLabel_refused(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void chgArrState_refused(fso *, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void chgArrStateX_refused(fso *, void *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
void deleteFirstTransX_refused(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
}
// Null is also what the iterator slots give at the end of a run, so a loop that takes its next
// iterator from this slot stops after the error.
void *deleteTransX_refused(fso *, uint32_t, void *, void *)
{
    QV_RAISE(QV_ERR_ERROR, kNotImplemented);
    return nullptr;
}

// The handle interface.
uint32_t firstTrans_refused(fso *, uint32_t)
{
    // The handle slots deal in plain integers, and the 0 returned after the error is only a
    // filler. Callers have to walk with the X slots, whose iterators hold the run's end as well as
    // the current cell.
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
uint32_t nextTrans_refused(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
uint32_t firstTransLet_refused(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
uint32_t nextTransLet_refused(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
uint32_t label_refused(fso *, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
void labels_refused(fso *, uint32_t *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
}
void vlabel_refused(d_string *, fso *, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
}
uint32_t arrState_refused(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
uint32_t addState_refused(fso *)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
    return 0;
}
void adjustStateSize_refused(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
}
void addTrans_refused(fso *, uint32_t, const uint32_t *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kUseX);
}
void deleteFirstTrans_refused(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kObsolete);
}
void deleteTrans_refused(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, kObsolete);
}

// There is one band, so entry 0 is the only one used. QV_NONE stands for an automaton without an
// epsilon label, as getAlph_at_tab_l13 relies on.
uint32_t epsilon_at_tab_l13(fso *f)
{
    return table_of(f)->props->epsilon[0];
}

uint32_t interog_at_tab_l13(fso *f)
{
    return table_of(f)->props->defaults[0];
}

// The lambda makes the alphabet for the alph0 field of the record. Without an epsilon label the
// character '0' is passed in its place, since QV_NONE does not fit a char. The band argument is
// ignored.
alph_o *getAlph_at_tab_l13(fso *f, uint32_t)
{
    return first_use_alph_fsobject(f, &f->alph0, [f] {
        const uint32_t epsilon = table_of(f)->props->epsilon[0];
        return get_alp_ascii_alph_o(epsilon == QV_NONE ? '0' : static_cast<char>(epsilon));
    });
}

// The type code goes out twice in a row: once here as the tag of the fso, and once as the first
// word of the table's own body. The read slot reads only the body, so the tag must have been
// consumed before it is called.
int write_slot_at_tab_l13(fso *f, FILE *file)
{
    qv_file_sink out(file);
    out.i32(AT_TAB_L13_TYPE);
    return out.ok && write_at_tab_l13(file, table_of(f)) != 0 ? 1 : 0;
}

// On null the table reader has already freed what it had built, so there is nothing to undo here.
int read_slot_at_tab_l13(fso *f, FILE *file)
{
    at_tab_l13 *t = read_at_tab_l13(file);
    if (t == nullptr)
        return 0;
    // The transition count is the cells (walks size by it), not the stored 0.
    return take_read_surface_fso(f, t, rm_at_tab_l13, static_cast<uint32_t>(AT_TAB_L13_TYPE), t->nb_states,
                                 t->nb_cells);
}

// Gives back a use under owner tag 0. A table with another owner, say 5, is left alone by
// rm_at_tab_l13, which matches at_tab_l13_to_fsobject taking a use only when the owner is 0.
void release_table(fso *f)
{
    if (f->surface != nullptr)
        rm_at_tab_l13(table_of(f), 0);
}

void destroy_at_tab_l13(fso *f)
{
    // The pointer is saved first because the record that holds it is freed on the next line.
    // Setting the count to 0 and passing the table's own owner tag gets past both tests in
    // rm_at_tab_l13, so the table goes whatever its count was.
    at_tab_l13 *t = table_of(f);
    free_fso_record(f);
    if (t != nullptr) {
        t->count = 0;
        rm_at_tab_l13(t, t->owner);
    }
}

void rmO_at_tab_l13(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_table);
}

struct props *props_at_tab_l13(fso *f)
{
    return table_of(f)->props;
}

void assertFSO_at_tab_l13(fso *) {}

uint32_t sizeTransX_at_tab_l13(fso *)
{
    return sizeof(tab_transition);
}

// The zeroed iterator has current and end at 0, so a next slot called before a first slot gives
// null instead of reading a cell.
void *getTransX_at_tab_l13(fso *)
{
    return qv_alloc0(sizeof(tab_transition));
}

void freeTransX_at_tab_l13(fso *, void *t)
{
    qv_free(t);
}

// Sets t over s's cells; false when s has none.
bool open_state(const at_tab_l13 *a, tab_transition *t, uint32_t s)
{
    // The iterator is left untouched on failure. After success current is below end: a state with
    // first cell 2 and 3 cells gives current 2 and end 5.
    if (s >= a->nb_states || a->nb_out[s] == 0)
        return false;
    t->current = a->first_cell[s];
    t->end = t->current + a->nb_out[s];
    return true;
}

void *firstTransX_at_tab_l13(fso *f, void *t, uint32_t s)
{
    return open_state(table_of(f), handle_of(t), s) ? t : nullptr;
}

// On the last cell null is returned without moving, so the iterator still names a valid cell. With
// end at 5, a call at current 3 moves to 4, and the next call finds 4 + 1 >= 5 and stops.
void *nextTransX_at_tab_l13(fso *, void *t)
{
    tab_transition *h = handle_of(t);
    if (h->current + 1 >= h->end)
        return nullptr;
    h->current++;
    return t;
}

// From the current cell on, the first with label l; t when found.
void *seek_label(const at_tab_l13 *a, tab_transition *h, uint32_t l)
{
    // Cells keep the order of the source lists and are not assumed sorted by label, so the scan
    // runs to the end of the state. After a miss current equals end, which is no longer a cell of
    // this state, and the label and target slots must not be called on it.
    for (; h->current < h->end; h->current++)
        if (a->cells[h->current] >> 24 == l)
            return h;
    return nullptr;
}

void *firstTransLetX_at_tab_l13(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    const at_tab_l13 *a = table_of(f);
    if (!open_state(a, handle_of(t), s))
        return nullptr;
    return seek_label(a, handle_of(t), l);
}

void *nextTransLetX_at_tab_l13(fso *f, void *t, uint32_t l, uint32_t)
{
    tab_transition *h = handle_of(t);
    // This guard keeps repeated calls after a miss from moving past end. For labels a, b, a in
    // cells 2 to 4, a search for a stops at 2, then at 4, then moves to 5 and gives null; a
    // further call ends here.
    if (h->current >= h->end)
        return nullptr;
    h->current++;
    return seek_label(table_of(f), h, l);
}

// Needs an iterator on which the last first or next slot succeeded; the cell number is not
// checked.
uint32_t arrStateX_at_tab_l13(fso *f, void *t)
{
    return table_of(f)->cells[handle_of(t)->current] & 0xFFFFFFu;
}

uint32_t labelX_at_tab_l13(fso *f, void *t, uint32_t)
{
    return table_of(f)->cells[handle_of(t)->current] >> 24;
}

// L needs room for one label, as the automaton has a single band.
void labelsX_at_tab_l13(fso *f, uint32_t *L, void *t)
{
    L[0] = labelX_at_tab_l13(f, t, 0);
}

uint64_t memFSO_slot_at_tab_l13(fso *f)
{
    return memFSO_at_tab_l13(f);
}

uint64_t serializeFSO_slot_at_tab_l13(fso *f, void *place)
{
    return serializeFSO_at_tab_l13(f, place);
}

// C++ wants the designators in the declaration order of fso_slots, so a new entry has to go in at
// its place there. States are reported as consecutive because the table numbers them from 0 to
// nb_states - 1 without gaps.
const fso_slots at_tab_l13_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_tab_l13,
    .setStateType = setStateType_refused,
    .setStateNumber = setStateNumber_refused,
    .firstTrans = firstTrans_refused,
    .nextTrans = nextTrans_refused,
    .sizeTransX = sizeTransX_at_tab_l13,
    .getTransX = getTransX_at_tab_l13,
    .freeTransX = freeTransX_at_tab_l13,
    .firstTransX = firstTransX_at_tab_l13,
    .nextTransX = nextTransX_at_tab_l13,
    .firstTransLetX = firstTransLetX_at_tab_l13,
    .nextTransLetX = nextTransLetX_at_tab_l13,
    .labelsX = labelsX_at_tab_l13,
    .labelX = labelX_at_tab_l13,
    .arrStateX = arrStateX_at_tab_l13,
    .chgArrStateX = chgArrStateX_refused,
    .deleteFirstTransX = deleteFirstTransX_refused,
    .deleteTransX = deleteTransX_refused,
    .firstTransLet = firstTransLet_refused,
    .nextTransLet = nextTransLet_refused,
    .label = label_refused,
    .labels = labels_refused,
    .arrState = arrState_refused,
    .vlabel = vlabel_refused,
    .epsilon = epsilon_at_tab_l13,
    .interog = interog_at_tab_l13,
    .addState = addState_refused,
    .adjustStateSize = adjustStateSize_refused,
    .addTrans = addTrans_refused,
    .deleteFirstTrans = deleteFirstTrans_refused,
    .deleteTrans = deleteTrans_refused,
    .chgLabel = chgLabel_refused,
    .chgArrState = chgArrState_refused,
    .getAlph = getAlph_at_tab_l13,
    .setAlph = setAlph_refused,
    .write = write_slot_at_tab_l13,
    .read = read_slot_at_tab_l13,
    .clear = clear_refused,
    .destroy = destroy_at_tab_l13,
    .rmO = rmO_at_tab_l13,
    .freeSurface = free_fso_record,
    .props = props_at_tab_l13,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .memFSO = memFSO_slot_at_tab_l13,
    .serializeFSO = serializeFSO_slot_at_tab_l13,
    .assertFSO = assertFSO_at_tab_l13,
};

}  // namespace

fso *init_fso_at_tab_l13_with_plmr(plmr *pool)
{
    fso *f = init_fso_with_plmr(pool);
    if (f == nullptr)
        return nullptr;
    // The slots are copied into the record, but the surface is not set here. Slots that go through
    // table_of can be used only once a table has been attached, for example by the read slot.
    f->slots = at_tab_l13_slots;
    f->type = static_cast<uint32_t>(AT_TAB_L13_TYPE);
    return f;
}

fso *init_fso_at_tab_l13()
{
    return init_fso_at_tab_l13_with_plmr(nullptr);
}

fso *at_tab_l13_to_fsobject(at_tab_l13 *t)
{
    if (QV_FAILED(t != nullptr))
        return nullptr;
    // The record counts the cells: generic walks size their tables by it, and the stored
    // transition field is 0 after conversion.
    return wrap_fsobject(t, static_cast<uint32_t>(AT_TAB_L13_TYPE), at_tab_l13_slots, t->nb_states, t->nb_cells);
}

// Memory image: the fso record at 0, the table's image after it at the next multiple of 8.
uint64_t memFSO_at_tab_l13(fso *f)
{
    return mem_fso_image(f, mem_at_tab_l13(table_of(f)));
}

// The lambda restores the table type, since the generic image writer hands over the surface as an
// untyped pointer.
uint64_t serializeFSO_at_tab_l13(fso *f, void *buffer)
{
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_at_tab_l13(place, static_cast<const at_tab_l13 *>(surface));
    });
}

fso *offset_pointersFSO_at_tab_l13_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    // The callbacks cover what the generic loader cannot know: how to make the record, how to
    // relocate the table, and which counts to take from it. The transition count is again
    // nb_cells, so a record loaded from an image agrees with one that was wrapped or read from a
    // file.
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(AT_TAB_L13_TYPE), init_fso_at_tab_l13,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_at_tab_l13_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *t = static_cast<const at_tab_l13 *>(surface);
                                  *nb_states = t->nb_states;
                                  *nb_transitions = t->nb_cells;
                              });
}
