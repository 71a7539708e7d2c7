// The fso slots of the slot-table transducer. State numbers and handles from generic callers
// are checked against the arrays; the arrays themselves were checked when the transducer was
// compiled, read or relocated, so a walk from a first slot always meets an end slot.
#include "qvfs/repr/tr_lt114_fso.h"

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_lt114.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// The functions from here to the slot table are what generic fso code calls to walk, query, store
// and release the transducer, which each reaches through f->surface. A walk starts from a state's
// first slot and steps one slot at a time until transition_slot meets the end slot. The caller
// owns the handle memory, and it holds nothing but the current slot number. The labels, target and
// next step are therefore all looked up again from that number on each call.
tr_lt114 *transducer_of(fso *f)
{
    return static_cast<tr_lt114 *>(f->surface);
}

// The slot when it holds a transition, else QV_NONE (an end slot or past the slots).
uint32_t transition_slot(const tr_lt114 *tr, uint32_t j)
{
    // With two transitions in state 0 and none in state 1, slots 0 and 1 are transitions, 2 and 3
    // are end slots, and first is {0, 3}. State 1 then starts on an end slot and yields QV_NONE at
    // once.
    return j < tr->target_count && tr->labels[2 * uint64_t{j}] != 0 ? j : QV_NONE;
}

uint32_t first_of(const tr_lt114 *tr, uint32_t s)
{
    return s < tr->nb_states ? transition_slot(tr, tr->first[s]) : QV_NONE;
}

// Scans from slot j to the state's end, assuming no order among the labels. Any nonzero b selects
// the output letter. The comparison uses all 32 bits of l, so a value above 255 matches nothing;
// neither does 0 on the input band.
uint32_t first_with(const tr_lt114 *tr, uint32_t j, uint32_t l, uint32_t b)
{
    for (; j != QV_NONE; j = transition_slot(tr, j + 1))
        if (tr->labels[2 * uint64_t{j} + (b == 0 ? 0 : 1)] == l)
            return j;
    return QV_NONE;
}

// At the end of a walk t keeps its previous slot number and null is returned, so the caller must
// hold on to its own pointer to free the handle.
void *as_handle(void *t, uint32_t j)
{
    if (j == QV_NONE)
        return nullptr;
    *static_cast<uint32_t *>(t) = j;
    return t;
}

uint32_t slot_of(const void *t)
{
    return *static_cast<const uint32_t *>(t);
}

int32_t stateType_tr_lt114(fso *f, uint32_t s)
{
    const tr_lt114 *tr = transducer_of(f);
    return s < tr->nb_states ? tr->types[s] : 0;
}

uint32_t target_at(const tr_lt114 *tr, uint32_t j)
{
    // An end slot passes the range test and gives the QV_NONE stored in it.
    return j < tr->target_count ? static_cast<uint32_t>(tr->targets[j]) : QV_NONE;
}

uint32_t epsilon_tr_lt114(fso *f)
{
    const props *p = transducer_of(f)->props;
    return p->epsilon != nullptr ? p->epsilon[0] : QV_NONE;
}

uint32_t interog_tr_lt114(fso *f)
{
    const props *p = transducer_of(f)->props;
    return p->defaults != nullptr ? p->defaults[0] : QV_NONE;
}

void *getTransX_tr_lt114(fso *)
{
    return qv_alloc0(TR_LT114_TRANS_X_SIZE);
}

void freeTransX_tr_lt114(fso *, void *t)
{
    qv_free(t);
}

void *firstTransX_tr_lt114(fso *f, void *t, uint32_t s)
{
    return as_handle(t, first_of(transducer_of(f), s));
}

// Must be given a handle that a first or next call has filled, since the step is taken from the
// slot number in it.
void *nextTransX_tr_lt114(fso *f, void *t)
{
    return as_handle(t, transition_slot(transducer_of(f), slot_of(t) + 1));
}

void *firstTransLetX_tr_lt114(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b)
{
    const tr_lt114 *tr = transducer_of(f);
    return as_handle(t, first_with(tr, first_of(tr, s), l, b));
}

void *nextTransLetX_tr_lt114(fso *f, void *t, uint32_t l, uint32_t b)
{
    const tr_lt114 *tr = transducer_of(f);
    // Starting one slot further keeps the current match from being returned again. For letters a,
    // b, a in slots 5 to 7, a walk on a gives 5, then 7, then null at end slot 8.
    return as_handle(t, first_with(tr, transition_slot(tr, slot_of(t) + 1), l, b));
}

uint32_t label_at(const tr_lt114 *tr, uint32_t j, uint32_t b)
{
    return j < tr->target_count && b < 2 ? tr->labels[2 * uint64_t{j} + b] : 0;
}

void labelsX_tr_lt114(fso *f, uint32_t *L, void *t)
{
    L[0] = label_at(transducer_of(f), slot_of(t), 0);
    L[1] = label_at(transducer_of(f), slot_of(t), 1);
}

uint32_t labelX_tr_lt114(fso *f, void *t, uint32_t b)
{
    return label_at(transducer_of(f), slot_of(t), b);
}

uint32_t arrStateX_tr_lt114(fso *f, void *t)
{
    return target_at(transducer_of(f), slot_of(t));
}

// Writes into the transducer itself, so other fsos over the same record see the new target. A
// mapped image, an end slot or an unknown state raises an error and changes nothing.
void chgArrStateX_tr_lt114(fso *f, void *t, uint32_t s)
{
    tr_lt114 *tr = transducer_of(f);
    const uint32_t j = slot_of(t);
    if (tr->owner == -1 || transition_slot(tr, j) == QV_NONE || s >= tr->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "Cannot set target %u of TR_LT114 slot %u\n", s, j);
        return;
    }
    tr->targets[j] = static_cast<int32_t>(s);
}

alph_o *getAlph_tr_lt114(fso *f, uint32_t b)
{
    if (b > 1)
        return nullptr;
    // The alphabet is made only when a band is first asked for, through the fso's own field for
    // that band.
    return first_use_alph_fsobject(f, b == 0 ? &f->alph0 : &f->alph1, [] { return get_alp_ascii_alph_o('0'); });
}

void setAlph_tr_lt114(fso *f, uint32_t b, alph_o *a)
{
    set_alph_fsobject(f, b, a);
}

struct props *props_tr_lt114(fso *f)
{
    return transducer_of(f)->props;
}

// The type goes out here and again at the start of the body, so it stands twice in a row.
// read_slot_tr_lt114 starts at the second one, and its caller must have consumed the first.
int write_slot_tr_lt114(fso *f, FILE *file)
{
    qv_file_sink out(file);
    out.i32(TR_LT114_TYPE);
    return out.ok && write_tr_lt114(file, transducer_of(f)) != 0 ? 1 : 0;
}

int read_slot_tr_lt114(fso *f, FILE *file)
{
    // Reading comes before the old transducer is released, so a failed read leaves the fso as it
    // was.
    tr_lt114 *tr = read_tr_lt114(file);
    if (tr == nullptr)
        return 0;
    if (f->surface != nullptr)
        rm_tr_lt114(transducer_of(f), 0);
    // This is the fso's own use, given back by rm_tr_lt114 on release.
    tr->count++;
    f->surface = tr;
    f->nb_states = tr->nb_states;
    f->nb_transitions = tr->nb_trans;
    f->type = static_cast<uint32_t>(TR_LT114_TYPE);
    return 1;
}

void release_transducer(fso *f)
{
    rm_tr_lt114(transducer_of(f), 0);
}

void destroy_tr_lt114(fso *f)
{
    // The pointer is saved first because f cannot be read once its record is freed.
    tr_lt114 *tr = transducer_of(f);
    free_fso_record(f);
    rm_tr_lt114(tr, 0);
}

void rmO_tr_lt114(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_transducer);
}

// freeSurface drops only the fso record and leaves the transducer alone, whereas destroy also
// releases the transducer.
const fso_slots tr_lt114_slots = {
    .spaceDim = fso_constant<uint32_t{2}>,
    .stateType = stateType_tr_lt114,
    .sizeTransX = fso_constant<uint32_t{TR_LT114_TRANS_X_SIZE}>,
    .getTransX = getTransX_tr_lt114,
    .freeTransX = freeTransX_tr_lt114,
    .firstTransX = firstTransX_tr_lt114,
    .nextTransX = nextTransX_tr_lt114,
    .firstTransLetX = firstTransLetX_tr_lt114,
    .nextTransLetX = nextTransLetX_tr_lt114,
    .labelsX = labelsX_tr_lt114,
    .labelX = labelX_tr_lt114,
    .arrStateX = arrStateX_tr_lt114,
    .chgArrStateX = chgArrStateX_tr_lt114,
    .epsilon = epsilon_tr_lt114,
    .interog = interog_tr_lt114,
    .getAlph = getAlph_tr_lt114,
    .setAlph = setAlph_tr_lt114,
    .write = write_slot_tr_lt114,
    .read = read_slot_tr_lt114,
    .destroy = destroy_tr_lt114,
    .rmO = rmO_tr_lt114,
    .freeSurface = free_fso_record,
    .props = props_tr_lt114,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .memFSO = memO_tr_lt114,
    .serializeFSO = serializeO_tr_lt114,
};

}  // namespace

// No transducer is attached here, so the walking slots may be called only after one has been read
// or relocated into surface.
fso *init_fso_tr_lt114_with_plmr(plmr *pool)
{
    fso *f = init_fso_with_plmr(pool);
    if (f == nullptr)
        return nullptr;
    f->slots = tr_lt114_slots;
    f->type = static_cast<uint32_t>(TR_LT114_TYPE);
    return f;
}

fso *init_fso_tr_lt114()
{
    return init_fso_tr_lt114_with_plmr(nullptr);
}

fso *tr_lt114_to_fsobject(tr_lt114 *tr)
{
    if (QV_FAILED(tr != nullptr))
        return nullptr;
    // The copied counts stay right because changing a target alters neither the states nor the
    // number of transitions.
    return wrap_fsobject(tr, static_cast<uint32_t>(TR_LT114_TYPE), tr_lt114_slots, tr->nb_states, tr->nb_trans);
}

int assert_specific_tr_lt114(tr_lt114 *tr)
{
    assert_struct_props(tr->props);
    return 1;
}

int assert_struct_tr_lt114(tr_lt114 *tr)
{
    assert_specific_tr_lt114(tr);
    fso *f = tr_lt114_to_fsobject(tr);
    // Without a wrapper the common checks are skipped and the result is still 1, so the return
    // value does not tell whether they ran.
    if (f == nullptr)
        return 1;
    assert_struct_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

uint64_t memO_tr_lt114(fso *f)
{
    return mem_fso_image(f, mem_tr_lt114(transducer_of(f)));
}

// The buffer must hold the memFSO size, which covers the fso part as well as the transducer.
uint64_t serializeO_tr_lt114(fso *f, void *buffer)
{
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_tr_lt114(place, static_cast<const tr_lt114 *>(surface));
    });
}

fso *offset_pointersFSO_tr_lt114_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    // The shared relocator knows nothing of this record's layout, so the two callbacks relocate
    // the transducer and read the wrapper's counts from it.
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(TR_LT114_TYPE), init_fso_tr_lt114,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_tr_lt114_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *tr = static_cast<const tr_lt114 *>(surface);
                                  *nb_states = tr->nb_states;
                                  *nb_transitions = tr->nb_trans;
                              });
}
