// The PDT_L44 slots of the finite-state object: one static row, installed whole by
// init_fso_pdt_l44. Handles of the old interface are 32-bit numbers, so they cannot carry an
// address: they number the cell-sized places of the cell pool's blocks from 1, in chain
// order (nothing else comes from that pool), and stay valid until the transducer is cleared.
#include "qvltk/pdt_l44_fso.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/props.h"
#include "qvltk/pdt_l44.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Presents a pushdown transducer through a table of slot functions that name cells by 32-bit
// handles. Most slots turn a handle into a cell by walking the pool's blocks, work on the cell,
// and turn any cell they return back into a handle, with 0 for none. The record keeps its own
// state and transition counts beside the transducer's, so the slots that change a count update
// both. A maker function puts the table into an empty record, and a wrapper puts it over an
// existing transducer.
constexpr uint64_t CELL_UNIT = sizeof(pdt_l44_cell);
static_assert(CELL_UNIT == 32);

// The cast is unchecked: the record must already have a pdt_l44 as its surface, which a fresh one
// from init_fso_pdt_l44 does not.
pdt_l44 *pdt(fso *f) { return static_cast<pdt_l44 *>(f->surface); }

// With blocks of 320 and 640 bytes, the cell 64 bytes into the second block has 10 places before
// it and 2 within its block, so its handle is 13. The count depends on the order and size of the
// blocks ahead, which must not change while handles are in use. A null cell, one outside the pool
// or a number beyond 32 bits gives 0.
uint32_t handle_of(const pdt_l44 *t, const pdt_l44_cell *cell)
{
    if (cell == nullptr)
        return 0;
    const char *place = reinterpret_cast<const char *>(cell);
    uint64_t before = 0;
    for (const plmr_block *b = t->pool->first; b != nullptr; b = b->next) {
        if (b->memory != nullptr && place >= b->memory && place < b->memory + b->size) {
            const uint64_t handle = before + static_cast<uint64_t>(place - b->memory) / CELL_UNIT + 1;
            return handle <= UINT32_MAX ? static_cast<uint32_t>(handle) : 0;
        }
        before += b->size / CELL_UNIT;
    }
    return 0;
}

// The inverse of handle_of: handle 13 becomes unit 12, the 10 units of a 320-byte first block are
// taken off, and unit 2 of the next block lies at byte 64. Handle 0 and numbers past the last
// block give null.
pdt_l44_cell *cell_of(const pdt_l44 *t, uint32_t h)
{
    if (h == 0)
        return nullptr;
    uint64_t unit = static_cast<uint64_t>(h) - 1;
    for (const plmr_block *b = t->pool->first; b != nullptr; b = b->next) {
        const uint64_t units = b->size / CELL_UNIT;
        if (unit < units)
            return reinterpret_cast<pdt_l44_cell *>(b->memory + unit * CELL_UNIT);
        unit -= units;
    }
    return nullptr;
}

uint32_t letter_of(const pdt_l44_cell *c, uint32_t b)
{
    switch (b) {
    case 0:
        return c->input;
    case 1:
        return c->output;
    case 2:
        return c->pop;
    default:
        return c->push;
    }
}

// The first cell at or after c whose letter of band b is l; null when none.
const pdt_l44_cell *first_with(const pdt_l44_cell *c, uint32_t l, uint32_t b)
{
    for (; c != nullptr; c = c->next)
        if (letter_of(c, b) == l)
            return c;
    return nullptr;
}

int32_t stateType_pdt(fso *f, uint32_t s) { return static_cast<int32_t>(pdt(f)->states[s]->type); }
void setStateType_pdt(fso *f, uint32_t s, int32_t v) { pdt(f)->states[s]->type = static_cast<uint32_t>(v); }
uint32_t firstTrans_pdt(fso *f, uint32_t s) { return handle_of(pdt(f), pdt(f)->states[s]->cells); }
// Each step walks the block chain twice, once to find the cell and once to number its successor.
uint32_t nextTrans_pdt(fso *f, uint32_t h)
{
    const pdt_l44_cell *c = cell_of(pdt(f), h);
    return c == nullptr ? 0 : handle_of(pdt(f), c->next);
}
uint32_t firstTransLet_pdt(fso *f, uint32_t s, uint32_t l, uint32_t b)
{
    return b < PDT_L44_BANDS ? handle_of(pdt(f), first_with(pdt(f)->states[s]->cells, l, b)) : 0;
}
uint32_t nextTransLet_pdt(fso *f, uint32_t l, uint32_t b, uint32_t h)
{
    const pdt_l44_cell *c = cell_of(pdt(f), h);
    // The search starts behind the current cell, otherwise the same one would be found for ever.
    return c != nullptr && b < PDT_L44_BANDS ? handle_of(pdt(f), first_with(c->next, l, b)) : 0;
}
uint32_t label_pdt(fso *f, uint32_t h, uint32_t b)
{
    const pdt_l44_cell *c = cell_of(pdt(f), h);
    return c == nullptr ? QV_NONE : letter_of(c, b);
}
// L needs room for PDT_L44_BANDS letters and is left untouched when the handle names no cell.
void labels_pdt(fso *f, uint32_t *L, uint32_t h)
{
    const pdt_l44_cell *c = cell_of(pdt(f), h);
    for (uint32_t b = 0; b < PDT_L44_BANDS && c != nullptr; b++)
        L[b] = letter_of(c, b);
}
uint32_t arrState_pdt(fso *f, uint32_t h)
{
    const pdt_l44_cell *c = cell_of(pdt(f), h);
    return c == nullptr ? QV_NONE : c->target;
}
void chgArrState_pdt(fso *f, uint32_t h, uint32_t s)
{
    if (pdt_l44_cell *c = cell_of(pdt(f), h))
        c->target = s;
}
// Appends to ds without clearing it. A letter that has no text in its band's alphabet is written
// as its number, at most 10 digits, which fits the buffer.
void vlabel_pdt(d_string *ds, fso *f, uint32_t h, uint32_t b)
{
    const pdt_l44_cell *c = cell_of(pdt(f), h);
    if (c == nullptr || b >= PDT_L44_BANDS)
        return;
    alph_o *a = pdt(f)->alph[b];
    const uint32_t l = letter_of(c, b);
    d_string *text = init_d_string(16);
    if (text == nullptr)
        return;
    if (a != nullptr && getDString_alph_o(a, text, l) == 1) {
        strcat_d_string(ds, get_buff_d_string(text));
    } else {
        char number[16];
        snprintf(number, sizeof number, "%u", l);
        strcat_d_string(ds, number);
    }
    free_d_string(text);
}
void chgLabel_pdt(fso *f, uint32_t h, uint32_t l, uint32_t b)
{
    pdt_l44_cell *c = cell_of(pdt(f), h);
    if (c == nullptr)
        return;
    uint32_t *letters[] = {&c->input, &c->output, &c->pop, &c->push};
    if (b < PDT_L44_BANDS)
        *letters[b] = l;
}
uint32_t addState_pdt(fso *f)
{
    const uint32_t n = add_state_pdt_l44(pdt(f));
    // 0 means the state could not be added, and the record's count then stays as it was.
    if (n != 0)
        f->nb_states = n;
    return n;
}
void addTrans_pdt(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    pdt_l44 *t = pdt(f);
    if (add_tr_pdt_l44_ordered(t, s, L[0], L[1], L[2], L[3], target) == nullptr)
        return;
    // A new cell may close a cycle or join two paths: what held is no longer known.
    if (t->props->acyclic == PROP_YES)
        t->props->acyclic = PROP_UNKNOWN;
    if (t->props->tree == PROP_YES)
        t->props->tree = PROP_UNKNOWN;
    f->nb_transitions = t->nb_trans;
}
// Unlinks the cell but does not give its place back to the pool, so the handles of the other cells
// keep their numbers. Its own next pointer stays too, so a walk standing on it can go on.
void deleteFirstTrans_pdt(fso *f, uint32_t s)
{
    pdt_l44 *t = pdt(f);
    pdt_l44_cell *first = t->states[s]->cells;
    if (first == nullptr)
        return;
    t->states[s]->cells = first->next;
    t->nb_trans--;
    f->nb_transitions = t->nb_trans;
}
// The state is not needed, as the predecessor's handle says where to unlink. A state's first cell
// has no predecessor and must go through deleteFirstTrans_pdt.
void deleteTrans_pdt(fso *f, uint32_t, uint32_t hp, uint32_t h)
{
    pdt_l44 *t = pdt(f);
    pdt_l44_cell *previous = cell_of(t, hp), *cell = cell_of(t, h);
    // Both handles must name neighbours in this order; otherwise nothing is unlinked and the
    // counts stay right.
    if (previous == nullptr || cell == nullptr || previous->next != cell)
        return;
    previous->next = cell->next;
    t->nb_trans--;
    f->nb_transitions = t->nb_trans;
}
alph_o *getAlph_pdt(fso *f, uint32_t b) { return b < PDT_L44_BANDS ? pdt(f)->alph[b] : nullptr; }
void setAlph_pdt(fso *f, uint32_t b, alph_o *a) { set_alph_pdt_l44(pdt(f), b, a); }

int write_pdt_fso(fso *f, FILE *file)
{
    qv_file_sink sink(file);
    // The type number goes out ahead of the transducer, and a failed write of it stops the rest.
    // read_pdt_fso has no step for this number, so it starts at what follows.
    sink.i32(PDT_L44_TYPE);
    return sink.ok && write_pdt_l44(file, pdt(f)) != 0 ? 1 : 0;
}
int read_pdt_fso(fso *f, FILE *file)
{
    pdt_l44 *t = read_pdt_l44(file);
    if (t == nullptr)
        return 0;
    return take_read_surface_fso(f, t, rm_pdt_l44, FSO_PDT_L44, t->nb_states, t->nb_trans);
}
void clear_pdt_fso(fso *f)
{
    clear_pdt_l44(pdt(f));
    f->nb_states = 0;
    f->nb_transitions = 0;
}
// Frees the transducer without regard to its owner, and before the record, through which it is
// reached.
void destroy_pdt(fso *f)
{
    free_pdt_l44(pdt(f));
    free_fso_record(f);
}
void release_surface_pdt(fso *f)
{
    // A record that never received a transducer has nothing to give back.
    if (f->surface != nullptr)
        rm_pdt_l44(pdt(f), 0);
}
void rmO_pdt(fso *f, int32_t owner) { release_fsobject(f, owner, release_surface_pdt); }
struct props *props_pdt(fso *f) { return pdt(f)->props; }

// The designated names must follow the order in which fso_slots declares its members. The
// freeSurface slot frees the record alone, while destroy takes the transducer with it.
const fso_slots pdt_l44_slots = {
    .spaceDim = fso_constant<uint32_t{PDT_L44_BANDS}>,
    .stateType = stateType_pdt,
    .setStateType = setStateType_pdt,
    .firstTrans = firstTrans_pdt,
    .nextTrans = nextTrans_pdt,
    .firstTransLet = firstTransLet_pdt,
    .nextTransLet = nextTransLet_pdt,
    .label = label_pdt,
    .labels = labels_pdt,
    .arrState = arrState_pdt,
    .vlabel = vlabel_pdt,
    .addState = addState_pdt,
    .addTrans = addTrans_pdt,
    .deleteFirstTrans = deleteFirstTrans_pdt,
    .deleteTrans = deleteTrans_pdt,
    .chgLabel = chgLabel_pdt,
    .chgArrState = chgArrState_pdt,
    .getAlph = getAlph_pdt,
    .setAlph = setAlph_pdt,
    .write = write_pdt_fso,
    .read = read_pdt_fso,
    .clear = clear_pdt_fso,
    .destroy = destroy_pdt,
    .rmO = rmO_pdt,
    .freeSurface = free_fso_record,
    .props = props_pdt,
    .directAccess = fso_constant<int{0}>,
};

}   // namespace

fso *init_fso_pdt_l44()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = pdt_l44_slots;
    f->type = FSO_PDT_L44;
    return f;
}

// The counts are a snapshot: states or cells added to t directly, and not through the slots, do
// not show in the record.
fso *pdt_l44_to_fsobject(pdt_l44 *t)
{
    return wrap_fsobject(t, FSO_PDT_L44, pdt_l44_slots, t->nb_states, t->nb_trans);
}
