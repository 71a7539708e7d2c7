// The concept extractor's memory image: one field list, in image order, that sizing, both
// writers and relocation walk; the file, mapping and segment steps are the shared ones of
// qvstd/mem_image.h over this type's row.
#include "qvtcat/concepts/concepts_image.h"

#include <cstddef>
#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/mcatobj/mcatobj_image.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "qvtcat/tx/tx_data_image.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string_io.h"

// The shared steps read and write the five top words at these places.
static_assert(offsetof(concepts, ref_count) == offsetof(mmap_top_words, count));
static_assert(offsetof(concepts, owner) == offsetof(mmap_top_words, owner));
static_assert(offsetof(concepts, image_address) == offsetof(mmap_top_words, self_address));
static_assert(offsetof(concepts, map_address) == offsetof(mmap_top_words, map_address));
static_assert(offsetof(concepts, map_length) == offsetof(mmap_top_words, map_length));
static_assert(offsetof(concepts, image_region) == offsetof(mmap_top_words, region));

namespace {

constexpr const image_nested_ops &kHntaggerOps =
    nested_image_ops<hntagger, mem_hntagger, serialize_hntagger, serialize_to_file_hntagger,
                     offset_pointers_hntagger_with_plmr>;
constexpr const image_nested_ops &kDStringOps =
    nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string,
                     offset_pointers_d_string_with_plmr>;
constexpr const image_nested_ops &kDlTabOps =
    nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;
constexpr const image_nested_ops &kStaticHashOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;
constexpr const image_nested_ops &kChildrenOps =
    nested_image_ops<static_dl2_tab, mem_static_dl2_tab, serialize_static_dl2_tab, serialize_to_file_static_dl2_tab,
                     offset_pointers_static_dl2_tab_with_plmr>;
constexpr const image_nested_ops &kMcatobjOps =
    nested_image_ops<mcatobj, mem_mcatobj, serialize_mcatobj, serialize_to_file_mcatobj,
                     offset_pointers_mcatobj_with_plmr>;
constexpr const image_nested_ops &kColumnOps =
    nested_image_ops<static_d_strings, mem_static_d_strings, serialize_static_d_strings,
                     serialize_to_file_static_d_strings, offset_pointers_static_d_strings_with_plmr>;
constexpr const image_nested_ops &kClmatcherOps =
    nested_image_ops<clmatcher, mem_clmatcher, serialize_clmatcher, serialize_to_file_clmatcher,
                     offset_pointers_clmatcher_with_plmr>;
constexpr const image_nested_ops &kHashOps =
    nested_image_ops<hash_string, mem_hash_string, serialize_hash_string, serialize_to_file_hash_string,
                     offset_pointers_hash_string_with_plmr>;

// The pattern data is rebuilt with a region of its own whatever the caller's: its release
// then needs nothing the extractor would have to remember.
tx_data *relocate_tx(const tx_data *image, const image_extent *extent, plmr *)
{
    return offset_pointers_tx_data_with_plmr(image, extent, nullptr);
}
constexpr const image_nested_ops &kTxOps =
    nested_image_ops<tx_data, mem_tx_data, serialize_tx_data, serialize_to_file_tx_data, relocate_tx>;

#define QV_CONCEPTS_NESTED(field, ops) image_nested<concepts>(offsetof(concepts, field), ops)

// In image order. The relation and level tables come last: a mapped extractor then reports
// the relations and levels the loaded one does, and the parts before keep their places.
const image_field<concepts> kFields[] = {
    QV_CONCEPTS_NESTED(hntagger, kHntaggerOps),
    QV_CONCEPTS_NESTED(names, kDStringOps),
    QV_CONCEPTS_NESTED(name_offsets, kDlTabOps),
    QV_CONCEPTS_NESTED(full_name_offsets, kDlTabOps),
    QV_CONCEPTS_NESTED(concept_ids, kStaticHashOps),
    QV_CONCEPTS_NESTED(concept_children, kChildrenOps),
    QV_CONCEPTS_NESTED(relation_arguments, kDStringOps),
    QV_CONCEPTS_NESTED(tx, kTxOps),
    QV_CONCEPTS_NESTED(restricted_mcatobj, kMcatobjOps),
    QV_CONCEPTS_NESTED(relations_mcatobj, kMcatobjOps),
    QV_CONCEPTS_NESTED(meta_description, kColumnOps),
    QV_CONCEPTS_NESTED(meta_unique_concept_id, kColumnOps),
    QV_CONCEPTS_NESTED(meta_comments, kColumnOps),
    QV_CONCEPTS_NESTED(meta_related_links, kColumnOps),
    QV_CONCEPTS_NESTED(meta_author, kColumnOps),
    QV_CONCEPTS_NESTED(meta_creation_date, kColumnOps),
    QV_CONCEPTS_NESTED(meta_modification_date, kColumnOps),
    QV_CONCEPTS_NESTED(meta_rule_status, kColumnOps),
    QV_CONCEPTS_NESTED(meta_query, kColumnOps),
    QV_CONCEPTS_NESTED(meta_thesaurus, kColumnOps),
    QV_CONCEPTS_NESTED(synonym_list, kClmatcherOps),
    QV_CONCEPTS_NESTED(relations, kHashOps),
    QV_CONCEPTS_NESTED(levels, kHashOps),
};

#undef QV_CONCEPTS_NESTED

// Scalars as copied; the image words and what is never stored start at zero. The image
// address is set by the in-memory writer only: a file written directly stores 0.
void fill_record(concepts *record, const concepts *extractor)
{
    std::memcpy(static_cast<void *>(record), extractor, sizeof(concepts));
    record->image_address = 0;
    record->map_address = nullptr;
    record->map_length = 0;
    record->image_region = nullptr;
    record->saved_context = nullptr;
    record->serial = 0;
}

// Name look-ups and listings walk every id below nb_concepts: a count past the offset
// tables, or names without their offsets, is damage in tagger mode too, where the tagger
// names nothing and a stored extractor counts no concepts.
bool complete(const concepts *c)
{
    if (c->nb_concepts == 0)
        return true;
    if (c->names == nullptr || c->name_offsets == nullptr || c->name_offsets->size < c->nb_concepts)
        return false;
    return c->full_name_offsets == nullptr || c->full_name_offsets->size >= c->nb_concepts;
}

// What the rebuilt parts took outside the region their headers lie in; every field left null.
void release_parts(concepts *c)
{
    rm_offset_hntagger(c->hntagger);
    rm_offset_tx_data(c->tx, nullptr);
    rm_offset_mcatobj(c->restricted_mcatobj);
    rm_offset_mcatobj(c->relations_mcatobj);
    rm_clmatcher(c->synonym_list, -1);
    for (const image_field<concepts> &field : kFields)
        set_image_field(c, field, 0);
}

uint64_t serialize_to_file_checked(FILE *file, const concepts *extractor)
{
    return mcat_image::serialize_to_file_checked(file, extractor, file != nullptr ? mem_concepts(extractor) : 0,
                                                 kFields, fill_record);
}

concepts *relocate_top(const concepts *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_concepts_with_plmr(image, extent, region);
}

// The row of the shared file, mapping and segment steps. Built by hand: the record names
// its top words as the extractor's own fields, whose places the asserts above pin.
const mmap_image_type kImageType = [] {
    mmap_image_type row;
    row.record_size = sizeof(concepts);
    row.mem = [](const void *object) -> uint64_t { return mem_concepts(static_cast<const concepts *>(object)); };
    row.serialize = [](void *buffer, const void *object) -> uint64_t {
        return serialize_concepts(buffer, static_cast<const concepts *>(object));
    };
    row.serialize_to_file = [](FILE *file, const void *object) -> uint64_t {
        return serialize_to_file_checked(file, static_cast<const concepts *>(object));
    };
    row.offset_pointers = [](const void *image, const image_extent *extent, plmr *region) -> void * {
        return relocate_top(static_cast<const concepts *>(image), extent, region);
    };
    return row;
}();

}  // namespace

uint64_t mem_concepts(const concepts *extractor)
{
    return mcat_image::mem_if_imageable(extractor, kFields);
}

uint64_t serialize_concepts(void *block, const concepts *extractor)
{
    if (block == nullptr || extractor == nullptr)
        return 0;
    const uint64_t bytes =
        mcat_image::serialize_checked(block, extractor, mem_concepts(extractor), kFields, fill_record);
    if (bytes != 0)
        static_cast<concepts *>(block)->image_address = reinterpret_cast<uintptr_t>(block);
    return bytes;
}

uint64_t serialize_to_file_concepts(FILE *file, const concepts *extractor)
{
    return serialize_to_file_checked(file, extractor);
}

int write_mmapfile_concepts(const concepts *extractor, FILE *file, uint64_t *size)
{
    if (extractor == nullptr || file == nullptr)
        return 0;
    return write_mmapfile_image(extractor, file, size, &kImageType);
}

int create_mmapfile_concepts(const concepts *extractor, const char *path, uint64_t *size)
{
    return create_mmapfile_image(extractor, path, size, &kImageType);
}

int create_mmapfile_direct_concepts(const concepts *extractor, const char *path)
{
    return create_mmapfile_direct_image(extractor, path, &kImageType);
}

concepts *offset_pointers_concepts_with_plmr(const concepts *image, const image_extent *extent, plmr *region)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    plmr *own = region == nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
    plmr *headers = region != nullptr ? region : own;
    if (headers == nullptr)
        return nullptr;
    auto *copy = static_cast<concepts *>(image_copy_alloc(headers, 1, sizeof(concepts)));
    if (copy == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    int ok = relocate_image_record(extent, image, copy, headers, kFields);
    // Owner -1: rm_concepts with a real owner leaves the parts, which lie in the image.
    copy->owner = -1;
    copy->map_address = nullptr;
    copy->map_length = 0;
    copy->image_region = own;
    copy->saved_context = nullptr;
    // A holder keying state by serial must not take the rebuilt record for its source.
    copy->serial = next_serial_concepts();
    if (ok && !complete(copy))
        ok = image_corrupt(extent);
    if (!ok) {
        release_parts(copy);
        free_plmr(own);
        return nullptr;
    }
    // The relations categoriser's matchers were laid without this extractor: they borrow the
    // rebuilt one, not a copy parsed from the image.
    reattach_relation_matchers_concepts(copy);
    return copy;
}

concepts *offset_pointers_concepts(const concepts *image, const image_extent *extent)
{
    return offset_pointers_concepts_with_plmr(image, extent, nullptr);
}

concepts *deserialize_concepts(const void *image, uint64_t length, plmr *region)
{
    if (image == nullptr || length < sizeof(concepts))
        return nullptr;
    const auto *top = static_cast<const mmap_top_words *>(image);
    const image_extent extent = image_extent_of(image, length, top->self_address, nullptr);
    return offset_pointers_concepts_with_plmr(static_cast<const concepts *>(image), &extent, region);
}

void rm_offset_concepts(concepts *extractor)
{
    if (extractor == nullptr || extractor->owner != -1)
        return;
    plmr *own = extractor->image_region;   // may hold the record itself: read it first
    release_parts(extractor);
    free_plmr(own);
}

concepts *get_mmap_concepts_with_plmr(const char *path, plmr *region)
{
    if (region == nullptr)
        return get_mmap_concepts(path);
    return static_cast<concepts *>(get_mmap_image_with_plmr(path, region, &kImageType));
}

concepts *get_mmap_concepts(const char *path)
{
    return static_cast<concepts *>(get_mmap_image(path, &kImageType));
}

void free_mmap_concepts(concepts *extractor)
{
    if (extractor == nullptr)
        return;
    release_parts(extractor);
    free_mmap_image(extractor);
}

void *share_mem_concepts(const concepts *extractor, int key, uint64_t *size)
{
    return share_mem_image(extractor, key, size, &kImageType);
}

concepts *get_shmem_concepts(int key, uint64_t size)
{
    return static_cast<concepts *>(get_shmem_image(key, size, "concepts", &kImageType));
}

void free_shmem_concepts(concepts *extractor)
{
    if (extractor == nullptr)
        return;
    release_parts(extractor);
    free_shmem_image(extractor);
}
