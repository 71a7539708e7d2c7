// compose_tkz: the composed tokenizer, its tokens, release and memory image.
#include "qvtkzo/compose_tkz.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

compose_tkz *init_compose_tkz()
{
    return static_cast<compose_tkz *>(qv_alloc0(sizeof(compose_tkz)));   // null: memory error raised
}

void rm_compose_tkz(compose_tkz *record, int32_t owner)
{
    if (record == nullptr || record->owner != owner)
        return;
    if (record->count > 1) {
        record->count--;
        return;
    }
    rm_tokenizer_o(record->outer, owner);
    rm_tokenizer_o(record->inner, owner);
    qv_free(record);
}

namespace {

compose_tkz *record_of(const tokenizer_o *tk)
{
    return static_cast<compose_tkz *>(tk->object);
}

compose_tkz_pair *pair_of(const token *t)
{
    return static_cast<compose_tkz_pair *>(t->kind_data);
}

// The inner token found in the current outer token, as a token of the whole text.
token *composed(token *t, const compose_tkz_pair *pair)
{
    if (!cp_token(t, pair->inner))
        return nullptr;   // memory error already raised
    t->start = pair->outer->start + pair->inner->start;
    t->end = pair->outer->start + pair->inner->end;
    return t;
}

// From the outer token in hand onwards: the first outer token in which the inner tokenizer
// finds a token gives it; outer tokens where it finds none are skipped.
token *first_inner_from_here(const compose_tkz *record, token *t, compose_tkz_pair *pair, const char *text)
{
    while (pair->outer_live) {
        if (first_token_tokenizer_o(record->inner, pair->inner, get_buff_d_string(pair->outer->text)) != nullptr)
            return composed(t, pair);
        pair->outer_live = next_token_tokenizer_o(record->outer, pair->outer, text) != nullptr;
    }
    return nullptr;
}

token *first_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    compose_tkz_pair *pair = pair_of(t);
    if (pair == nullptr)
        return nullptr;   // not a token of this kind
    const compose_tkz *record = record_of(tk);
    pair->outer_live = first_token_tokenizer_o(record->outer, pair->outer, text) != nullptr;
    return first_inner_from_here(record, t, pair, text);
}

token *next_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    compose_tkz_pair *pair = pair_of(t);
    // After the outer pass ended its token holds nothing to go on from.
    if (pair == nullptr || !pair->outer_live)
        return nullptr;
    const compose_tkz *record = record_of(tk);
    if (next_token_tokenizer_o(record->inner, pair->inner, get_buff_d_string(pair->outer->text)) != nullptr)
        return composed(t, pair);
    pair->outer_live = next_token_tokenizer_o(record->outer, pair->outer, text) != nullptr;
    return first_inner_from_here(record, t, pair, text);
}

void rm_slot(tokenizer_o *tk, int32_t owner)
{
    // Over an image rm_client_shmem frees what relocation made.
    if (tk->owner == -1 || !release_use_tokenizer_o(tk, owner))
        return;
    rm_compose_tkz(record_of(tk), owner);
    qv_free(tk);
}

void free_pair(compose_tkz_pair *pair, int32_t owner)
{
    rm_token(pair->outer, owner);
    rm_token(pair->inner, owner);
    qv_free(pair);
}

token *get_token_slot(tokenizer_o *)
{
    token *t = init_token();
    auto *pair = static_cast<compose_tkz_pair *>(qv_alloc0(sizeof(compose_tkz_pair)));
    if (t == nullptr || pair == nullptr) {
        rm_token(t, 0);
        qv_free(pair);
        return nullptr;   // memory error already raised
    }
    pair->outer = init_token();
    pair->inner = init_token();
    if (pair->outer == nullptr || pair->inner == nullptr) {
        free_pair(pair, 0);
        rm_token(t, 0);
        return nullptr;
    }
    t->kind_data = pair;
    return t;
}

void rm_token_slot(tokenizer_o *, token *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    if (compose_tkz_pair *pair = pair_of(t)) {
        free_pair(pair, owner);
        t->kind_data = nullptr;
    }
    rm_token(t, owner);
}

void copy_with(tokenizer_o *tk, token *dst, const token *src)
{
    if (tk->slots.cpToken != nullptr)
        cpToken_tokenizer_o(tk, dst, src);
    else
        cp_token(dst, src);
}

void cp_token_slot(tokenizer_o *tk, token *dst, const token *src)
{
    cp_token(dst, src);
    compose_tkz_pair *to = pair_of(dst);
    const compose_tkz_pair *from = pair_of(src);
    if (to == nullptr || from == nullptr)
        return;
    copy_with(record_of(tk)->outer, to->outer, from->outer);
    copy_with(record_of(tk)->inner, to->inner, from->inner);
    to->outer_live = from->outer_live;
}

// ---------------------------------------------------------------------------------------
// Memory image: the tokenizer record block, the kind's block, then the outer and the inner
// tokenizer's whole images, each at a multiple of 8; places are absolute addresses.

bool sub_images_available(const compose_tkz *record)
{
    for (const tokenizer_o *sub : {record->outer, record->inner})
        if (sub == nullptr || sub->slots.mem == nullptr || sub->slots.serialize == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s", "Memory image is not available for this type of tokenizer.");
            return false;
        }
    return true;
}

uint64_t mem_slot(tokenizer_o *tk)
{
    const compose_tkz *record = record_of(tk);
    if (!sub_images_available(record))
        return 0;
    return amem_size(TKZO_IMAGE_RECORD) + COMPOSE_TKZ_IMAGE_BLOCK + amem_size(mem_tokenizer_o(record->outer)) +
        amem_size(mem_tokenizer_o(record->inner));
}

// One sub-tokenizer's image at place, padded with zeros to its rounded size; false when it
// did not take the bytes its mem announced.
bool put_sub_image(tokenizer_o *sub, unsigned char *place)
{
    const uint64_t size = mem_tokenizer_o(sub);
    if (serialize_tokenizer_o(place, sub) != size)
        return false;
    std::memset(place + size, 0, amem_size(size) - size);
    return true;
}

uint64_t serialize_slot(tokenizer_o *tk, void *dest)
{
    const compose_tkz *record = record_of(tk);
    if (!sub_images_available(record))
        return 0;
    auto *base = static_cast<unsigned char *>(dest);
    unsigned char *kind = base + amem_size(TKZO_IMAGE_RECORD);
    unsigned char *outer = kind + COMPOSE_TKZ_IMAGE_BLOCK;
    unsigned char *inner = outer + amem_size(mem_tokenizer_o(record->outer));
    put_tokenizer_o_image_record(base, tk, reinterpret_cast<uintptr_t>(kind));
    unsigned char *cursor = kind;
    qv_mem_write_int32_t(&cursor, record->count);
    qv_mem_write_int32_t(&cursor, record->owner);
    qv_mem_write_int64_t(&cursor, static_cast<int64_t>(reinterpret_cast<uintptr_t>(outer)));
    qv_mem_write_int64_t(&cursor, static_cast<int64_t>(reinterpret_cast<uintptr_t>(inner)));
    if (!put_sub_image(record->outer, outer) || !put_sub_image(record->inner, inner))
        return 0;
    return static_cast<uint64_t>(inner - base) + amem_size(mem_tokenizer_o(record->inner));
}

// The direct form: the image built at two places and compared, so that the sub-tokenizers'
// places become file offsets whatever their kinds' direct writers (some have none).
uint64_t serialize_to_file_slot(tokenizer_o *tk, FILE *file)
{
    const long position = ftell(file);
    const uint64_t size = position >= 0 && position % 8 == 0 ? mem_slot(tk) : 0;
    if (size == 0)
        return 0;
    auto *first = static_cast<uint64_t *>(qv_alloc0(size));
    auto *second = static_cast<uint64_t *>(qv_alloc0(size));
    const bool built = first != nullptr && second != nullptr && serialize_slot(tk, first) == size &&
                       serialize_slot(tk, second) == size &&
                       pointers_to_file_form_image(first, second, size / 8, static_cast<uint64_t>(position));
    const bool written = built && fwrite(first, 1, size, file) == size;
    qv_free(first);
    qv_free(second);
    return written ? size : 0;
}

// A rebuilt record and the region it came from (null: the heap).
struct relocated_compose_tkz {
    compose_tkz record;
    plmr *pool;
};

void release_sub(tokenizer_o *sub)
{
    if (sub != nullptr && sub->slots.rm_client_shmem != nullptr)
        sub->slots.rm_client_shmem(sub);
}

// What relocation made: the sub-tokenizers' own pieces, then, off a region, the records.
void rm_client_shmem_slot(tokenizer_o *tk)
{
    if (tk == nullptr || tk->owner != -1)
        return;
    auto *rebuilt = reinterpret_cast<relocated_compose_tkz *>(tk->object);
    if (rebuilt != nullptr) {
        release_sub(rebuilt->record.outer);
        release_sub(rebuilt->record.inner);
        if (rebuilt->pool != nullptr)
            return;
        qv_free(rebuilt);
    }
    qv_free(tk);
}

const tokenizer_o_slots compose_tkz_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .cpToken = cp_token_slot,
    .mem = mem_slot,
    .serialize = serialize_slot,
    .serialize_to_file = serialize_to_file_slot,
    .rm_client_shmem = rm_client_shmem_slot,
};

// One sub-tokenizer of a composed image: its place, after the kind's block, relocated through
// the tokenizer kinds one level deeper.
tokenizer_o *relocate_sub(const image_extent *extent, const unsigned char *block, uint64_t stored, plmr *pool)
{
    if (stored == 0) {
        image_corrupt(extent);   // both tokenizers are always there
        return nullptr;
    }
    const void *at = nullptr;
    if (!image_place_bytes(extent, reinterpret_cast<const void *>(static_cast<uintptr_t>(stored)), TKZO_IMAGE_RECORD,
                           8, &at))
        return nullptr;
    const bool after_block = static_cast<const unsigned char *>(at) >= block + COMPOSE_TKZ_IMAGE_BLOCK;
    if (!after_block || extent->depth >= kImageNestingLimit) {
        image_corrupt(extent);
        return nullptr;
    }
    extent->depth++;
    tokenizer_o *sub = offset_pointers_tokenizer_o_with_plmr(at, extent, pool);
    extent->depth--;
    return sub;
}

}  // namespace

tokenizer_o *init_tokenizer_o_compose_tkz()
{
    return init_tokenizer_o_of_kind(TKZO_COMPOSED, compose_tkz_slots);
}

tokenizer_o *compose_tkz_to_tokenizer_o(compose_tkz *record)
{
    return wrap_tokenizer_o(init_tokenizer_o_compose_tkz, record);
}

tokenizer_o *compose_tokenizer_o(tokenizer_o *outer, tokenizer_o *inner)
{
    if (outer == nullptr || inner == nullptr)
        return nullptr;
    compose_tkz *record = init_compose_tkz();
    if (record == nullptr)
        return nullptr;
    tokenizer_o *tk = compose_tkz_to_tokenizer_o(record);
    if (tk == nullptr) {
        qv_free(record);
        return nullptr;
    }
    record->outer = outer;
    record->inner = inner;
    for (tokenizer_o *sub : {outer, inner})
        if (sub->owner == record->owner)
            sub->count++;
    return tk;
}

tokenizer_o *offset_pointers_compose_tkz_o(const void *image, const image_extent *extent, plmr *pool)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;   // the corruption error already raised
    if (kind != TKZO_COMPOSED) {
        image_corrupt(extent);
        return nullptr;
    }
    if (!image_holds(extent, place, COMPOSE_TKZ_IMAGE_BLOCK, 8))
        return nullptr;   // the corruption error already raised
    const auto *block = static_cast<const unsigned char *>(place);
    const unsigned char *cursor = block + 8;
    const auto outer_place = static_cast<uint64_t>(qv_mem_read_int64_t(&cursor));
    const auto inner_place = static_cast<uint64_t>(qv_mem_read_int64_t(&cursor));
    tokenizer_o *outer = relocate_sub(extent, block, outer_place, pool);
    tokenizer_o *inner = outer != nullptr ? relocate_sub(extent, block, inner_place, pool) : nullptr;
    auto *rebuilt = inner != nullptr ? static_cast<relocated_compose_tkz *>(image_copy_alloc(
                                           pool, 1, sizeof(relocated_compose_tkz)))
                                     : nullptr;
    tokenizer_o *tk = rebuilt != nullptr ? init_tokenizer_o_of_kind(TKZO_COMPOSED, compose_tkz_slots, pool) : nullptr;
    if (tk == nullptr) {
        release_sub(outer);
        release_sub(inner);
        if (pool == nullptr)
            qv_free(rebuilt);
        return nullptr;
    }
    rebuilt->pool = pool;
    rebuilt->record.count = 0;
    rebuilt->record.owner = -1;
    rebuilt->record.outer = outer;
    rebuilt->record.inner = inner;
    tk->count = read_int32_t_from_buffer(image);
    tk->owner = -1;
    tk->object = &rebuilt->record;
    return tk;
}
