// The word table's memory image P.salph: the 112-byte record, then its offset table,
// string buffer, frozen word hash and word types. Only frozen tables without parent have
// one; a table rebuilt over an image takes no words and frees nothing but its pool.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shmem.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

const char kCannotWrite[] = "%s: cannot open file for writing\n";
const char kNotImageable[] = "word table image needs a frozen table without parent\n";

using A = rux_alph;

constexpr image_nested_ops kOffsetsOps = nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab,
                                                          serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;
constexpr image_nested_ops kStringOps = nested_image_ops<d_string, mem_d_string, serialize_d_string,
                                                         serialize_to_file_d_string, offset_pointers_d_string_with_plmr>;
constexpr image_nested_ops kFrozenOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;

// The pointer fields in image order (the word hash and parent are never part of an image).
constexpr image_field<A> kAlphFields[] = {
    image_nested<A>(offsetof(A, offsets), kOffsetsOps),
    image_nested<A>(offsetof(A, strings), kStringOps),
    image_nested<A>(offsetof(A, frozen_words), kFrozenOps),
    image_nested<A>(offsetof(A, types), kStringOps),
};

void fill_alph(A *r, const A *t)
{
    r->count = t->count;
    r->owner = t->owner;
    r->nb_ids = t->nb_ids;
    r->nb_offsets = t->nb_offsets;
    r->nb_bytes = t->nb_bytes;
    r->frozen = t->frozen;
}
constexpr image_record_fill<A> kAlphFill{fill_alph};

bool imageable(const A *table)
{
    if (table->frozen != 0 && table->frozen_words != nullptr && table->parent == nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, kNotImageable);
    return false;
}

// What the look-ups and the P.alph writer read of a table: every id's offset below the
// offset table's size, every text starting below B ending at a NUL inside the buffer, one
// type byte per id.
bool alph_holds(const A *t)
{
    if (t->frozen == 0 || t->frozen_words == nullptr)
        return false;
    if (t->nb_offsets > 0 && (t->offsets == nullptr || t->offsets->size < t->nb_offsets))
        return false;
    if (t->nb_bytes > 0 &&
        (t->strings == nullptr || t->nb_bytes > t->strings->capacity || t->strings->buff[t->nb_bytes - 1] != '\0'))
        return false;
    return t->nb_ids == 0 || (t->types != nullptr && t->types->capacity >= t->nb_ids);
}

void release_copy(A *copy, plmr *region)
{
    if (region != nullptr || copy == nullptr)
        return;
    qv_free(copy->offsets);
    qv_free(copy->strings);
    free_static_hash_string(copy->frozen_words);
    qv_free(copy->types);
    qv_free(copy);
}

// The whole file mapped read-only and shared; null after the file or mapping error.

// The table over a mapping (or segment) of length bytes; releases nothing on failure.
A *rebuild(const void *image, uint64_t length, plmr *region, const char *name)
{
    if (length < sizeof(A)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", name != nullptr ? name : "memory image");
        return nullptr;
    }
    const uint64_t built_at = reinterpret_cast<uintptr_t>(static_cast<const A *>(image)->image_address);
    const image_extent extent = image_extent_of(image, length, built_at, name);
    return offset_pointers_rux_alph_with_plmr(static_cast<const A *>(image), &extent, region);
}

// A pool of its own for a table rebuilt without one; recorded in the table.
A *with_own_pool(const void *image, uint64_t length, const char *name)
{
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (pool == nullptr)
        return nullptr;
    A *table = rebuild(image, length, pool, name);
    if (table == nullptr) {
        free_plmr(pool);
        return nullptr;
    }
    table->image_pool = pool;
    return table;
}


}  // namespace

uint64_t mem_rux_alph(const rux_alph *table) { return mem_image_fields(table, kAlphFields); }

uint64_t serialize_rux_alph(void *block, const rux_alph *table)
{
    if (!imageable(table))
        return 0;
    const uint64_t used = serialize_image_fields(block, table, kAlphFields, kAlphFill);
    static_cast<A *>(block)->image_address = block;
    return used;
}

uint64_t serialize_to_file_rux_alph(FILE *file, const rux_alph *table)
{
    // Places are file positions: the image starts the file, its own address 0.
    return imageable(table) ? serialize_to_file_image_fields(file, table, kAlphFields, kAlphFill) : 0;
}

rux_alph *offset_pointers_rux_alph_with_plmr(const rux_alph *image, const image_extent *extent, plmr *region)
{
    auto *copy = static_cast<A *>(image_copy_alloc(region, 1, sizeof(A)));
    if (copy == nullptr)
        return nullptr;
    const bool relocated = relocate_image_record(extent, image, copy, region, kAlphFields) == 1;
    if (!relocated || !alph_holds(copy)) {
        if (relocated)
            image_corrupt(extent);
        release_copy(copy, region);
        return nullptr;
    }
    copy->count = 1;
    copy->owner = RUX_ALPH_MAPPED_OWNER;
    copy->image_address = nullptr;
    copy->map_address = nullptr;
    copy->map_length = 0;
    copy->image_pool = nullptr;
    copy->words = nullptr;
    copy->parent = nullptr;
    return copy;
}

rux_alph *deserialize_rux_alph(const void *image, uint64_t length, plmr *region)
{
    return rebuild(image, length, region, nullptr);
}

int write_mmapfile_rux_alph(const rux_alph *table, FILE *file, uint64_t *size)
{
    const uint64_t bytes = mem_rux_alph(table);
    if (size != nullptr)
        *size = bytes;
    void *block = qv_alloc0(bytes);
    if (block == nullptr)
        return 0;
    const uint64_t used = serialize_rux_alph(block, table);
    const int written = used != 0 && used <= bytes && fwrite(block, 1, used, file) == used;
    qv_free(block);
    return written;
}

int create_mmapfile_rux_alph(const rux_alph *table, const char *path, uint64_t *size)
{
    if (!imageable(table))
        return 0;   // before the file is made: no empty image is left behind
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path);
        return 0;
    }
    return close_image_file_rux(file, write_mmapfile_rux_alph(table, file, size), path);
}

int create_mmapfile_direct_rux_alph(const rux_alph *table, const char *path)
{
    if (!imageable(table))
        return 0;
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path);
        return 0;
    }
    return close_image_file_rux(file, serialize_to_file_rux_alph(file, table) != 0, path);
}

uint64_t convert_to_mmapfile_rux_alph(const char *prefix)
{
    const std::string base(prefix);
    rux_alph *table = load_rux_alph(name_rux_index_file(base, RUX_FILE_ALPH).c_str());
    if (table == nullptr)
        return 0;
    uint64_t size = 0;
    const int written = freeze_rux_alph(table) == 1 &&
                        create_mmapfile_rux_alph(table, name_rux_index_file(base, RUX_FILE_SALPH).c_str(), &size);
    rm_rux_alph(table, 0);
    return written ? size : 0;
}

rux_alph *get_mmap_rux_alph_with_plmr(const char *path, plmr *region)
{
    if (region == nullptr)
        return get_mmap_rux_alph(path);
    uint64_t length = 0;
    void *mapping = map_image_file_rux(path, &length, sizeof(A));
    if (mapping == nullptr)
        return nullptr;
    A *table = rebuild(mapping, length, region, path);
    if (table == nullptr) {
        munmap(mapping, length);
        return nullptr;
    }
    table->map_address = mapping;
    table->map_length = length;
    return table;
}

rux_alph *get_mmap_rux_alph(const char *path)
{
    uint64_t length = 0;
    void *mapping = map_image_file_rux(path, &length, sizeof(A));
    if (mapping == nullptr)
        return nullptr;
    A *table = with_own_pool(mapping, length, path);
    if (table == nullptr) {
        munmap(mapping, length);
        return nullptr;
    }
    table->map_address = mapping;
    table->map_length = length;
    return table;
}

void free_mmap_rux_alph(rux_alph *table)
{
    if (table == nullptr)
        return;
    plmr *pool = table->image_pool;   // may hold the table itself: read it first
    if (table->map_address == nullptr || munmap(table->map_address, table->map_length) != 0)
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
    if (pool != nullptr)
        free_plmr(pool);
}

int share_mem_rux_alph(const rux_alph *table, int key, uint64_t *size)
{
    const uint64_t bytes = mem_rux_alph(table);
    if (size != nullptr)
        *size = bytes;
    if (!imageable(table))
        return 0;
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return 0;
    const uint64_t used = serialize_rux_alph(segment, table);
    qv_detach_shmem(segment);
    return used == bytes ? 1 : 0;
}

rux_alph *get_shmem_rux_alph(int key, uint64_t size)
{
    const void *segment = qv_get_shmem_read_only(key, size);
    if (segment == nullptr)
        return nullptr;
    A *table = with_own_pool(segment, size, nullptr);
    if (table == nullptr) {
        qv_detach_shmem(segment);
        return nullptr;
    }
    // Released as a mapping: unmapping an attached segment detaches it.
    table->map_address = const_cast<void *>(segment);
    table->map_length = size;
    return table;
}
