// static_hash_long: freezing, lookups, the stream format with its checked reader, and the
// memory image. Two flat arrays make reading and writing two block transfers and the image
// two pointer relocations.
#include "zade/static_hash_long.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"

static const char corrupt_stream[] = "Truncated or corrupt STATIC_HASH_LONG stream: %s\n";

// ---------------------------------------------------------------------------------------
// Life cycle.

static_hash_long *init_static_hash_long()
{
    return static_cast<static_hash_long *>(qv_alloc0(sizeof(static_hash_long)));
}

// Frees the arrays and the record of a table this module allocated.
static void free_static_hash_long(static_hash_long *table)
{
    qv_free(table->starts);
    qv_free(table->cells);
    qv_free(table);
}

void rm_static_hash_long(static_hash_long *table, int32_t owner)
{
    if (table == nullptr)
        return;
    const bool mapped = table->owner == STATIC_HASH_LONG_MAPPED_OWNER;
    if (!mapped && table->owner != owner)
        return;
    if (table->count >= 2) {
        table->count--;
        return;
    }
    // Owner -1: the arrays belong to the mapped block; a region's record to its region.
    if (!mapped)
        free_static_hash_long(table);
    else if (table->in_region == 0)
        qv_free(table);
}

static_hash_long *hash_long_to_static_hash_long(const hash_long *table)
{
    if (QV_FAILED(table != nullptr))
        return nullptr;
    uint64_t nb_keys = 0, nb_cells = 0;
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr)
            continue;
        nb_cells++;
        for (const hl_cell *cell = table->buckets[b]; cell != nullptr; cell = cell->next->next) {
            if (cell->value == QV_END_OF_LIST) {
                QV_RAISE(QV_ERR_ERROR, "STATIC_HASH_LONG cannot hold the key %u\n", QV_END_OF_LIST);
                return nullptr;
            }
            nb_keys++;
        }
    }
    nb_cells += 2 * nb_keys;
    if (nb_cells > UINT32_MAX - 1) {
        QV_RAISE(QV_ERR_ERROR, "STATIC_HASH_LONG cannot hold %llu keys\n", static_cast<unsigned long long>(nb_keys));
        return nullptr;
    }
    static_hash_long *frozen = init_static_hash_long();
    if (frozen == nullptr)
        return nullptr;
    frozen->nb_keys = static_cast<uint32_t>(nb_keys);
    frozen->nb_buckets = table->nb_buckets;
    frozen->nb_cells = static_cast<uint32_t>(nb_cells);
    if (table->nb_buckets > 0)
        frozen->starts = static_cast<uint32_t *>(qv_alloc(uint64_t{table->nb_buckets} * 4));
    if (nb_cells > 0)
        frozen->cells = static_cast<uint32_t *>(qv_alloc(nb_cells * 4));
    if ((table->nb_buckets > 0 && frozen->starts == nullptr) || (nb_cells > 0 && frozen->cells == nullptr)) {
        free_static_hash_long(frozen);
        return nullptr;
    }
    uint32_t at = 0;
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr) {
            frozen->starts[b] = QV_NONE;
            continue;
        }
        frozen->starts[b] = at;
        for (const hl_cell *cell = table->buckets[b]; cell != nullptr; cell = cell->next->next) {
            frozen->cells[at++] = cell->value;
            frozen->cells[at++] = cell->next->value;
        }
        frozen->cells[at++] = QV_END_OF_LIST;
    }
    return frozen;
}

// ---------------------------------------------------------------------------------------
// Lookups.

uint32_t get_info_static_hash_long(int32_t key, const static_hash_long *table)
{
    if (table->nb_buckets == 0)
        return QV_NONE;
    uint32_t start = table->starts[h_hash_long(key, table->nb_buckets)];
    if (start == QV_NONE)
        return QV_NONE;
    const auto value = static_cast<uint32_t>(key);
    for (const uint32_t *cell = table->cells + start; *cell != QV_END_OF_LIST; cell += 2)
        if (*cell == value)
            return cell[1];
    return QV_NONE;
}

// Calls visit(key) for every key in cell order until it returns false.
template <typename Visit>
static void walk_keys(const static_hash_long *table, Visit visit)
{
    for (uint32_t i = 0; i < table->nb_cells;) {
        if (table->cells[i] == QV_END_OF_LIST) {
            i++;
            continue;
        }
        if (!visit(static_cast<int32_t>(table->cells[i])))
            return;
        i += 2;
    }
}

int32_t get_nth_key_static_hash_long(uint32_t n, const static_hash_long *table)
{
    if (table == nullptr || n == 0 || n > table->nb_keys)
        return static_cast<int32_t>(QV_NONE);
    int32_t found = static_cast<int32_t>(QV_NONE);
    uint32_t seen = 0;
    walk_keys(table, [&](int32_t key) {
        if (++seen < n)
            return true;
        found = key;
        return false;
    });
    return found;
}

uint32_t get_all_keys_static_hash_long(dl_tab *keys, const static_hash_long *table)
{
    if (keys == nullptr || table == nullptr)
        return 0;
    if (table->nb_keys > 0 && dl_tab_adapt_size(keys, table->nb_keys) == 0)
        return 0;   // no room: nothing written
    uint32_t n = 0;
    walk_keys(table, [&](int32_t key) {
        if (n < keys->size)
            keys->values[n++] = key;
        else if (set_at_dl_tab(keys, n, key) != nullptr)
            n++;
        return true;
    });
    return n;
}

uint32_t get_size_tab_static_hash_long(const static_hash_long *table)
{
    return table != nullptr ? table->nb_buckets : 0;
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32):
//   type code 37937
//   version 1
//   key count
//   bucket count B
//   B × bucket start            index of the bucket's first cell, or 100000000
//   cell count C
//   C × cell                    per non-empty bucket: key, info pairs, then 100000001

int write_static_hash_long(FILE *file, const static_hash_long *table)
{
    int ok = qv_write_int32_t(file, STATIC_HASH_LONG_FILE_TYPE);
    ok &= qv_write_int32_t(file, STATIC_HASH_LONG_VERSION);
    ok &= qv_write_int32_t(file, static_cast<int32_t>(table->nb_keys));
    ok &= qv_write_int32_t(file, static_cast<int32_t>(table->nb_buckets));
    if (table->nb_buckets > 0)
        ok &= qv_write_int32_array(file, reinterpret_cast<const int32_t *>(table->starts), table->nb_buckets) ==
              table->nb_buckets;
    ok &= qv_write_int32_t(file, static_cast<int32_t>(table->nb_cells));
    if (table->nb_cells > 0)
        ok &= qv_write_int32_array(file, reinterpret_cast<const int32_t *>(table->cells), table->nb_cells) ==
              table->nb_cells;
    return ok;
}

// Reports a truncated or inconsistent stream and frees what was read; always null.
static static_hash_long *corrupt(static_hash_long *table, const char *detail)
{
    if (table != nullptr)
        free_static_hash_long(table);
    QV_RAISE(QV_ERR_ERROR, corrupt_stream, detail);
    return nullptr;
}

// A count read from the stream whose count × 4 bytes (and after bytes more) must remain.
static bool fits(int64_t left, uint32_t count, uint64_t after)
{
    const uint64_t needed = uint64_t{count} * 4 + after;
    return left < 0 ? needed <= QV_UNSIZED_STREAM_LIMIT : static_cast<uint64_t>(left) >= needed;
}

// Each non-empty bucket must start where the previous one ended, run in whole pairs to its
// end mark inside the cells, and together they must cover every cell and key: then no
// lookup or walk can leave the arrays.
static const char *check_layout(const static_hash_long *table)
{
    uint64_t expected = 0, keys = 0;
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        const uint32_t start = table->starts[b];
        if (start == QV_NONE)
            continue;
        if (start != expected)
            return "a bucket start out of place";
        uint64_t i = start;
        while (i < table->nb_cells && table->cells[i] != QV_END_OF_LIST) {
            if (i + 1 >= table->nb_cells)
                return "a key without its info";
            i += 2;
            keys++;
        }
        if (i >= table->nb_cells)
            return "a bucket without its end mark";
        expected = i + 1;
    }
    if (expected != table->nb_cells)
        return "cells outside every bucket";
    if (keys != table->nb_keys)
        return "a key count unlike the cells";
    return nullptr;
}

static bool read_array(FILE *file, uint32_t **array, uint32_t count)
{
    if (count == 0)
        return true;
    *array = static_cast<uint32_t *>(qv_alloc(uint64_t{count} * 4));
    return *array != nullptr && qv_read_int32_array(file, reinterpret_cast<int32_t *>(*array), count) == count;
}

static_hash_long *read_static_hash_long(FILE *file)
{
    int32_t type = 0, version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != STATIC_HASH_LONG_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &version) == 0 || version != STATIC_HASH_LONG_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    int32_t stored_keys = 0, stored_buckets = 0, stored_cells = 0;
    if (qv_try_read_int32_t(file, &stored_keys) == 0 || qv_try_read_int32_t(file, &stored_buckets) == 0)
        return corrupt(nullptr, "no counts");
    // Counts come from the file: check them against what is left before allocating.
    const auto nb_buckets = static_cast<uint32_t>(stored_buckets);
    if (nb_buckets > HASH_LONG_MAX_BUCKETS || !fits(qv_remaining_bytes(file), nb_buckets, 4))
        return corrupt(nullptr, "bucket count larger than the stream");
    static_hash_long *table = init_static_hash_long();
    if (table == nullptr)
        return nullptr;
    table->nb_keys = static_cast<uint32_t>(stored_keys);
    table->nb_buckets = nb_buckets;
    if (!read_array(file, &table->starts, nb_buckets)) {
        if (nb_buckets > 0 && table->starts == nullptr) {
            free_static_hash_long(table);
            return nullptr;
        }
        return corrupt(table, "stream ends inside the bucket starts");
    }
    if (qv_try_read_int32_t(file, &stored_cells) == 0)
        return corrupt(table, "no cell count");
    table->nb_cells = static_cast<uint32_t>(stored_cells);
    if (!fits(qv_remaining_bytes(file), table->nb_cells, 0))
        return corrupt(table, "cell count larger than the stream");
    if (!read_array(file, &table->cells, table->nb_cells)) {
        if (table->cells == nullptr) {
            free_static_hash_long(table);
            return nullptr;
        }
        return corrupt(table, "stream ends inside the cells");
    }
    if (const char *fault = check_layout(table); fault != nullptr)
        return corrupt(table, fault);
    return table;
}

static_hash_long *load_static_hash_long(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    if (read_file_type(file, nullptr) != STATIC_HASH_LONG_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version in %s.", path);
        p_fclose(file);
        return nullptr;
    }
    static_hash_long *table = read_static_hash_long(file);
    p_fclose(file);
    return table;
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   40 bytes       the record: 0 count, 4 owner, 8 key count, 12 bucket count,
//                  16 starts place, 24 cell count, 28 zero, 32 cells place
//   B × 4          the bucket starts, when present
//   C × 4          the cells, when present

// The record's arrays in image order and the bytes each names: the sizer, both writers and
// the relocator all walk this one list.
static const image_field<static_hash_long> image_fields[] = {
    image_array<static_hash_long>(offsetof(static_hash_long, starts),
                                  [](const static_hash_long *t) { return uint64_t{t->nb_buckets} * 4; }),
    image_array<static_hash_long>(offsetof(static_hash_long, cells),
                                  [](const static_hash_long *t) { return uint64_t{t->nb_cells} * 4; }),
};

// The scalar fields; in_region stays 0.
static void fill_image_record(static_hash_long *record, const static_hash_long *table)
{
    record->count = table->count;
    record->owner = table->owner;
    record->nb_keys = table->nb_keys;
    record->nb_buckets = table->nb_buckets;
    record->nb_cells = table->nb_cells;
}

uint64_t mem_static_hash_long(const static_hash_long *table)
{
    return mem_image_fields(table, image_fields);
}

uint64_t serialize_static_hash_long(void *buffer, const static_hash_long *table)
{
    return serialize_image_fields(buffer, table, image_fields, {fill_image_record});
}

uint64_t serialize_to_file_static_hash_long(FILE *file, const static_hash_long *table)
{
    return serialize_to_file_image_fields(file, table, image_fields, {fill_image_record});
}

static_hash_long *offset_pointers_static_hash_long_with_plmr(const static_hash_long *image,
                                                             const image_extent *extent, plmr *region)
{
    static_hash_long record;
    if (!relocate_image_record(extent, image, &record, nullptr, image_fields))
        return nullptr;
    // Look-ups trust the layout: it is checked once here, as a reader checks it.
    if ((record.nb_buckets > 0 && record.starts == nullptr) || (record.nb_cells > 0 && record.cells == nullptr) ||
        check_layout(&record) != nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *table = static_cast<static_hash_long *>(region != nullptr ? plmr_alloc(region, sizeof(static_hash_long))
                                                                     : qv_alloc(sizeof(static_hash_long)));
    if (table == nullptr)
        return nullptr;
    memcpy(table, &record, sizeof(static_hash_long));
    table->owner = STATIC_HASH_LONG_MAPPED_OWNER;
    table->in_region = region != nullptr ? 1 : 0;
    return table;
}

static_hash_long *offset_pointers_static_hash_long(const static_hash_long *image, const image_extent *extent)
{
    return offset_pointers_static_hash_long_with_plmr(image, extent, nullptr);
}
