// The fso slots of the direct-access automaton. A transition iterator is 8 bytes: the
// state's base and the label; the transitions of a state are found by trying the 256
// labels in order, which keeps the slots free of any table beside the packed arrays.
#include "qvfs/repr/at_dir_13_fso.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kLabels = 256;

struct dir_transition {
    uint32_t base;
    uint32_t label;
};
static_assert(sizeof(dir_transition) == 8);

at_dir_13 *automaton_of(fso *f)
{
    return static_cast<at_dir_13 *>(f->surface);
}

// The transition of base on the first label at or after from, or null.
void *transition_from(fso *f, void *t, uint32_t base, uint32_t from)
{
    const at_dir_13 *a = automaton_of(f);
    for (uint32_t x = from; x < kLabels; x++)
        if (transition_at_dir_13(a, base, x) != QV_NONE) {
            auto *handle = static_cast<dir_transition *>(t);
            handle->base = base;
            handle->label = x;
            return t;
        }
    return nullptr;
}

int32_t stateType_at_dir_13(fso *f, uint32_t s)
{
    return static_cast<int32_t>(state_type_at_dir_13(automaton_of(f), s));
}

uint32_t sizeTransX_at_dir_13(fso *)
{
    return sizeof(dir_transition);
}

void *getTransX_at_dir_13(fso *)
{
    return qv_alloc0(sizeof(dir_transition));
}

void freeTransX_at_dir_13(fso *, void *t)
{
    qv_free(t);
}

void *firstTransX_at_dir_13(fso *f, void *t, uint32_t s)
{
    return transition_from(f, t, s, 0);
}

void *nextTransX_at_dir_13(fso *f, void *t)
{
    const auto *handle = static_cast<const dir_transition *>(t);
    return transition_from(f, t, handle->base, handle->label + 1);
}

void *firstTransLetX_at_dir_13(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    if (transition_at_dir_13(automaton_of(f), s, l) == QV_NONE)
        return nullptr;
    auto *handle = static_cast<dir_transition *>(t);
    handle->base = s;
    handle->label = l;
    return t;
}

void *nextTransLetX_at_dir_13(fso *, void *, uint32_t, uint32_t)
{
    return nullptr;   // one transition per label
}

void labelsX_at_dir_13(fso *, uint32_t *L, void *t)
{
    L[0] = static_cast<const dir_transition *>(t)->label;
}

uint32_t labelX_at_dir_13(fso *, void *t, uint32_t)
{
    return static_cast<const dir_transition *>(t)->label;
}

uint32_t arrStateX_at_dir_13(fso *f, void *t)
{
    const auto *handle = static_cast<const dir_transition *>(t);
    return transition_at_dir_13(automaton_of(f), handle->base, handle->label);
}

fso *init_new_fso_slot_at_dir_13(fso *)
{
    return init_new_fso_at_dir_13();
}

alph_o *getAlph_at_dir_13(fso *f, uint32_t)
{
    return first_use_alph_fsobject(f, &f->alph0, [] { return get_alp_ascii_alph_o('0'); });   // epsilon '0'
}

// Stream form of the wrapper: int32 tag, nb_states, nb_transitions, then the body.
int write_slot_at_dir_13(fso *f, FILE *file)
{
    qv_file_sink out(file);
    out.i32(AT_DIR_13_TYPE);
    out.u32(f->nb_states);
    out.u32(f->nb_transitions);
    return out.ok && write_at_dir_13(file, automaton_of(f)) != 0 ? 1 : 0;
}

int read_slot_at_dir_13(fso *f, FILE *file)
{
    uint32_t nb_states = 0, nb_transitions = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, "AT_DIR_13 fso") || !in.u32(&nb_states) || !in.u32(&nb_transitions))
            return 0;   // the truncation error is raised
    }
    at_dir_13 *a = read_at_dir_13(file);
    if (a == nullptr)
        return 0;
    // Generic walks trust the record's counts: they must be the automaton's, which were checked.
    if (nb_states != a->nb_states || nb_transitions != a->nb_trans) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt AT_DIR_13 automaton: %s\n", "the fso counts differ from the automaton's");
        rm_at_dir_13(a, 0);
        return 0;
    }
    if (f->surface != nullptr)
        rm_at_dir_13(automaton_of(f), 0);
    a->count++;
    f->surface = a;
    f->nb_states = nb_states;
    f->nb_transitions = nb_transitions;
    f->type = static_cast<uint32_t>(AT_DIR_13_TYPE);
    return 1;
}

void release_automaton(fso *f)
{
    rm_at_dir_13(automaton_of(f), 0);
}

void destroy_at_dir_13(fso *f)
{
    at_dir_13 *a = automaton_of(f);
    free_fso_record(f);
    rm_at_dir_13(a, 0);
}

void rmO_at_dir_13(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_automaton);
}

struct props *props_at_dir_13(fso *f)
{
    return automaton_of(f)->props;
}

int directAccess_at_dir_13(fso *, uint32_t b)
{
    return b == 0 ? 1 : 0;
}

int consecutiveStates_at_dir_13(fso *)
{
    return 0;   // states are named by their bases
}

uint64_t memFSO_slot_at_dir_13(fso *f)
{
    return memFSO_at_dir_13(f);
}

uint64_t serializeFSO_slot_at_dir_13(fso *f, void *place)
{
    return serializeFSO_at_dir_13(f, place);
}

const fso_slots at_dir_13_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_dir_13,
    .sizeTransX = sizeTransX_at_dir_13,
    .getTransX = getTransX_at_dir_13,
    .freeTransX = freeTransX_at_dir_13,
    .firstTransX = firstTransX_at_dir_13,
    .nextTransX = nextTransX_at_dir_13,
    .firstTransLetX = firstTransLetX_at_dir_13,
    .nextTransLetX = nextTransLetX_at_dir_13,
    .labelsX = labelsX_at_dir_13,
    .labelX = labelX_at_dir_13,
    .arrStateX = arrStateX_at_dir_13,
    .init_new_fso = init_new_fso_slot_at_dir_13,
    .getAlph = getAlph_at_dir_13,
    .write = write_slot_at_dir_13,
    .read = read_slot_at_dir_13,
    .destroy = destroy_at_dir_13,
    .rmO = rmO_at_dir_13,
    .freeSurface = free_fso_record,
    .props = props_at_dir_13,
    .directAccess = directAccess_at_dir_13,
    .consecutiveStates = consecutiveStates_at_dir_13,
    .memFSO = memFSO_slot_at_dir_13,
    .serializeFSO = serializeFSO_slot_at_dir_13,   // no editing slot: the automaton is frozen
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Records and wrappers.

fso *init_fso_at_dir_13_with_plmr(plmr *pool)
{
    fso *f = init_fso_with_plmr(pool);
    if (f == nullptr)
        return nullptr;
    f->slots = at_dir_13_slots;
    f->type = static_cast<uint32_t>(AT_DIR_13_TYPE);
    return f;
}

fso *init_fso_at_dir_13()
{
    return init_fso_at_dir_13_with_plmr(nullptr);
}

fso *at_dir_13_to_fsobject(at_dir_13 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    return wrap_fsobject(a, static_cast<uint32_t>(AT_DIR_13_TYPE), at_dir_13_slots, a->nb_states, a->nb_trans);
}

fso *init_new_fso_at_dir_13()
{
    at_dir_13 *a = init_at_dir_13();
    if (a == nullptr)
        return nullptr;
    fso *f = at_dir_13_to_fsobject(a);
    if (f == nullptr)
        rm_at_dir_13(a, 0);
    return f;
}

fso *at_l13_fso_to_at_dir_13_fso(fso *f)
{
    if (f == nullptr || f->type != static_cast<uint32_t>(AT_L13_TYPE))
        return nullptr;
    at_dir_13 *a = at_l13_to_at_dir_13(static_cast<at_l13 *>(f->surface), nullptr, 0);
    if (a == nullptr)
        return nullptr;
    fso *wrapped = at_dir_13_to_fsobject(a);
    if (wrapped == nullptr)
        rm_at_dir_13(a, 0);
    return wrapped;
}

int assert_struct_at_dir_13(at_dir_13 *a)
{
    fso *f = at_dir_13_to_fsobject(a);
    if (f == nullptr)
        return 1;
    assert_struct_fsobject(f);
    free_fso_surface(&f);
    return 1;
}

void display_at_dir_13_std(at_dir_13 *a)
{
    qv_diag(QV_DIAG_OUTPUT, "AT_DIR_13:\n");
    // Two more uses, so that releasing the wrapper never frees the automaton.
    a->count += 2;
    fso *f = at_dir_13_to_fsobject(a);
    if (f != nullptr) {
        display_fso_std(f);
        rm_fsobject(f);
    }
    a->count -= 2;
}

// ---------------------------------------------------------------------------------------
// Memory image: the fso record at 0, the automaton's image after it at the next multiple
// of 8.

uint64_t memFSO_at_dir_13(fso *f)
{
    return mem_fso_image(f, mem_at_dir_13(automaton_of(f)));
}

uint64_t serializeFSO_at_dir_13(fso *f, void *buffer)
{
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_at_dir_13(place, static_cast<const at_dir_13 *>(surface));
    });
}

namespace {

// The alphabet getAlph would make on first use, made in pool, where the wrapper's release
// (the pool's) takes it: a CHAR alphabet relocated into the pool from an image of its own,
// which makes the shell the pool's too. Null when no memory.
alph_o *pooled_alphabet(plmr *pool)
{
    alph_o *made = get_alp_ascii_alph_o('0');
    if (made == nullptr)
        return nullptr;
    const uint64_t bytes = mem_alph_o(made);
    std::vector<uint64_t> image(bytes / 8 + 1, 0);
    const bool laid = bytes != 0 && serialize_alph_o(image.data(), made) == bytes;
    rm_alph_o(made, 0);
    if (!laid)
        return nullptr;
    const image_extent extent = image_extent_of(image.data(), bytes, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    alph_o *a = relocate_nested_alph_o(image.data(), &extent, pool);
    if (a != nullptr)
        a->count = 1;   // the wrapper's use
    return a;
}

fso *relocate_fso(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(AT_DIR_13_TYPE), init_fso_at_dir_13,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_at_dir_13_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *a = static_cast<const at_dir_13 *>(surface);
                                  *nb_states = a->nb_states;
                                  *nb_transitions = a->nb_trans;
                              });
}

}  // namespace

fso *offset_pointersFSO_at_dir_13_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    fso *f = relocate_fso(image, extent, pool);
    // getAlph does not know the pool: from one, its alphabet is made now.
    if (f != nullptr && pool != nullptr && (f->alph0 = pooled_alphabet(pool)) == nullptr)
        return nullptr;
    return f;
}
