// mul_l4 memory images: the field list the writers and the relocator share, the block of
// state types, cells and rho letters, and the lists rebuilt over a relocated image. Layout
// in mul_l4.h.
#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/list_image.h"
#include "qvfs/repr/mul_l4.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

// Cells and rho letters are counted from the lists: the counters are not what the image
// vouches for.
uint64_t cells_of(const mul_l4 *m)
{
    uint64_t cells = 0;
    for (uint32_t s = 0; s < m->nb_states; s++)
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            cells++;
    return cells;
}

uint64_t body_mem(const mul_l4 *m)
{
    return amem_size(4 * (fixed_words_list_image(m->nb_states, m->nb_bands, cells_of(m), m->nb_bands + 1) +
                          rho_letters_list_image(m->rho, m->nb_bands, m->nb_states)));
}

void body_emit(image_sink &sink, const mul_l4 *m)
{
    const uint32_t states = m->nb_states, bands = m->nb_bands;
    for (uint32_t s = 0; s < states; s++)
        put_word_list_image(sink, static_cast<uint32_t>(m->state[s]->type));
    uint64_t start = 0;
    put_word_list_image(sink, 0);
    for (uint32_t s = 0; s < states; s++) {
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            start++;
        put_word_list_image(sink, start);
    }
    for (uint32_t s = 0; s < states; s++)
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            sink.put(c->cell, 4ULL * (bands + 1));
    emit_rho_list_image(sink, m->rho, bands, states);
}

// A cell's target is the word after its letters.
bool cell_sound(const uint32_t *cell, uint64_t cell_words, uint64_t states) { return cell[cell_words - 1] < states; }

// The block is checked whole here, before anything is built from it; copy->state is left
// naming the block's words in the extent.
int body_relocate(const image_extent *extent, const mul_l4 *image, mul_l4 *copy, plmr *)
{
    const uint32_t *words = nullptr;
    const int ok = relocate_list_image(extent, image->state, copy->nb_states, copy->nb_bands, copy->nb_trans,
                                       uint64_t{copy->nb_bands} + 1, cell_sound, &words);
    if (ok == 1)
        copy->state = reinterpret_cast<mul_l4_state **>(const_cast<uint32_t *>(words));
    return ok;
}

const image_custom_part<mul_l4> kBodyPart = {body_mem, body_emit, body_relocate};

uint64_t band_count(const mul_l4 *m) { return m->nb_bands; }
uint64_t alph_mem(const alph_o *a) { return mem_alph_o(const_cast<alph_o *>(a)); }
uint64_t alph_serialize(void *buffer, const alph_o *a) { return serialize_alph_o(buffer, const_cast<alph_o *>(a)); }
uint64_t alph_serialize_to_file(FILE *file, const alph_o *a)
{
    return serialize_to_file_alph_o(file, const_cast<alph_o *>(a));
}
alph_o *alph_relocate(const alph_o *image, const image_extent *extent, plmr *pool)
{
    return relocate_nested_alph_o(image, extent, pool);
}

// Every pointer field the image holds, in image order.
const image_field<mul_l4> kImageFields[] = {
    image_nested_array<mul_l4>(offsetof(mul_l4, alph), band_count,
                               nested_image_ops<alph_o, alph_mem, alph_serialize, alph_serialize_to_file,
                                                alph_relocate>),
    image_props_field<mul_l4>(offsetof(mul_l4, props)),
    image_custom<mul_l4>(offsetof(mul_l4, state), kBodyPart),
};

void fill_record(mul_l4 *record, const mul_l4 *m)
{
    record->count = m->count;
    record->owner = m->owner;
    record->nb_trans = static_cast<uint32_t>(cells_of(m));
    record->nb_bands = m->nb_bands;
    record->nb_states = m->nb_states;
    record->capacity = m->nb_states + 1;
}

// Alphabets without an image would leave holes the sizes do not count: refused first.
bool alphabets_have_images(const mul_l4 *m)
{
    for (uint32_t b = 0; b < m->nb_bands; b++)
        if (m->alph[b] != nullptr && mem_alph_o(m->alph[b]) == 0)
            return false;
    return true;
}

// What relocation made before the automaton was: alphabet shells and props (heap ones only;
// a pool's go with the pool).
void release_parts(mul_l4 *record, plmr *pool)
{
    if (pool != nullptr)
        return;
    if (record->alph != nullptr)
        for (uint32_t b = 0; b < record->nb_bands; b++)
            rm_alph_o(record->alph[b], 0);
    qv_free(record->alph);
    if (record->props != nullptr)
        rm_client_shmem_props(record->props);
}

// Tables of a pooled automaton: room for the states and one spare record, as init_mul_l4.
mul_l4 *pooled_automaton(const mul_l4 &record, plmr *pool)
{
    const uint64_t room = uint64_t{record.nb_states} + 1;
    auto *m = static_cast<mul_l4 *>(image_copy_alloc(pool, 1, sizeof(mul_l4)));
    if (m == nullptr)
        return nullptr;
    m->state_block = static_cast<mul_l4_state *>(image_copy_alloc(pool, room, sizeof(mul_l4_state)));
    m->state = static_cast<mul_l4_state **>(image_copy_alloc(pool, room, sizeof(mul_l4_state *)));
    m->rho = static_cast<l_list ***>(image_copy_alloc(pool, record.nb_bands, sizeof(l_list **)));
    if (m->state_block == nullptr || m->state == nullptr || m->rho == nullptr)
        return nullptr;
    for (uint32_t b = 0; b < record.nb_bands; b++)
        if ((m->rho[b] = static_cast<l_list **>(image_copy_alloc(pool, room, sizeof(l_list *)))) == nullptr)
            return nullptr;
    for (uint64_t s = 0; s < room; s++)
        m->state[s] = &m->state_block[s];
    m->nb_bands = record.nb_bands;
    m->capacity = static_cast<uint32_t>(room);
    m->alph = record.alph;
    m->props = record.props;
    m->pool = pool;
    m->owner = -1;
    return m;
}

// States, cells and rho lists of the checked block into m's pool, lists in stored order.
bool fill_lists(mul_l4 *m, const uint32_t *words, uint32_t states, uint32_t cells)
{
    const uint32_t bands = m->nb_bands;
    const uint32_t *starts = words + states;
    const uint32_t *cell = starts + states + 1;
    const uint64_t cell_bytes = 4ULL * (bands + 1);
    for (uint32_t s = 0; s < states; s++) {
        m->state[s]->type = static_cast<int32_t>(words[s]);
        mul_l4_node **tail = &m->state[s]->trans;
        for (uint32_t i = starts[s]; i < starts[s + 1]; i++) {
            auto *node = static_cast<mul_l4_node *>(plmr_alloc(m->pool, sizeof(mul_l4_node)));
            auto *copy = static_cast<uint32_t *>(plmr_alloc(m->pool, cell_bytes));
            if (node == nullptr || copy == nullptr)
                return false;
            memcpy(copy, cell + uint64_t{i} * (bands + 1), cell_bytes);
            node->cell = copy;
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }
    }
    if (!fill_rho_list_image(m->pool, m->rho, words, bands, states, cells, uint64_t{bands} + 1))
        return false;
    m->nb_states = states;
    m->nb_trans = cells;
    return true;
}

}   // namespace

uint64_t mem_image_mul_l4(const mul_l4 *m)
{
    if (QV_FAILED(m != nullptr) || !alphabets_have_images(m))
        return 0;
    return mem_image_fields(m, kImageFields);
}

uint64_t serialize_mul_l4(void *buffer, const mul_l4 *m)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(m != nullptr) || !alphabets_have_images(m))
        return 0;
    return serialize_image_fields(buffer, m, kImageFields, {fill_record});
}

uint64_t serialize_to_file_mul_l4(FILE *file, const mul_l4 *m)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(m != nullptr) || !alphabets_have_images(m))
        return 0;
    return serialize_to_file_image_fields(file, m, kImageFields, {fill_record});
}

mul_l4 *offset_pointers_mul_l4_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr) || !image_holds(extent, image, sizeof(mul_l4), 8))
        return nullptr;
    // The band count sizes the alphabet places: sound before the field walk reads them.
    const auto *stored = static_cast<const mul_l4 *>(image);
    if (stored->nb_bands == 0 || stored->nb_bands > MUL_L4_MAX_BANDS || stored->nb_states == UINT32_MAX) {
        image_corrupt(extent);
        return nullptr;
    }
    mul_l4 record;
    if (!relocate_image_record(extent, stored, &record, pool, kImageFields)) {
        release_parts(&record, pool);
        return nullptr;
    }
    const auto *words = reinterpret_cast<const uint32_t *>(record.state);
    if (record.alph == nullptr || record.props == nullptr || record.props->dim != record.nb_bands) {
        release_parts(&record, pool);
        image_corrupt(extent);
        return nullptr;
    }
    mul_l4 *m = nullptr;
    if (pool != nullptr) {
        m = pooled_automaton(record, pool);
    } else if ((m = init_mul_l4(record.nb_states + 1, record.nb_bands)) != nullptr) {
        // A heap automaton like a read one: the alphabets pass to it, the props are copied.
        for (uint32_t b = 0; b < record.nb_bands; b++) {
            m->alph[b] = record.alph[b];
            if (m->alph[b] != nullptr)
                add_count_alph_o(m->alph[b]);
            record.alph[b] = nullptr;
        }
        cp_props(m->props, record.props);
    }
    release_parts(&record, pool);
    if (m == nullptr)
        return nullptr;
    if (!fill_lists(m, words, record.nb_states, record.nb_trans)) {
        if (pool == nullptr)
            free_mul_l4(m);
        return nullptr;
    }
    return m;
}
