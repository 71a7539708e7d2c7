// Memory images of the identification model: one list of the record's part fields drives
// sizing, copying, the direct file writer and relocation; files, mappings and shared memory
// go through the common image steps. Every rebuilt record's headers come from a pooled
// region, so a rebuilt model is released as one block with its region.
#include "qvcharlang/chlangid/chlangid_serialized.h"

#include <cstring>

#include "qvcharlang/chlangid/unicode_script.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvcl/chmap.h"
#include "qvltk/language_id/language_id.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A kind without image slots has no image: 0, never a call through an empty slot.
uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    if (tk->slots.mem == nullptr || tk->slots.serialize == nullptr || tk->slots.serialize_to_file == nullptr)
        return 0;
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));   // sizing reads only
}
uint64_t serialize_tokenizer(void *buffer, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(buffer, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_to_file_tokenizer(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, pool);
}

constexpr image_nested_ops kLanguageIdOps =
    nested_image_ops<language_id, mem_language_id, serialize_language_id, serialize_to_file_language_id,
                     offset_pointers_language_id_with_plmr>;
constexpr image_nested_ops kTokenizerOps =
    nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer, serialize_to_file_tokenizer, relocate_tokenizer>;
constexpr image_nested_ops kChmapOps = nested_image_ops<chmap, mem_chmap, serialize_chmap, serialize_to_file_chmap,
                                                        offset_pointers_chmap_with_plmr>;
constexpr image_nested_ops kCjkOps =
    nested_image_ops<cjk_dtcinfo, mem_cjk_dtcinfo, serialize_cjk_dtcinfo, serialize_to_file_cjk_dtcinfo,
                     offset_pointers_cjk_dtcinfo_with_plmr>;

uint64_t table_bytes(const chlangid *)
{
    return CHLANGID_TABLE_BYTES;
}

// Image order: identifier, tokenizer, UTF-8 tokenizer, character map, eu_char, control_char,
// CJK information, tolower_tab. The two statistical identifiers are never imaged.
const image_field<chlangid> kModelFields[] = {
    image_nested<chlangid>(offsetof(chlangid, eulid), kLanguageIdOps),
    image_nested<chlangid>(offsetof(chlangid, tokenizer), kTokenizerOps),
    image_nested<chlangid>(offsetof(chlangid, utf8_tokenizer), kTokenizerOps),
    image_nested<chlangid>(offsetof(chlangid, map), kChmapOps),
    image_array<chlangid>(offsetof(chlangid, eu_char), table_bytes),
    image_array<chlangid>(offsetof(chlangid, control_char), table_bytes),
    image_nested<chlangid>(offsetof(chlangid, cjk), kCjkOps),
    image_array<chlangid>(offsetof(chlangid, tolower_tab), table_bytes),
};

void fill_chlangid(chlangid *record, const chlangid *model)
{
    record->top.count = model->top.count;
    record->top.owner = model->top.owner;
    record->reserved = model->reserved;
}
const image_record_fill<chlangid> kModelFill = {fill_chlangid};

// Every present part must have an image: a part whose kind has none makes the model unimageable.
bool parts_have_images(const chlangid *model)
{
    for (const image_field<chlangid> &field : kModelFields) {
        const void *part = image_field_value(model, field);
        if (part != nullptr && field.part == image_part::nested && field.ops->mem(part) == 0)
            return false;
    }
    return true;
}

// A rebuilt record and, after it, the region its parts were relocated with, so that its
// release finds them whoever gave the region.
struct rebuilt_chlangid {
    chlangid record;
    plmr *pool;
};

plmr *pool_of(const chlangid *model)
{
    return reinterpret_cast<const rebuilt_chlangid *>(model)->pool;
}

// What relocation made for the parts of a rebuilt record (kinds may keep heap headers); the
// image's bytes and the region stay.
void release_relocated_parts(chlangid *model)
{
    plmr *region = pool_of(model);
    rm_offset_language_id(model->eulid, region);
    for (tokenizer_o *tk : {model->tokenizer, model->utf8_tokenizer})
        if (tk != nullptr && tk->slots.rm_client_shmem != nullptr)
            tk->slots.rm_client_shmem(tk);
    free_relocated_chmap(model->map);
    rm_cjk_dtcinfo(model->cjk);
    model->eulid = nullptr;
    model->tokenizer = model->utf8_tokenizer = nullptr;
    model->map = nullptr;
    model->cjk = nullptr;
}

chlangid *relocate_into(const chlangid *image, const image_extent *extent, plmr *pool)
{
    if (!image_holds(extent, image, sizeof(chlangid), 8))
        return nullptr;
    auto *rebuilt = static_cast<rebuilt_chlangid *>(image_copy_alloc(pool, 1, sizeof(rebuilt_chlangid)));
    if (rebuilt == nullptr)
        return nullptr;
    rebuilt->pool = pool;
    chlangid *model = &rebuilt->record;
    std::memcpy(static_cast<void *>(model), image, sizeof(chlangid));
    model->top.owner = -1;
    model->top.map_address = nullptr;
    model->top.map_length = 0;
    model->top.region = nullptr;
    model->eucjk_stat = model->eu_stat = nullptr;   // never stored; whatever the image holds there is ignored
    if (!relocate_image_fields(extent, image, model, pool, kModelFields)) {
        release_relocated_parts(model);
        return nullptr;
    }
    if (model->eulid == nullptr) {
        image_corrupt(extent);   // every written model holds its identifier
        release_relocated_parts(model);
        return nullptr;
    }
    return model;
}

// The relocation row of the common image steps: the records always from the region given.
chlangid *offset_pointers_in_region(const chlangid *image, const image_extent *extent, plmr *pool)
{
    return relocate_into(image, extent, pool);
}

constexpr mmap_image_type kModelImageType =
    make_mmap_image_type<chlangid, mem_chlangid, serialize_chlangid, serialize_to_file_chlangid,
                         offset_pointers_in_region>();

void unmap_model(chlangid *model)
{
    release_relocated_parts(model);
    free_mmap_image(model);
}

// Every model handed out holds the script tables once: the hold is taken before the model is
// made and given back when making it fails.
template <class Make> chlangid *with_script_tables(Make make)
{
    if (!init_character_type_langid())
        return nullptr;   // the allocator raised
    chlangid *model = make();
    if (model == nullptr)
        rm_character_type_langid();
    return model;
}

}  // namespace

uint64_t mem_chlangid(const chlangid *model)
{
    if (model == nullptr || model->eulid == nullptr || !parts_have_images(model))
        return 0;
    return mem_image_fields(model, kModelFields);
}

uint64_t serialize_chlangid(void *buffer, const chlangid *model)
{
    if (mem_chlangid(model) == 0) {
        QV_RAISE(QV_ERR_ERROR, "The identification model has no memory image\n");
        return 0;
    }
    const uint64_t used = serialize_image_fields(buffer, model, kModelFields, kModelFill);
    static_cast<chlangid *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return used;
}

uint64_t serialize_to_file_chlangid(FILE *file, const chlangid *model)
{
    if (mem_chlangid(model) == 0) {
        QV_RAISE(QV_ERR_ERROR, "The identification model has no memory image\n");
        return 0;
    }
    return serialize_to_file_image_fields(file, model, kModelFields, kModelFill);
}

chlangid *offset_pointers_chlangid_with_plmr(const chlangid *image, const image_extent *extent, plmr *pool)
{
    return with_script_tables([&]() -> chlangid * {
        plmr *own = pool == nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
        if (pool == nullptr && own == nullptr)
            return nullptr;
        chlangid *model = relocate_into(image, extent, pool != nullptr ? pool : own);
        if (model == nullptr) {
            free_plmr(own);
            return nullptr;
        }
        model->top.region = own;
        return model;
    });
}

chlangid *deserialize_chlangid(const void *image, uint64_t length, plmr *pool)
{
    if (image == nullptr || length < sizeof(chlangid)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "identification model");
        return nullptr;
    }
    const auto *record = static_cast<const chlangid *>(image);
    const image_extent extent = image_extent_of(image, length, record->top.self_address, nullptr);
    return offset_pointers_chlangid_with_plmr(record, &extent, pool);
}

void rm_offset_chlangid(chlangid *model)
{
    if (model == nullptr)
        return;
    plmr *own = model->top.region;
    release_relocated_parts(model);
    free_plmr(own);   // holds the record itself when the model had a pool of its own
    rm_character_type_langid();
}

chlangid *get_mmap_chlangid_with_plmr(const char *path, plmr *pool)
{
    if (pool == nullptr)
        return get_mmap_chlangid(path);   // records never on the heap: a pool of the model's own
    return with_script_tables(
        [&] { return static_cast<chlangid *>(get_mmap_image_with_plmr(path, pool, &kModelImageType)); });
}

chlangid *get_mmap_chlangid(const char *path)
{
    return with_script_tables([&] { return static_cast<chlangid *>(get_mmap_image(path, &kModelImageType)); });
}

void free_mmap_chlangid(chlangid *model)
{
    if (model == nullptr)
        return;
    if (model->top.map_address == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;   // not a mapping: nothing here is ours to free
    }
    unmap_model(model);
    rm_character_type_langid();
}

int write_mmapfile_chlangid(const chlangid *model, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(model, file, size, &kModelImageType);
}

int create_mmapfile_chlangid(const chlangid *model, const char *path, uint64_t *size)
{
    return write_image_file(path, "wb", true,
                            [&](FILE *f) { return write_mmapfile_image(model, f, size, &kModelImageType); });
}

int create_mmapfile_direct_chlangid(const chlangid *model, const char *path)
{
    return write_image_file(path, "w+b", true,
                            [&](FILE *f) { return serialize_to_file_chlangid(f, model) != 0 ? 1 : 0; });
}

void *share_mem_chlangid(const chlangid *model, int key, uint64_t *size)
{
    if (mem_chlangid(model) == 0) {
        QV_RAISE(QV_ERR_ERROR, "The identification model has no memory image\n");
        return nullptr;
    }
    return share_mem_image(model, key, size, &kModelImageType);
}

chlangid *get_shmem_chlangid(int key, uint64_t size)
{
    return with_script_tables([&] {
        return static_cast<chlangid *>(get_shmem_image(key, size, "shared identification model", &kModelImageType));
    });
}

void free_shmem_chlangid(chlangid *model)
{
    if (model == nullptr)
        return;
    release_relocated_parts(model);
    free_shmem_image(model);
    rm_character_type_langid();
}
