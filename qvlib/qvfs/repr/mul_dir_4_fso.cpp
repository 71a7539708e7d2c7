// The fso slots of the direct-access multi-band automaton. A transition iterator is n + 1
// words: the state's base, then the letters of every band in the current cell; the
// transitions of a state are found by trying the key letters in order.
#include "qvfs/repr/mul_dir_4_fso.h"

#include <cstring>

#include "qvfs/core/body_io.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

mul_dir_4 *automaton_of(fso *f)
{
    return static_cast<mul_dir_4 *>(f->surface);
}

// The iterator filled from cell, or null for no cell.
void *fill_iterator(const mul_dir_4 *a, void *t, uint32_t base, uint32_t cell)
{
    // The missing-cell answer becomes null here, so a caller can pass what cell_mul_dir_4 returns
    // straight in without testing it. The iterator's words are left as they were in that case.
    if (cell == MUL_DIR_4_NO_CELL)
        return nullptr;
    auto *words = static_cast<uint32_t *>(t);
    // The cell itself is not stored: base plus key letter gives it back. For base 10 and key
    // letter 3, the cell is 13, words[0] is 10 and the key band's word is 3.
    words[0] = base;
    for (uint32_t b = 0; b < a->nb_bands; b++)
        words[1 + b] = entry_mul_dir_4(a->tables[b], a->widths[b], cell);
    return t;
}

// The transition of base on the first key letter at or after from.
void *transition_from(fso *f, void *t, uint32_t base, uint64_t from)
{
    // Trying letters upward from a starting value makes the transitions of a state come out in
    // increasing key letter, and makes the last key letter found enough to resume from.
    const mul_dir_4 *a = automaton_of(f);
    const uint32_t k = a->key_band;
    const uint64_t last = a->largest[k];
    // The counter is 64 bits wide so that it can pass a largest letter of 0xFFFFFFFF. A 32-bit
    // counter would wrap to 0 there and the loop would not end.
    for (uint64_t l = from; l <= last; l++) {
        const uint64_t cell = uint64_t{base} + l;
        // Cells grow with the letter, so once one lies past the table every later one does too,
        // and the search is over.
        if (cell >= a->len)
            return nullptr;
        // These two values mark empty cells and final states. Without the skip they would pass for
        // transitions: with fill 5, an empty cell 15 holds 5, which is just what base 10 expects
        // there for letter 5.
        if (l == a->fill || l == a->final_mark)
            continue;
        // States share the cells, and the stored letter tells whose a cell is. Base 10 on letter 3
        // and base 12 on letter 1 both look at cell 13; if it holds 3, it belongs to base 10.
        if (entry_mul_dir_4(a->tables[k], a->widths[k], static_cast<uint32_t>(cell)) == l)
            return fill_iterator(a, t, base, static_cast<uint32_t>(cell));
    }
    return nullptr;
}

// Starts with the transition already in t and moves on until band b carries l. A null t passes
// through, so the result of a failed search can be given directly.
void *next_with_letter(fso *f, void *t, uint32_t l, uint32_t b)
{
    const mul_dir_4 *a = automaton_of(f);
    auto *words = static_cast<uint32_t *>(t);
    // words stays valid through the loop because transition_from refills the same buffer. The null
    // test must come first, since words is null whenever t was null on entry.
    while (t != nullptr && words[1 + b] != l)
        t = transition_from(f, t, words[0], uint64_t{words[1 + a->key_band]} + 1);
    return t;
}

uint32_t spaceDim_mul_dir_4(fso *f)
{
    return automaton_of(f)->nb_bands;
}

uint32_t sizeTransX_mul_dir_4(fso *f)
{
    // One word for the base and one per band: 3 bands take 16 bytes.
    return 4 * automaton_of(f)->nb_bands + 4;
}

void *getTransX_mul_dir_4(fso *f)
{
    return qv_alloc0(sizeTransX_mul_dir_4(f));
}

void freeTransX_mul_dir_4(fso *, void *t)
{
    qv_free(t);
}

void *firstTransX_mul_dir_4(fso *f, void *t, uint32_t s)
{
    // s is a base, not a state number counted from 0.
    return transition_from(f, t, s, 0);
}

void *nextTransX_mul_dir_4(fso *f, void *t)
{
    const auto *words = static_cast<const uint32_t *>(t);
    // The iterator is the whole cursor state. The addition is done in 64 bits, so key letter
    // 0xFFFFFFFF resumes past the last letter instead of starting again at 0.
    return transition_from(f, t, words[0], uint64_t{words[1 + automaton_of(f)->key_band]} + 1);
}

void *firstTransLetX_mul_dir_4(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b)
{
    const mul_dir_4 *a = automaton_of(f);
    if (b >= a->nb_bands)
        return nullptr;
    // The key band is answered with one table read. On another band the letters do not index the
    // cells, so the state's transitions are walked one after the other.
    if (b == a->key_band) {
        if (l > a->largest[b])
            return nullptr;
        return fill_iterator(a, t, s, cell_mul_dir_4(a, s, l));
    }
    return next_with_letter(f, transition_from(f, t, s, 0), l, b);
}

void *nextTransLetX_mul_dir_4(fso *f, void *t, uint32_t l, uint32_t b)
{
    const mul_dir_4 *a = automaton_of(f);
    if (b >= a->nb_bands || b == a->key_band)
        return nullptr;   // one transition per key letter
    const auto *words = static_cast<const uint32_t *>(t);
    return next_with_letter(f, transition_from(f, t, words[0], uint64_t{words[1 + a->key_band]} + 1), l, b);
}

void labelsX_mul_dir_4(fso *f, uint32_t *L, void *t)
{
    memcpy(L, static_cast<const uint32_t *>(t) + 1, 4ULL * automaton_of(f)->nb_bands);
}

uint32_t labelX_mul_dir_4(fso *f, void *t, uint32_t b)
{
    return b < automaton_of(f)->nb_bands ? static_cast<const uint32_t *>(t)[1 + b] : QV_NONE;
}

uint32_t arrStateX_mul_dir_4(fso *f, void *t)
{
    const mul_dir_4 *a = automaton_of(f);
    const auto *words = static_cast<const uint32_t *>(t);
    // The cell is rebuilt from the base and the key letter, in 64 bits so that the sum cannot wrap
    // to a small valid cell before the bound test.
    const uint64_t cell = uint64_t{words[0]} + words[1 + a->key_band];
    return cell < a->len ? target_mul_dir_4(a, static_cast<uint32_t>(cell)) : QV_NONE;
}

fso *init_new_fso_slot_mul_dir_4(fso *model)
{
    // The model gives its number of bands and nothing else: the new automaton is empty, without
    // alphabets or tables.
    mul_dir_4 *a = init_mul_dir_4(spaceDim_mul_dir_4(model));
    if (a == nullptr)
        return nullptr;
    fso *f = mul_dir_4_to_fsobject(a);
    // Without a wrapper nobody else holds the new automaton, so it is released here.
    if (f == nullptr)
        rm_mul_dir_4(a, 0);
    return f;
}

alph_o *getAlph_mul_dir_4(fso *f, uint32_t b)
{
    const mul_dir_4 *a = automaton_of(f);
    return b < a->nb_bands && a->alph != nullptr ? a->alph[b] : nullptr;
}

int write_slot_mul_dir_4(fso *f, FILE *file)
{
    qv_file_sink out(file);
    // read_slot_mul_dir_4 starts at the two counts, so whoever calls it must already have consumed
    // this tag.
    out.i32(MUL_DIR_4_TYPE);
    out.u32(f->nb_states);
    out.u32(f->nb_transitions);
    return out.ok && write_mul_dir_4(file, automaton_of(f)) != 0 ? 1 : 0;
}

int read_slot_mul_dir_4(fso *f, FILE *file)
{
    uint32_t nb_states = 0, nb_transitions = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, "MUL_DIR_4 fso") || !in.u32(&nb_states) || !in.u32(&nb_transitions))
            return 0;   // the truncation error is raised
    }
    mul_dir_4 *a = read_mul_dir_4(file);
    if (a == nullptr)
        return 0;
    // Walkers size their tables by the record's state count: no more states than cells.
    if (nb_states > a->len) {
        // The message reads a->len, so it has to be raised before the automaton is released.
        raise_corrupt_body("MUL_DIR_4 automaton", "%u states in %u cells", nb_states, a->len);
        rm_mul_dir_4(a, 0);
        return 0;
    }
    // The previous automaton goes only after the new one has been read and checked; a failed read
    // leaves f as it was.
    if (f->surface != nullptr)
        rm_mul_dir_4(automaton_of(f), 0);
    // This use belongs to f, which gives it back through the release slots.
    a->count++;
    f->surface = a;
    f->nb_states = nb_states;
    f->nb_transitions = nb_transitions;
    f->type = static_cast<uint32_t>(MUL_DIR_4_TYPE);
    return 1;
}

void release_automaton(fso *f)
{
    rm_mul_dir_4(automaton_of(f), 0);
}

void destroy_mul_dir_4(fso *f)
{
    // The surface pointer is taken first because f can no longer be read once its record is freed.
    mul_dir_4 *a = automaton_of(f);
    free_fso_record(f);
    rm_mul_dir_4(a, 0);
}

void rmO_mul_dir_4(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_automaton);
}

struct props *props_mul_dir_4(fso *f)
{
    return automaton_of(f)->props;
}

int directAccess_mul_dir_4(fso *f, uint32_t b)
{
    // Only letters of the key band lead to a cell without a search.
    return b == automaton_of(f)->key_band ? 1 : 0;
}

int consecutiveStates_mul_dir_4(fso *)
{
    return 0;   // states are bases
}

uint64_t memFSO_mul_dir_4(fso *f)
{
    const uint64_t surface = mem_mul_dir_4(automaton_of(f));
    return surface != 0 ? mem_fso_image(f, surface) : 0;
}

uint64_t serializeFSO_mul_dir_4(fso *f, void *place)
{
    return serialize_mul_dir_4_fsobject(f, place);
}

// freeSurface drops the fso record alone and leaves the automaton to its other holders, whereas
// destroy and rmO go on to release the automaton.
const fso_slots mul_dir_4_slots = {
    .spaceDim = spaceDim_mul_dir_4,
    .stateType = fso_on_surface<state_type_mul_dir_4>,
    .sizeTransX = sizeTransX_mul_dir_4,
    .getTransX = getTransX_mul_dir_4,
    .freeTransX = freeTransX_mul_dir_4,
    .firstTransX = firstTransX_mul_dir_4,
    .nextTransX = nextTransX_mul_dir_4,
    .firstTransLetX = firstTransLetX_mul_dir_4,
    .nextTransLetX = nextTransLetX_mul_dir_4,
    .labelsX = labelsX_mul_dir_4,
    .labelX = labelX_mul_dir_4,
    .arrStateX = arrStateX_mul_dir_4,
    .init_new_fso = init_new_fso_slot_mul_dir_4,
    .getAlph = getAlph_mul_dir_4,
    .write = write_slot_mul_dir_4,
    .read = read_slot_mul_dir_4,
    .destroy = destroy_mul_dir_4,
    .rmO = rmO_mul_dir_4,
    .freeSurface = free_fso_record,
    .props = props_mul_dir_4,
    .directAccess = directAccess_mul_dir_4,
    .consecutiveStates = consecutiveStates_mul_dir_4,
    .memFSO = memFSO_mul_dir_4,
    .serializeFSO = serializeFSO_mul_dir_4,   // no editing slot: the automaton is frozen
};

}  // namespace

fso *init_fso_mul_dir_4()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = mul_dir_4_slots;
    f->type = static_cast<uint32_t>(MUL_DIR_4_TYPE);
    return f;
}

fso *mul_dir_4_to_fsobject(mul_dir_4 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    return wrap_fsobject(a, static_cast<uint32_t>(MUL_DIR_4_TYPE), mul_dir_4_slots, a->nb_states, a->nb_trans);
}

uint64_t serialize_mul_dir_4_fsobject(fso *f, void *buffer)
{
    // A size of 0 means that an alphabet has no image. Testing it first leaves the buffer
    // untouched in that case.
    if (mem_mul_dir_4(automaton_of(f)) == 0)
        return 0;
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_mul_dir_4(place, static_cast<mul_dir_4 *>(const_cast<void *>(surface)));
    });
}

fso *offset_pointersFSO_mul_dir_4(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(MUL_DIR_4_TYPE), init_fso_mul_dir_4,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_mul_dir_4_with_plmr(place, where, region);
                              },
                              // The counts the automaton had before it was laid, as its
                              // wrapper gives them: matchers refuse an automaton of 0 states.
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *a = static_cast<const mul_dir_4 *>(surface);
                                  *nb_states = a->nb_states;
                                  *nb_transitions = a->nb_trans;
                              });
}

int assert_struct_mul_dir_4(mul_dir_4 *a)
{
    if (a == nullptr)
        return 1;
    assert_struct_props(a->props);
    fso *f = mul_dir_4_to_fsobject(a);
    // Running out of memory is not reported as a broken structure: the answer is 1 here too.
    if (f == nullptr)
        return 1;
    assert_struct_common_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

int assert_specific_mul_dir_4(mul_dir_4 *a)
{
    return assert_struct_mul_dir_4(a);
}
