// The fso slots of the byte-table transducer. Every slot checks the offset it is given
// against the table, since generic callers may name any state number; the runs themselves
// were checked when the transducer was read or relocated.
#include "qvfs/repr/tr_lt113_fso.h"

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_lt113.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Answers the generic fso calls by arithmetic on byte positions in the run table. transition_at,
// first_of and first_with find a position or QV_NONE; old_handle turns it into a handle for the
// plain slots, and as_handle stores it in the caller's 8-byte cursor for the X slots. A walk
// starts with a first call and repeats the next call until 0 or null comes back. Reading into,
// destroying or releasing a wrapper also takes or gives back a use of the transducer behind it.
tr_lt113 *transducer_of(fso *f)
{
    return static_cast<tr_lt113 *>(f->surface);
}

// The transition at position p, or QV_NONE at the run's end (or past the table).
uint32_t transition_at(const tr_lt113 *tr, uint32_t p)
{
    // The test on len comes first: it guards the read of table[p] and keeps len - p from wrapping.
    // The last test demands five whole bytes, so letters and target can be read.
    if (p >= tr->len || tr->table[p] == TR_LT113_END || tr->len - p < TR_LT113_TRANSITION_BYTES)
        return QV_NONE;
    return p;
}

// Skips the terminal marker when there is one. With the run 255, 97, 98, 7, 0, 0, 254 at offset 0
// the first transition is at 1; a run of just 255, 254 lands on the 254 and gives QV_NONE.
uint32_t first_of(const tr_lt113 *tr, uint32_t o)
{
    if (o >= tr->len)
        return QV_NONE;
    return transition_at(tr, tr->table[o] == TR_LT113_TERMINAL ? o + 1 : o);
}

// The first transition at or after position p (within its run) whose letter on the band
// (0 input, any other output) is l.
uint32_t first_with(const tr_lt113 *tr, uint32_t p, uint32_t l, uint32_t b)
{
    // Steps of five bytes keep p on input letters, so an output or target byte equal to 254 is not
    // taken for the end of the run. A letter above 255 matches nothing.
    for (; p != QV_NONE; p = transition_at(tr, p + TR_LT113_TRANSITION_BYTES))
        if (tr->table[p + (b == 0 ? 0 : 1)] == l)
            return p;
    return QV_NONE;
}

// Returns the caller's own storage, so a step of a walk allocates nothing. At the end of a run t
// keeps its former position, and the null result alone tells that the walk is over.
void *as_handle(void *t, uint32_t p)
{
    if (p == QV_NONE)
        return nullptr;
    *static_cast<uint64_t *>(t) = p;
    return t;
}

uint32_t position_of(const void *t)
{
    return static_cast<uint32_t>(*static_cast<const uint64_t *>(t));
}

// Position 0 is a real transition when state 0 is not terminal, hence the shift: position 0
// becomes handle 1 and QV_NONE becomes 0.
uint32_t old_handle(uint32_t p)
{
    return p == QV_NONE ? 0 : p + 1;
}

int32_t stateType_tr_lt113(fso *f, uint32_t o)
{
    const tr_lt113 *tr = transducer_of(f);
    return o < tr->len && tr->table[o] == TR_LT113_TERMINAL ? 1 : 0;
}

uint32_t firstTrans_tr_lt113(fso *f, uint32_t o)
{
    return old_handle(first_of(transducer_of(f), o));
}

uint32_t nextTrans_tr_lt113(fso *f, uint32_t h)
{
    // Takes off the shift, then moves five bytes on: handle 2 is position 1, the next candidate is
    // position 6, and a 254 there gives 0.
    return h == 0 ? 0 : old_handle(transition_at(transducer_of(f), h - 1 + TR_LT113_TRANSITION_BYTES));
}

uint32_t firstTransLet_tr_lt113(fso *f, uint32_t o, uint32_t l, uint32_t b)
{
    const tr_lt113 *tr = transducer_of(f);
    return old_handle(first_with(tr, first_of(tr, o), l, b));
}

uint32_t nextTransLet_tr_lt113(fso *f, uint32_t l, uint32_t b, uint32_t h)
{
    const tr_lt113 *tr = transducer_of(f);
    // Moves past the current transition before searching; a search from h - 1 itself could return
    // the same transition again.
    return h == 0 ? 0 : old_handle(first_with(tr, transition_at(tr, h - 1 + TR_LT113_TRANSITION_BYTES), l, b));
}

uint32_t letter_at(const tr_lt113 *tr, uint32_t p, uint32_t b)
{
    // A band above 1 reads as letter 0 here, whereas first_with takes it as the output band.
    return p >= tr->len || tr->len - p < TR_LT113_TRANSITION_BYTES ? 0 : b == 0 ? tr->table[p] : b == 1 ? tr->table[p + 1] : 0;
}

uint32_t label_tr_lt113(fso *f, uint32_t h, uint32_t b)
{
    return h == 0 ? 0 : letter_at(transducer_of(f), h - 1, b);
}

void labels_tr_lt113(fso *f, uint32_t *L, uint32_t h)
{
    L[0] = label_tr_lt113(f, h, 0);
    L[1] = label_tr_lt113(f, h, 1);
}

uint32_t target_at(const tr_lt113 *tr, uint32_t p)
{
    // Makes the same bounds test as letter_at but reports QV_NONE, because 0 is a valid target:
    // the run of state 0.
    return p >= tr->len || tr->len - p < TR_LT113_TRANSITION_BYTES ? QV_NONE : cel_d_tr_lt113(tr->table + p);
}

uint32_t arrState_tr_lt113(fso *f, uint32_t h)
{
    return h == 0 ? QV_NONE : target_at(transducer_of(f), h - 1);
}

void vlabel_tr_lt113(d_string *ds, fso *f, uint32_t h, uint32_t b)
{
    const char letter = static_cast<char>(label_tr_lt113(f, h, b));
    memcpy_d_string(ds, &letter, 1);
}

uint32_t epsilon_tr_lt113(fso *f)
{
    const props *p = transducer_of(f)->props;
    return p->epsilon != nullptr ? p->epsilon[0] : QV_NONE;
}

uint32_t interog_tr_lt113(fso *f)
{
    const props *p = transducer_of(f)->props;
    return p->defaults != nullptr ? p->defaults[0] : QV_NONE;
}

void *getTransX_tr_lt113(fso *)
{
    // The zeroed cursor reads as position 0, not as none, so a first call must have returned
    // non-null before labels, target or next are asked of it.
    return qv_alloc0(TR_LT113_TRANS_X_SIZE);
}

void freeTransX_tr_lt113(fso *, void *t)
{
    qv_free(t);
}

void *firstTransX_tr_lt113(fso *f, void *t, uint32_t o)
{
    return as_handle(t, first_of(transducer_of(f), o));
}

void *nextTransX_tr_lt113(fso *f, void *t)
{
    // position_of reads the cursor before as_handle overwrites it, so the same t serves as input
    // and result.
    return as_handle(t, transition_at(transducer_of(f), position_of(t) + TR_LT113_TRANSITION_BYTES));
}

void *firstTransLetX_tr_lt113(fso *f, void *t, uint32_t o, uint32_t l, uint32_t b)
{
    const tr_lt113 *tr = transducer_of(f);
    return as_handle(t, first_with(tr, first_of(tr, o), l, b));
}

void *nextTransLetX_tr_lt113(fso *f, void *t, uint32_t l, uint32_t b)
{
    const tr_lt113 *tr = transducer_of(f);
    return as_handle(t, first_with(tr, transition_at(tr, position_of(t) + TR_LT113_TRANSITION_BYTES), l, b));
}

void labelsX_tr_lt113(fso *f, uint32_t *L, void *t)
{
    L[0] = letter_at(transducer_of(f), position_of(t), 0);
    L[1] = letter_at(transducer_of(f), position_of(t), 1);
}

uint32_t labelX_tr_lt113(fso *f, void *t, uint32_t b)
{
    return letter_at(transducer_of(f), position_of(t), b);
}

uint32_t arrStateX_tr_lt113(fso *f, void *t)
{
    return target_at(transducer_of(f), position_of(t));
}

void chgArrStateX_tr_lt113(fso *f, void *t, uint32_t s)
{
    tr_lt113 *tr = transducer_of(f);
    const uint32_t p = position_of(t);
    // Refused for a table that is not the record's own (owner -1), for an offset that three bytes
    // cannot hold, and for a cursor without five bytes behind it. The table is then left
    // unchanged.
    if (tr->owner == -1 || s > TR_LT113_MAX_OFFSET || target_at(tr, p) == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "Cannot set target %u of TR_LT113 transition %u\n", s, p);
        return;
    }
    // Low byte first, the order cel_d_tr_lt113 reads: 70000 is stored as 112, 17, 1 (112 + 17 *
    // 256 + 65536).
    tr->table[p + 2] = static_cast<uint8_t>(s);
    tr->table[p + 3] = static_cast<uint8_t>(s >> 8);
    tr->table[p + 4] = static_cast<uint8_t>(s >> 16);
}

alph_o *getAlph_tr_lt113(fso *f, uint32_t b)
{
    if (b > 1)
        return nullptr;
    return first_use_alph_fsobject(f, b == 0 ? &f->alph0 : &f->alph1, [] { return get_alp_ascii_alph_o('0'); });
}

void setAlph_tr_lt113(fso *f, uint32_t b, alph_o *a)
{
    set_alph_fsobject(f, b, a);
}

struct props *props_tr_lt113(fso *f)
{
    return transducer_of(f)->props;
}

fso *init_new_fso_slot_tr_lt113(fso *f)
{
    return init_new_fso_tr_lt113(f);
}

int write_slot_tr_lt113(fso *f, FILE *file)
{
    // An extra type word goes before the transducer's own form, which has the type in its header
    // too. read_slot_tr_lt113 does not read this word, so it must be consumed before that slot is
    // called.
    qv_file_sink out(file);
    out.i32(TR_LT113_TYPE);
    return out.ok && write_tr_lt113(file, transducer_of(f)) != 0 ? 1 : 0;
}

int read_slot_tr_lt113(fso *f, FILE *file)
{
    // The new transducer is read before the old one is released, so a failed read leaves f as it
    // was.
    tr_lt113 *tr = read_tr_lt113(file);
    if (tr == nullptr)
        return 0;
    if (f->surface != nullptr)
        rm_tr_lt113(transducer_of(f), 0);
    // Counts the wrapper's own use, which release_transducer or destroy_tr_lt113 gives back later.
    tr->count++;
    f->surface = tr;
    f->nb_states = tr->nb_states;
    f->nb_transitions = tr->nb_trans;
    f->type = static_cast<uint32_t>(TR_LT113_TYPE);
    return 1;
}

void release_transducer(fso *f)
{
    rm_tr_lt113(transducer_of(f), 0);
}

void destroy_tr_lt113(fso *f)
{
    // Fetched first, because f must not be read once free_fso_record has had it.
    tr_lt113 *tr = transducer_of(f);
    free_fso_record(f);
    rm_tr_lt113(tr, 0);
}

void rmO_tr_lt113(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_transducer);
}

uint64_t memFSO_slot_tr_lt113(fso *f)
{
    return memFSO_tr_lt113(f);
}

uint64_t serializeFSO_slot_tr_lt113(fso *f, void *place)
{
    return serializeFSO_tr_lt113(f, place);
}

// State numbers are run offsets with gaps between them, so directAccess and consecutiveStates are
// 0: a caller cannot reach the states by counting from 0 to nb_states - 1.
const fso_slots tr_lt113_slots = {
    .spaceDim = fso_constant<uint32_t{2}>,
    .stateType = stateType_tr_lt113,
    .firstTrans = firstTrans_tr_lt113,
    .nextTrans = nextTrans_tr_lt113,
    .sizeTransX = fso_constant<uint32_t{TR_LT113_TRANS_X_SIZE}>,
    .getTransX = getTransX_tr_lt113,
    .freeTransX = freeTransX_tr_lt113,
    .firstTransX = firstTransX_tr_lt113,
    .nextTransX = nextTransX_tr_lt113,
    .firstTransLetX = firstTransLetX_tr_lt113,
    .nextTransLetX = nextTransLetX_tr_lt113,
    .labelsX = labelsX_tr_lt113,
    .labelX = labelX_tr_lt113,
    .arrStateX = arrStateX_tr_lt113,
    .chgArrStateX = chgArrStateX_tr_lt113,
    .firstTransLet = firstTransLet_tr_lt113,
    .nextTransLet = nextTransLet_tr_lt113,
    .label = label_tr_lt113,
    .labels = labels_tr_lt113,
    .arrState = arrState_tr_lt113,
    .vlabel = vlabel_tr_lt113,
    .epsilon = epsilon_tr_lt113,
    .interog = interog_tr_lt113,
    .init_new_fso = init_new_fso_slot_tr_lt113,
    .getAlph = getAlph_tr_lt113,
    .setAlph = setAlph_tr_lt113,
    .write = write_slot_tr_lt113,
    .read = read_slot_tr_lt113,
    .destroy = destroy_tr_lt113,
    .rmO = rmO_tr_lt113,
    .freeSurface = free_fso_record,
    .props = props_tr_lt113,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{0}>,
    .memFSO = memFSO_slot_tr_lt113,
    .serializeFSO = serializeFSO_slot_tr_lt113,
};

}  // namespace

fso *init_fso_tr_lt113_with_plmr(plmr *pool)
{
    fso *f = init_fso_with_plmr(pool);
    if (f == nullptr)
        return nullptr;
    f->slots = tr_lt113_slots;
    f->type = static_cast<uint32_t>(TR_LT113_TYPE);
    return f;
}

fso *init_fso_tr_lt113()
{
    return init_fso_tr_lt113_with_plmr(nullptr);
}

fso *tr_lt113_to_fsobject(tr_lt113 *tr)
{
    if (QV_FAILED(tr != nullptr))
        return nullptr;
    return wrap_fsobject(tr, static_cast<uint32_t>(TR_LT113_TYPE), tr_lt113_slots, tr->nb_states, tr->nb_trans);
}

fso *init_new_fso_tr_lt113(fso *model)
{
    tr_lt113 *tr = init_tr_lt113(model != nullptr ? model->nb_states : 0);
    if (tr == nullptr)
        return nullptr;
    fso *f = tr_lt113_to_fsobject(tr);
    // When wrapping fails the new transducer has no holder, so it is released here.
    if (f == nullptr)
        rm_tr_lt113(tr, 0);
    return f;
}

int assert_specific_tr_lt113(tr_lt113 *tr)
{
    assert_struct_props(tr->props);
    return 1;
}

int assert_struct_tr_lt113(tr_lt113 *tr)
{
    assert_specific_tr_lt113(tr);
    fso *f = tr_lt113_to_fsobject(tr);
    if (f == nullptr)
        return 1;
    assert_struct_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

uint64_t memFSO_tr_lt113(fso *f)
{
    return mem_fso_image(f, mem_tr_lt113(transducer_of(f)));
}

uint64_t serializeFSO_tr_lt113(fso *f, void *buffer)
{
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_tr_lt113(place, static_cast<const tr_lt113 *>(surface));
    });
}

fso *offset_pointersFSO_tr_lt113_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(TR_LT113_TYPE), init_fso_tr_lt113,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_tr_lt113_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  // The surface passed in is the relocated transducer, so the
                                  // wrapper's counts come from a record whose runs were checked.
                                  const auto *tr = static_cast<const tr_lt113 *>(surface);
                                  *nb_states = tr->nb_states;
                                  *nb_transitions = tr->nb_trans;
                              });
}
