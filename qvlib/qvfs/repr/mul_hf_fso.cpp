// The fso slots of the Huffman-coded automaton. Reaching a transition decodes every earlier
// transition of its state; finding a state is one look-up in the position mapping. States
// named by a caller are checked against the count: generic walks may name any number.
#include "qvfs/repr/mul_hf_fso.h"

#include <cstring>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_hf.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/code_o.h"
#include "zade/alph_o.h"

namespace {

// One cursor serves any state of the automaton, since firstTransX_mul_hf sets its fields anew.
// letters is declared with one cell but runs on to dim cells, so sizeof(hf_cursor) is the right
// size only for one band: allocate by sizeTransX_mul_hf.
struct hf_cursor {
    int32_t source;
    int32_t target;
    uint32_t position;   // of the next transition
    uint32_t end;        // of the source's bits
    uint32_t letters[1]; // dim of them
};
// sizeTransX_mul_hf adds the letters to this head size, so a field added before letters must
// change the constant too.
static_assert(offsetof(hf_cursor, letters) == MUL_HF_TRANS_X_HEAD);

mul_hf *automaton_of(fso *f)
{
    return static_cast<mul_hf *>(f->surface);
}

// A state outside the automaton has type 0; the test must come first because state_type_mul_hf
// does not check s.
int32_t stateType_mul_hf(fso *f, uint32_t s)
{
    const mul_hf *m = automaton_of(f);
    return s < m->nb_states ? state_type_mul_hf(m, s) : 0;
}

// Four bytes per band follow the head: an automaton of 3 bands needs 16 + 12 = 28 bytes.
uint32_t sizeTransX_mul_hf(fso *f)
{
    return MUL_HF_TRANS_X_HEAD + 4 * automaton_of(f)->dim;
}

void *getTransX_mul_hf(fso *f)
{
    return qv_alloc0(sizeTransX_mul_hf(f));
}

void freeTransX_mul_hf(fso *, void *t)
{
    qv_free(t);
}

// Decodes into the cursor itself, so the previous letters and target are overwritten; a caller
// that still needs them copies them first. At the end of the state the cursor is left as it was,
// and further calls give null again.
void *decode_next(const mul_hf *m, hf_cursor *c)
{
    if (c->position >= c->end)
        return nullptr;
    uint32_t target = 0;
    // The stored offset is relative to the source, which is why the cursor keeps the source for
    // the whole walk.
    c->position = decode_trans_mul_hf(m, static_cast<uint32_t>(c->source), c->position, c->letters, &target);
    c->target = static_cast<int32_t>(target);
    return c;
}

void *firstTransX_mul_hf(fso *f, void *t, uint32_t s)
{
    const mul_hf *m = automaton_of(f);
    if (s >= m->nb_states)
        return nullptr;
    auto *c = static_cast<hf_cursor *>(t);
    uint32_t bits = 0;
    const uint32_t at = state_position_mul_hf(m, s);
    // The type is decoded only to learn its length in bits. With a state at bit 40, a type of 3
    // bits and the next state at bit 60, the transitions occupy bits 43 to 59; a state without
    // transitions has position equal to end and gives null at once.
    m->type_code->slots.ul_decode_bv(m->type_code, m->bits, at, &bits);
    c->source = static_cast<int32_t>(s);
    c->position = at + bits;
    // Valid for the last state too: entry nb_states of the mapping holds the total number of bits.
    c->end = state_position_mul_hf(m, s + 1);
    return decode_next(m, c);
}

void *nextTransX_mul_hf(fso *f, void *t)
{
    return decode_next(automaton_of(f), static_cast<hf_cursor *>(t));
}

// From the transition found (null: none) on, the first whose letter on band b is l.
void *scan_letter(fso *f, void *t, void *found, uint32_t l, uint32_t b)
{
    const mul_hf *m = automaton_of(f);
    // Checked before the loop, as letters has no cell for such a band.
    if (b >= m->dim)
        return nullptr;
    auto *c = static_cast<hf_cursor *>(t);
    // Every remaining transition is tried, whatever the order of the letters, so the scan is right
    // for any band and for states whose letters are not sorted.
    for (; found != nullptr; found = decode_next(m, c))
        if (c->letters[b] == l)
            return c;
    return nullptr;
}

// For a state out of range firstTransX_mul_hf gives null, and the scan then ends without reading
// the cursor.
void *firstTransLetX_mul_hf(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b)
{
    return scan_letter(f, t, firstTransX_mul_hf(f, t, s), l, b);
}

// Steps past the current transition before scanning, so a match is not returned twice. For band
// letters 5, 7, 7 and l = 7, the first call gives the second transition, this one the third, and
// the next call null.
void *nextTransLetX_mul_hf(fso *f, void *t, uint32_t l, uint32_t b)
{
    return scan_letter(f, t, nextTransX_mul_hf(f, t), l, b);
}

// L must have room for dim letters. As with the other label readers, t must hold a transition that
// a first or next call returned.
void labelsX_mul_hf(fso *f, uint32_t *L, void *t)
{
    memcpy(L, static_cast<const hf_cursor *>(t)->letters, 4 * uint64_t{automaton_of(f)->dim});
}

uint32_t labelX_mul_hf(fso *f, void *t, uint32_t b)
{
    return b < automaton_of(f)->dim ? static_cast<const hf_cursor *>(t)->letters[b] : QV_NONE;
}

uint32_t arrStateX_mul_hf(fso *, void *t)
{
    return static_cast<uint32_t>(static_cast<const hf_cursor *>(t)->target);
}

// The new automaton has the same number of bands but none of the states, codes or alphabets of f.
fso *init_new_fso_slot_mul_hf(fso *f)
{
    mul_hf *m = init_mul_hf(automaton_of(f)->dim);
    if (m == nullptr)
        return nullptr;
    fso *made = mul_hf_to_fsobject(m);
    // The wrapper was not made, so nothing else refers to the new automaton and it is freed
    // directly.
    if (made == nullptr)
        free_mul_hf(m);
    return made;
}

// An alphabet kept with the automaton comes first. Otherwise one is made on first use: CHAR for a
// band whose letter code is a byte code, INT for the others, including a code kind that is not
// found. It goes in made_alph, not alph, so write_mul_hf still records the band as having none.
alph_o *getAlph_mul_hf(fso *f, uint32_t b)
{
    mul_hf *m = automaton_of(f);
    if (b >= m->dim)
        return nullptr;
    if (m->alph[b] != nullptr)
        return m->alph[b];
    const code_o_kind *code_kind = find_code_o_kind(m->band_codes[b]->kind);
    const bool bytes = code_kind != nullptr && code_kind->facts.byte_code;
    return first_use_alph_fsobject(f, &m->made_alph[b], [bytes] {
        return bytes ? get_alp_ascii_alph_o('0') : new_alp_int_alph_o(ALP_INT_PLAIN);
    });
}

void setAlph_mul_hf(fso *f, uint32_t b, alph_o *a)
{
    mul_hf *m = automaton_of(f);
    // An alphabet that getAlph_mul_hf made does not count here: such a band still has a null alph
    // entry and is refused.
    if (b >= m->dim || m->alph[b] == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Cannot change an empty alphabet.");
        return;
    }
    alph_o *kept = m->alph[b];
    // Must come before the release below, which could otherwise drop the last use of the alphabet
    // being set.
    if (a == kept)
        return;
    // Only another shell around the very same alphabet object is accepted, since the coded letters
    // keep their meaning only under it.
    if (a == nullptr || a->object != kept->object) {
        QV_RAISE(QV_ERR_ERROR, "Cannot modify the alphabet in a compressed file.");
        return;
    }
    rm_alph_o(kept, m->owner);
    if (a->owner == 0)
        add_count_alph_o(a);
    m->alph[b] = a;
}

struct props *props_mul_hf(fso *f)
{
    return automaton_of(f)->props;
}

// Stream form of the wrapper: int32 tag, nb_states, nb_transitions, then the body.
int write_slot_mul_hf(fso *f, FILE *file)
{
    qv_file_sink out(file);
    // read_slot_mul_hf does not read this tag back: whoever calls it must have consumed it
    // already. write_mul_hf then writes the type once more as the start of its own layout.
    out.i32(MUL_HF_TYPE);
    out.u32(f->nb_states);
    out.u32(f->nb_transitions);
    return out.ok && write_mul_hf(file, automaton_of(f)) != 0 ? 1 : 0;
}

int read_slot_mul_hf(fso *f, FILE *file)
{
    uint32_t nb_states = 0, nb_transitions = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, "mul_hf fso") || !in.u32(&nb_states) || !in.u32(&nb_transitions))
            return 0;   // the truncation error is raised
    }
    mul_hf *m = read_mul_hf(file);
    if (m == nullptr)
        return 0;
    // Generic walks trust the record's counts: they must be the automaton's, which were checked.
    if (nb_states != m->nb_states || nb_transitions != m->nb_trans) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt mul_hf automaton: %s", "the fso counts differ from the automaton's");
        free_mul_hf(m);
        return 0;
    }
    // The old automaton is released only now, so a read that fails leaves f as it was.
    if (f->surface != nullptr)
        rm_mul_hf(automaton_of(f), 0);
    // read_mul_hf gives a record with use count 0; this is the wrapper's use.
    m->count++;
    f->surface = m;
    f->nb_states = nb_states;
    f->nb_transitions = nb_transitions;
    f->type = static_cast<uint32_t>(MUL_HF_TYPE);
    return 1;
}

void release_automaton(fso *f)
{
    rm_mul_hf(automaton_of(f), 0);
}

// Unlike rmO, this frees the automaton whatever its use count, so no other wrapper may still hold
// it. The pointer is fetched first because it lies in the record freed next.
void destroy_mul_hf(fso *f)
{
    mul_hf *m = automaton_of(f);
    free_fso_record(f);
    free_mul_hf(m);
}

void rmO_mul_hf(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_automaton);
}

// freeSurface releases just the fso record and leaves the automaton to its other users.
const fso_slots mul_hf_slots = {
    .spaceDim = fso_surface_field<&mul_hf::dim>,
    .stateType = stateType_mul_hf,
    .sizeTransX = sizeTransX_mul_hf,
    .getTransX = getTransX_mul_hf,
    .freeTransX = freeTransX_mul_hf,
    .firstTransX = firstTransX_mul_hf,
    .nextTransX = nextTransX_mul_hf,
    .firstTransLetX = firstTransLetX_mul_hf,
    .nextTransLetX = nextTransLetX_mul_hf,
    .labelsX = labelsX_mul_hf,
    .labelX = labelX_mul_hf,
    .arrStateX = arrStateX_mul_hf,
    .init_new_fso = init_new_fso_slot_mul_hf,
    .getAlph = getAlph_mul_hf,
    .setAlph = setAlph_mul_hf,
    .write = write_slot_mul_hf,
    .read = read_slot_mul_hf,
    .destroy = destroy_mul_hf,
    .rmO = rmO_mul_hf,
    .freeSurface = free_fso_record,
    .props = props_mul_hf,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .memFSO = memFSO_mul_hf,
    .serializeFSO = serializeFSO_mul_hf,   // no editing slot: the automaton is frozen
};

}  // namespace

// The surface stays empty until read_slot_mul_hf or the relocation fills it; until then slots that
// look into the automaton must not be called.
fso *init_fso_mul_hf()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = mul_hf_slots;
    f->type = static_cast<uint32_t>(MUL_HF_TYPE);
    return f;
}

fso *mul_hf_to_fsobject(mul_hf *m)
{
    if (QV_FAILED(m != nullptr))
        return nullptr;
    return wrap_fsobject(m, static_cast<uint32_t>(MUL_HF_TYPE), mul_hf_slots, m->nb_states, m->nb_trans);
}

uint64_t memFSO_mul_hf(fso *f)
{
    // A size of 0 is passed on as 0; adding the wrapper's size would announce an image that cannot
    // be made.
    const uint64_t bytes = mem_mul_hf(automaton_of(f));
    return bytes != 0 ? mem_fso_image(f, bytes) : 0;
}

uint64_t serializeFSO_mul_hf(fso *f, void *buffer)
{
    // Asked before anything is laid in the buffer, so a refusal does not leave a wrapper image
    // without its automaton.
    if (mem_mul_hf(automaton_of(f)) == 0)
        return 0;   // the record has no image (the error is raised)
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_mul_hf(place, static_cast<const mul_hf *>(surface));
    });
}

fso *offset_pointersFSO_mul_hf(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(MUL_HF_TYPE), init_fso_mul_hf,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_mul_hf_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  // The counts come from the relocated automaton, where the walk
                                  // over its states has confirmed them.
                                  const auto *m = static_cast<const mul_hf *>(surface);
                                  *nb_states = m->nb_states;
                                  *nb_transitions = m->nb_trans;
                              });
}
