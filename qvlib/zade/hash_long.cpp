// hash_long: life cycle, keys and infos, whole-table walks, the stream format (one writer
// and one reader over stdio streams and memory buffers) and the pool of scratch tables.
// Lookups and additions touch no memory but the chain; a pair of cells is one bump
// allocation from the table's region.
#include "zade/hash_long.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/spaced_primes.h"

static const char number_too_big[] = "number is too big";
static const char corrupt_stream[] = "Truncated or corrupt HASH_LONG stream: %s\n";

constexpr uint32_t HASH_MULTIPLIER = 62342347;     // part of the format: bucket indexes are stored
constexpr uint32_t ENGINE_TABLE_SIZE = 100;        // the pool's scratch tables: 109 buckets
constexpr uint32_t READ_USED_CAPACITY = 1000;      // first used-bucket list of a read table
constexpr uint32_t READ_POOL_BLOCK = 100000;       // cell region block of a read table
constexpr int32_t STREAM_MARK = static_cast<int32_t>(QV_NONE);   // ends a bucket and the buckets

static_assert(sizeof(hl_cell) == 16);

uint32_t h_hash_long(int32_t key, uint32_t nb_buckets)
{
    if (nb_buckets == 0)
        return 0;
    return (static_cast<uint32_t>(key) * HASH_MULTIPLIER) % nb_buckets;
}

// ---------------------------------------------------------------------------------------
// Life cycle.

namespace {

// An empty record with nb_buckets null heads, a used list of used_capacity slots holding
// only its end mark and a cell region of block_size; null when memory ran out.
hash_long *make_table(uint32_t nb_buckets, uint32_t used_capacity, uint32_t block_size)
{
    auto *table = static_cast<hash_long *>(qv_alloc0(sizeof(hash_long)));
    if (table == nullptr)
        return nullptr;
    table->nb_buckets = nb_buckets;
    table->buckets = static_cast<hl_cell **>(qv_alloc0(uint64_t{nb_buckets} * sizeof(hl_cell *)));
    table->used_capacity = used_capacity;
    table->used = static_cast<int32_t *>(qv_alloc0(uint64_t{used_capacity} * 4));
    table->cells = init_plmr(block_size);
    if (table->buckets == nullptr || table->used == nullptr || table->cells == nullptr) {
        free_hash_long(table);
        return nullptr;
    }
    table->used_end = table->used;
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    return table;
}

// Room for one more used-bucket entry and its end mark; false when no memory.
bool reserve_used_slot(hash_long *table)
{
    uint64_t in_use = static_cast<uint64_t>(table->used_end - table->used);
    if (table->used_capacity >= in_use + 2)
        return true;
    uint64_t capacity = std::max<uint64_t>(2ULL * table->used_capacity, in_use + 2);
    if (capacity > UINT32_MAX)
        return false;
    auto *grown = static_cast<int32_t *>(qv_alloc(capacity * 4));
    if (grown == nullptr)
        return false;
    memcpy(grown, table->used, (in_use + 1) * 4);
    qv_free(table->used);
    table->used = grown;
    table->used_end = grown + in_use;
    table->used_capacity = static_cast<uint32_t>(capacity);
    return true;
}

void record_used_bucket(hash_long *table, uint32_t bucket)
{
    *table->used_end++ = static_cast<int32_t>(bucket);
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
}

void check_info(uint32_t info)
{
    if (info >= QV_NONE)
        QV_RAISE(QV_ERR_ERROR, "%s", number_too_big);   // a returning handler lets the info through
}

}  // namespace

hash_long *init_hash_long(uint32_t size)
{
    uint32_t nb_buckets = qv_spaced_primes_closest(size);
    return make_table(nb_buckets, nb_buckets, nb_buckets);
}

void free_hash_long(hash_long *table)
{
    if (table == nullptr)
        return;
    qv_free(table->buckets);
    qv_free(table->used);
    free_plmr(table->cells);
    qv_free(table);
}

void rm_hash_long(hash_long *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    if (table->count < 2)
        free_hash_long(table);
    else
        table->count--;
}

void clear_hash_long(hash_long *table)
{
    if (QV_FAILED(table != nullptr))
        return;
    for (const int32_t *bucket = table->used; *bucket != static_cast<int32_t>(QV_END_OF_LIST); bucket++)
        table->buckets[*bucket] = nullptr;
    clear_plmr(table->cells);
    table->used_end = table->used;
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    table->nb_keys = 0;
}

uint32_t nb_elt_hash_long(const hash_long *table)
{
    return table != nullptr ? table->nb_keys : 0;
}

uint32_t get_size_tab_hash_long(const hash_long *table)
{
    return table != nullptr ? table->nb_buckets : 0;
}

// ---------------------------------------------------------------------------------------
// Keys and infos. A chain is key cell, info cell, key cell, ...: the key cells are every
// other cell from the head.

uint32_t add_elt_hash_long(hash_long *table, int32_t key, uint32_t info)
{
    check_info(info);
    const auto value = static_cast<uint32_t>(key);
    hl_cell **head = &table->buckets[h_hash_long(key, table->nb_buckets)];
    for (hl_cell *cell = *head; cell != nullptr; cell = cell->next->next)
        if (cell->value == value) {
            cell->next->value = info;
            return table->nb_keys;
        }
    // Everything that can fail comes before the first change.
    const bool was_empty = *head == nullptr;
    if (was_empty && !reserve_used_slot(table))
        return 0;
    auto *pair = static_cast<hl_cell *>(plmr_alloc(table->cells, 2 * sizeof(hl_cell)));
    if (pair == nullptr)
        return 0;
    pair[1].value = info;
    pair[1].next = *head;
    pair[0].value = value;
    pair[0].next = &pair[1];
    *head = &pair[0];
    if (was_empty)
        record_used_bucket(table, static_cast<uint32_t>(head - table->buckets));
    return ++table->nb_keys;
}

uint32_t get_info_hash_long(int32_t key, const hash_long *table)
{
    const auto value = static_cast<uint32_t>(key);
    for (const hl_cell *cell = table->buckets[h_hash_long(key, table->nb_buckets)]; cell != nullptr;
         cell = cell->next->next)
        if (cell->value == value && cell->next->value != QV_NONE)
            return cell->next->value;
    return QV_NONE;
}

int chg_info_hash_long(hash_long *table, int32_t key, uint32_t info)
{
    check_info(info);
    const auto value = static_cast<uint32_t>(key);
    for (hl_cell *cell = table->buckets[h_hash_long(key, table->nb_buckets)]; cell != nullptr;
         cell = cell->next->next)
        if (cell->value == value)
            cell->next->value = info;
    return 1;
}

uint32_t rm_key_hash_long(hash_long *table, int32_t key)
{
    const auto value = static_cast<uint32_t>(key);
    // The cells stay in the region until the table is cleared.
    hl_cell **link = &table->buckets[h_hash_long(key, table->nb_buckets)];
    while (*link != nullptr) {
        hl_cell *cell = *link;
        if (cell->value == value) {
            *link = cell->next->next;
            table->nb_keys--;
        } else {
            link = &cell->next->next;
        }
    }
    return table->nb_keys;
}

// ---------------------------------------------------------------------------------------
// Whole tables.

// Calls visit(key cell) for every pair, buckets in index order, chains from the head.
template <typename Visit>
static void walk_pairs(const hash_long *table, Visit visit)
{
    for (uint32_t b = 0; b < table->nb_buckets; b++)
        for (const hl_cell *cell = table->buckets[b]; cell != nullptr; cell = cell->next->next)
            visit(cell);
}

uint32_t get_all_keys_hash_long(dl_tab *keys, const hash_long *table)
{
    if (table == nullptr)
        return 0;
    if (keys == nullptr)
        return table->nb_keys;
    if (table->nb_keys > 0 && dl_tab_adapt_size(keys, table->nb_keys) == 0)
        return 0;   // no room: nothing written
    uint32_t n = 0;
    walk_pairs(table, [&](const hl_cell *cell) {
        // A stored count that disagrees with the chains must not write past the room made.
        if (n < keys->size)
            keys->values[n] = static_cast<int32_t>(cell->value);
        else
            set_at_dl_tab(keys, n, static_cast<int32_t>(cell->value));
        n++;
    });
    return n;
}

hash_long *copy_hash_long(const hash_long *table)
{
    hash_long *copy = init_hash_long(table->nb_keys);
    if (copy == nullptr)
        return nullptr;
    bool ok = true;
    walk_pairs(table, [&](const hl_cell *cell) {
        if (ok && add_elt_hash_long(copy, static_cast<int32_t>(cell->value), cell->next->value) == 0)
            ok = false;
    });
    if (!ok) {
        free_hash_long(copy);
        return nullptr;
    }
    return copy;
}

void display_hash_long(FILE *file, const hash_long *table)
{
    fprintf(file, "HASH_LONG\n");
    fprintf(file, "%d elements.\n", static_cast<int>(table->nb_keys));
    walk_pairs(table, [file](const hl_cell *cell) {
        fprintf(file, "%d :%d\n", static_cast<int>(cell->value), static_cast<int>(cell->next->value));
    });
}

void display_hash_long_std(const hash_long *table)
{
    display_hash_long(qv_diag_stream(QV_DIAG_OUTPUT), table);
}

int assert_struct_hash_long(const hash_long *)
{
    return 1;
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32):
//   type code 982738
//   version 1
//   key count
//   bucket count
//   per non-empty bucket, ascending:  index, then key, info per pair from the chain's head,
//                                      then 100000000
//   100000000                          end of buckets

namespace {

// A key or an info equal to the mark would end its bucket early on reading.
bool writable_as_stream(const hash_long *table)
{
    bool ok = true;
    walk_pairs(table, [&](const hl_cell *cell) {
        if (cell->value == QV_NONE || cell->next->value == QV_NONE)
            ok = false;
    });
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "HASH_LONG holds the value %u as a key or an info: it cannot be written\n", QV_NONE);
    return ok;
}

template <typename Sink>
void write_stream(Sink &sink, const hash_long *table)
{
    sink.i32(HASH_LONG_FILE_TYPE);
    sink.i32(HASH_LONG_VERSION);
    sink.i32(static_cast<int32_t>(table->nb_keys));
    sink.i32(static_cast<int32_t>(table->nb_buckets));
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr)
            continue;
        sink.i32(static_cast<int32_t>(b));
        for (const hl_cell *cell = table->buckets[b]; cell != nullptr; cell = cell->next->next) {
            sink.i32(static_cast<int32_t>(cell->value));
            sink.i32(static_cast<int32_t>(cell->next->value));
        }
        sink.i32(STREAM_MARK);
    }
    sink.i32(STREAM_MARK);
}

// Reports a truncated or inconsistent stream and frees what was built; always null.
hash_long *corrupt(hash_long *table, const char *detail)
{
    free_hash_long(table);
    QV_RAISE(QV_ERR_ERROR, corrupt_stream, detail);
    return nullptr;
}

// Where the pairs of a stored bucket go: the table's bucket of that index when the table
// keeps the stored count, else the tail of each key's own bucket under the new count.
struct read_placement {
    bool kept;
    std::vector<hl_cell **> tails;   // per new bucket, the link its next pair goes to

    // Adds the chain head..*tail of stored bucket; false when no memory was left.
    bool place(hash_long *table, uint32_t bucket, hl_cell *head)
    {
        if (kept) {
            if (!reserve_used_slot(table))
                return false;
            table->buckets[bucket] = head;
            record_used_bucket(table, bucket);   // so that clearing empties every loaded bucket
            return true;
        }
        for (hl_cell *pair = head; pair != nullptr;) {
            hl_cell *next = pair->next->next;
            const uint32_t b = h_hash_long(static_cast<int32_t>(pair->value), table->nb_buckets);
            if (tails[b] == nullptr) {
                if (!reserve_used_slot(table))
                    return false;
                record_used_bucket(table, b);
                tails[b] = &table->buckets[b];
            }
            pair->next->next = nullptr;
            *tails[b] = pair;
            tails[b] = &pair->next->next;
            pair = next;
        }
        return true;
    }
};

template <typename Source>
hash_long *read_stream(Source &in)
{
    int32_t type = 0, version = 0;
    if (!in.i32(&type))
        return corrupt(nullptr, "no type code");
    if (type != HASH_LONG_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!in.i32(&version))
        return corrupt(nullptr, "no version");
    if (version != HASH_LONG_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    int32_t stored_keys = 0, stored_buckets = 0;
    if (!in.i32(&stored_keys) || !in.i32(&stored_buckets))
        return corrupt(nullptr, "no counts");
    const auto nb_keys = static_cast<uint32_t>(stored_keys);
    const auto nb_buckets = static_cast<uint32_t>(stored_buckets);
    if (nb_buckets == 0 || nb_buckets > HASH_LONG_MAX_BUCKETS)
        return corrupt(nullptr, "bucket count out of range");
    // Each key takes a key and an info, and at least the end mark follows.
    if (!in.need(uint64_t{nb_keys} * 8 + 4))
        return corrupt(nullptr, "key count larger than the stream");

    read_placement placement;
    placement.kept = nb_buckets <= HASH_LONG_SPARSE_BUCKETS || nb_buckets / HASH_LONG_BUCKETS_PER_KEY <= nb_keys;
    const uint32_t table_buckets = placement.kept ? nb_buckets : qv_spaced_primes_closest(nb_keys);
    hash_long *table = make_table(table_buckets, READ_USED_CAPACITY, READ_POOL_BLOCK);
    if (table == nullptr)
        return nullptr;
    if (!placement.kept) {
        try {
            placement.tails.assign(table_buckets, nullptr);
        } catch (const std::bad_alloc &) {
            free_hash_long(table);
            QV_RAISE(QV_ERR_MEMORY, "Not enough memory to read a HASH_LONG stream\n");
            return nullptr;
        }
    }
    uint64_t keys_read = 0;
    uint64_t next_bucket = 0;   // stored indexes ascend, as the writer walks the buckets
    for (;;) {
        int32_t index;
        if (!in.i32(&index))
            return corrupt(table, "stream ends inside the buckets");
        if (index == STREAM_MARK)
            break;
        const auto bucket = static_cast<uint32_t>(index);
        if (bucket >= nb_buckets)
            return corrupt(table, "bucket index not below the bucket count");
        if (bucket < next_bucket)
            return corrupt(table, "bucket stored twice");
        next_bucket = uint64_t{bucket} + 1;
        hl_cell *head = nullptr;   // built in stream order through its tail link
        hl_cell **tail = &head;
        for (;;) {
            int32_t key, info;
            if (!in.i32(&key))
                return corrupt(table, "stream ends inside a bucket");
            if (key == STREAM_MARK)
                break;
            if (!in.i32(&info))
                return corrupt(table, "stream ends inside a bucket");
            if (info == STREAM_MARK)
                return corrupt(table, "a key without its info");
            if (++keys_read > nb_keys)
                return corrupt(table, "more keys than announced");
            auto *pair = static_cast<hl_cell *>(plmr_alloc(table->cells, 2 * sizeof(hl_cell)));
            if (pair == nullptr) {
                free_hash_long(table);
                return nullptr;
            }
            pair[0].value = static_cast<uint32_t>(key);
            pair[0].next = &pair[1];
            pair[1].value = static_cast<uint32_t>(info);   // taken as stored
            pair[1].next = nullptr;
            *tail = &pair[0];
            tail = &pair[1].next;
        }
        if (head == nullptr)
            continue;   // an empty bucket record: nothing to keep
        if (!placement.place(table, bucket, head)) {
            free_hash_long(table);
            return nullptr;
        }
    }
    if (keys_read != nb_keys)
        return corrupt(table, "fewer keys than announced");
    table->nb_keys = nb_keys;
    return table;
}

}  // namespace

int write_hash_long(FILE *file, const hash_long *table)
{
    if (!writable_as_stream(table))
        return 0;
    qv_file_sink sink(file);
    write_stream(sink, table);
    return sink.ok ? 1 : 0;
}

hash_long *read_hash_long(FILE *file)
{
    qv_file_source in(file);
    return read_stream(in);
}

int mem_write_hash_long(unsigned char **position, const hash_long *table)
{
    if (!writable_as_stream(table))
        return 0;
    qv_memory_sink sink(*position);
    write_stream(sink, table);
    *position = sink.cursor;
    return 1;
}

hash_long *mem_read_hash_long(const unsigned char **position, const unsigned char *end)
{
    if (QV_FAILED(position != nullptr && *position != nullptr && end >= *position))
        return nullptr;
    qv_memory_source in(*position, end);
    hash_long *table = read_stream(in);
    if (table != nullptr)
        *position = in.cursor;
    return table;
}

uint64_t file_size_hash_long(const hash_long *table)
{
    uint64_t size = 20;
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr)
            continue;
        size += 8;
        for (const hl_cell *cell = table->buckets[b]; cell != nullptr; cell = cell->next->next)
            size += 8;
    }
    return size;
}

// ---------------------------------------------------------------------------------------
// Pool of scratch tables: the generic object pool over hash_long.

static void *make_engine_table()
{
    return init_hash_long(ENGINE_TABLE_SIZE);
}

static void free_engine_table(void *table)
{
    free_hash_long(static_cast<hash_long *>(table));
}

hash_long_engine *init_hash_long_engine()
{
    return init_object_engine();
}

hash_long *get_hl_hash_long_engine(hash_long_engine *engine)
{
    return static_cast<hash_long *>(get_object_object_engine(engine, make_engine_table, free_engine_table));
}

void release_hl_hash_long_engine(hash_long_engine *engine, hash_long *table)
{
    release_object_object_engine(engine, table);
}

void rm_hash_long_engine(hash_long_engine *engine, int32_t owner)
{
    rm_object_engine(engine, owner, free_engine_table);
}
