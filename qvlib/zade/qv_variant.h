// qv_variant: a reference-counted dynamic value (integer, string, list, dictionary or
// foreign pointer). Screens, menus and forms of the script language are built as trees of
// them. Records and the strings, tables and maps inside them come from a per-owner pool
// that recycles them, so building and dropping many small values allocates little.
// Nothing here locks: a pool and its variants belong to one owner at a time.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvstd/string_pools.h"
#include "zade/hash_string.h"

struct d_string;
struct d_strings;
struct dp_tab;

constexpr uint32_t QV_VARIANT_NONE = 0;      // released, waiting on its pool's recycled table
constexpr uint32_t QV_VARIANT_INT = 1;
constexpr uint32_t QV_VARIANT_STRING = 2;
constexpr uint32_t QV_VARIANT_LIST = 3;
constexpr uint32_t QV_VARIANT_DICT = 4;
constexpr uint32_t QV_VARIANT_POINTER = 5;

using qv_variant_free_fn = void (*)(void *data);

struct qv_variant_engine;

struct qv_variant {
    qv_variant_engine *pool;  // the pool that made it
    int32_t count;            // references held; released when it drops from 1
    uint32_t type;            // QV_VARIANT_*
    union {
        int32_t integer;
        d_string *string;                    // from the pool's string pool
        struct {
            uint32_t count;
            dp_tab *entries;                 // qv_variant *, one reference each
        } list;
        struct {
            hash_string *names;              // name -> position
            uint32_t count;
            d_strings *name_texts;           // position -> name
            dp_tab *values;                  // qv_variant *, one reference each
        } dict;
        struct {
            void *data;
            qv_variant_free_fn free_fn;      // called with data on release; may be null
        } pointer;
    } value;
};

struct qv_variant_engine {
    ds_engine *strings;
    dds_engine *string_vectors;
    dp_engine *tables;
    hash_string_engine *maps;
    uint32_t recycled_count;  // records on the recycled table
    dp_tab *recycled;         // released records, handed out last in, first out
};

// Pool. init_ gives null when memory ran out; free_ leaves variants still referenced alone.
qv_variant_engine *init_qv_variant_engine();
void free_qv_variant_engine(qv_variant_engine *pool);

// Constructors: a variant with one reference (the caller's), or null when memory ran out.
// Texts are copied.
qv_variant *get_int_qv_variant_engine(qv_variant_engine *pool, int32_t value);
qv_variant *get_string_qv_variant_engine(qv_variant_engine *pool, const char *text);
qv_variant *get_empty_list_qv_variant_engine(qv_variant_engine *pool);
qv_variant *get_empty_dict_qv_variant_engine(qv_variant_engine *pool);
qv_variant *get_pointer_qv_variant_engine(qv_variant_engine *pool, void *data);

// References. ref_ gives its argument (null for null); unref_ at the last reference
// releases the content (subtree included) and recycles the record.
qv_variant *ref_qv_variant(qv_variant *variant);
void unref_qv_variant(qv_variant *variant);

// Setters release the current content first; the reference count is unchanged. Null
// variants are ignored.
void set_int_value_qv_variant(qv_variant *variant, int32_t value);
void set_string_value_qv_variant(qv_variant *variant, const char *text);  // null text: empty string
void set_empty_list_qv_variant(qv_variant *variant);
void set_empty_dict_qv_variant(qv_variant *variant);
void set_pointer_value_qv_variant(qv_variant *variant, void *data);       // no free callback
void set_pointer_free_callback_qv_variant(qv_variant *variant, qv_variant_free_fn callback);  // pointer variants only

// Readers answer 0 or null for another type. Texts and entries are borrowed.
uint32_t get_type_qv_variant(const qv_variant *variant);   // 0 for null
int32_t get_int_value_qv_variant(const qv_variant *variant);
const char *get_string_value_qv_variant(const qv_variant *variant);
void *get_pointer_value_qv_variant(const qv_variant *variant);

// Lists. add_ takes the caller's reference to entry; into a non-list the entry is
// unreferenced instead.
void add_list_entry_qv_variant(qv_variant *list, qv_variant *entry);
uint32_t get_number_of_list_entries_qv_variant(const qv_variant *list);
qv_variant *get_list_entry_qv_variant(const qv_variant *list, uint32_t i);   // null when i >= count

// Dictionaries: positions follow first insertion. set_ takes the caller's reference to
// value; a replaced value loses one; into a non-dictionary the value is unreferenced.
void set_dict_value_qv_variant(qv_variant *dict, const char *name, qv_variant *value);
qv_variant *get_dict_value_qv_variant(const qv_variant *dict, const char *name);  // or null
uint32_t get_number_of_dict_entries_qv_variant(const qv_variant *dict);
const char *get_dict_entry_name_qv_variant(const qv_variant *dict, uint32_t i);       // null when i >= count
qv_variant *get_dict_entry_value_qv_variant(const qv_variant *dict, uint32_t i);      // null when i >= count
