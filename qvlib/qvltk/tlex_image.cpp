// Memory images of lexers and of their states. Parts follow the 120-byte record at
// multiples of 8, each pointer field listed once so that sizing, copying and relocation
// visit the same fields. A relocated lexer lives in one pooled region (the caller's, or
// one of its own that it frees with itself) over the image's arrays.
#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvltk/tlex.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kOwnRegionBlock = 65536;

// ---- the state record: 16 bytes, then its automaton's image

const image_field<tlex_state> kStateFields[] = {
    image_nested<tlex_state>(offsetof(tlex_state, automaton), fso_nested_image_ops),
};

const image_record_fill<tlex_state> kStateFill = {
    [](tlex_state *record, const tlex_state *) { record->owner = -1; },
};

// ---- the lexer record

uint64_t mem_alph_part(const alph_o *a) { return mem_alph_o(const_cast<alph_o *>(a)); }
uint64_t serialize_alph_part(void *buffer, const alph_o *a) { return serialize_alph_o(buffer, const_cast<alph_o *>(a)); }
uint64_t serialize_to_file_alph_part(FILE *file, const alph_o *a)
{
    return serialize_to_file_alph_o(file, const_cast<alph_o *>(a));
}
alph_o *relocate_alph_part(const alph_o *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_alph_o_with_plmr(image, extent, region);
}
constexpr image_nested_ops kAlphOps =
    nested_image_ops<alph_o, mem_alph_part, serialize_alph_part, serialize_to_file_alph_part, relocate_alph_part>;

tlex_state *relocate_state_part(const tlex_state *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_tlex_state_with_plmr(image, extent, region);
}
constexpr image_nested_ops kStateOps =
    nested_image_ops<tlex_state, mem_tlex_state, serialize_tlex_state, serialize_to_file_tlex_state,
                     relocate_state_part>;

uint64_t codes_bytes(const tlex *t) { return 4 * uint64_t{t->nb_letters}; }
uint64_t states_count(const tlex *t) { return t->nb_states; }
uint64_t column_bytes(const tlex *t) { return 4 * uint64_t{t->nb_types}; }
uint64_t offsets_bytes(const tlex *t) { return 4 * uint64_t{t->nb_outputs}; }
uint64_t texts_bytes(const tlex *t) { return t->text_size; }

const image_field<tlex> kFields[] = {
    image_nested<tlex>(offsetof(tlex, alphabet), kAlphOps),
    image_array<tlex>(offsetof(tlex, codes), codes_bytes),
    image_nested_array<tlex>(offsetof(tlex, states), states_count, kStateOps),
    image_array<tlex>(offsetof(tlex, next_states), column_bytes),
    image_array<tlex>(offsetof(tlex, token_letters), column_bytes),
    image_array<tlex>(offsetof(tlex, output_indices), column_bytes),
    image_array<tlex>(offsetof(tlex, output_offsets), offsets_bytes),
    image_array<tlex>(offsetof(tlex, texts), texts_bytes),
};

const image_record_fill<tlex> kFill = {
    [](tlex *record, const tlex *t) {
        record->count = 1;
        record->owner = -1;
        record->nb_letters = t->codes != nullptr ? t->nb_letters : 0;
        record->text_letter = t->text_letter;
        record->ignore_letter = t->ignore_letter;
        record->nb_states = t->nb_states;
        record->nb_types = t->nb_types;
        record->nb_outputs = t->nb_outputs;
        record->text_size = t->text_size;
    },
};

// Parts that cannot be streamed directly (the alphabet's image is built in memory only)
// are built in memory twice and written in their file form.
template <typename T> uint64_t write_built_image(FILE *file, const T *object, uint64_t (*mem)(const T *),
                                                 uint64_t (*serialize)(void *, const T *))
{
    const long position = ftell(file);
    if (position < 0 || position % 8 != 0) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write a lexer image at this stream position\n");
        return 0;
    }
    const uint64_t bytes = amem_size(mem(object));
    if (bytes == 0)
        return 0;
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes));
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes));
    uint64_t written = 0;
    if (first != nullptr && second != nullptr) {
        const uint64_t used = amem_size(serialize(first, object));
        const uint64_t again = amem_size(serialize(second, object));
        if (used == 0 || used != again || used > bytes ||
            !pointers_to_file_form_image(first, second, used / 8, static_cast<uint64_t>(position)))
            QV_RAISE(QV_ERR_ERROR, "Unstable lexer image\n");
        else if (!write_image_bytes(file, first, used))
            QV_RAISE(QV_ERR_ERROR, "Write error in a lexer image\n");
        else
            written = used;
    }
    qv_free(first);
    qv_free(second);
    return written;
}

bool corrupt_image(const image_extent *extent)
{
    image_corrupt(extent);
    return false;
}

// What the reader trusts, checked once at relocation.
bool check_relocated(const tlex *t, const image_extent *extent)
{
    if ((t->nb_types != 0 && (t->next_states == nullptr || t->token_letters == nullptr ||
                              t->output_indices == nullptr)) ||
        (t->nb_states != 0 && t->states == nullptr) || (t->nb_outputs != 0 && t->output_offsets == nullptr) ||
        (t->text_size != 0 && t->texts == nullptr))
        return corrupt_image(extent);
    for (uint32_t i = 1; i < t->nb_types; i++)
        if (t->next_states[i] >= t->nb_states || t->output_indices[i] >= t->nb_outputs)
            return corrupt_image(extent);
    if (t->nb_outputs != 0 && (t->text_size == 0 || t->texts[t->text_size - 1] != '\0'))
        return corrupt_image(extent);
    for (uint32_t i = 0; i < t->nb_outputs; i++)
        if (t->output_offsets[i] >= t->text_size)
            return corrupt_image(extent);
    for (uint32_t i = 0; i < t->nb_states; i++)
        if (t->states[i] == nullptr || t->states[i]->automaton == nullptr)
            return corrupt_image(extent);
    return true;
}

// Every state's automaton must have an image (a lexer read from a file may hold automata
// of an editable representation, which have none).
bool states_have_images(const tlex *t)
{
    for (uint32_t i = 0; i < t->nb_states; i++) {
        const fso *f = t->states[i] != nullptr ? t->states[i]->automaton : nullptr;
        if (f == nullptr || f->slots.memFSO == nullptr || f->slots.serializeFSO == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Lexer state %u has no memory image\n", i);
            return false;
        }
    }
    return true;
}

// A relocated lexer is preceded in its region by the region it owns (null: the caller's).
plmr **own_region_slot(tlex *t) { return reinterpret_cast<plmr **>(t) - 1; }

// What relocation takes from the heap even with a region (the alphabet's shell), then the
// own region, the record with it. The states and their automata are all in the region.
void release_relocated(tlex *t)
{
    if (t->alphabet != nullptr)
        rm_alph_o(t->alphabet, 0);
    free_plmr(*own_region_slot(t));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// States.

uint64_t mem_tlex_state(const tlex_state *s) { return mem_image_fields(s, kStateFields); }

uint64_t serialize_tlex_state(void *buffer, const tlex_state *s)
{
    return serialize_image_fields(buffer, s, kStateFields, kStateFill);
}

uint64_t serialize_to_file_tlex_state(FILE *file, const tlex_state *s)
{
    return write_built_image(file, s, mem_tlex_state, serialize_tlex_state);
}

tlex_state *offset_pointers_tlex_state_with_plmr(const tlex_state *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(tlex_state), 8))
        return nullptr;
    auto *s = static_cast<tlex_state *>(image_copy_alloc(region, 1, sizeof(tlex_state)));
    if (s == nullptr)
        return nullptr;
    const bool relocated = relocate_image_record(extent, image, s, region, kStateFields);
    if (!relocated || s->automaton == nullptr) {
        if (relocated)
            image_corrupt(extent);   // a state without its automaton
        if (region == nullptr) {
            rm_fsobject(s->automaton);
            qv_free(s);
        }
        return nullptr;
    }
    s->count = 0;
    s->owner = -1;
    return s;
}

tlex_state *offset_pointers_tlex_state(const tlex_state *image, const image_extent *extent)
{
    return offset_pointers_tlex_state_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// Lexers.

uint64_t mem_tlex(const tlex *t) { return states_have_images(t) ? mem_image_fields(t, kFields) : 0; }

uint64_t serialize_tlex(void *buffer, const tlex *t)
{
    return states_have_images(t) ? serialize_image_fields(buffer, t, kFields, kFill) : 0;
}

uint64_t serialize_to_file_tlex(FILE *file, const tlex *t)
{
    return write_built_image(file, t, mem_tlex, serialize_tlex);
}

tlex *offset_pointers_tlex_with_plmr(const tlex *image, const image_extent *extent, plmr *region)
{
    plmr *own = nullptr;
    if (region == nullptr) {
        own = init_plmr(kOwnRegionBlock);
        if (own == nullptr)
            return nullptr;
        region = own;
    }
    auto *slot = static_cast<plmr **>(image_copy_alloc(region, 1, sizeof(plmr *) + sizeof(tlex)));
    if (slot == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    *slot = own;
    auto *t = reinterpret_cast<tlex *>(slot + 1);
    if (!relocate_image_record(extent, image, t, region, kFields)) {
        release_relocated(t);   // the fields made so far are set, the others null
        return nullptr;
    }
    if (!check_relocated(t, extent)) {
        release_relocated(t);
        return nullptr;
    }
    t->count = 1;
    t->owner = -1;
    if (t->nb_letters == 0)
        t->codes = nullptr;
    return t;
}

tlex *offset_pointers_tlex(const tlex *image, const image_extent *extent)
{
    return offset_pointers_tlex_with_plmr(image, extent, nullptr);
}

// Called by free_tlex for a lexer over an image: its region holds every record made.
void free_relocated_tlex(tlex *t) { release_relocated(t); }
