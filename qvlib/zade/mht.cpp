// mht: levels of buckets opened at 80 % load and nodes cut from power-of-two pools. Nodes
// are packed without alignment, so their fields are moved with memcpy.
#include "zade/mht.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

static const char corrupt_mht[] = "Corrupt multi-level hash table: %s";

namespace {

constexpr uint64_t NODE_VALUE = 8;   // offset of the value inside a node
constexpr uint64_t NODE_KEY = 16;    // offset of the key
constexpr double LEVEL_LOAD = 0.8;   // a level takes keys while its count is below this share

unsigned char *next_of(const unsigned char *node)
{
    unsigned char *next;
    memcpy(&next, node, sizeof next);
    return next;
}

void set_next(unsigned char *node, const unsigned char *next) { memcpy(node, &next, sizeof next); }

uint64_t value_of(const unsigned char *node)
{
    uint64_t value;
    memcpy(&value, node + NODE_VALUE, sizeof value);
    return value;
}

void set_value(unsigned char *node, uint64_t value) { memcpy(node + NODE_VALUE, &value, sizeof value); }

const char *key_of(const unsigned char *node) { return reinterpret_cast<const char *>(node + NODE_KEY); }

// Where a key was found: the node, and the 8 bytes that point at it (a bucket slot or the
// previous node's next field), so that a delete can unlink it.
struct found_node {
    unsigned char *node = nullptr;
    unsigned char *link = nullptr;
};

// Levels exist from 10 without gaps (a level opens only once every lower one is loaded),
// so the search stops at the first missing one.
found_node find_node(const mht *table, const char *key, uint64_t hash)
{
    found_node found;
    for (int level = MHT_FIRST_LEVEL; level < MHT_SLOTS && table->tables[level] != nullptr; level++) {
        unsigned char **bucket = table->tables[level] + hash % nb_buckets_mht(level);
        unsigned char *link = reinterpret_cast<unsigned char *>(bucket);
        for (unsigned char *node = *bucket; node != nullptr; node = next_of(node)) {
            if (strcmp(key_of(node), key) == 0) {
                found.node = node;
                found.link = link;
                return found;
            }
            link = node;
        }
    }
    return found;
}

// Adds a key known to be absent; false when no level or pool could take it.
bool add_new_key(mht *table, const char *key, uint64_t hash, uint64_t value)
{
    const uint64_t length = strlen(key);
    int level = MHT_FIRST_LEVEL;
    while (level <= MHT_LAST_LEVEL &&
           static_cast<double>(table->counts[level]) >= LEVEL_LOAD * static_cast<double>(nb_buckets_mht(level)))
        level++;
    if (level > MHT_LAST_LEVEL) {
        QV_RAISE(QV_ERR_ERROR, "Multi-level hash table full: no level past %d", MHT_LAST_LEVEL);
        return false;
    }
    const uint64_t buckets = nb_buckets_mht(level);
    if (table->tables[level] == nullptr) {
        table->tables[level] = static_cast<unsigned char **>(qv_alloc0(buckets * sizeof(unsigned char *)));
        if (table->tables[level] == nullptr)
            return false;
    }
    const uint64_t need = length + MHT_NODE_OVERHEAD;
    int pool = MHT_FIRST_LEVEL;
    // Pool k holds 2^(k+1) bytes; the used bytes never pass that, so the sum cannot wrap.
    while (pool < MHT_SLOTS && (uint64_t{1} << (pool + 1)) - table->pool_used[pool] < need)
        pool++;
    if (pool == MHT_SLOTS) {
        QV_RAISE(QV_ERR_ERROR, "Multi-level hash table: no pool for a key of %llu bytes",
                 static_cast<unsigned long long>(length));
        return false;
    }
    if (table->pools[pool] == nullptr) {
        table->pools[pool] = static_cast<unsigned char *>(qv_alloc(uint64_t{1} << (pool + 1)));
        if (table->pools[pool] == nullptr)
            return false;
    }
    unsigned char *node = table->pools[pool] + table->pool_used[pool];
    unsigned char **bucket = table->tables[level] + hash % buckets;
    set_next(node, *bucket);
    set_value(node, value);
    memcpy(node + NODE_KEY, key, length + 1);
    *bucket = node;
    table->counts[level]++;
    table->pool_used[pool] += need;
    return true;
}

// Calls visit(node) for every entry in file order: level by level, bucket by bucket, chain order.
template <class Visit> bool for_each_node(const mht *table, Visit visit)
{
    for (int level = MHT_FIRST_LEVEL; level < MHT_SLOTS && table->tables[level] != nullptr; level++) {
        const uint64_t buckets = nb_buckets_mht(level);
        for (uint64_t b = 0; b < buckets; b++)
            for (const unsigned char *node = table->tables[level][b]; node != nullptr; node = next_of(node))
                if (!visit(node))
                    return false;
    }
    return true;
}

}  // namespace

uint64_t nb_buckets_mht(int level) { return (uint64_t{2} << level) - 1; }

uint64_t hash_mht(const char *key)
{
    uint64_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p != 0; p++)
        h = h * 31 + *p;
    return h;
}

mht *init_mht() { return static_cast<mht *>(qv_alloc0(sizeof(mht))); }

void free_mht(mht *table)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < MHT_SLOTS; i++) {
        qv_free(table->tables[i]);
        qv_free(table->pools[i]);
    }
    qv_free(table);
}

uint64_t add_mht(mht *table, const char *key, uint64_t value, int replace)
{
    if (QV_FAILED(table != nullptr && key != nullptr))
        return 0;
    const uint64_t hash = hash_mht(key);
    found_node found = find_node(table, key, hash);
    if (found.node != nullptr) {
        if (replace != 0)
            set_value(found.node, value);
        return value_of(found.node);
    }
    return add_new_key(table, key, hash, value) ? value : 0;
}

uint64_t get_mht(const mht *table, const char *key)
{
    if (table == nullptr || key == nullptr)
        return 0;
    found_node found = find_node(table, key, hash_mht(key));
    return found.node == nullptr ? 0 : value_of(found.node);
}

uint64_t del_mht(mht *table, const char *key)
{
    if (table == nullptr || key == nullptr)
        return 0;
    found_node found = find_node(table, key, hash_mht(key));
    if (found.node == nullptr)
        return 0;
    set_next(found.link, next_of(found.node));
    return value_of(found.node);
}

uint64_t nb_elt_mht(const mht *table)
{
    uint64_t count = 0;
    if (table != nullptr)
        for_each_node(table, [&count](const unsigned char *) { return ++count, true; });
    return count;
}

int write_mht(const mht *table, FILE *file)
{
    if (QV_FAILED(table != nullptr && file != nullptr))
        return 0;
    if (qv_write_int32_t(file, MHT_FILE_TYPE) == 0 || qv_write_int32_t(file, MHT_VERSION) == 0 ||
        qv_write_size_t(file, nb_elt_mht(table)) == 0)
        return 0;
    const bool written = for_each_node(table, [file](const unsigned char *node) {
        const uint64_t n = strlen(key_of(node)) + 1;
        return qv_write_size_t(file, value_of(node)) != 0 && qv_write_size_t(file, n) != 0 &&
               fwrite(key_of(node), 1, n, file) == n;
    });
    return written ? 1 : 0;
}

// Reads one entry into table; false after its error was raised (or memory ran out).
static bool read_entry_mht(mht *table, FILE *file, char **key, uint64_t *room)
{
    uint64_t value = 0, n = 0;
    if (qv_try_read_size_t(file, &value) == 0 || qv_try_read_size_t(file, &n) == 0) {
        QV_RAISE(QV_ERR_ERROR, corrupt_mht, "truncated");
        return false;
    }
    if (n == 0) {
        QV_RAISE(QV_ERR_ERROR, corrupt_mht, "a key without its NUL");
        return false;
    }
    if (qv_check_remaining_bytes(file, n, "multi-level hash table key") == 0)
        return false;
    if (n > *room) {
        char *grown = static_cast<char *>(qv_realloc(*key, n));
        if (grown == nullptr)
            return false;
        *key = grown;
        *room = n;
    }
    if (fread(*key, 1, n, file) != n) {
        QV_RAISE(QV_ERR_ERROR, corrupt_mht, "truncated");
        return false;
    }
    if (memchr(*key, 0, n) != *key + n - 1) {
        QV_RAISE(QV_ERR_ERROR, corrupt_mht, "a key not ended by its only NUL");
        return false;
    }
    // Without replace: a key met twice keeps its first value.
    const uint64_t hash = hash_mht(*key);
    return find_node(table, *key, hash).node != nullptr || add_new_key(table, *key, hash, value);
}

mht *read_mht(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    qv_try_read_int32_t(file, &type);
    if (type != MHT_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)", static_cast<uint32_t>(type));
        return nullptr;
    }
    qv_try_read_int32_t(file, &version);
    if (version != MHT_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)", static_cast<uint32_t>(version));
        return nullptr;
    }
    uint64_t count = 0;
    if (qv_try_read_size_t(file, &count) == 0) {
        QV_RAISE(QV_ERR_ERROR, corrupt_mht, "no entry count");
        return nullptr;
    }
    // Each entry takes at least 17 bytes: refuse a count the stream cannot hold.
    if (count > UINT64_MAX / MHT_NODE_OVERHEAD) {
        QV_RAISE(QV_ERR_ERROR, corrupt_mht, "an entry count no stream can hold");
        return nullptr;
    }
    if (qv_check_remaining_bytes(file, count * MHT_NODE_OVERHEAD, "multi-level hash table") == 0)
        return nullptr;
    mht *table = init_mht();
    if (table == nullptr)
        return nullptr;
    char *key = nullptr;
    uint64_t room = 0;
    for (uint64_t i = 0; i < count; i++) {
        if (!read_entry_mht(table, file, &key, &room)) {
            qv_free(key);
            free_mht(table);
            return nullptr;
        }
    }
    qv_free(key);
    return table;
}

void display_mht(const mht *table)
{
    if (table == nullptr)
        return;
    for_each_node(table, [](const unsigned char *node) {
        qv_diag(QV_DIAG_OUTPUT, "%lu,%s\n", static_cast<unsigned long>(value_of(node)), key_of(node));
        return true;
    });
}
