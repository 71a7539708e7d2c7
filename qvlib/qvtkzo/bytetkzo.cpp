// bytetkzo: the byte tokenizer, its body and its tokenizer slots.
#include "qvtkzo/bytetkzo.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

static const char bytetkzo_module[] = "qvtkzo/bytetkzo/bytetkzo";

bytetkzo *init_bytetkzo()
{
    auto *record = static_cast<bytetkzo *>(qv_alloc0(sizeof(bytetkzo)));
    if (record == nullptr)
        return nullptr;   // memory error already raised
    record->separators[' '] = 1;
    return record;
}

void rm_bytetkzo(bytetkzo *record, int32_t owner)
{
    if (record == nullptr)
        return;
    if (record->count <= 1)
        qv_free(record);
    else if (record->owner == owner)
        record->count--;
}

// ---------------------------------------------------------------------------------------
// Cutting.

token *next_token_bytetkzo(token *t, const bytetkzo *record, const char *text)
{
    if (t->progress < 0)
        return nullptr;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    int32_t i = t->progress;
    while (bytes[i] != 0 && record->separators[bytes[i]] != 0)
        i++;
    t->progress = i;
    if (bytes[i] == 0)
        return nullptr;
    if (!memcpy_d_string(t->text, text + i, 1))
        return nullptr;   // memory error already raised
    t->start = i;
    t->end = i;
    t->word_start++;
    t->word_end++;
    t->progress = i + 1;
    return t;
}

token *first_token_bytetkzo(token *t, const bytetkzo *record, const char *text)
{
    t->progress = 0;
    return next_token_bytetkzo(t, record, text);
}

// ---------------------------------------------------------------------------------------
// Body layout (little-endian):
//   int32   type code 564642352
//   256 bytes separator table, entry b for byte value b

int write_bytetkzo(FILE *file, const bytetkzo *record)
{
    return qv_write_int32_t(file, BYTETKZO_TYPE) &&
        fwrite(record->separators, 1, sizeof record->separators, file) == sizeof record->separators;
}

bytetkzo *read_bytetkzo(FILE *file)
{
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != BYTETKZO_TYPE) {
        pup_throw_exception_format(QV_ERR_ERROR, bytetkzo_module, __LINE__, "read_bytetkzo", "%s", "Unknown type");
        return nullptr;
    }
    bytetkzo *record = init_bytetkzo();
    if (record == nullptr)
        return nullptr;
    if (fread(record->separators, 1, sizeof record->separators, file) != sizeof record->separators) {
        qv_free(record);
        pup_throw_exception_format(QV_ERR_ERROR, bytetkzo_module, __LINE__, "read_bytetkzo", "%s",
                                   "Truncated separator table");
        return nullptr;
    }
    return record;
}

// ---------------------------------------------------------------------------------------
// Tokenizer slots.

namespace {

bytetkzo *record_of(const tokenizer_o *tk)
{
    return static_cast<bytetkzo *>(tk->object);
}

token *first_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_bytetkzo(t, record_of(tk), text);
}

token *next_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_bytetkzo(t, record_of(tk), text);
}

int write_slot(tokenizer_o *tk, FILE *file)
{
    return qv_write_int32_t(file, static_cast<int32_t>(TKZO_BYTE)) && write_bytetkzo(file, record_of(tk));
}

// Takes one use of a record whose owner is 0, as every wrapper does.
void attach(tokenizer_o *tk, bytetkzo *record)
{
    tk->object = record;
    tk->kind = TKZO_BYTE;
    if (record->owner == 0)
        record->count++;
}

void *read_slot(tokenizer_o *tk, FILE *file)
{
    bytetkzo *record = read_bytetkzo(file);
    if (record == nullptr)
        return nullptr;   // the default record stays for rm to release
    rm_bytetkzo(record_of(tk), tk->owner);
    attach(tk, record);
    return record;
}

void rm_slot(tokenizer_o *tk, int32_t owner)
{
    if (tk->owner == -1)
        return;   // a header over an image: not ours to free
    if (tk->count <= 1) {
        rm_bytetkzo(record_of(tk), owner);
        qv_free(tk);
    } else if (tk->owner == owner) {
        tk->count--;
    }
}

// Memory image: the tokenizer record block naming byte 176, then the record (count, owner
// -1, the separator table). Relocation reads the table in place; no slot writes it.
constexpr uint64_t kKindAt = TKZO_IMAGE_RECORD;

uint64_t mem_slot(tokenizer_o *)
{
    return amem_size(kKindAt) + amem_size(sizeof(bytetkzo));
}

void put_record(unsigned char *dest, const bytetkzo *record)
{
    std::memset(dest, 0, amem_size(sizeof(bytetkzo)));
    std::memcpy(dest, record, sizeof(bytetkzo));
    const int32_t none = -1;   // no one's to free
    std::memcpy(dest + offsetof(bytetkzo, owner), &none, sizeof none);
}

uint64_t serialize_slot(tokenizer_o *tk, void *dest)
{
    auto *bytes = static_cast<unsigned char *>(dest);
    put_tokenizer_o_image_record(bytes, tk, reinterpret_cast<uintptr_t>(bytes) + kKindAt);
    put_record(bytes + kKindAt, record_of(tk));
    return mem_slot(tk);
}

uint64_t serialize_to_file_slot(tokenizer_o *tk, FILE *file)
{
    const long position = ftell(file);
    if (position < 0)
        return 0;
    unsigned char image[amem_size(TKZO_IMAGE_RECORD) + amem_size(sizeof(bytetkzo))];
    put_tokenizer_o_image_record(image, tk, static_cast<uint64_t>(position) + kKindAt);
    put_record(image + kKindAt, record_of(tk));
    return write_image_bytes(file, image, sizeof image) ? sizeof image : 0;
}

void rm_client_shmem_slot(tokenizer_o *tk)
{
    // Installed only on records relocated without a region: those from one go with it.
    if (tk != nullptr && tk->owner == -1)
        qv_free(tk);
}

token *get_token_slot(tokenizer_o *)
{
    return init_token();
}

void rm_token_slot(tokenizer_o *, token *t, int32_t owner)
{
    rm_token(t, owner);
}

void cp_token_slot(tokenizer_o *, token *dst, const token *src)
{
    cp_token(dst, src);
}

const tokenizer_o_slots bytetkzo_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .write = write_slot,
    .read = read_slot,
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .cpToken = cp_token_slot,
    .mem = mem_slot,
    .serialize = serialize_slot,
    .serialize_to_file = serialize_to_file_slot,
    .rm_client_shmem = rm_client_shmem_slot,
};

// The record with the kind's slots, no object yet.
tokenizer_o *empty_byte_tokenizer()
{
    return init_tokenizer_o_of_kind(TKZO_BYTE, bytetkzo_slots);
}

}  // namespace

tokenizer_o *bytetkzo_to_tokenizer_o(bytetkzo *record)
{
    return wrap_tokenizer_o(empty_byte_tokenizer, record);
}

tokenizer_o *init_tokenizer_o_bytetkzo()
{
    bytetkzo *record = init_bytetkzo();
    if (record == nullptr)
        return nullptr;
    tokenizer_o *tk = bytetkzo_to_tokenizer_o(record);
    if (tk == nullptr)
        rm_bytetkzo(record, 0);
    return tk;
}

tokenizer_o *offset_pointers_bytetkzo_o(const void *image, const image_extent *extent, plmr *pool)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;   // the corruption error already raised
    if (kind != TKZO_BYTE || !image_holds(extent, place, sizeof(bytetkzo), 8)) {
        image_corrupt(extent);
        return nullptr;
    }
    tokenizer_o *tk = init_tokenizer_o_of_kind(TKZO_BYTE, bytetkzo_slots, pool);
    if (tk == nullptr)
        return nullptr;
    tk->count = read_int32_t_from_buffer(image);
    tk->owner = -1;
    tk->object = const_cast<void *>(place);
    if (pool != nullptr)
        tk->slots.rm_client_shmem = nullptr;   // a record from a region goes with the region
    return tk;
}
