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
    if (!release_use_tokenizer_o(tk, owner))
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

// No write or read: the kind has no file form; no relocation either.
const tokenizer_o_slots compose_tkz_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .cpToken = cp_token_slot,
    .mem = mem_slot,
    .serialize = serialize_slot,
};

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
