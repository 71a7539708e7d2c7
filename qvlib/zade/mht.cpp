// mht: levels of chained buckets over packed node pools, and the table's stream form.
#include "zade/mht.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint64_t NODE_HEADER = 16;   // next pointer and value before the key
constexpr int LAST_POOL = MHT_LEVELS - 1;

uint64_t hash_of(const char *key, uint64_t *length)
{
    uint64_t h = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(key);
    uint64_t n = 0;
    for (; bytes[n] != 0; n++)
        h = h * 31 + bytes[n];
    *length = n;
    return h;
}

uint64_t buckets_of(int level)
{
    return (uint64_t{2} << level) - 1;
}

// Nodes are packed without alignment: every field goes through memcpy.
char *next_of(const char *node)
{
    char *next;
    std::memcpy(&next, node, sizeof next);
    return next;
}
void set_next(char *node, char *next)
{
    std::memcpy(node, &next, sizeof next);
}
uint64_t value_of(const char *node)
{
    uint64_t value;
    std::memcpy(&value, node + 8, sizeof value);
    return value;
}
void set_value(char *node, uint64_t value)
{
    std::memcpy(node + 8, &value, sizeof value);
}
const char *key_of(const char *node)
{
    return node + NODE_HEADER;
}

// The link that holds the key's node (a bucket or a node's next field), or null when absent.
// Levels are made in order, so the search stops at the first missing one.
char *find_link(const mht *table, const char *key, uint64_t h, uint64_t length, char ***bucket_link)
{
    for (int level = MHT_FIRST_LEVEL; level <= MHT_LAST_LEVEL && table->tables[level] != nullptr; level++) {
        char **bucket = &table->tables[level][h % buckets_of(level)];
        char *previous = nullptr;
        for (char *node = *bucket; node != nullptr; previous = node, node = next_of(node)) {
            if (std::memcmp(key_of(node), key, length + 1) != 0)
                continue;
            *bucket_link = previous == nullptr ? bucket : nullptr;
            return previous == nullptr ? node : previous;
        }
    }
    return nullptr;
}

char *find_node(const mht *table, const char *key, uint64_t h, uint64_t length)
{
    char **bucket = nullptr;
    char *found = find_link(table, key, h, length, &bucket);
    return found == nullptr || bucket != nullptr ? found : next_of(found);
}

// Adds or finds the key; false when no level or pool could take it (memory error raised).
bool add_key(mht *table, const char *key, uint64_t value, int replace, uint64_t *result)
{
    uint64_t length = 0;
    const uint64_t h = hash_of(key, &length);
    if (char *node = find_node(table, key, h, length)) {
        if (replace)
            set_value(node, value);
        *result = value_of(node);
        return true;
    }
    int level = MHT_FIRST_LEVEL;
    while (level <= MHT_LAST_LEVEL &&
           static_cast<double>(table->counts[level]) >= 0.8 * static_cast<double>(buckets_of(level)))
        level++;
    if (level > MHT_LAST_LEVEL) {
        QV_RAISE(QV_ERR_MEMORY, "%s", "String table full: no level can take another key.");
        return false;
    }
    if (table->tables[level] == nullptr) {
        table->tables[level] = static_cast<char **>(qv_alloc0(buckets_of(level) * sizeof(char *)));
        if (table->tables[level] == nullptr)
            return false;   // memory error already raised
    }
    const uint64_t need = length + 1 + NODE_HEADER;
    int pool = MHT_FIRST_LEVEL;
    while (pool <= LAST_POOL && (uint64_t{2} << pool) < table->pool_used[pool] + need)
        pool++;
    if (pool > LAST_POOL) {
        QV_RAISE(QV_ERR_MEMORY, "%s", "String table full: no pool can take the key.");
        return false;
    }
    if (table->pools[pool] == nullptr) {
        table->pools[pool] = static_cast<char *>(qv_alloc(uint64_t{2} << pool));
        if (table->pools[pool] == nullptr)
            return false;
    }
    char *node = table->pools[pool] + table->pool_used[pool];
    char **bucket = &table->tables[level][h % buckets_of(level)];
    set_next(node, *bucket);
    set_value(node, value);
    std::memcpy(node + NODE_HEADER, key, length + 1);
    *bucket = node;
    table->counts[level]++;
    table->pool_used[pool] += need;
    *result = value;
    return true;
}

// Every node, level by level, bucket by bucket, in chain order.
template <typename Visit>
bool each_node(const mht *table, Visit visit)
{
    for (int level = MHT_FIRST_LEVEL; level <= MHT_LAST_LEVEL && table->tables[level] != nullptr; level++)
        for (uint64_t b = 0; b < buckets_of(level); b++)
            for (const char *node = table->tables[level][b]; node != nullptr; node = next_of(node))
                if (!visit(node))
                    return false;
    return true;
}

}  // namespace

mht *init_mht()
{
    return static_cast<mht *>(qv_alloc0(sizeof(mht)));
}

void free_mht(mht *table)
{
    if (table == nullptr)
        return;
    for (int i = 0; i < MHT_LEVELS; i++) {
        qv_free(table->tables[i]);
        qv_free(table->pools[i]);
    }
    qv_free(table);
}

uint64_t add_mht(mht *table, const char *key, uint64_t value, int replace)
{
    uint64_t result = 0;
    return add_key(table, key, value, replace, &result) ? result : 0;
}

uint64_t get_mht(const mht *table, const char *key)
{
    uint64_t length = 0;
    const uint64_t h = hash_of(key, &length);
    const char *node = find_node(table, key, h, length);
    return node == nullptr ? 0 : value_of(node);
}

uint64_t del_mht(mht *table, const char *key)
{
    uint64_t length = 0;
    const uint64_t h = hash_of(key, &length);
    char **bucket = nullptr;
    char *link = find_link(table, key, h, length, &bucket);
    if (link == nullptr)
        return 0;
    if (bucket != nullptr) {   // the node heads its chain
        *bucket = next_of(link);
        return value_of(link);
    }
    char *node = next_of(link);
    set_next(link, next_of(node));
    return value_of(node);
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian):
//   int32   type code       232495845
//   int32   version         1
//   int64   count           entries that follow
//   per entry: int64 value, int64 n (key length + 1), n bytes (the key and its NUL)

int write_mht(const mht *table, FILE *file)
{
    uint64_t count = 0;
    each_node(table, [&](const char *) {
        count++;
        return true;
    });
    if (!qv_write_int32_t(file, MHT_FILE_TYPE) || !qv_write_int32_t(file, MHT_VERSION) ||
        !qv_write_int64_t(file, static_cast<int64_t>(count)))
        return 0;
    return each_node(table, [&](const char *node) {
        const uint64_t n = std::strlen(key_of(node)) + 1;
        return qv_write_int64_t(file, static_cast<int64_t>(value_of(node))) &&
            qv_write_int64_t(file, static_cast<int64_t>(n)) && fwrite(key_of(node), 1, n, file) == n;
    });
}

namespace {

constexpr uint64_t ENTRY_MIN_BYTES = 17;   // value, n and at least the NUL
static const char table_name[] = "string table";

mht *corrupt(mht *table, char *key, const char *reason)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt string table: %s.", reason);
    qv_free(key);
    free_mht(table);
    return nullptr;
}

}  // namespace

mht *read_mht(FILE *file)
{
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != MHT_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)", static_cast<uint32_t>(type));
        return nullptr;
    }
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &version))
        return corrupt(nullptr, nullptr, "the stream ends in its header");
    mht *table = init_mht();
    if (table == nullptr || version != MHT_VERSION)
        return table;   // a layout we do not know reads as an empty table
    int64_t count = 0;
    if (!qv_try_read_int64_t(file, &count))
        return corrupt(table, nullptr, "the stream ends in its header");
    const auto entries = static_cast<uint64_t>(count);
    // Counts come from the file: check them against what is left before building.
    if (entries > UINT64_MAX / ENTRY_MIN_BYTES)
        return corrupt(table, nullptr, "its entry count cannot be");
    if (!qv_check_remaining_bytes(file, entries * ENTRY_MIN_BYTES, table_name)) {
        free_mht(table);
        return nullptr;
    }
    char *key = nullptr;
    uint64_t room = 0;
    for (uint64_t e = 0; e < entries; e++) {
        int64_t value = 0, n = 0;
        if (!qv_try_read_int64_t(file, &value) || !qv_try_read_int64_t(file, &n))
            return corrupt(table, key, "the stream ends inside an entry");
        const auto size = static_cast<uint64_t>(n);
        if (size == 0)
            return corrupt(table, key, "an entry has no key");
        if (!qv_check_remaining_bytes(file, size, table_name)) {
            qv_free(key);
            free_mht(table);
            return nullptr;
        }
        if (size > room) {
            char *grown = static_cast<char *>(qv_realloc(key, size));
            if (grown == nullptr) {
                qv_free(key);
                free_mht(table);
                return nullptr;   // memory error already raised
            }
            key = grown;
            room = size;
        }
        if (fread(key, 1, size, file) != size)
            return corrupt(table, key, "the stream ends inside a key");
        if (key[size - 1] != '\0' || std::memchr(key, '\0', size - 1) != nullptr)
            return corrupt(table, key, "a key is not one NUL-terminated string");
        uint64_t ignored = 0;
        if (!add_key(table, key, static_cast<uint64_t>(value), 0, &ignored)) {
            qv_free(key);
            free_mht(table);
            return nullptr;
        }
    }
    qv_free(key);
    return table;
}
