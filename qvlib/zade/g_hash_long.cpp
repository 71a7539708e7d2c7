// The freezable integer table: an editable hash_long until frozen, a static_hash_long
// afterwards, with the stream format, the file loader and the memory image of the pair.
#include "zade/g_hash_long.h"

#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static const char truncated_stream[] = "Truncated generic hash int32_t";

g_hash_long *init_g_hash_long(uint32_t size)
{
    auto *table = static_cast<g_hash_long *>(qv_alloc0(sizeof(g_hash_long)));
    if (table == nullptr)
        return nullptr;
    table->editable = init_hash_long(size);
    if (table->editable == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

// Frees what the record holds and the record; a relocated record lives where its frozen
// table was relocated to, a region or the heap.
static void release_g_hash_long(g_hash_long *table)
{
    const bool in_region = table->owner == STATIC_HASH_LONG_MAPPED_OWNER && table->frozen != nullptr &&
                           table->frozen->in_region != 0;
    free_hash_long(table->editable);
    // This record's reference is released whatever owner tag the frozen table carries.
    if (table->frozen != nullptr)
        rm_static_hash_long(table->frozen, table->frozen->owner);
    if (!in_region)
        qv_free(table);
}

void rm_g_hash_long(g_hash_long *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    if (table->count > 1)
        table->count--;
    else
        release_g_hash_long(table);
}

void free_g_hash_long(g_hash_long *table)
{
    if (table == nullptr)
        return;
    if (table->count > 1)
        table->count--;
    else
        release_g_hash_long(table);
}

int freeze_g_hash_long(g_hash_long *table)
{
    if (QV_FAILED(table != nullptr))
        return 0;
    if (table->editable == nullptr)
        return 1;
    // A record read with both parts already answers from its frozen one.
    if (table->frozen == nullptr) {
        table->frozen = hash_long_to_static_hash_long(table->editable);
        if (table->frozen == nullptr)
            return 0;
    }
    free_hash_long(table->editable);
    table->editable = nullptr;
    return 1;
}

uint32_t get_info_g_hash_long(int32_t key, const g_hash_long *table)
{
    if (table == nullptr)
        return QV_NONE;
    if (table->frozen != nullptr)
        return get_info_static_hash_long(key, table->frozen);
    if (table->editable != nullptr)
        return get_info_hash_long(key, table->editable);
    return QV_NONE;
}

uint32_t add_elt_g_hash_long(g_hash_long *table, int32_t key, uint32_t info)
{
    if (QV_FAILED(table != nullptr))
        return 0;
    if (table->frozen != nullptr) {
        fputs("try to use hash int32_t after freeze!!!\n", stderr);
        exit(1);
    }
    if (table->editable == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Generic hash int32_t holds no table to add to.");
        return 0;
    }
    return add_elt_hash_long(table->editable, key, info);
}

uint32_t get_size_tab_g_hash_long(const g_hash_long *table)
{
    if (table == nullptr)
        return 0;
    if (table->frozen != nullptr)
        return get_size_tab_static_hash_long(table->frozen);
    return get_size_tab_hash_long(table->editable);
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32 words):
//   37998, version 1
//   editable part: 982738 + the hash_long stream, or 100000000
//   frozen part:   37937 + the static_hash_long stream, or 100000000

int write_g_hash_long(FILE *file, g_hash_long *table)
{
    if (QV_FAILED(file != nullptr && table != nullptr) || freeze_g_hash_long(table) == 0)
        return 0;
    int ok = qv_write_int32_t(file, G_HASH_LONG_FILE_TYPE);
    ok &= qv_write_int32_t(file, G_HASH_LONG_VERSION);
    // freeze_g_hash_long leaves no editable part.
    ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    if (table->frozen != nullptr) {
        ok &= qv_write_int32_t(file, STATIC_HASH_LONG_FILE_TYPE);
        ok &= write_static_hash_long(file, table->frozen);
    } else {
        ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    }
    return ok;
}

g_hash_long *read_g_hash_long(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t word;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no type code", truncated_stream);
        return nullptr;
    }
    if (word != G_HASH_LONG_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no version", truncated_stream);
        return nullptr;
    }
    if (word != G_HASH_LONG_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    auto *table = static_cast<g_hash_long *>(qv_alloc0(sizeof(g_hash_long)));
    if (table == nullptr)
        return nullptr;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no editable part", truncated_stream);
        release_g_hash_long(table);
        return nullptr;
    }
    if (word == HASH_LONG_FILE_TYPE) {
        table->editable = read_hash_long(file);
        if (table->editable == nullptr) {
            release_g_hash_long(table);
            return nullptr;
        }
    }
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no frozen part", truncated_stream);
        release_g_hash_long(table);
        return nullptr;
    }
    if (word == STATIC_HASH_LONG_FILE_TYPE) {
        table->frozen = read_static_hash_long(file);
        if (table->frozen == nullptr) {
            release_g_hash_long(table);
            return nullptr;
        }
        table->frozen->count = 1;   // this record's reference
    }
    return table;
}

g_hash_long *load_g_hash_long(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    int32_t version, type;
    g_hash_long *table = nullptr;
    if (qv_try_read_int32_t(file, &version) == 0 || qv_try_read_int32_t(file, &type) == 0 ||
        type != G_HASH_LONG_FILE_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown version in %s.", path);
    else
        table = read_g_hash_long(file);
    p_fclose(file);
    return table;
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   24 bytes   count, owner, editable place (always 0), frozen place (0 without one)
//   then the frozen table's image

uint64_t mem_g_hash_long(g_hash_long *table)
{
    if (freeze_g_hash_long(table) == 0)
        return 0;
    uint64_t size = amem_size(sizeof(g_hash_long));
    if (table->frozen != nullptr)
        size += mem_static_hash_long(table->frozen);
    return size;
}

static g_hash_long image_record(const g_hash_long *table, uint64_t frozen_place)
{
    g_hash_long record;
    memset(&record, 0, sizeof record);
    record.count = table->count;
    record.owner = table->owner;
    if (table->frozen != nullptr)
        record.frozen = reinterpret_cast<static_hash_long *>(frozen_place);
    return record;
}

uint64_t serialize_g_hash_long(void *buffer, g_hash_long *table)
{
    if (freeze_g_hash_long(table) == 0)
        return 0;
    auto *base = static_cast<char *>(buffer);
    const uint64_t position = amem_size(sizeof(g_hash_long));
    g_hash_long record = image_record(table, reinterpret_cast<uint64_t>(base + position));
    memcpy(base, &record, sizeof record);
    if (table->frozen == nullptr)
        return position;
    return position + serialize_static_hash_long(base + position, table->frozen);
}

uint64_t serialize_to_file_g_hash_long(FILE *file, g_hash_long *table)
{
    if (freeze_g_hash_long(table) == 0)
        return 0;
    long start = ftell(file);
    if (start < 0 || QV_FAILED(start % 8 == 0))
        return 0;
    const uint64_t position = amem_size(sizeof(g_hash_long));
    g_hash_long record = image_record(table, static_cast<uint64_t>(start) + position);
    if (fwrite(&record, 1, sizeof record, file) != sizeof record)
        return 0;
    if (table->frozen == nullptr)
        return position;
    uint64_t frozen_bytes = serialize_to_file_static_hash_long(file, table->frozen);
    return frozen_bytes == 0 ? 0 : position + frozen_bytes;
}

g_hash_long *offset_pointers_g_hash_long_with_plmr(const g_hash_long *image, uint64_t offset, int direction,
                                                   plmr *region)
{
    auto *table = static_cast<g_hash_long *>(region != nullptr ? plmr_alloc(region, sizeof(g_hash_long))
                                                               : qv_alloc(sizeof(g_hash_long)));
    if (table == nullptr)
        return nullptr;
    memcpy(table, image, sizeof(g_hash_long));
    table->owner = STATIC_HASH_LONG_MAPPED_OWNER;
    table->editable = nullptr;
    if (image->frozen != nullptr) {
        table->frozen = offset_pointers_static_hash_long_with_plmr(
            static_cast<const static_hash_long *>(offset_pointer(image->frozen, offset, direction)), offset, direction,
            region);
    } else {
        // An image without a table still gets an empty frozen one, which also tells the
        // release whether this record sits in a region.
        table->frozen = static_cast<static_hash_long *>(region != nullptr ? plmr_alloc(region, sizeof(static_hash_long))
                                                                          : qv_alloc(sizeof(static_hash_long)));
        if (table->frozen != nullptr) {
            memset(table->frozen, 0, sizeof(static_hash_long));
            table->frozen->owner = STATIC_HASH_LONG_MAPPED_OWNER;
            table->frozen->in_region = region != nullptr ? 1 : 0;
        }
    }
    if (table->frozen == nullptr) {
        if (region == nullptr)
            qv_free(table);
        return nullptr;
    }
    return table;
}

g_hash_long *offset_pointers_g_hash_long(const g_hash_long *image, uint64_t offset, int direction)
{
    return offset_pointers_g_hash_long_with_plmr(image, offset, direction, nullptr);
}
