// Three persistent stores kept in files mapped shared and read-write, so every change goes
// straight to the file: kvdb, a chained hash table from byte keys to lists of 64-bit values;
// objdb, variable-length records addressed by index, in a data and an offsets file; tabdb, a
// growable table of 64-bit cells. Inside the files every place is a byte offset, never an
// address, because growing a file moves its mapping. Nothing here locks: one file has one
// writing process and its users serialise access. Every count and offset read from a file is
// checked against the file's size; a damaged file raises an error naming it, never a fault.
#pragma once

#include <cstdint>

// Files hold native 64-bit little-endian words.
//
// kvdb file:
//   0     top: end of the used space, new blocks are cut from here
//   8     64 free-list heads, one per size class 0..63 (0 = none)
//   520   number of hash tables in use, 1..64
//   528   64 table descriptors of three words: bucket array offset, entries, buckets
//   2064  bucket array of table 0 (first entry of each chain, 0 = empty)
// Entry block of class c (2^c bytes): c, next entry of the chain (next free block while
// free), key length, value count, key bytes, values (unaligned, in the order added).
// Chains stand in descending key order.
constexpr uint64_t KVDB_HEADER_BYTES = 2064;
constexpr uint64_t KVDB_MAX_TABLES = 64;

struct kvdb {
    int32_t fd;          // 0 = closed
    void *map;           // the whole file
    uint64_t length;     // bytes mapped = file length
    uint64_t buckets;    // bucket count of table 0; table k has buckets × 2^k
    char *path;          // for messages; owned
};

kvdb *init_kvdb(uint64_t buckets);                                 // zero-filled; null when memory runs out
int open_kvdb(kvdb *db, const char *path, int truncate);           // 0, or -1 (not openable, not regular, damaged)
void close_kvdb(kvdb *db);                                         // null ignored
void free_kvdb(kvdb *db);                                          // close first
void clear_kvdb(kvdb *db);                                         // back to a new file with the handle's buckets
void set_kvdb(kvdb *db, const void *key, uint64_t length, uint64_t value);  // value becomes the only one
void add_kvdb(kvdb *db, const void *key, uint64_t length, uint64_t value);  // value appended
// The key's value count (0 when absent); value i goes to out when i is below it.
uint64_t get_kvdb(kvdb *db, const void *key, uint64_t length, uint64_t i, uint64_t *out);
void remove_kvdb(kvdb *db, const void *key, uint64_t length);     // nothing when absent
// Closes, copies the file at path to copy_path, reopens path; the reopening's result.
int copy_kvdb(kvdb *db, const char *path, const char *copy_path);
void display_kvdb(kvdb *db);                                       // "key,v0.v1...\n" per entry

// objdb, files "%s.data" and "%s.offsets":
//   data:    word 0 capacity (index slots of the offsets file), word 1 top (528 when empty),
//            words 2..65 free-list heads of classes 0..63, then record blocks: the record
//            length, then its bytes, in a block of class c (the smallest holding 8 + length)
//   offsets: one word per index, the offset of its record block, 0 = no record
constexpr uint64_t OBJDB_HEADER_BYTES = 528;

struct objdb {
    int32_t data_fd;          // 0 = closed
    int32_t offsets_fd;
    void *offsets_map;
    uint64_t offsets_length;
    void *data_map;
    uint64_t data_length;
    char *name;               // base name, for messages; owned
};

objdb *init_objdb();                                               // zero-filled; null when memory runs out
int open_objdb(objdb *db, const char *name, int truncate);         // 0, or -1 (a file not usable or damaged)
void close_objdb(objdb *db);
void free_objdb(objdb *db);
void clear_objdb(objdb *db);                                       // empty in place; the files keep their length
void set_objdb(objdb *db, uint64_t index, const void *bytes, uint64_t length);  // null or 0 bytes: nothing
// The record inside the mapping and its length; null and 0 when the index holds none. Valid
// until the next change of the store.
const void *get_objdb_unsafe(objdb *db, uint64_t index, uint64_t *out_length);
const void *get_objdb(objdb *db, uint64_t index, uint64_t *out_length);
void delete_objdb(objdb *db, uint64_t index);
int copy_objdb(objdb *db, const char *name, const char *copy_name);  // the reopening's result
void display_objdb(objdb *db);                                     // "%lu,%s\n" per record

// tabdb file: word 0 columns, word 1 rows, then the cells row by row.
struct tabdb {
    int32_t fd;          // 0 = closed
    void *map;
    uint64_t length;
    uint64_t columns;    // at least 1
    char *path;          // for messages; owned
};

tabdb *init_tabdb(uint64_t columns);                               // null when columns is 0
// As open_kvdb; a file of another column count is refused as damaged.
int open_tabdb(tabdb *db, const char *path, int truncate);
void close_tabdb(tabdb *db);
void free_tabdb(tabdb *db);
void clear_tabdb(tabdb *db);                                       // every cell 0
void set_tabdb(tabdb *db, uint64_t row, uint64_t column, uint64_t value);  // grows past the last row
uint64_t get_tabdb(tabdb *db, uint64_t row, uint64_t column);      // 0 beyond the last row
uint64_t *get_row_tabdb(tabdb *db, uint64_t row);                  // grows; valid until the table grows
void display_tabdb(tabdb *db);                                     // low 32 bits "%u " per cell, a line per row
