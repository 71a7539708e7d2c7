// The fso slots of the direct-access transducer. A transition handle is 12 bytes: the
// state's base, the letter and the output; a state's transitions are found by trying the
// 256 letters in order, so the slots need no table beside the packed ones.
#include "qvfs/repr/tr_d143_fso.h"

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/tr_d143.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Presents the packed table through the generic fso interface: the callbacks gathered in
// tr_d143_slots reach the transducer through the fso's surface pointer and answer with table
// lookups. A walk takes a handle from getTransX, fills it with firstTransX or firstTransLetX and
// moves it on with nextTransX; labels come from the handle alone, while the target is looked up
// again. A wrapper holds one use of its transducer, which rmO and destroy give back through
// rm_tr_d143. The functions after the slot table build the wrappers and chain the fso record's
// image with the transducer's.
struct d143_transition {
    uint32_t base;
    uint32_t letter;
    uint32_t output;
};
// sizeTransX reports the constant while handles are written as the struct, so storage sized by the
// constant would be overrun if a field were added to one and not the other.
static_assert(sizeof(d143_transition) == TR_D143_TRANS_X_SIZE);

// Nothing is checked here: surface is null in a record fresh from init_fso_tr_d143, and the
// walking slots need a transducer in place.
tr_d143 *transducer_of(fso *f)
{
    return static_cast<tr_d143 *>(f->surface);
}

// The transition of base on the first letter at or after from, or null.
void *transition_from(fso *f, void *t, uint32_t base, uint32_t from)
{
    const tr_d143 *tr = transducer_of(f);
    // from may be 256, after letter 255; the loop then does not run and the walk ends with null.
    for (uint32_t l = from; l < TR_D143_ROW; l++)
        if (const uint32_t slot = transition_tr_d143(tr, base, l); slot != QV_NONE) {
            // The handle is written only on a hit, so a walk that ends leaves it on its last
            // transition.
            auto *handle = static_cast<d143_transition *>(t);
            *handle = {base, l, tr->output[slot]};
            return t;
        }
    return nullptr;
}

int32_t stateType_tr_d143(fso *f, uint32_t s)
{
    return static_cast<int32_t>(state_type_tr_d143(transducer_of(f), s));
}

void *getTransX_tr_d143(fso *)
{
    return qv_alloc0(sizeof(d143_transition));
}

void freeTransX_tr_d143(fso *, void *t)
{
    qv_free(t);
}

void *firstTransX_tr_d143(fso *f, void *t, uint32_t s)
{
    return transition_from(f, t, s, 0);
}

// A handle on letter 97 resumes the search at 98. Base and letter are passed by value, so
// transition_from may overwrite the same handle.
void *nextTransX_tr_d143(fso *f, void *t)
{
    const auto *handle = static_cast<const d143_transition *>(t);
    return transition_from(f, t, handle->base, handle->letter + 1);
}

// The letter is looked up directly instead of scanning the row, and as in transition_from a miss
// leaves the handle untouched.
void *firstTransLetX_tr_d143(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    const tr_d143 *tr = transducer_of(f);
    const uint32_t slot = transition_tr_d143(tr, s, l);
    if (slot == QV_NONE)
        return nullptr;
    *static_cast<d143_transition *>(t) = {s, l, tr->output[slot]};
    return t;
}

void *nextTransLetX_tr_d143(fso *, void *, uint32_t, uint32_t)
{
    return nullptr;   // one transition per letter
}

// L must have room for two words, one for each band.
void labelsX_tr_d143(fso *, uint32_t *L, void *t)
{
    const auto *handle = static_cast<const d143_transition *>(t);
    L[0] = handle->letter;
    L[1] = handle->output;
}

uint32_t labelX_tr_d143(fso *, void *t, uint32_t b)
{
    const auto *handle = static_cast<const d143_transition *>(t);
    return b == 0 ? handle->letter : b == 1 ? handle->output : 0;
}

// The handle does not keep its slot, so the lookup is repeated from base and letter; a handle that
// names no transition gives QV_NONE.
uint32_t arrStateX_tr_d143(fso *f, void *t)
{
    const auto *handle = static_cast<const d143_transition *>(t);
    const tr_d143 *tr = transducer_of(f);
    const uint32_t slot = transition_tr_d143(tr, handle->base, handle->letter);
    return slot == QV_NONE ? QV_NONE : target_tr_d143(tr, slot);
}

fso *init_new_fso_slot_tr_d143(fso *f)
{
    return init_new_fso_tr_d143(f);
}

// The band argument is ignored: both bands are given the one alphabet kept in alph0.
alph_o *getAlph_tr_d143(fso *f, uint32_t)
{
    return first_use_alph_fsobject(f, &f->alph0, [] { return get_alp_ascii_alph_o('0'); });
}

// Stream form of the wrapper: int32 tag, nb_states, nb_transitions, then the body.
int write_slot_tr_d143(fso *f, FILE *file)
{
    qv_file_sink out(file);
    // read_slot_tr_d143 begins at the counts, so whoever dispatches on this tag has to consume it
    // first. The body then starts with its own type word.
    out.i32(TR_D143_TYPE);
    out.u32(f->nb_states);
    out.u32(f->nb_transitions);
    return out.ok && write_tr_d143(file, transducer_of(f)) != 0 ? 1 : 0;
}

int read_slot_tr_d143(fso *f, FILE *file)
{
    uint32_t nb_states = 0, nb_transitions = 0;
    {
        // The source lives only in this block because read_tr_d143 goes on reading from the FILE
        // itself.
        qv_file_source in(file);
        if (!in.need(8, "TR_D143 fso") || !in.u32(&nb_states) || !in.u32(&nb_transitions))
            return 0;   // the truncation error is raised
    }
    tr_d143 *tr = read_tr_d143(file);
    if (tr == nullptr)
        return 0;
    // Generic walks trust the record's counts: they must be the transducer's, which were checked.
    if (nb_states != tr->nb_states || nb_transitions != tr->nb_trans) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt TR_D143 transducer: %s\n", "the fso counts differ from the transducer's");
        // No wrapper has taken a use of the new record yet, so this call frees it.
        rm_tr_d143(tr, 0);
        return 0;
    }
    // The previous transducer is given up only once the new one is read and its counts agree; a
    // failed read leaves f as it was.
    if (f->surface != nullptr)
        rm_tr_d143(transducer_of(f), 0);
    // This is the wrapper's own use, which release_transducer or destroy_tr_d143 gives back later.
    tr->count++;
    f->surface = tr;
    f->nb_states = nb_states;
    f->nb_transitions = nb_transitions;
    f->type = static_cast<uint32_t>(TR_D143_TYPE);
    return 1;
}

void release_transducer(fso *f)
{
    rm_tr_d143(transducer_of(f), 0);
}

void destroy_tr_d143(fso *f)
{
    // The pointer is fetched first because f can no longer be read once its record is freed.
    tr_d143 *tr = transducer_of(f);
    free_fso_record(f);
    rm_tr_d143(tr, 0);
}

void rmO_tr_d143(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_transducer);
}

struct props *props_tr_d143(fso *f)
{
    return transducer_of(f)->props;
}

int consecutiveStates_tr_d143(fso *)
{
    return 0;   // states are named by their bases
}

uint64_t memFSO_slot_tr_d143(fso *f)
{
    return memFSO_tr_d143(f);
}

uint64_t serializeFSO_slot_tr_d143(fso *f, void *place)
{
    return serializeFSO_tr_d143(f, place);
}

// init_fso_tr_d143_with_plmr copies this table by value into the record, so a changed entry
// reaches only records made afterwards.
const fso_slots tr_d143_slots = {
    .spaceDim = fso_constant<uint32_t{2}>,
    .stateType = stateType_tr_d143,
    .sizeTransX = fso_constant<uint32_t{TR_D143_TRANS_X_SIZE}>,
    .getTransX = getTransX_tr_d143,
    .freeTransX = freeTransX_tr_d143,
    .firstTransX = firstTransX_tr_d143,
    .nextTransX = nextTransX_tr_d143,
    .firstTransLetX = firstTransLetX_tr_d143,
    .nextTransLetX = nextTransLetX_tr_d143,
    .labelsX = labelsX_tr_d143,
    .labelX = labelX_tr_d143,
    .arrStateX = arrStateX_tr_d143,
    .init_new_fso = init_new_fso_slot_tr_d143,
    .getAlph = getAlph_tr_d143,
    .write = write_slot_tr_d143,
    .read = read_slot_tr_d143,
    .destroy = destroy_tr_d143,
    .rmO = rmO_tr_d143,
    .freeSurface = free_fso_record,
    .props = props_tr_d143,
    .directAccess = fso_constant<int{1}>,
    .consecutiveStates = consecutiveStates_tr_d143,
    .memFSO = memFSO_slot_tr_d143,
    .serializeFSO = serializeFSO_slot_tr_d143,   // no editing slot: the transducer is frozen
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Records and wrappers.

fso *init_fso_tr_d143_with_plmr(plmr *pool)
{
    fso *f = init_fso_with_plmr(pool);
    if (f == nullptr)
        return nullptr;
    f->slots = tr_d143_slots;
    f->type = static_cast<uint32_t>(TR_D143_TYPE);
    return f;
}

fso *init_fso_tr_d143()
{
    return init_fso_tr_d143_with_plmr(nullptr);
}

fso *tr_d143_to_fsobject(tr_d143 *tr)
{
    if (QV_FAILED(tr != nullptr))
        return nullptr;
    return wrap_fsobject(tr, static_cast<uint32_t>(TR_D143_TYPE), tr_d143_slots, tr->nb_states, tr->nb_trans);
}

// The model argument is ignored. If wrapping fails, nobody holds the new transducer, so it is
// removed here.
fso *init_new_fso_tr_d143(fso *)
{
    tr_d143 *tr = init_tr_d143();
    if (tr == nullptr)
        return nullptr;
    fso *f = tr_d143_to_fsobject(tr);
    if (f == nullptr)
        rm_tr_d143(tr, 0);
    return f;
}

int assert_struct_tr_d143(tr_d143 *tr)
{
    fso *f = tr_d143_to_fsobject(tr);
    if (f == nullptr)
        return 1;
    assert_struct_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Memory image: the fso record at 0, the transducer's image after it at the next multiple
// of 8.

uint64_t memFSO_tr_d143(fso *f)
{
    return mem_fso_image(f, mem_tr_d143(transducer_of(f)));
}

// The lambda only restores the surface's type, which the generic serializer carries as a void
// pointer.
uint64_t serializeFSO_tr_d143(fso *f, void *buffer)
{
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_tr_d143(place, static_cast<const tr_d143 *>(surface));
    });
}

// The first lambda relocates and checks the transducer's tables; the second reads the state and
// transition counts from that relocated record.
fso *offset_pointersFSO_tr_d143_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(TR_D143_TYPE), init_fso_tr_d143,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_tr_d143_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *tr = static_cast<const tr_d143 *>(surface);
                                  *nb_states = tr->nb_states;
                                  *nb_transitions = tr->nb_trans;
                              });
}
