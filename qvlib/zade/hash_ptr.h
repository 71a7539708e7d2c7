// hash_ptr: a table from pointer values to infos, a thin wrapper over a hash_string whose
// byte keys are the eight bytes of the pointer in memory order. It never touches what the
// pointers point to (the script machine tracks its live objects with it). No locks.
#pragma once

#include <cstdint>

struct hash_string;

struct hash_ptr {
    int32_t owner;         // owner tag first: this record keeps the reverse order
    uint32_t count;        // reference count
    hash_string *table;    // the keys, without values
};

// Life cycle. init_ gives null only when memory ran out (already reported).
hash_ptr *init_hash_ptr(uint32_t size);   // owner 0, count 0, a hash_string of that size
void free_hash_ptr(hash_ptr *table);      // the table and the record; null passes
// Owner first: nothing unless owner equals the tag; frees at a count below 2, else lowers it.
void rm_hash_ptr(hash_ptr *table, int32_t owner);
void clear_hash_ptr(hash_ptr *table);
uint32_t nb_elt_hash_ptr(const hash_ptr *table);   // the key count

// The key count after the call (an existing pointer only gets the new info); as
// add_elt_ws_hash_string, including "number is too big" for infos of QV_NONE or more.
uint32_t add_elt_hash_ptr(hash_ptr *table, const void *pointer, uint32_t info);
uint32_t get_info_hash_ptr(const void *pointer, const hash_ptr *table);   // the info, or QV_NONE
uint32_t rm_key_hash_ptr(hash_ptr *table, const void *pointer);           // the key count after
void display_hash_ptr_std(const hash_ptr *table);   // display_hash_string_std of the keys
