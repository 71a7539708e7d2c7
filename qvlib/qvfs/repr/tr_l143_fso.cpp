// The TR_L143 slots of the finite-state object: one static row, installed whole by
// init_fso_tr_l143 and tr_l143_to_fsobject. Iterators of the X interface are 8 bytes holding
// the current cell; handles of the old interface number the 8-byte units of the cell pool's
// blocks from 1, in chain order, so a handle stays valid until the transducer is cleared.
#include "qvfs/repr/tr_l143_fso.h"

#include <cstdio>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

const char do_not_use[] = "Do not use this function\n";
// Both directions of the handle arithmetic use this unit, so cell_of_handle and
// cell_handle_tr_l143 must change together. With 32-bit handles it reaches about 32 GiB of pool.
constexpr uint64_t HANDLE_UNIT = 8;          // cells are 8-aligned in the pool
// Counts the terminator: snprintf cuts a longer text to 99 characters.
constexpr uint32_t VLABEL_BUFFER = 100;

tr_l143 *trans(fso *f) { return static_cast<tr_l143 *>(f->surface); }
// Gives a reference into the iterator's 8 bytes, so assigning to cell_of(t) moves the iterator
// itself.
tr_l143_cell *&cell_of(void *t) { return *static_cast<tr_l143_cell **>(t); }

// Walks the pool's blocks in chain order, taking each size off the offset until it falls inside
// one. If the first block has 80 bytes, handle 16 means offset 120, which is byte 40 of the second
// block. Handle 0 and offsets past the last block give null. Nothing checks that a cell starts
// there, so only handles from cell_handle_tr_l143 are meaningful.
tr_l143_cell *cell_of_handle(const tr_l143 *tr, uint32_t h)
{
    if (h == 0)
        return nullptr;
    uint64_t offset = (static_cast<uint64_t>(h) - 1) * HANDLE_UNIT;
    for (const plmr_block *b = tr->cell_pool->first; b != nullptr; b = b->next) {
        if (offset < b->size)
            return reinterpret_cast<tr_l143_cell *>(b->memory + offset);
        offset -= b->size;
    }
    return nullptr;
}

// The next cell from c on whose letter of band b is l; inputs compare as bytes.
tr_l143_cell *first_with_letter(tr_l143_cell *c, uint32_t l, uint32_t b)
{
    // Neither scan stops at a greater letter, so a match is found even where set_letter has left
    // the list out of order.
    if (b == 0) {
        while (c != nullptr && cel_g1_l143(c) != (l & 0xFFu))
            c = c->next;
    } else {
        while (c != nullptr && c->output != l)
            c = c->next;
    }
    return c;
}

// Changes the letter in place: the cell keeps its position in the list, whatever its new letter. A
// band other than 0 or 1 changes nothing.
void set_letter(tr_l143_cell *c, uint32_t l, uint32_t b)
{
    if (b == 0)
        set_cel_g1_l143(c, l);
    else if (b == 1)
        c->output = l;
}

// Any band other than 0 reads the output, so callers that may get a band above 1 test it first.
uint32_t letter_of(const tr_l143_cell *c, uint32_t b) { return b == 0 ? cel_g1_l143(c) : c->output; }

int32_t stateType_tr_l143(fso *f, uint32_t s) { return static_cast<int32_t>(trans(f)->state[s]->type); }
void setStateType_tr_l143(fso *f, uint32_t s, int32_t v) { trans(f)->state[s]->type = static_cast<uint32_t>(v); }

// Walking a state by handles is refused. The other handle slots still read and change one cell
// whose handle is already known.
uint32_t firstTrans_tr_l143(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, do_not_use);
    return QV_NONE;
}
uint32_t nextTrans_tr_l143(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, do_not_use);
    return QV_NONE;
}

void *getTransX_tr_l143(fso *)
{
    // The iterator starts on no cell. One of the first... slots has to place it before any slot
    // that reads a cell is called.
    void *t = qv_alloc(TR_L143_TRANS_X_SIZE);
    if (t != nullptr)
        cell_of(t) = nullptr;
    return t;
}

void freeTransX_tr_l143(fso *, void *t) { qv_free(t); }

// Gives t itself as the sign of success and null at the end, so a caller tests the result and
// keeps its own pointer to free the iterator.
void *firstTransX_tr_l143(fso *f, void *t, uint32_t s)
{
    cell_of(t) = trans(f)->state[s]->trans;
    return cell_of(t) != nullptr ? t : nullptr;
}

void *nextTransX_tr_l143(fso *, void *t)
{
    // The iterator must be on a cell. After a null result it holds null, and a further step would
    // read through that.
    cell_of(t) = cell_of(t)->next;
    return cell_of(t) != nullptr ? t : nullptr;
}

void *firstTransLetX_tr_l143(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b)
{
    cell_of(t) = first_with_letter(trans(f)->state[s]->trans, l, b);
    return cell_of(t) != nullptr ? t : nullptr;
}

void *nextTransLetX_tr_l143(fso *, void *t, uint32_t l, uint32_t b)
{
    // Starts at the following cell, since the current one already matched and would be found
    // again.
    cell_of(t) = first_with_letter(cell_of(t)->next, l, b);
    return cell_of(t) != nullptr ? t : nullptr;
}

void labelsX_tr_l143(fso *, uint32_t *L, void *t)
{
    L[0] = cel_g1_l143(cell_of(t));
    L[1] = cell_of(t)->output;
}
uint32_t labelX_tr_l143(fso *, void *t, uint32_t b) { return letter_of(cell_of(t), b); }
uint32_t arrStateX_tr_l143(fso *, void *t) { return cel_d_l143(cell_of(t)); }

// A target above 16777215 raises the error in target_fits_tr_l143 and the cell keeps its old
// target.
void chgArrStateX_tr_l143(fso *, void *t, uint32_t s)
{
    if (target_fits_tr_l143(s))
        set_cel_d_l143(cell_of(t), s);
}

void deleteFirstTransX_tr_l143(fso *f, uint32_t s)
{
    tr_l143 *tr = trans(f);
    tr_l143_cell *first = tr->state[s]->trans;
    if (first == nullptr)
        return;
    // The cell is only unlinked; its memory stays in the pool until the pool is cleared.
    tr->state[s]->trans = first->next;
    tr->nb_trans--;
    // The record keeps its own copy of the transition count, so each deletion lowers both.
    f->nb_transitions--;
}

// Unless t is on the first cell, tp must be on the cell directly before it. The iterator t ends on
// the successor, so a deleting loop must not advance it again. With cells A, B, C, tp on A and t
// on B, A is linked to C and t moves to C, while tp is already right for deleting C.
void *deleteTransX_tr_l143(fso *f, uint32_t s, void *tp, void *t)
{
    tr_l143 *tr = trans(f);
    tr_l143_cell *gone = cell_of(t);
    // The first cell has no cell before it: its predecessor is the state itself.
    if (tr->state[s]->trans == gone || tp == nullptr || cell_of(tp) == nullptr)
        tr->state[s]->trans = gone->next;
    else
        cell_of(tp)->next = gone->next;
    tr->nb_trans--;
    f->nb_transitions--;
    cell_of(t) = gone->next;
    return cell_of(t) != nullptr ? t : nullptr;
}

uint32_t firstTransLet_tr_l143(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, do_not_use);
    return QV_NONE;
}
uint32_t nextTransLet_tr_l143(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, do_not_use);
    return QV_NONE;
}

uint32_t label_tr_l143(fso *f, uint32_t h, uint32_t b)
{
    const tr_l143_cell *c = cell_of_handle(trans(f), h);
    // 0 answers a dead handle or a wrong band, but it can also be a real letter; arrState tells a
    // dead handle apart by QV_NONE.
    return c == nullptr || b > 1 ? 0 : letter_of(c, b);
}

void labels_tr_l143(fso *f, uint32_t *L, uint32_t h)
{
    const tr_l143_cell *c = cell_of_handle(trans(f), h);
    L[0] = c != nullptr ? cel_g1_l143(c) : 0;
    L[1] = c != nullptr ? c->output : 0;
}

uint32_t arrState_tr_l143(fso *f, uint32_t h)
{
    const tr_l143_cell *c = cell_of_handle(trans(f), h);
    return c != nullptr ? cel_d_l143(c) : QV_NONE;
}

void chgLabel_tr_l143(fso *f, uint32_t h, uint32_t l, uint32_t b)
{
    if (tr_l143_cell *c = cell_of_handle(trans(f), h))
        set_letter(c, l, b);
}

void chgArrState_tr_l143(fso *f, uint32_t h, uint32_t s)
{
    tr_l143_cell *c = cell_of_handle(trans(f), h);
    // The handle is tested first, so a dead one returns quietly without raising the target error.
    if (c != nullptr && target_fits_tr_l143(s))
        set_cel_d_l143(c, s);
}

alph_o *getAlph_tr_l143(fso *f, uint32_t b);

// Leaves ds untouched for a dead handle, a band above 1, or an output alphabet that is missing or
// has no getString.
void vlabel_tr_l143(d_string *ds, fso *f, uint32_t h, uint32_t b)
{
    const tr_l143_cell *c = cell_of_handle(trans(f), h);
    if (c == nullptr || b > 1)
        return;
    char text[VLABEL_BUFFER];
    const uint32_t kind = trans(f)->output_kind;
    if (b == 0 || kind == TR_L143_OUT_BYTES) {
        // %c keeps the low byte only, so an output of 321 is shown as letter 65, \"A\".
        snprintf(text, sizeof text, "%c", static_cast<int>(letter_of(c, b)));
    } else if (kind == TR_L143_OUT_INTEGERS) {
        // Outputs are shown signed: 4294967295 appears as -1.
        snprintf(text, sizeof text, "%d", static_cast<int>(c->output));
    } else {
        alph_o *alphabet = getAlph_tr_l143(f, 1);
        if (alphabet == nullptr || alphabet->slots.getString == nullptr)
            return;
        alphabet->slots.getString(alphabet, text, sizeof text, c->output);
    }
    strcpy_d_string(ds, text);
}

uint32_t epsilon_tr_l143(fso *f) { return trans(f)->props->epsilon[0]; }
uint32_t interog_tr_l143(fso *f) { return trans(f)->props->defaults[0]; }

// add_state_tr_l143 gives the new number of states, so a result of 5 means state 4 was made. The
// record's count is updated in the same step.
uint32_t addState_tr_l143(fso *f)
{
    const uint32_t count = add_state_tr_l143(trans(f));
    if (count == 0)
        return QV_NONE;   // the error is raised
    f->nb_states = count;
    return count - 1;
}

void addTrans_tr_l143(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    tr_l143 *tr = trans(f);
    if (add_tr_trl143_ordered(tr, s, L[0], L[1], target) == nullptr)
        return;   // refused target or no memory: reported, nothing changed
    // A new transition may close a cycle, so a known yes becomes unknown. A known no stays, as
    // adding a transition cannot remove a cycle.
    if (tr->props->acyclic == PROP_YES)
        tr->props->acyclic = PROP_UNKNOWN;
    if (tr->props->tree == PROP_YES)
        tr->props->tree = PROP_UNKNOWN;
    // Copied rather than incremented: when an equal cell exists, the insertion gives that one back
    // and the count does not change.
    f->nb_transitions = tr->nb_trans;
}

void deleteFirstTrans_tr_l143(fso *, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }
void deleteTrans_tr_l143(fso *, uint32_t, uint32_t, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }

// The record's and the transducer's image; 0 after the output alphabet's refusal.
uint64_t memFSO_tr_l143(fso *f)
{
    const uint64_t surface = mem_image_tr_l143(trans(f));
    // A zero size is passed on as zero; adding the record's size to it would hide the refusal from
    // the caller.
    return surface != 0 ? mem_fso_image(f, surface) : 0;
}

uint64_t serializeFSO_tr_l143(fso *f, void *place)
{
    return serialize_fso_image(f, place, [](void *buffer, const void *surface) {
        return serialize_tr_l143(buffer, static_cast<const tr_l143 *>(surface));
    });
}

// Alphabets made here are cached in the record and go with it.
alph_o *getAlph_tr_l143(fso *f, uint32_t b)
{
    if (b == 0)
        return first_use_alph_fsobject(f, &f->alph0, [] { return get_alp_ascii_alph_o(ALP_ASCII_DEFAULT_EPSILON); });
    if (b != 1)
        return nullptr;
    tr_l143 *tr = trans(f);
    // An alphabet set on the transducer comes before one cached in the record, so setAlph takes
    // effect even after a default was made.
    if (tr->out_alph != nullptr)
        return tr->out_alph;
    if (tr->output_kind == TR_L143_OUT_BYTES)
        return first_use_alph_fsobject(f, &f->alph1, [] { return get_alp_ascii_alph_o(ALP_ASCII_DEFAULT_EPSILON); });
    if (tr->output_kind == TR_L143_OUT_INTEGERS)
        return first_use_alph_fsobject(f, &f->alph1, [] { return new_alp_int_alph_o(ALP_INT_PLAIN); });
    // For the remaining output kinds no default is made, so the result may be null and callers
    // must test it.
    return f->alph1;
}

// Band 1 is the transducer's own output alphabet; its use is held as owner 0, as every
// release of the transducer gives it back.
void setAlph_tr_l143(fso *f, uint32_t b, alph_o *alphabet)
{
    if (b == 1)
        keep_alph_fsobject(&trans(f)->out_alph, alphabet, 0);
    else
        set_alph_fsobject(f, b, alphabet);
}

int write_tr_l143_fso(fso *f, FILE *file)
{
    qv_file_sink sink(file);
    // The type word goes ahead of the body, which begins with its own header word. The read slot
    // below starts at the body, so this word must already have been consumed.
    sink.i32(TR_L143_TYPE);
    return sink.ok && write_tr_l143(file, trans(f)) != 0 ? 1 : 0;
}

int read_tr_l143_fso(fso *f, FILE *file)
{
    tr_l143 *tr = read_tr_l143(file);
    if (tr == nullptr)
        return 0;
    return take_read_surface_fso(f, tr, rm_tr_l143, FSO_TR_L143, tr->nb_states, tr->nb_trans);
}

void clear_tr_l143_fso(fso *f)
{
    f->nb_states = 0;
    f->nb_transitions = 0;
    // Drops states and cells but keeps the table's capacity and the alphabets, so the same record
    // can be filled again.
    clear_tr_l143(trans(f));
}

// Frees the transducer whatever its count of holders, whereas rmO gives back one use. The record
// goes last because trans reads the surface from it.
void destroy_tr_l143(fso *f)
{
    free_tr_l143(trans(f));
    free_fso_record(f);
}

void release_surface_tr_l143(fso *f)
{
    if (f->surface != nullptr)
        rm_tr_l143(trans(f), 0);
}

void rmO_tr_l143(fso *f, int32_t owner) { release_fsobject(f, owner, release_surface_tr_l143); }
struct props *props_tr_l143(fso *f) { return trans(f)->props; }

void *firstRho_tr_l143(fso *, uint32_t *, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, do_not_use);
    return nullptr;
}
void *nextRho_tr_l143(fso *, uint32_t *, void *)
{
    QV_RAISE(QV_ERR_ERROR, do_not_use);
    return nullptr;
}

// Needed after edits made directly on the transducer, which do not reach the record's copies of
// the counts.
void reAdjust_tr_l143(fso *f)
{
    f->nb_states = trans(f)->nb_states;
    f->nb_transitions = trans(f)->nb_trans;
}

// Designated initialisers must follow the order in which fso_slots declares its members. Note that
// freeSurface releases the record alone, while destroy frees the transducer as well.
const fso_slots tr_l143_slots = {
    .spaceDim = fso_constant<uint32_t{TR_L143_BANDS}>,
    .stateType = stateType_tr_l143,
    .setStateType = setStateType_tr_l143,
    .firstTrans = firstTrans_tr_l143,
    .nextTrans = nextTrans_tr_l143,
    .sizeTransX = fso_constant<uint32_t{TR_L143_TRANS_X_SIZE}>,
    .getTransX = getTransX_tr_l143,
    .freeTransX = freeTransX_tr_l143,
    .firstTransX = firstTransX_tr_l143,
    .nextTransX = nextTransX_tr_l143,
    .firstTransLetX = firstTransLetX_tr_l143,
    .nextTransLetX = nextTransLetX_tr_l143,
    .labelsX = labelsX_tr_l143,
    .labelX = labelX_tr_l143,
    .arrStateX = arrStateX_tr_l143,
    .chgArrStateX = chgArrStateX_tr_l143,
    .deleteFirstTransX = deleteFirstTransX_tr_l143,
    .deleteTransX = deleteTransX_tr_l143,
    .firstTransLet = firstTransLet_tr_l143,
    .nextTransLet = nextTransLet_tr_l143,
    .label = label_tr_l143,
    .labels = labels_tr_l143,
    .arrState = arrState_tr_l143,
    .vlabel = vlabel_tr_l143,
    .epsilon = epsilon_tr_l143,
    .interog = interog_tr_l143,
    .addState = addState_tr_l143,
    .addTrans = addTrans_tr_l143,
    .init_new_fso = init_new_fso_tr_l143,
    .deleteFirstTrans = deleteFirstTrans_tr_l143,
    .deleteTrans = deleteTrans_tr_l143,
    .chgLabel = chgLabel_tr_l143,
    .chgArrState = chgArrState_tr_l143,
    .getAlph = getAlph_tr_l143,
    .setAlph = setAlph_tr_l143,
    .write = write_tr_l143_fso,
    .read = read_tr_l143_fso,
    .clear = clear_tr_l143_fso,
    .destroy = destroy_tr_l143,
    .rmO = rmO_tr_l143,
    .freeSurface = free_fso_record,
    .props = props_tr_l143,
    .addRho = fso_on_surface<add_rho_tr_l143>,
    .firstRho = firstRho_tr_l143,
    .nextRho = nextRho_tr_l143,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .reAdjust = reAdjust_tr_l143,
    .memFSO = memFSO_tr_l143,
    .serializeFSO = serializeFSO_tr_l143,
    .assertFSO = fso_on_surface<assert_specific_tr_l143>,
};

}   // namespace

// Attaches no transducer: slots that go through trans can be called only once a surface has been
// set.
fso *init_fso_tr_l143()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = tr_l143_slots;
    f->type = FSO_TR_L143;
    return f;
}

fso *offset_pointersFSO_tr_l143(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(
        image, extent, pool, FSO_TR_L143, init_fso_tr_l143,
        [](const void *place, const image_extent *where, plmr *region) -> void * {
            return offset_pointers_tr_l143_with_plmr(place, where, region);
        },
        [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
            const auto *tr = static_cast<const tr_l143 *>(surface);
            *nb_states = tr->nb_states;
            *nb_transitions = tr->nb_trans;
        });
}

// tr must not be null, as its counts are read before the call.
fso *tr_l143_to_fsobject(tr_l143 *tr)
{
    return wrap_fsobject(tr, FSO_TR_L143, tr_l143_slots, tr->nb_states, tr->nb_trans);
}

fso *init_new_fso_tr_l143(fso *model)
{
    // Only the model's number of states is used, as capacity. The result has no states and the
    // default byte output alphabet.
    tr_l143 *tr = init_tr_l143(model->nb_states);
    if (tr == nullptr)
        return nullptr;
    fso *f = tr_l143_to_fsobject(tr);
    // Without a record nobody else holds the new transducer, so it is freed here.
    if (f == nullptr)
        free_tr_l143(tr);
    return f;
}

// Wraps the transducer in a temporary record to run the common checks. It gives 1 on every path,
// even when no record could be made, so the value carries no verdict.
int assert_struct_tr_l143(tr_l143 *tr)
{
    assert_specific_tr_l143(tr);
    fso *f = tr_l143_to_fsobject(tr);
    if (f == nullptr)
        return 1;
    assert_struct_common_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

uint32_t cell_handle_tr_l143(const tr_l143 *tr, const tr_l143_cell *cell)
{
    if (cell == nullptr)
        return 0;
    const char *place = reinterpret_cast<const char *>(cell);
    uint64_t before = 0;
    for (const plmr_block *b = tr->cell_pool->first; b != nullptr; b = b->next) {
        if (place >= b->memory && place < b->memory + b->size) {
            // Adding 1 keeps 0 free to mean no cell. Byte 40 of the second block, after a first of
            // 80 bytes, gives 120 / 8 + 1 = 16.
            const uint64_t handle = (before + static_cast<uint64_t>(place - b->memory)) / HANDLE_UNIT + 1;
            // A place too far into the pool for 32 bits gives 0 instead of a wrapped number that
            // would name another cell.
            return handle <= UINT32_MAX ? static_cast<uint32_t>(handle) : 0;
        }
        before += b->size;
    }
    return 0;
}
