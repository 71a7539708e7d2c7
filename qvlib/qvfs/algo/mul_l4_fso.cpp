// The MUL_L4 slots of the finite-state object: one static row (and its copy whose read
// slot takes compressed dictionaries), installed whole by the constructors. Iterators of
// the X interface are 8 bytes holding the current node; handles of the old interface are
// the 32-bit pool indices of mul_l4.h. The old iteration itself is not served.
#include "qvfs/algo/mul_l4_fso.h"

#include <algorithm>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

// Adapts a MUL_L4 automaton, kept behind the record's surface pointer, to the slot table through
// which generic algorithms work on a finite-state object. Iterator slots walk a state's singly
// linked list of nodes, and each node's cell array holds the band letters followed by the target
// state. State and transition counts are kept both in the record and in the automaton, so a slot
// that adds, deletes or clears has to leave the two in agreement. Constructors copy a complete row
// of slots into an empty record, and reading, duplicating or wrapping then gives it an automaton.
mul_l4 *aut(fso *f) { return static_cast<mul_l4 *>(f->surface); }
mul_l4_node *&node_of(void *t) { return *static_cast<mul_l4_node **>(t); }
mul_l4_node *handle_node(fso *f, uint32_t h) { return node_of_handle_mul_l4(aut(f), h); }

// Raises the error itself, so callers only have to return their failure value. With 2 bands, b = 1
// passes and b = 2 raises.
bool band_ok(fso *f, uint32_t b)
{
    if (b < aut(f)->nb_bands)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Band %u is outside the %u bands of the automaton\n", b, aut(f)->nb_bands);
    return false;
}

// The test begins at c itself, so continuing a search means passing the node after the last match.
// The whole rest of the list may be scanned, as no letter order is relied on. The band must be
// checked beforehand: an index equal to nb_bands would compare target states instead of letters.
mul_l4_node *first_with_letter(mul_l4_node *c, uint32_t l, uint32_t b)
{
    while (c != nullptr && c->cell[b] != l)
        c = c->next;
    return c;
}

int32_t stateType_mul_l4(fso *f, uint32_t s) { return aut(f)->state[s]->type; }
void setStateType_mul_l4(fso *f, uint32_t s, int32_t v) { aut(f)->state[s]->type = v; }

uint32_t firstTrans_mul_l4(fso *, uint32_t)
{
    QV_RAISE(QV_ERR_WARNING, "Old protocol\n");
    return QV_NONE;
}

void *getTransX_mul_l4(fso *)
{
    // The iterator starts on no node, so a next call made before any first call answers null
    // instead of following an unset pointer.
    void *t = qv_alloc(MUL_L4_TRANS_X_SIZE);
    if (t != nullptr)
        node_of(t) = nullptr;
    return t;
}

void freeTransX_mul_l4(fso *, void *t) { qv_free(t); }

void *firstTransX_mul_l4(fso *f, void *t, uint32_t s)
{
    node_of(t) = aut(f)->state[s]->trans;
    return node_of(t) != nullptr ? t : nullptr;
}

void *nextTransX_mul_l4(fso *, void *t)
{
    // Further calls at the end keep answering null, because the last node still has no successor.
    // The letter search differs: it sets its iterator to null when it runs out.
    if (node_of(t) == nullptr || node_of(t)->next == nullptr)
        return nullptr;   // the iterator keeps the last node
    node_of(t) = node_of(t)->next;
    return t;
}

void *firstTransLetX_mul_l4(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b)
{
    // A refused band leaves the iterator null, exactly like a letter that was not found, so a
    // following nextTransLetX also ends at once.
    node_of(t) = band_ok(f, b) ? first_with_letter(aut(f)->state[s]->trans, l, b) : nullptr;
    return node_of(t) != nullptr ? t : nullptr;
}

void *nextTransLetX_mul_l4(fso *f, void *t, uint32_t l, uint32_t b)
{
    // The null test comes before the band test, so an exhausted iterator ends quietly without
    // raising a band error.
    node_of(t) = node_of(t) != nullptr && band_ok(f, b) ? first_with_letter(node_of(t)->next, l, b) : nullptr;
    return node_of(t) != nullptr ? t : nullptr;
}

void labelsX_mul_l4(fso *f, uint32_t *L, void *t)
{
    std::copy_n(node_of(t)->cell, aut(f)->nb_bands, L);
}
uint32_t labelX_mul_l4(fso *, void *t, uint32_t b) { return node_of(t)->cell[b]; }
void chgLabelX_mul_l4(fso *, void *t, uint32_t b, uint32_t l) { node_of(t)->cell[b] = l; }
// The target sits just past the letters: with 3 bands, cells 0 to 2 are letters and cell 3 is the
// target state.
uint32_t arrStateX_mul_l4(fso *f, void *t) { return node_of(t)->cell[aut(f)->nb_bands]; }
void chgArrStateX_mul_l4(fso *f, void *t, uint32_t s) { node_of(t)->cell[aut(f)->nb_bands] = s; }

// Unlinks the head node without releasing its memory here, and lowers the counts of both automaton
// and record. A state without transitions is left alone, counts included.
void deleteFirstTransX_mul_l4(fso *f, uint32_t s)
{
    mul_l4 *m = aut(f);
    mul_l4_node *first = m->state[s]->trans;
    if (first == nullptr)
        return;
    m->state[s]->trans = first->next;
    m->nb_trans--;
    f->nb_transitions--;
}

// t must stand on a node, and tp on the node directly before it unless t is the first. For a list
// A, B, C with tp on A and t on B, A is linked to C and t moves to C. A deleting loop must
// therefore not call nextTransX after a deletion, or it would skip C, and tp stays where it is.
void *deleteTransX_mul_l4(fso *f, uint32_t s, void *tp, void *t)
{
    mul_l4 *m = aut(f);
    mul_l4_node *gone = node_of(t);
    // The first node has no node before it: its predecessor is the state itself.
    if (m->state[s]->trans == gone || tp == nullptr || node_of(tp) == nullptr)
        m->state[s]->trans = gone->next;
    else
        node_of(tp)->next = gone->next;
    m->nb_trans--;
    f->nb_transitions--;
    node_of(t) = gone->next;
    return node_of(t) != nullptr ? t : nullptr;
}

uint32_t firstTransLet_mul_l4(fso *, uint32_t, uint32_t, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, "Erroneous code -- bad cast\n");
    return QV_NONE;
}

// The old handle forms: a handle naming no node answers the failure value and changes nothing.
uint32_t label_mul_l4(fso *f, uint32_t h, uint32_t b)
{
    const mul_l4_node *node = handle_node(f, h);
    return node != nullptr && band_ok(f, b) ? node->cell[b] : QV_NONE;
}

void labels_mul_l4(fso *f, uint32_t *L, uint32_t h)
{
    if (const mul_l4_node *node = handle_node(f, h))
        std::copy_n(node->cell, aut(f)->nb_bands, L);
}

uint32_t arrState_mul_l4(fso *f, uint32_t h)
{
    const mul_l4_node *node = handle_node(f, h);
    return node != nullptr ? node->cell[aut(f)->nb_bands] : QV_NONE;
}

void chgLabel_mul_l4(fso *f, uint32_t h, uint32_t l, uint32_t b)
{
    mul_l4_node *node = handle_node(f, h);
    if (node != nullptr && band_ok(f, b))
        node->cell[b] = l;
}

void chgArrState_mul_l4(fso *f, uint32_t h, uint32_t s)
{
    if (mul_l4_node *node = handle_node(f, h))
        node->cell[aut(f)->nb_bands] = s;
}

void vlabel_mul_l4(d_string *ds, fso *f, uint32_t h, uint32_t b)
{
    // ds is left untouched when the handle names no node or the band is refused.
    const mul_l4_node *node = handle_node(f, h);
    if (node == nullptr || !band_ok(f, b))
        return;
    alph_o *alphabet = aut(f)->alph[b];
    // Starting from an empty text means a band without an alphabet, or an alphabet without
    // getString, gives an empty label. The last byte is forced to zero afterwards, so the copy
    // stops inside the buffer even if getString filled it completely.
    char text[MUL_L4_LABEL_BUFFER] = "";
    if (alphabet != nullptr && alphabet->slots.getString != nullptr)
        alphabet->slots.getString(alphabet, text, MUL_L4_LABEL_BUFFER, node->cell[b]);
    text[MUL_L4_LABEL_BUFFER - 1] = '\0';
    strcpy_d_string(ds, text);
}

// The slot answers the new state's number, as every representation's does: generic
// algorithms (pruning, reversal) number their states by it. add_state_mul_l4 keeps
// answering the count.
uint32_t addState_mul_l4(fso *f)
{
    const uint32_t count = add_state_mul_l4(aut(f));
    if (count == 0)
        return QV_NONE;   // the error is raised
    f->nb_states = count;
    // States are numbered from 0: adding to an automaton of 3 states gives a count of 4 and the
    // answer 3.
    return count - 1;
}

void addTrans_mul_l4(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    mul_l4 *m = aut(f);
    add_tr_mul_l4_ordered(m, s, L, target);
    // A new transition may close a cycle or give a state a second way in, so a proven YES for
    // either property no longer holds. Other values stay, since adding a transition cannot remove
    // an existing cycle.
    if (m->props->acyclic == PROP_YES)
        m->props->acyclic = PROP_UNKNOWN;
    if (m->props->tree == PROP_YES)
        m->props->tree = PROP_UNKNOWN;
    // Copied from the automaton rather than incremented, so the record agrees with it whatever the
    // insertion did.
    f->nb_transitions = m->nb_trans;
}

fso *init_new_fso_mul_l4(fso *model) { return new_fso_mul_l4(model->nb_states, model->slots.spaceDim(model)); }

fso *duplicate_mul_l4(fso *src, fso *into)
{
    // Tested before anything is allocated or copied, so a buffer of another type is refused
    // unchanged.
    if (into != nullptr && into->type != FSO_MUL_L4) {
        QV_RAISE(QV_ERR_ERROR, "Cannot duplicate an FSO into a buffer of incorrect type\n");
        return nullptr;
    }
    fso *dst = into;
    if (dst == nullptr) {
        dst = new_fso_mul_l4(src->nb_states, src->slots.spaceDim(src));
        if (dst == nullptr)
            return nullptr;
    } else if (dst->surface == nullptr) {
        // An empty record of the type: it gets an automaton of its own to fill.
        mul_l4 *m = init_mul_l4(src->nb_states, src->slots.spaceDim(src));
        if (m == nullptr)
            return nullptr;
        // The record being filled accounts for this one use of the new automaton.
        m->count = 1;
        dst->surface = m;
    }
    fso_cpy(dst, src);
    return dst;
}

void deleteFirstTrans_mul_l4(fso *, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }
void deleteTrans_mul_l4(fso *, uint32_t, uint32_t, uint32_t) { QV_RAISE(QV_ERR_ERROR, "Obsolete function\n"); }

alph_o *getAlph_mul_l4(fso *f, uint32_t b) { return band_ok(f, b) ? aut(f)->alph[b] : nullptr; }

void setAlph_mul_l4(fso *f, uint32_t b, alph_o *alphabet)
{
    if (band_ok(f, b))
        keep_alph_fsobject(&aut(f)->alph[b], alphabet, f->owner);
}

int write_mul_l4_fso(fso *f, FILE *file)
{
    qv_file_sink sink(file);
    sink.i32(MUL_L4_TYPE);
    // The type number goes ahead of the automaton's body, and the body is not attempted once
    // writing the number has failed.
    return sink.ok && write_mul_l4(file, aut(f)) != 0 ? 1 : 0;
}

int take_read(fso *f, mul_l4 *m)
{
    // A failed read arrives here as null and answers 0 before the record is touched.
    if (m == nullptr)
        return 0;
    return take_read_surface_fso(f, m, rm_mul_l4, FSO_MUL_L4, m->nb_states, m->nb_trans);
}

int read_mul_l4_fso(fso *f, FILE *file) { return take_read(f, read_mul_l4(file)); }
int readFSO_mul_l4_compress(fso *f, FILE *file) { return take_read(f, read_mul_l4_compress(file)); }

void clear_mul_l4_fso(fso *f)
{
    f->nb_states = 0;
    f->nb_transitions = 0;
    clear_mul_l4(aut(f));
}

// Frees the automaton and the record outright, without looking at use counts or owner as rmO does.
void destroy_mul_l4(fso *f)
{
    free_mul_l4(aut(f));
    f->surface = nullptr;
    free_fso_record(f);
}

void rmO_mul_l4(fso *f, int32_t owner)
{
    // While other uses remain, only a call from the record's own owner gives one up. With count 2
    // and owner 7, a call by 7 leaves 1 and a call by 8 changes nothing. At count 1 the record
    // goes whoever calls, and the automaton is handed to rm_mul_l4 with the caller's owner.
    if (f->count >= 2) {
        if (f->owner == owner)
            f->count--;
        return;
    }
    if (f->surface != nullptr)
        rm_mul_l4(aut(f), owner);
    free_fso_record(f);
}

struct props *props_mul_l4(fso *f) { return aut(f)->props; }

void addRho_mul_l4(fso *f, uint32_t s, uint32_t b, uint32_t l)
{
    if (band_ok(f, b))
        add_rho_mul_l4(aut(f), s, b, l);
}

// The value travels through out, while the returned cursor is always the end one. out keeps its
// former content when the band is refused or the state has no rho, so a caller should preset it to
// tell these cases apart.
void *firstRho_mul_l4(fso *f, uint32_t *out, uint32_t s, uint32_t b)
{
    if (band_ok(f, b))
        if (const l_list *first = rho_mul_l4(aut(f), s, b))
            *out = static_cast<uint32_t>(first->value);
    return mul_l4_rho_cursor_end();
}

void *nextRho_mul_l4(fso *, uint32_t *, void *) { return mul_l4_rho_cursor_end(); }
// The record's and the automaton's image; 0 after an alphabet's refusal.
uint64_t memFSO_mul_l4(fso *f)
{
    const uint64_t surface = mem_image_mul_l4(aut(f));
    // Zero has to be passed on as it is: adding the record's own size would turn the refusal into
    // a plausible total.
    return surface != 0 ? mem_fso_image(f, surface) : 0;
}

uint64_t serializeFSO_mul_l4(fso *f, void *place)
{
    return serialize_fso_image(f, place, [](void *buffer, const void *surface) {
        return serialize_mul_l4(buffer, static_cast<const mul_l4 *>(surface));
    });
}

const fso_slots mul_l4_slots = {
    .spaceDim = fso_surface_field<&mul_l4::nb_bands>,
    .stateType = stateType_mul_l4,
    .setStateType = setStateType_mul_l4,
    .firstTrans = firstTrans_mul_l4,
    .nextTrans = fso_constant<uint32_t{QV_NONE}>,
    .sizeTransX = fso_constant<uint32_t{MUL_L4_TRANS_X_SIZE}>,
    .getTransX = getTransX_mul_l4,
    .freeTransX = freeTransX_mul_l4,
    .firstTransX = firstTransX_mul_l4,
    .nextTransX = nextTransX_mul_l4,
    .firstTransLetX = firstTransLetX_mul_l4,
    .nextTransLetX = nextTransLetX_mul_l4,
    .labelsX = labelsX_mul_l4,
    .labelX = labelX_mul_l4,
    .arrStateX = arrStateX_mul_l4,
    .chgArrStateX = chgArrStateX_mul_l4,
    .deleteFirstTransX = deleteFirstTransX_mul_l4,
    .deleteTransX = deleteTransX_mul_l4,
    .chgLabelX = chgLabelX_mul_l4,
    .firstTransLet = firstTransLet_mul_l4,
    .nextTransLet = fso_constant<uint32_t{QV_NONE}>,
    .label = label_mul_l4,
    .labels = labels_mul_l4,
    .arrState = arrState_mul_l4,
    .vlabel = vlabel_mul_l4,
    .addState = addState_mul_l4,
    .addTrans = addTrans_mul_l4,
    .init_new_fso = init_new_fso_mul_l4,
    .duplicate = duplicate_mul_l4,
    .deleteFirstTrans = deleteFirstTrans_mul_l4,
    .deleteTrans = deleteTrans_mul_l4,
    .chgLabel = chgLabel_mul_l4,
    .chgArrState = chgArrState_mul_l4,
    .getAlph = getAlph_mul_l4,
    .setAlph = setAlph_mul_l4,
    .write = write_mul_l4_fso,
    .read = read_mul_l4_fso,
    .clear = clear_mul_l4_fso,
    .destroy = destroy_mul_l4,
    .rmO = rmO_mul_l4,
    .freeSurface = free_fso_record,
    .props = props_mul_l4,
    .addRho = addRho_mul_l4,
    .firstRho = firstRho_mul_l4,
    .nextRho = nextRho_mul_l4,
    .orderTrans = fso_on_surface<order_transitions_mul_l4>,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .memFSO = memFSO_mul_l4,
    .serializeFSO = serializeFSO_mul_l4,
};

fso_slots compress_slots()
{
    // Works on a copy, so the ordinary row keeps its own read slot.
    fso_slots slots = mul_l4_slots;
    slots.read = readFSO_mul_l4_compress;
    return slots;
}

// Initialised from the row above, so it must stay below it: objects of one source file are
// initialised in order of definition.
const fso_slots mul_l4_compress_slots = compress_slots();

// Sets the slots and the type but attaches no automaton. Slots that go through the surface need
// one first, which read or duplicate can supply.
fso *empty_record(const fso_slots &slots)
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = slots;
    f->type = FSO_MUL_L4;
    return f;
}

}   // namespace

fso *init_fso_mul_l4() { return empty_record(mul_l4_slots); }
fso *init_fso_mul_l4_compress() { return empty_record(mul_l4_compress_slots); }

fso *offset_pointersFSO_mul_l4(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(
        image, extent, pool, FSO_MUL_L4, init_fso_mul_l4,
        [](const void *place, const image_extent *where, plmr *region) -> void * {
            return offset_pointers_mul_l4_with_plmr(place, where, region);
        },
        [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
            const auto *m = static_cast<const mul_l4 *>(surface);
            *nb_states = m->nb_states;
            *nb_transitions = m->nb_trans;
        });
}

// m must not be null. The counts are taken at this moment, so later changes made directly on m do
// not reach the record.
fso *mul_l4_to_fsobject(mul_l4 *m)
{
    return wrap_fsobject(m, FSO_MUL_L4, mul_l4_slots, m->nb_states, m->nb_trans);
}

fso *new_fso_mul_l4(uint32_t capacity, uint32_t nb_bands)
{
    mul_l4 *m = init_mul_l4(capacity, nb_bands);
    if (m == nullptr)
        return nullptr;
    fso *f = mul_l4_to_fsobject(m);
    // Without a record nothing else refers to the new automaton, so it is released here.
    if (f == nullptr)
        free_mul_l4(m);
    return f;
}

// The answer is 1 on both paths; when no temporary record can be made, only the common checks are
// skipped.
int assert_struct_mul_l4(mul_l4 *m)
{
    assert_struct_props(m->props);
    assert_struct_plmr(m->pool);
    fso *f = mul_l4_to_fsobject(m);
    if (f == nullptr)
        return 1;
    assert_struct_common_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

void display_mul_l4(FILE *file, mul_l4 *m)
{
    fprintf(file, "MUL_L4\n");
    fso *f = mul_l4_to_fsobject(m);
    if (f == nullptr)
        return;
    display_fso(file, f, 1);
    // Only the temporary record is given up; m stays with the caller.
    free_fso_surface(&f);
}
