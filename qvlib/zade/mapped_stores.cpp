// The mapped stores: power-of-two blocks with one free list per class kept in the file,
// cut from the end of the used space when no free block of the class is left; files grow to
// twice the used space so growth is rare.
#include "zade/mapped_stores.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/mapped_file.h"

namespace {

// Records, keys and tables past this are refused rather than sized into overflow.
constexpr uint64_t kMaxBytes = uint64_t{1} << 40;
// Indexes from 2^32 up are refused before the slot table is sized, so 8 × 2 × index in set_objdb
// stays below 2^36 and cannot overflow.
constexpr uint64_t kMaxIndex = uint64_t{1} << 32;

// Smallest c with 2^c >= n (n >= 1).
unsigned size_class(uint64_t n)
{
    // Subtracting 1 first keeps exact powers in their own class: 64 gives 64 - countl_zero(63) =
    // 6, while 65 gives 7. The test for n <= 1 keeps n - 1 from wrapping at 0 and gives class 0, a
    // block of one byte.
    return n <= 1 ? 0 : static_cast<unsigned>(64 - std::countl_zero(n - 1));
}

// Goes through memcpy because a word may stand at any byte: the values of an entry follow its key
// directly, so a 3-byte key puts the first one at e + 35. The offset is not checked here; callers
// check it against the file first.
uint64_t load(const void *map, uint64_t offset)
{
    uint64_t v;
    memcpy(&v, static_cast<const char *>(map) + offset, 8);
    return v;
}

void store(void *map, uint64_t offset, uint64_t v)
{
    memcpy(static_cast<char *>(map) + offset, &v, 8);
}

void damaged(const char *kind, const char *path, const char *what)
{
    QV_RAISE(QV_ERR_ERROR, "Damaged %s file %s: %s", kind, path != nullptr ? path : "", what);
}

// Replaces the text a store keeps of its path. The old copy is freed first, so after a failed copy
// the slot is null, and damaged() prints an empty string for it.
bool set_path(char **slot, const std::string &path)
{
    qv_free(*slot);
    *slot = copy_text_mapped_file(path.c_str());
    return *slot != nullptr;
}

// ------------------------------------------------------------------------------- kvdb

constexpr uint64_t kKvTop = 0;
// Heads of the free lists, one 8-byte word per class: 64 classes fill bytes 8 to 519, which is why
// the table count stands at 520. A head of 0 means an empty list, as offset 0 lies in the header
// and is never a block.
constexpr uint64_t kKvFree = 8;
constexpr uint64_t kKvTables = 520;
// Three words per table: offset of its buckets, number of entries, number of buckets. Table 2 has
// its descriptor at 528 + 48 = 576.
constexpr uint64_t kKvDescriptors = 528;
constexpr uint64_t kEntryHead = 32;    // class, next, key length, value count

uint64_t kv_word(const kvdb *db, uint64_t offset) { return load(db->map, offset); }
void kv_set(kvdb *db, uint64_t offset, uint64_t v) { store(db->map, offset, v); }
uint64_t descriptor(uint64_t table, uint64_t field) { return kKvDescriptors + table * 24 + field * 8; }

void kv_damaged(const kvdb *db, const char *what) { damaged("key/value store", db->path, what); }

// Writes a new file's header over a map of KVDB_HEADER_BYTES + 8 × buckets zero bytes.
void kv_format(kvdb *db)
{
    // Zeroing the whole map empties every free list and every bucket at once, since 0 means "none"
    // in both. Only the non-zero words are then written.
    memset(db->map, 0, db->length);
    // The first table ends exactly at the end of the file, so the first entry allocated makes the
    // file grow.
    kv_set(db, kKvTop, db->length);
    kv_set(db, kKvTables, 1);
    kv_set(db, descriptor(0, 0), KVDB_HEADER_BYTES);
    kv_set(db, descriptor(0, 2), db->buckets);
}

// The header and every table descriptor fit the file.
bool kv_header_ok(const kvdb *db)
{
    // The length comes first: the words read below lie in the header, and a shorter mapping would
    // not hold them.
    if (db->length < KVDB_HEADER_BYTES)
        return false;
    const uint64_t top = kv_word(db, kKvTop);
    const uint64_t tables = kv_word(db, kKvTables);
    if (top < KVDB_HEADER_BYTES || top > db->length || tables < 1 || tables > KVDB_MAX_TABLES)
        return false;
    // Lookups use these offsets and sizes without checking them again. A size of 0 would make the
    // bucket computation divide by zero, and n is compared with the room left divided by 8 so that
    // 8 × n cannot overflow.
    for (uint64_t t = 0; t < tables; t++) {
        const uint64_t at = kv_word(db, descriptor(t, 0)), n = kv_word(db, descriptor(t, 2));
        if (n == 0 || at < KVDB_HEADER_BYTES || at > db->length || n > (db->length - at) / 8)
            return false;
    }
    return true;
}

// An entry block that lies inside the file with its key and values inside its block.
bool kv_entry_ok(const kvdb *db, uint64_t e)
{
    if (e < KVDB_HEADER_BYTES || e > db->length || db->length - e < kEntryHead)
        return false;
    const uint64_t c = kv_word(db, e);
    // The class is tested before the shift, because shifting a 64-bit value by 64 or more is
    // undefined.
    if (c >= 63 || (uint64_t{1} << c) > db->length - e)
        return false;
    const uint64_t block = uint64_t{1} << c, key_length = kv_word(db, e + 16), count = kv_word(db, e + 24);
    return key_length <= block - kEntryHead && count <= (block - kEntryHead - key_length) / 8;
}

// The result decides the bucket of a stored key, so it is part of the file format: with another
// formula the keys of existing files would no longer be found. Bytes are taken as unsigned, which
// gives the same value whatever the sign of char.
uint64_t kv_hash(const unsigned char *key, uint64_t length)
{
    uint64_t h = 0;
    for (uint64_t i = 0; i < length; i++)
        h ^= (h << 5) + (h >> 2) + key[i];
    return h;
}

// Negative, 0 or positive as the entry's key ranks below, equal to or above the key.
int kv_compare(const kvdb *db, uint64_t e, const unsigned char *key, uint64_t length)
{
    const uint64_t n = kv_word(db, e + 16);
    // Compares the common prefix as unsigned bytes; when it is equal the shorter key ranks below,
    // so "ab" comes before "abc". Chain order rests on this ranking.
    const int c = memcmp(static_cast<const char *>(db->map) + e + kEntryHead, key, n < length ? n : length);
    if (c != 0)
        return c;
    return n < length ? -1 : n > length ? 1 : 0;
}

// Where a key stands: the table and entry that hold it, or for each table the link to
// rewrite for an insertion (the word of the bucket or of the entry before the stopping point).
struct kv_place {
    bool ok;               // false: the file is damaged (raised)
    uint64_t table;
    uint64_t entry;        // 0 when absent
    uint64_t link;         // the word that points to entry (when found)
    // One link per table, since the table that takes a new key is chosen only after the lookup.
    // All of those in use are filled when the key is absent; when it is found the search stops
    // early and only link counts.
    uint64_t links[KVDB_MAX_TABLES];
};

// Searches the tables in turn, as a key may sit in any of them. Everything returned is a file
// offset, so it stays usable when a later allocation moves the mapping, but not after another
// change to the same chain.
kv_place kv_lookup(const kvdb *db, const unsigned char *key, uint64_t length)
{
    kv_place p{};
    p.ok = true;
    const uint64_t h = kv_hash(key, length);
    const uint64_t tables = kv_word(db, kKvTables);
    for (uint64_t t = 0; t < tables; t++) {
        uint64_t link = kv_word(db, descriptor(t, 0)) + 8 * (h % kv_word(db, descriptor(t, 2)));
        // Every entry takes 32 bytes or more: a longer chain loops.
        for (uint64_t steps = 0;; steps++) {
            const uint64_t e = kv_word(db, link);
            if (e == 0)
                break;
            // The entry is checked before its key or next word is read, so a bad link is reported
            // instead of being followed outside the mapping.
            if (steps > db->length / kEntryHead || !kv_entry_ok(db, e)) {
                kv_damaged(db, "bad entry link");
                p.ok = false;
                return p;
            }
            const int c = kv_compare(db, e, key, length);
            if (c == 0) {
                p.table = t;
                p.entry = e;
                p.link = link;
                return p;
            }
            // Chains run from the highest key to the lowest. Once an entry ranks below the key,
            // the key cannot come later, and link is the word where it must be inserted to keep
            // that order.
            if (c < 0)
                break;
            // The next word stands 8 bytes into an entry, so a bucket word and a next word are
            // rewritten in the same way and the head of a chain needs no special case.
            link = e + 8;
        }
        p.links[t] = link;
    }
    return p;
}

// Grows the file so that it holds `end` bytes, to twice that.
bool kv_reserve(kvdb *db, uint64_t end)
{
    if (end <= db->length)
        return true;
    // A need of 1000 bytes gives a file of 2000. The mapping may move here, so pointers taken from
    // db->map earlier must be computed again; offsets remain good.
    const uint64_t length = 2 * end;
    db->map = remap_mapped_file(db->fd, db->map, db->length, length);
    // A failed remap has already dropped the old mapping. Length 0 beside a null map leaves a
    // handle that kv_usable refuses until it is opened or cleared with success.
    db->length = db->map != nullptr ? length : 0;
    return db->map != nullptr;
}

// A block of class c, or 0 after raising.
uint64_t kv_alloc(kvdb *db, unsigned c)
{
    // Free blocks of a class form a stack linked through their second word, the same place as an
    // entry's next word. The block comes back with its old contents, so callers write every head
    // word themselves.
    const uint64_t head = kv_word(db, kKvFree + 8 * c);
    if (head != 0) {
        if (head < KVDB_HEADER_BYTES || head > db->length || db->length - head < (uint64_t{1} << c)) {
            kv_damaged(db, "bad free block");
            return 0;
        }
        kv_set(db, kKvFree + 8 * c, kv_word(db, head + 8));
        return head;
    }
    const uint64_t at = kv_word(db, kKvTop);
    if (!kv_reserve(db, at + (uint64_t{1} << c)))
        return 0;
    // The top moves only once the file is large enough, so a failed growth does not leave it past
    // the end.
    kv_set(db, kKvTop, at + (uint64_t{1} << c));
    return at;
}

// Pushes the block on the list of the class stored in its first word. The entry must already be
// out of its chain, or replaced there, because its next word is overwritten by the free link.
void kv_release(kvdb *db, uint64_t e)
{
    const uint64_t c = kv_word(db, e);
    kv_set(db, e + 8, kv_word(db, kKvFree + 8 * c));
    kv_set(db, kKvFree + 8 * c, e);
}

// Gate of the calls that take a key: a null key passes only with length 0, the empty key. The
// length limit keeps sums such as length + 40 from overflowing.
bool kv_usable(const kvdb *db, const void *key, uint64_t length)
{
    if (db == nullptr || db->map == nullptr || (key == nullptr && length > 0))
        return false;
    if (length > kMaxBytes) {
        QV_RAISE(QV_ERR_ERROR, "Key of %lu bytes refused", static_cast<unsigned long>(length));
        return false;
    }
    return true;
}

// A new entry block holding the key and one value; 0 after raising.
uint64_t kv_new_entry(kvdb *db, const unsigned char *key, uint64_t length, uint64_t value)
{
    // The 40 bytes are the 32-byte head and one 8-byte value. A 5-byte key needs 45, so it gets
    // class 6, a block of 64 bytes.
    const unsigned c = size_class(length + 40);
    const uint64_t e = kv_alloc(db, c);
    if (e == 0)
        return 0;
    kv_set(db, e, c);
    // The next word is set to 0 here; a caller that puts the entry into an existing chain sets it
    // afterwards.
    kv_set(db, e + 8, 0);
    kv_set(db, e + 16, length);
    kv_set(db, e + 24, 1);
    if (length > 0)
        memcpy(static_cast<char *>(db->map) + e + kEntryHead, key, length);
    kv_set(db, e + kEntryHead + length, value);
    return e;
}

// Adds a key absent from every table: into the first table less than half full, else into
// a new table twice the size of the last.
void kv_insert(kvdb *db, const kv_place &p, const unsigned char *key, uint64_t length, uint64_t value)
{
    const uint64_t tables = kv_word(db, kKvTables);
    for (uint64_t t = 0; t < tables; t++) {
        // With 100 buckets a table takes entries up to a count of 50, and the next key goes to a
        // later table. Removals lower the count, so an earlier table can take keys again.
        if (kv_word(db, descriptor(t, 1)) >= kv_word(db, descriptor(t, 2)) / 2)
            continue;
        const uint64_t e = kv_new_entry(db, key, length, value);
        if (e == 0)
            return;
        // The new entry points to the rest of the chain before the chain points to it, so no entry
        // drops out between the two writes. p.links[t] is an offset and survives a remap during
        // the allocation.
        kv_set(db, e + 8, kv_word(db, p.links[t]));
        kv_set(db, p.links[t], e);
        kv_set(db, descriptor(t, 1), kv_word(db, descriptor(t, 1)) + 1);
        return;
    }
    // Dividing the limit instead of multiplying the bucket count bounds 8 × (buckets << tables) by
    // 2^40 without overflow.
    if (tables == KVDB_MAX_TABLES || db->buckets == 0 || db->buckets > (kMaxBytes >> tables) / 8) {
        QV_RAISE(QV_ERR_ERROR, "Key/value store %s is full", db->path);
        return;
    }
    // With 100 buckets the second table gets 100 << 1 = 200 and the third 100 << 2 = 400.
    const uint64_t n = db->buckets << tables;
    // Tables only fill with entries of 64 bytes or more, so a sound file is already larger
    // than the next table: counts that say otherwise are damage, not a reason to grow.
    if (8 * n > db->length) {
        kv_damaged(db, "table counts exceed the file");
        return;
    }
    // The length is kept from before the growth because only bytes below it can hold old data and
    // need zeroing.
    const uint64_t at = kv_word(db, kKvTop), old_length = db->length;
    if (!kv_reserve(db, at + 8 * n))
        return;
    // The top must pass the new table before the entry is allocated, or the entry could be cut
    // from the table's own space.
    kv_set(db, kKvTop, at + 8 * n);
    // Past the old end the file was just extended with zeros.
    if (at < old_length)
        memset(static_cast<char *>(db->map) + at, 0, std::min(8 * n, old_length - at));
    const uint64_t e = kv_new_entry(db, key, length, value);
    if (e == 0)
        return;
    // The table holds nothing yet, so the entry goes straight into its bucket and its next word
    // stays 0.
    kv_set(db, at + 8 * (kv_hash(key, length) % n), e);
    kv_set(db, descriptor(tables, 0), at);
    kv_set(db, descriptor(tables, 1), 1);
    kv_set(db, descriptor(tables, 2), n);
    // The count is raised last: lookups go by it, so the table becomes visible only with its
    // descriptor and first entry in place.
    kv_set(db, kKvTables, tables + 1);
}

// ------------------------------------------------------------------------------- objdb

constexpr uint64_t kObjCapacity = 0;
constexpr uint64_t kObjTop = 8;
// One list head per class, 64 words from byte 16 on, as in the key/value store. A free block here
// keeps its link in its first word, where a record in use has its length.
constexpr uint64_t kObjFree = 16;

void obj_damaged(const objdb *db, const char *what) { damaged("object store", db->name, what); }

uint64_t obj_word(const objdb *db, uint64_t offset) { return load(db->data_map, offset); }
void obj_set(objdb *db, uint64_t offset, uint64_t v) { store(db->data_map, offset, v); }
uint64_t slot_of(const objdb *db, uint64_t index) { return load(db->offsets_map, 8 * index); }
void set_slot(objdb *db, uint64_t index, uint64_t v) { store(db->offsets_map, 8 * index, v); }

bool obj_header_ok(const objdb *db)
{
    if (db->data_length < OBJDB_HEADER_BYTES)
        return false;
    // The capacity may be smaller than the offsets file allows but never larger, since slots are
    // read with only the capacity as a bound.
    const uint64_t capacity = obj_word(db, kObjCapacity), top = obj_word(db, kObjTop);
    return capacity >= 1 && capacity <= db->offsets_length / 8 && top >= OBJDB_HEADER_BYTES && top <= db->data_length;
}

// The record block at offset b lies inside the data file: its length, or false.
bool obj_block_ok(const objdb *db, uint64_t b, uint64_t *length)
{
    if (b < OBJDB_HEADER_BYTES || b > db->data_length || db->data_length - b < 8)
        return false;
    *length = obj_word(db, b);
    // The 8 bytes of the length word are already known to fit, so the subtraction cannot wrap, and
    // no sum with a damaged length is formed.
    return *length <= db->data_length - b - 8;
}

// Takes the first free block of the class, or cuts one at the top of the data file, growing it to
// twice the new end. Growth may move the mapping, so pointers handed out by get_objdb_unsafe do
// not outlive it.
uint64_t obj_alloc(objdb *db, unsigned c)
{
    const uint64_t head = obj_word(db, kObjFree + 8 * c);
    if (head != 0) {
        if (head < OBJDB_HEADER_BYTES || head > db->data_length || db->data_length - head < (uint64_t{1} << c)) {
            obj_damaged(db, "bad free block");
            return 0;
        }
        obj_set(db, kObjFree + 8 * c, obj_word(db, head));
        return head;
    }
    const uint64_t at = obj_word(db, kObjTop), end = at + (uint64_t{1} << c);
    if (end > db->data_length) {
        db->data_map = remap_mapped_file(db->data_fd, db->data_map, db->data_length, 2 * end);
        db->data_length = db->data_map != nullptr ? 2 * end : 0;
        if (db->data_map == nullptr)
            return 0;
    }
    obj_set(db, kObjTop, end);
    return at;
}

void obj_release(objdb *db, uint64_t b, uint64_t length)
{
    // The class is not stored but worked out from the length, so the caller must pass the length
    // the block holds now. A 10-byte record needs 18 bytes and returns to class 5, the 32-byte
    // blocks.
    const unsigned c = size_class(length + 8);
    // This link overwrites the record's length, so the length has to be read before the release.
    obj_set(db, b, obj_word(db, kObjFree + 8 * c));
    obj_set(db, kObjFree + 8 * c, b);
}

bool obj_open(const objdb *db) { return db != nullptr && db->data_map != nullptr && db->offsets_map != nullptr; }

// ------------------------------------------------------------------------------- tabdb

void tab_damaged(const tabdb *db, const char *what) { damaged("table store", db->path, what); }

uint64_t tab_rows(const tabdb *db) { return load(db->map, 8); }

// Makes row exist; false after raising.
bool tab_reach(tabdb *db, uint64_t row)
{
    const uint64_t rows = tab_rows(db);
    if (row < rows)
        return true;
    // The bound keeps 16 × row × columns below 2^40, so the sizes computed below cannot overflow.
    if (row >= kMaxBytes / 16 / db->columns) {
        QV_RAISE(QV_ERR_ERROR, "Row %lu of table store %s refused", static_cast<unsigned long>(row), db->path);
        return false;
    }
    // Rows grow past twice the request so that filling in ascending order remaps rarely: asking
    // for row 5 makes 11 rows, and with 3 columns the file needs 16 + 8 × 3 × 11 = 280 bytes.
    const uint64_t new_rows = 2 * row + 1;
    const uint64_t used = 16 + 8 * db->columns * rows, length = 16 + 8 * db->columns * new_rows;
    const uint64_t old_length = db->length;
    if (length > db->length) {
        db->map = remap_mapped_file(db->fd, db->map, db->length, length);
        db->length = db->map != nullptr ? length : 0;
        if (db->map == nullptr)
            return false;
    }
    // A file longer than its rows may hold old cells: new rows start at 0 (an extension
    // comes zero-filled).
    if (old_length > used)
        memset(static_cast<char *>(db->map) + used, 0, std::min(old_length, length) - used);
    // The row count is written after the growth and the zeroing, so it never covers cells that are
    // not there or not yet cleared.
    store(db->map, 8, new_rows);
    return true;
}

}   // namespace

// ------------------------------------------------------------------------------- kvdb

kvdb *init_kvdb(uint64_t buckets)
{
    auto *db = static_cast<kvdb *>(qv_alloc0(sizeof(kvdb)));
    if (db != nullptr)
        db->buckets = buckets;
    return db;
}

int open_kvdb(kvdb *db, const char *path, int truncate)
{
    if (db == nullptr || path == nullptr)
        return -1;
    // Closing first lets the same handle be reused for another file; on a handle that is not open
    // it does nothing.
    close_kvdb(db);
    if (!set_path(&db->path, path))
        return -1;
    uint64_t length = 0;
    const int fd = open_mapped_file(path, truncate, &length);
    if (fd < 0)
        return -1;
    db->fd = fd;
    // A new or emptied file is sized from the handle's bucket count and formatted. An existing
    // file keeps its own table sizes, which lookups read from its descriptors.
    if (length == 0) {
        if (db->buckets == 0 || db->buckets > kMaxBytes / 8) {
            QV_RAISE(QV_ERR_ERROR, "Bucket count %lu refused", static_cast<unsigned long>(db->buckets));
            close_kvdb(db);
            return -1;
        }
        length = KVDB_HEADER_BYTES + 8 * db->buckets;
        db->map = remap_mapped_file(fd, nullptr, 0, length);
        db->length = length;
        if (db->map == nullptr) {
            close_kvdb(db);
            return -1;
        }
        kv_format(db);
        return 0;
    }
    db->map = map_mapped_file(fd, length);
    db->length = length;
    if (db->map == nullptr) {
        close_kvdb(db);
        return -1;
    }
    if (!kv_header_ok(db)) {
        kv_damaged(db, "bad header");
        close_kvdb(db);
        return -1;
    }
    return 0;
}

// Leaves the path and the bucket count in place, so the handle can be opened again. Descriptor 0
// and a null map mark it closed, which makes a second call harmless.
void close_kvdb(kvdb *db)
{
    if (db == nullptr)
        return;
    close_mapped_file(db->fd, db->map, db->length);
    db->fd = 0;
    db->map = nullptr;
    db->length = 0;
}

void free_kvdb(kvdb *db)
{
    if (db == nullptr)
        return;
    // Only the path and the handle are freed here, so close_kvdb must come before this call.
    qv_free(db->path);
    qv_free(db);
}

void clear_kvdb(kvdb *db)
{
    // Asks for an open descriptor but not for a mapping, so a store whose growth failed can be
    // brought back empty. All later tables go with the cut.
    if (db == nullptr || db->fd <= 0 || db->buckets == 0 || db->buckets > kMaxBytes / 8)
        return;
    const uint64_t length = KVDB_HEADER_BYTES + 8 * db->buckets;
    // Setting the length cuts the file; the format then zeroes every byte left.
    db->map = remap_mapped_file(db->fd, db->map, db->length, length);
    db->length = db->map != nullptr ? length : 0;
    if (db->map != nullptr)
        kv_format(db);
}

void set_kvdb(kvdb *db, const void *key, uint64_t length, uint64_t value)
{
    if (!kv_usable(db, key, length))
        return;
    const auto *k = static_cast<const unsigned char *>(key);
    const kv_place p = kv_lookup(db, k, length);
    if (!p.ok)
        return;
    if (p.entry == 0) {
        kv_insert(db, p, k, length, value);
        return;
    }
    // The block is kept when its class is the one a single value needs. Otherwise, as when added
    // values took a 5-byte key to 128 bytes, the entry moves to a new 64-byte block and the larger
    // one is freed.
    if (kv_word(db, p.entry) == size_class(length + 40)) {
        kv_set(db, p.entry + kEntryHead + length, value);
        kv_set(db, p.entry + 24, 1);
        return;
    }
    const uint64_t e = kv_new_entry(db, k, length, value);
    if (e == 0)
        return;
    // The replacement takes over the old entry's next word and its place in the chain, so order
    // and table count stay as they were. The old block is released last, as that overwrites its
    // next word.
    kv_set(db, e + 8, kv_word(db, p.entry + 8));
    kv_set(db, p.link, e);
    kv_release(db, p.entry);
}

void add_kvdb(kvdb *db, const void *key, uint64_t length, uint64_t value)
{
    if (!kv_usable(db, key, length))
        return;
    const auto *k = static_cast<const unsigned char *>(key);
    const kv_place p = kv_lookup(db, k, length);
    if (!p.ok)
        return;
    if (p.entry == 0) {
        kv_insert(db, p, k, length, value);
        return;
    }
    const uint64_t count = kv_word(db, p.entry + 24);
    // For a 5-byte key in a 64-byte block, the third value needs 5 + 16 + 40 = 61 bytes and fits;
    // the fourth needs 69 and moves the entry to a block of 128.
    const uint64_t need = length + 8 * count + 40;
    if (need <= (uint64_t{1} << kv_word(db, p.entry))) {
        kv_set(db, p.entry + kEntryHead + length + 8 * count, value);
        // The value is written before the count that makes it readable.
        kv_set(db, p.entry + 24, count + 1);
        return;
    }
    const unsigned c = size_class(need);
    // The allocation may grow the file and move the mapping: the old block is read after it.
    const uint64_t e = kv_alloc(db, c);
    if (e == 0)
        return;
    char *base = static_cast<char *>(db->map);
    // Copies everything after the class word in one piece: next link, key length, count, key and
    // values. The class is left out because the new block has its own.
    memcpy(base + e + 8, base + p.entry + 8, kEntryHead - 8 + length + 8 * count);
    kv_set(db, e, c);
    kv_set(db, e + kEntryHead + length + 8 * count, value);
    kv_set(db, e + 24, count + 1);
    kv_set(db, p.link, e);
    kv_release(db, p.entry);
}

uint64_t get_kvdb(kvdb *db, const void *key, uint64_t length, uint64_t i, uint64_t *out)
{
    if (!kv_usable(db, key, length))
        return 0;
    const kv_place p = kv_lookup(db, static_cast<const unsigned char *>(key), length);
    if (!p.ok || p.entry == 0)
        return 0;
    const uint64_t count = kv_word(db, p.entry + 24);
    // An index past the last value leaves *out untouched while the count is still returned, so a
    // caller can ask for the count alone with a null out.
    if (i < count && out != nullptr)
        *out = kv_word(db, p.entry + kEntryHead + length + 8 * i);
    return count;
}

void remove_kvdb(kvdb *db, const void *key, uint64_t length)
{
    if (!kv_usable(db, key, length))
        return;
    const kv_place p = kv_lookup(db, static_cast<const unsigned char *>(key), length);
    if (!p.ok || p.entry == 0)
        return;
    // The chain is closed around the entry before the release, which reuses the next word read
    // here.
    kv_set(db, p.link, kv_word(db, p.entry + 8));
    kv_release(db, p.entry);
    const uint64_t n = kv_word(db, descriptor(p.table, 1));
    kv_set(db, descriptor(p.table, 1), n > 0 ? n - 1 : 0);
}

int copy_kvdb(kvdb *db, const char *path, const char *copy_path)
{
    if (db == nullptr || path == nullptr || copy_path == nullptr)
        return -1;
    // The store is closed before its file is copied and then opened again on path, so the handle
    // ends on the source and not on the copy. The result is that of the reopening.
    close_kvdb(db);
    copy_file_gene(path, copy_path);
    return open_kvdb(db, path, 0);
}

void display_kvdb(kvdb *db)
{
    if (db == nullptr || db->map == nullptr)
        return;
    const uint64_t tables = kv_word(db, kKvTables);
    for (uint64_t t = 0; t < tables; t++) {
        const uint64_t at = kv_word(db, descriptor(t, 0)), n = kv_word(db, descriptor(t, 2));
        for (uint64_t b = 0; b < n; b++) {
            uint64_t e = kv_word(db, at + 8 * b);
            for (uint64_t steps = 0; e != 0; steps++) {
                // The same step limit as in kv_lookup stops a chain that loops.
                if (steps > db->length / kEntryHead || !kv_entry_ok(db, e)) {
                    kv_damaged(db, "bad entry link");
                    return;
                }
                const uint64_t key_length = kv_word(db, e + 16), count = kv_word(db, e + 24);
                qv_diag(QV_DIAG_OUTPUT, "%.*s,", static_cast<int>(key_length),
                       static_cast<const char *>(db->map) + e + kEntryHead);
                for (uint64_t i = 0; i < count; i++)
                    qv_diag(QV_DIAG_OUTPUT, i == 0 ? "%lu" : ".%lu",
                           static_cast<unsigned long>(kv_word(db, e + kEntryHead + key_length + 8 * i)));
                qv_diag(QV_DIAG_OUTPUT, "\n");
                e = kv_word(db, e + 8);
            }
        }
    }
}

// ------------------------------------------------------------------------------- objdb

objdb *init_objdb() { return static_cast<objdb *>(qv_alloc0(sizeof(objdb))); }

int open_objdb(objdb *db, const char *name, int truncate)
{
    if (db == nullptr || name == nullptr)
        return -1;
    close_objdb(db);
    if (!set_path(&db->name, name))
        return -1;
    const std::string data = std::string(name) + ".data", offsets = std::string(name) + ".offsets";
    uint64_t data_length = 0, offsets_length = 0;
    const int data_fd = open_mapped_file(data.c_str(), truncate, &data_length);
    if (data_fd < 0)
        return -1;
    // Each descriptor goes into the handle as soon as it is open, so close_objdb can clean up
    // after any later failure.
    db->data_fd = data_fd;
    const int offsets_fd = open_mapped_file(offsets.c_str(), truncate, &offsets_length);
    if (offsets_fd < 0) {
        close_objdb(db);
        return -1;
    }
    db->offsets_fd = offsets_fd;
    const bool fresh = data_length == 0;
    if (fresh) {
        data_length = OBJDB_HEADER_BYTES + 1;
        db->data_map = remap_mapped_file(data_fd, nullptr, 0, data_length);
    } else {
        db->data_map = map_mapped_file(data_fd, data_length);
    }
    db->data_length = db->data_map != nullptr ? data_length : 0;
    if (db->data_map != nullptr && fresh) {
        memset(db->data_map, 0, data_length);
        obj_set(db, kObjTop, OBJDB_HEADER_BYTES);
    }
    // An empty offsets file gets one slot holding 0, meaning no record, and the capacity in the
    // data file's header is set to match. The data mapping must exist first because the capacity
    // lives there.
    if (db->data_map != nullptr && offsets_length == 0) {
        offsets_length = 8;
        db->offsets_map = remap_mapped_file(offsets_fd, nullptr, 0, offsets_length);
        if (db->offsets_map != nullptr) {
            store(db->offsets_map, 0, 0);
            obj_set(db, kObjCapacity, 1);
        }
    } else if (db->data_map != nullptr) {
        db->offsets_map = map_mapped_file(offsets_fd, offsets_length);
    }
    db->offsets_length = db->offsets_map != nullptr ? offsets_length : 0;
    if (!obj_open(db)) {
        close_objdb(db);
        return -1;
    }
    if (!obj_header_ok(db)) {
        obj_damaged(db, "bad header");
        close_objdb(db);
        return -1;
    }
    return 0;
}

void close_objdb(objdb *db)
{
    if (db == nullptr)
        return;
    close_mapped_file(db->data_fd, db->data_map, db->data_length);
    close_mapped_file(db->offsets_fd, db->offsets_map, db->offsets_length);
    db->data_fd = db->offsets_fd = 0;
    db->data_map = db->offsets_map = nullptr;
    db->data_length = db->offsets_length = 0;
}

void free_objdb(objdb *db)
{
    if (db == nullptr)
        return;
    // As with the key/value store, files and mappings are not touched, so close_objdb comes first.
    qv_free(db->name);
    qv_free(db);
}

void clear_objdb(objdb *db)
{
    if (!obj_open(db))
        return;
    // Top, free lists and slots must be reset together: a slot or list left over would name space
    // that is about to be handed out again. Both files keep their length, and the capacity stays.
    obj_set(db, kObjTop, OBJDB_HEADER_BYTES);
    memset(static_cast<char *>(db->data_map) + kObjFree, 0, 64 * 8);
    const uint64_t capacity = obj_word(db, kObjCapacity);
    memset(db->offsets_map, 0, 8 * capacity);
}

void set_objdb(objdb *db, uint64_t index, const void *bytes, uint64_t length)
{
    if (!obj_open(db) || bytes == nullptr || length == 0)
        return;
    if (length > kMaxBytes || index >= kMaxIndex) {
        QV_RAISE(QV_ERR_ERROR, "Record %lu of %lu bytes refused by object store %s", static_cast<unsigned long>(index),
                 static_cast<unsigned long>(length), db->name);
        return;
    }
    const unsigned c = size_class(length + 8);
    uint64_t capacity = obj_word(db, kObjCapacity);
    uint64_t b = 0;
    // An index inside the table may have a record to reuse or release; one beyond it cannot, so
    // only the table has to grow.
    if (index < capacity) {
        const uint64_t old = slot_of(db, index);
        uint64_t old_length = 0;
        if (old != 0 && !obj_block_ok(db, old, &old_length)) {
            obj_damaged(db, "bad record offset");
            return;
        }
        // In place only when the whole block lies in the file (a damaged length may not say).
        if (old != 0 && size_class(old_length + 8) == c && db->data_length - old >= 8 + length)
            b = old;
        else if (old != 0)
            obj_release(db, old, old_length);
        // The slot is emptied before the allocation, so if that fails the index reads as absent
        // and does not point to a block already on a free list.
        set_slot(db, index, 0);
    } else {
        // The capacity is at least 1, so index is too in this branch and twice the index always
        // covers it: index 5 gives 10 slots, index 1 gives 2.
        const uint64_t slots = 2 * index, old_length = db->offsets_length;
        db->offsets_map = remap_mapped_file(db->offsets_fd, db->offsets_map, old_length, 8 * slots);
        db->offsets_length = db->offsets_map != nullptr ? 8 * slots : 0;
        if (db->offsets_map == nullptr)
            return;
        // Slots past the old capacity but inside the old file may hold stale words; the
        // extension itself comes zero-filled.
        if (old_length > 8 * capacity)
            memset(static_cast<char *>(db->offsets_map) + 8 * capacity, 0,
                   std::min(old_length, 8 * slots) - 8 * capacity);
        obj_set(db, kObjCapacity, capacity = slots);
    }
    // A block found fit for reuse skips the allocation. With a 10-byte record in 32 bytes, 20 new
    // bytes need 28 and stay there, while 30 need 38 and take a block of 64.
    if (b == 0 && (b = obj_alloc(db, c)) == 0)
        return;
    obj_set(db, b, length);
    memcpy(static_cast<char *>(db->data_map) + b + 8, bytes, length);
    // The slot is set last, once length and bytes are in place.
    set_slot(db, index, b);
}

const void *get_objdb_unsafe(objdb *db, uint64_t index, uint64_t *out_length)
{
    if (out_length != nullptr)
        *out_length = 0;
    // The index is checked against the capacity and not the file's length, since slots past the
    // capacity may hold stale words.
    if (!obj_open(db) || index >= obj_word(db, kObjCapacity))
        return nullptr;
    const uint64_t b = slot_of(db, index);
    uint64_t length = 0;
    if (b == 0)
        return nullptr;
    if (!obj_block_ok(db, b, &length)) {
        obj_damaged(db, "bad record offset");
        return nullptr;
    }
    if (out_length != nullptr)
        *out_length = length;
    // The pointer leads into the mapping itself, so it holds only until the data file is remapped
    // or closed, and a later set or delete of the record can change the bytes under it.
    return static_cast<const char *>(db->data_map) + b + 8;
}

const void *get_objdb(objdb *db, uint64_t index, uint64_t *out_length)
{
    return get_objdb_unsafe(db, index, out_length);
}

void delete_objdb(objdb *db, uint64_t index)
{
    if (!obj_open(db) || index >= obj_word(db, kObjCapacity))
        return;
    const uint64_t b = slot_of(db, index);
    uint64_t length = 0;
    if (b == 0)
        return;
    if (!obj_block_ok(db, b, &length)) {
        obj_damaged(db, "bad record offset");
        return;
    }
    // The length read by the check above gives the block's class, and the slot is emptied so the
    // index no longer names a free block.
    obj_release(db, b, length);
    set_slot(db, index, 0);
}

int copy_objdb(objdb *db, const char *name, const char *copy_name)
{
    if (db == nullptr || name == nullptr || copy_name == nullptr)
        return -1;
    close_objdb(db);
    // The two files only make sense together, since the slots of one are offsets into the other,
    // so both are copied while the store is closed.
    for (const char *suffix : {".data", ".offsets"})
        copy_file_gene((std::string(name) + suffix).c_str(), (std::string(copy_name) + suffix).c_str());
    return open_objdb(db, name, 0);
}

void display_objdb(objdb *db)
{
    if (!obj_open(db))
        return;
    const uint64_t capacity = obj_word(db, kObjCapacity);
    for (uint64_t i = 0; i < capacity; i++) {
        uint64_t length = 0;
        const auto *record = static_cast<const char *>(get_objdb_unsafe(db, i, &length));
        if (record != nullptr)
            qv_diag(QV_DIAG_OUTPUT, "%lu,%.*s\n", static_cast<unsigned long>(i), static_cast<int>(length), record);
    }
}

// ------------------------------------------------------------------------------- tabdb

tabdb *init_tabdb(uint64_t columns)
{
    // A table without columns is refused at once, because the column count is later used as a
    // divisor.
    if (columns == 0)
        return nullptr;
    auto *db = static_cast<tabdb *>(qv_alloc0(sizeof(tabdb)));
    if (db != nullptr)
        db->columns = columns;
    return db;
}

int open_tabdb(tabdb *db, const char *path, int truncate)
{
    if (db == nullptr || path == nullptr || db->columns == 0)
        return -1;
    close_tabdb(db);
    if (!set_path(&db->path, path))
        return -1;
    if (db->columns > kMaxBytes / 16) {
        QV_RAISE(QV_ERR_ERROR, "Column count %lu refused", static_cast<unsigned long>(db->columns));
        return -1;
    }
    uint64_t length = 0;
    const int fd = open_mapped_file(path, truncate, &length);
    if (fd < 0)
        return -1;
    db->fd = fd;
    const bool fresh = length == 0;
    // The length is set to 16 inside the call for a fresh file: the two header words, columns and
    // rows, with no cells yet.
    db->map = fresh ? remap_mapped_file(fd, nullptr, 0, length = 16) : map_mapped_file(fd, length);
    db->length = db->map != nullptr ? length : 0;
    if (db->map == nullptr) {
        close_tabdb(db);
        return -1;
    }
    if (fresh) {
        store(db->map, 0, db->columns);
        store(db->map, 8, 0);
        return 0;
    }
    const uint64_t columns = length >= 16 ? load(db->map, 0) : 0, rows = length >= 16 ? tab_rows(db) : 0;
    // The order of the tests matters: columns equals the handle's non-zero count by the time it
    // divides. The division also avoids the overflow a damaged row count could cause in a product.
    if (length < 16 || columns != db->columns || rows > (length - 16) / 8 / columns) {
        tab_damaged(db, length >= 16 && columns != db->columns ? "column count differs" : "bad header");
        close_tabdb(db);
        return -1;
    }
    return 0;
}

void close_tabdb(tabdb *db)
{
    if (db == nullptr)
        return;
    close_mapped_file(db->fd, db->map, db->length);
    db->fd = 0;
    db->map = nullptr;
    db->length = 0;
}

void free_tabdb(tabdb *db)
{
    if (db == nullptr)
        return;
    // The mapping and the descriptor are left alone, so close_tabdb must be called before.
    qv_free(db->path);
    qv_free(db);
}

void clear_tabdb(tabdb *db)
{
    if (db == nullptr || db->map == nullptr)
        return;
    // Only the cells are zeroed; the row count and the file's length stay, so rows reached before
    // still exist and read as 0.
    memset(static_cast<char *>(db->map) + 16, 0, 8 * db->columns * tab_rows(db));
}

uint64_t *get_row_tabdb(tabdb *db, uint64_t row)
{
    // Asking for a row creates it, with any rows before it. The pointer covers one row of cells
    // and is good until a request for a further row remaps the file or the store is closed.
    if (db == nullptr || db->map == nullptr || !tab_reach(db, row))
        return nullptr;
    return reinterpret_cast<uint64_t *>(static_cast<char *>(db->map) + 16 + 8 * db->columns * row);
}

void set_tabdb(tabdb *db, uint64_t row, uint64_t column, uint64_t value)
{
    if (db == nullptr || db->map == nullptr)
        return;
    if (column >= db->columns) {
        QV_RAISE(QV_ERR_ERROR, "Column %lu beyond the %lu columns of table store %s", static_cast<unsigned long>(column),
                 static_cast<unsigned long>(db->columns), db->path);
        return;
    }
    uint64_t *cells = get_row_tabdb(db, row);
    if (cells != nullptr)
        cells[column] = value;
}

uint64_t get_tabdb(tabdb *db, uint64_t row, uint64_t column)
{
    // Unlike get_row_tabdb, reading never grows the file: a cell outside the table reads as 0, the
    // same as one never set.
    if (db == nullptr || db->map == nullptr || column >= db->columns || row >= tab_rows(db))
        return 0;
    return load(db->map, 16 + 8 * (db->columns * row + column));
}

void display_tabdb(tabdb *db)
{
    if (db == nullptr || db->map == nullptr)
        return;
    const uint64_t rows = tab_rows(db);
    for (uint64_t r = 0; r < rows; r++) {
        for (uint64_t c = 0; c < db->columns; c++)
            qv_diag(QV_DIAG_OUTPUT, "%u ", static_cast<uint32_t>(get_tabdb(db, r, c)));
        qv_diag(QV_DIAG_OUTPUT, "\n");
    }
}
