// tr_l143 memory images: the field list the writers and the relocator share, the block of
// state types, cells and rho letters, and the lists rebuilt over a relocated image. Layout
// in tr_l143.h.
#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/list_image.h"
#include "qvfs/repr/tr_l143.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

constexpr uint64_t CELL_WORDS = 3;   // input, output, target

// Cells and rho letters are counted from the lists: the counters are not what the image
// vouches for.
uint64_t cells_of(const tr_l143 *tr)
{
    uint64_t cells = 0;
    for (uint32_t s = 0; s < tr->nb_states; s++)
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next)
            cells++;
    return cells;
}

uint64_t body_mem(const tr_l143 *tr)
{
    return amem_size(4 * (fixed_words_list_image(tr->nb_states, TR_L143_BANDS, cells_of(tr), CELL_WORDS) +
                          rho_letters_list_image(tr->rho, TR_L143_BANDS, tr->nb_states)));
}

void body_emit(image_sink &sink, const tr_l143 *tr)
{
    const uint32_t states = tr->nb_states;
    for (uint32_t s = 0; s < states; s++)
        put_word_list_image(sink, tr->state[s]->type);
    uint64_t start = 0;
    put_word_list_image(sink, 0);
    for (uint32_t s = 0; s < states; s++) {
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next)
            start++;
        put_word_list_image(sink, start);
    }
    for (uint32_t s = 0; s < states; s++)
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next) {
            put_word_list_image(sink, cel_g1_l143(c));
            put_word_list_image(sink, c->output);
            put_word_list_image(sink, cel_d_l143(c));
        }
    emit_rho_list_image(sink, tr->rho, TR_L143_BANDS, states);
}

// A cell packs an 8-bit input with a 24-bit target.
bool cell_sound(const uint32_t *cell, uint64_t, uint64_t states) { return cell[0] <= 0xFF && cell[2] < states; }

// The block is checked whole here, before anything is built from it; copy->state is left
// naming the block's words in the extent.
int body_relocate(const image_extent *extent, const tr_l143 *image, tr_l143 *copy, plmr *)
{
    const uint32_t *words = nullptr;
    const int ok = relocate_list_image(extent, image->state, copy->nb_states, TR_L143_BANDS, copy->nb_trans,
                                       CELL_WORDS, cell_sound, &words);
    if (ok == 1)
        copy->state = reinterpret_cast<tr_l143_state **>(const_cast<uint32_t *>(words));
    return ok;
}

const image_custom_part<tr_l143> kBodyPart = {body_mem, body_emit, body_relocate};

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
const image_field<tr_l143> kImageFields[] = {
    image_props_field<tr_l143>(offsetof(tr_l143, props)),
    image_nested<tr_l143>(offsetof(tr_l143, out_alph),
                          nested_image_ops<alph_o, alph_mem, alph_serialize, alph_serialize_to_file, alph_relocate>),
    image_custom<tr_l143>(offsetof(tr_l143, state), kBodyPart),
};

void fill_record(tr_l143 *record, const tr_l143 *tr)
{
    record->count = tr->count;
    record->owner = tr->owner;
    record->nb_states = tr->nb_states;
    record->nb_trans = static_cast<uint32_t>(cells_of(tr));
    record->size_tab = tr->nb_states + 1;
    record->output_kind = tr->output_kind;
}

// An output alphabet without an image would leave a hole the sizes do not count.
bool alphabet_has_image(const tr_l143 *tr) { return tr->out_alph == nullptr || mem_alph_o(tr->out_alph) != 0; }

// What relocation made before the transducer was (heap ones only; a pool's go with it).
void release_parts(tr_l143 *record, plmr *pool)
{
    if (pool != nullptr)
        return;
    rm_alph_o(record->out_alph, 0);
    if (record->props != nullptr)
        rm_client_shmem_props(record->props);
}

// Tables of a pooled transducer: room for the states and one spare slot.
tr_l143 *pooled_transducer(const tr_l143 &record, plmr *pool)
{
    const uint64_t room = uint64_t{record.nb_states} + 1;
    auto *tr = static_cast<tr_l143 *>(image_copy_alloc(pool, 1, sizeof(tr_l143)));
    if (tr == nullptr)
        return nullptr;
    tr->state_block = static_cast<tr_l143_state *>(image_copy_alloc(pool, room, sizeof(tr_l143_state)));
    tr->state = static_cast<tr_l143_state **>(image_copy_alloc(pool, room, sizeof(tr_l143_state *)));
    tr->rho[0] = static_cast<l_list **>(image_copy_alloc(pool, room, sizeof(l_list *)));
    tr->rho[1] = static_cast<l_list **>(image_copy_alloc(pool, room, sizeof(l_list *)));
    if (tr->state_block == nullptr || tr->state == nullptr || tr->rho[0] == nullptr || tr->rho[1] == nullptr)
        return nullptr;
    for (uint64_t s = 0; s < room; s++)
        tr->state[s] = &tr->state_block[s];
    tr->size_tab = static_cast<uint32_t>(room);
    tr->props = record.props;
    tr->out_alph = record.out_alph;
    tr->cell_pool = pool;
    tr->owner = -1;
    return tr;
}

// States, cells and rho lists of the checked block into the transducer's pool, in stored order.
bool fill_lists(tr_l143 *tr, const uint32_t *words, uint32_t states, uint32_t cells)
{
    const uint32_t *starts = words + states;
    const uint32_t *cell = starts + states + 1;
    for (uint32_t s = 0; s < states; s++) {
        tr->state[s]->type = words[s];
        tr_l143_cell **tail = &tr->state[s]->trans;
        for (uint32_t i = starts[s]; i < starts[s + 1]; i++) {
            const uint32_t *c = cell + uint64_t{i} * CELL_WORDS;
            auto *node = static_cast<tr_l143_cell *>(plmr_alloc(tr->cell_pool, sizeof(tr_l143_cell)));
            if (node == nullptr)
                return false;
            node->word = 0;
            set_cel_g1_l143(node, c[0]);
            set_cel_d_l143(node, c[2]);
            node->output = c[1];
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }
    }
    if (!fill_rho_list_image(tr->cell_pool, tr->rho, words, TR_L143_BANDS, states, cells, CELL_WORDS))
        return false;
    tr->nb_states = states;
    tr->nb_trans = cells;
    return true;
}

}   // namespace

uint64_t mem_image_tr_l143(const tr_l143 *tr)
{
    if (QV_FAILED(tr != nullptr) || !alphabet_has_image(tr))
        return 0;
    return mem_image_fields(tr, kImageFields);
}

uint64_t serialize_tr_l143(void *buffer, const tr_l143 *tr)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(tr != nullptr) || !alphabet_has_image(tr))
        return 0;
    return serialize_image_fields(buffer, tr, kImageFields, {fill_record});
}

uint64_t serialize_to_file_tr_l143(FILE *file, const tr_l143 *tr)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(tr != nullptr) || !alphabet_has_image(tr))
        return 0;
    return serialize_to_file_image_fields(file, tr, kImageFields, {fill_record});
}

tr_l143 *offset_pointers_tr_l143_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr) || !image_holds(extent, image, sizeof(tr_l143), 8))
        return nullptr;
    const auto *stored = static_cast<const tr_l143 *>(image);
    if (stored->nb_states > MAX_TR_L143_STATES) {
        image_corrupt(extent);
        return nullptr;
    }
    tr_l143 record;
    if (!relocate_image_record(extent, stored, &record, pool, kImageFields)) {
        release_parts(&record, pool);
        return nullptr;
    }
    const auto *words = reinterpret_cast<const uint32_t *>(record.state);
    // The output kind of an alphabet object needs one; the others make theirs when none is kept.
    const bool alphabet_fits = record.output_kind != TR_L143_OUT_ALPH_O || record.out_alph != nullptr;
    if (record.props == nullptr || record.props->dim != TR_L143_BANDS || !alphabet_fits) {
        release_parts(&record, pool);
        image_corrupt(extent);
        return nullptr;
    }
    tr_l143 *tr = nullptr;
    if (pool != nullptr) {
        tr = pooled_transducer(record, pool);
    } else if ((tr = init_tr_l143(record.nb_states + 1)) != nullptr) {
        // A heap transducer like a read one: the alphabet passes to it, the props are copied.
        tr->output_kind = record.output_kind;
        tr->out_alph = record.out_alph;
        if (tr->out_alph != nullptr)
            add_count_alph_o(tr->out_alph);
        record.out_alph = nullptr;
        cp_props(tr->props, record.props);
    }
    release_parts(&record, pool);
    if (tr == nullptr)
        return nullptr;
    tr->output_kind = record.output_kind;
    if (!fill_lists(tr, words, record.nb_states, record.nb_trans)) {
        if (pool == nullptr)
            free_tr_l143(tr);
        return nullptr;
    }
    return tr;
}
