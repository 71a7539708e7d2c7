// Freezing a hash_string into five flat arrays, the lookups over them, and the whole-table
// walks. A built table is never changed, so every function here only reads it; lookups
// stay inside the arrays even for a table read from a damaged file.
#include "zade/static_hash_string.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"

namespace {

// Bytes of a key's text: up to its first NUL or its stored length.
uint64_t text_length(const hs_list *node)
{
    return strnlen(node->key, node->length);
}

// A key text never starts at QV_END_OF_LIST: that cell value ends a bucket, so a key that
// would land there moves one byte on (the skipped byte is a NUL that no cell names).
uint64_t place_key(uint64_t offset)
{
    return offset == QV_END_OF_LIST ? offset + 1 : offset;
}

// The cell index of the key's pair, or QV_NONE.
uint32_t find_pair(const char *key, const static_hash_string *table)
{
    if (key == nullptr || table == nullptr || table->nb_buckets == 0 || table->starts == nullptr)
        return QV_NONE;
    uint32_t cell = table->starts[h_hash_string(key, table->nb_buckets)];
    if (cell == QV_NONE)
        return QV_NONE;
    for (; cell < table->nb_cells && table->cells[cell] != QV_END_OF_LIST && cell + 1 < table->nb_cells; cell += 2)
        if (strcmp(table->keys + table->cells[cell], key) == 0)
            return cell;
    return QV_NONE;
}

// Calls visit(cell index) for every pair, buckets in index order; stops when visit gives
// false. false when stopped.
template <typename Visit>
bool walk_pairs(const static_hash_string *table, Visit visit)
{
    if (table->starts == nullptr)
        return true;
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        uint32_t cell = table->starts[b];
        if (cell == QV_NONE)
            continue;
        for (; cell < table->nb_cells && table->cells[cell] != QV_END_OF_LIST && cell + 1 < table->nb_cells;
             cell += 2)
            if (!visit(cell))
                return false;
    }
    return true;
}

void *alloc_array(uint64_t bytes)
{
    return bytes == 0 ? nullptr : qv_alloc0(bytes);
}

// Ids after the source's mapping: each id whose text is a key names that key. Keys added
// before the mapping was switched on have ids whose entry still reads offset 0, the text of
// a later key, so a key keeps the highest id naming it. Ids that name no key and keys
// without an id are then paired in order, so every id names exactly one key.
bool map_ids(static_hash_string *frozen, const hash_string *table)
{
    const uint32_t nb_keys = frozen->nb_keys;
    auto *id_done = static_cast<unsigned char *>(alloc_array(nb_keys));
    auto *cell_done = static_cast<unsigned char *>(alloc_array(frozen->nb_cells));
    if (id_done == nullptr || cell_done == nullptr) {
        qv_free(id_done);
        qv_free(cell_done);
        return false;
    }
    const char *texts = get_buff_d_string(table->key_texts);
    const uint64_t texts_length = std::min<uint64_t>(table->key_texts_length, table->key_texts->capacity);
    for (uint32_t id = nb_keys; id-- > 0;) {
        auto offset = static_cast<uint32_t>(get_at_dl_tab(table->ids, id));
        if (offset >= texts_length || memchr(texts + offset, '\0', texts_length - offset) == nullptr)
            continue;
        uint32_t cell = find_pair(texts + offset, frozen);
        if (cell == QV_NONE || cell_done[cell])
            continue;
        cell_done[cell] = 1;
        id_done[id] = 1;
        frozen->ids[id] = frozen->cells[cell];
    }
    uint32_t next_id = 0;
    walk_pairs(frozen, [&](uint32_t cell) {
        if (cell_done[cell])
            return true;
        while (next_id < nb_keys && id_done[next_id])
            next_id++;
        if (next_id < nb_keys)
            frozen->ids[next_id++] = frozen->cells[cell];
        return true;
    });
    qv_free(id_done);
    qv_free(cell_done);
    return true;
}

}  // namespace

static_hash_string *init_static_hash_string()
{
    return static_cast<static_hash_string *>(qv_alloc0(sizeof(static_hash_string)));
}

static_hash_string *hash_string_to_static_hash_string(const hash_string *table)
{
    if (QV_FAILED(table != nullptr))
        return nullptr;
    // First pass: the exact size of every array.
    uint64_t nb_keys = 0, nb_cells = 0, keys_length = 0;
    for (uint32_t b = 0; table->buckets != nullptr && b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr)
            continue;
        for (const hs_list *node = table->buckets[b]; node != nullptr; node = node->next) {
            keys_length = place_key(keys_length) + text_length(node) + 1;
            nb_keys++;
        }
        nb_cells += 1;
    }
    nb_cells += 2 * nb_keys;
    if (keys_length > UINT32_MAX || nb_cells > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Table too large to freeze: %llu keys, %llu key bytes",
                 static_cast<unsigned long long>(nb_keys), static_cast<unsigned long long>(keys_length));
        return nullptr;
    }
    uint64_t values_length = 0;
    if (table->values != nullptr)
        values_length = std::min<uint64_t>(table->values_length, table->values->capacity);

    static_hash_string *frozen = init_static_hash_string();
    if (frozen == nullptr)
        return nullptr;
    frozen->nb_keys = static_cast<uint32_t>(nb_keys);
    frozen->nb_buckets = table->buckets != nullptr ? table->nb_buckets : 0;
    frozen->nb_cells = static_cast<uint32_t>(nb_cells);
    frozen->keys_length = static_cast<uint32_t>(keys_length);
    frozen->values_length = static_cast<uint32_t>(values_length);
    frozen->starts = static_cast<uint32_t *>(alloc_array(uint64_t{frozen->nb_buckets} * 4));
    frozen->cells = static_cast<uint32_t *>(alloc_array(nb_cells * 4));
    frozen->keys = static_cast<char *>(alloc_array(keys_length));
    frozen->ids = static_cast<uint32_t *>(alloc_array(nb_keys * 4));
    frozen->values = static_cast<char *>(alloc_array(values_length));
    if ((frozen->nb_buckets > 0 && frozen->starts == nullptr) || (nb_cells > 0 && frozen->cells == nullptr) ||
        (keys_length > 0 && frozen->keys == nullptr) || (nb_keys > 0 && frozen->ids == nullptr) ||
        (values_length > 0 && frozen->values == nullptr)) {
        free_static_hash_string(frozen);
        return nullptr;
    }
    if (values_length > 0)
        memcpy(frozen->values, table->values->buff, values_length);

    // Second pass: cells and key texts; ids in cell order unless the mapping says otherwise.
    uint32_t cell = 0, key_id = 0;
    uint64_t offset = 0;
    for (uint32_t b = 0; b < frozen->nb_buckets; b++) {
        if (table->buckets[b] == nullptr) {
            frozen->starts[b] = QV_NONE;
            continue;
        }
        frozen->starts[b] = cell;
        for (const hs_list *node = table->buckets[b]; node != nullptr; node = node->next) {
            offset = place_key(offset);
            const uint64_t length = text_length(node);
            memcpy(frozen->keys + offset, node->key, length);   // the NUL after it is already 0
            frozen->ids[key_id++] = static_cast<uint32_t>(offset);
            frozen->cells[cell++] = static_cast<uint32_t>(offset);
            frozen->cells[cell++] = node->info;
            offset += length + 1;
        }
        frozen->cells[cell++] = QV_END_OF_LIST;
    }
    if (table->ids != nullptr && table->key_texts != nullptr && nb_keys > 0 && !map_ids(frozen, table)) {
        free_static_hash_string(frozen);
        return nullptr;
    }
    return frozen;
}

hash_string *static_hash_string_to_hash_string(const static_hash_string *table)
{
    if (QV_FAILED(table != nullptr))
        return nullptr;
    uint64_t size = 2ULL * table->nb_keys;
    hash_string *editable = init_hash_string(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)), 0);
    if (editable == nullptr)
        return nullptr;
    bool ok = walk_pairs(table, [&](uint32_t cell) {
        return add_elt_hash_string(editable, table->keys + table->cells[cell], table->cells[cell + 1]) !=
               HASH_STRING_ADD_FAILED;
    });
    if (!ok) {
        free_hash_string(editable);
        return nullptr;
    }
    return editable;
}

void free_static_hash_string(static_hash_string *table)
{
    if (table == nullptr)
        return;
    if (table->owner != STATIC_HASH_STRING_MAPPED_OWNER) {
        qv_free(table->starts);
        qv_free(table->cells);
        qv_free(table->keys);
        qv_free(table->values);
        qv_free(table->ids);
    }
    if (table->in_region == 0)
        qv_free(table);
}

void rm_static_hash_string(static_hash_string *table, int32_t owner)
{
    if (table == nullptr)
        return;
    if (table->owner != STATIC_HASH_STRING_MAPPED_OWNER && table->owner != owner)
        return;
    if (drop_shared_use(table->count, true))
        free_static_hash_string(table);
}

uint32_t get_info_static_hash_string(const char *key, const static_hash_string *table)
{
    uint32_t cell = find_pair(key, table);
    return cell == QV_NONE ? QV_NONE : table->cells[cell + 1];
}

uint32_t get_string_static_hash_string(d_string *destination, const char *key, const static_hash_string *table)
{
    if (table == nullptr || table->values == nullptr)
        return QV_NONE;
    uint32_t info = get_info_static_hash_string(key, table);
    if (info == QV_NONE || info >= table->values_length)
        return QV_NONE;
    // The value ends at its NUL, or at the end of the texts in a damaged table.
    const char *value = table->values + info;
    if (destination != nullptr && ncpy_d_string(destination, value, strnlen(value, table->values_length - info)) == 0)
        return QV_NONE;
    return info;
}

uint32_t get_nth_key_static_hash_string(d_string *destination, uint32_t id, const static_hash_string *table)
{
    if (table == nullptr || table->ids == nullptr || id >= table->nb_keys)
        return QV_NONE;
    if (QV_FAILED(destination != nullptr))
        return QV_NONE;
    return strcpy_d_string(destination, table->keys + table->ids[id]) != 0 ? 0 : QV_NONE;
}

char *get_key_at_info_static_hash_string(d_string *destination, uint32_t info, const static_hash_string *table)
{
    if (destination == nullptr || table == nullptr)
        return nullptr;
    const char *found = nullptr;
    if (table->ids != nullptr) {
        for (uint32_t id = 0; id < table->nb_keys && found == nullptr; id++) {
            const char *key = table->keys + table->ids[id];
            if (get_info_static_hash_string(key, table) == info)
                found = key;
        }
    } else {
        walk_pairs(table, [&](uint32_t cell) {
            if (table->cells[cell + 1] != info)
                return true;
            found = table->keys + table->cells[cell];
            return false;
        });
    }
    if (found == nullptr || strcpy_d_string(destination, found) == 0)
        return nullptr;
    return get_buff_d_string(destination);
}

uint32_t enumerate_static_hash_string(const static_hash_string *table, hash_string_callback callback, void *user)
{
    if (QV_FAILED(table != nullptr && callback != nullptr))
        return 0;
    bool finished = walk_pairs(table, [&](uint32_t cell) {
        const char *key = table->keys + table->cells[cell];
        return callback(key, static_cast<uint32_t>(strlen(key)), table->cells[cell + 1], user) != 0;
    });
    return finished ? table->nb_buckets : 0;
}

hash_string *union_static_hash_string(const static_hash_string *a, const static_hash_string *b)
{
    if (QV_FAILED(a != nullptr && b != nullptr))
        return nullptr;
    // (keys of a + keys of b) × 1.3 + 1, truncated, in exact integer arithmetic.
    uint64_t size = (uint64_t{a->nb_keys} + b->nb_keys) * 13 / 10 + 1;
    hash_string *table = init_hash_string(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)), 0);
    if (table == nullptr)
        return nullptr;
    for (const static_hash_string *side : {a, b}) {
        bool ok = walk_pairs(side, [&](uint32_t cell) {
            const char *key = side->keys + side->cells[cell];
            return key[0] == '\0' || add_elt_hash_string(table, key, side->cells[cell + 1]) != HASH_STRING_ADD_FAILED;
        });
        if (!ok) {
            free_hash_string(table);
            return nullptr;
        }
    }
    return table;
}
