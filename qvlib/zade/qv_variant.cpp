// Variants: records recycled through the pool's table, contents lent by its four container
// pools. Releasing a container walks its subtree only through unref, so a shared entry
// survives as long as someone else holds it.
#include "zade/qv_variant.h"

#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// The content goes back to the pools; the record keeps its type until the caller sets one.
void release_content(qv_variant *v)
{
    qv_variant_engine *pool = v->pool;
    switch (v->type) {
    case QV_VARIANT_STRING:
        release_ds_ds_engine(pool->strings, v->value.string);
        break;
    case QV_VARIANT_LIST:
        // Each entry gives up the one reference the list held. The calls nest one level deeper for
        // each level of the tree, and null entries are skipped by unref.
        for (uint32_t i = 0; i < v->value.list.count; i++)
            unref_qv_variant(static_cast<qv_variant *>(get_at_dp_tab(v->value.list.entries, i)));
        release_dp_dp_engine(pool->tables, v->value.list.entries);
        break;
    case QV_VARIANT_DICT:
        for (uint32_t i = 0; i < v->value.dict.count; i++)
            unref_qv_variant(static_cast<qv_variant *>(get_at_dp_tab(v->value.dict.values, i)));
        // The map is emptied here, while the name texts go back as they are: a dictionary reads
        // texts only below its own count, and each new name overwrites its position.
        clear_hash_string(v->value.dict.names);
        release_hs_hash_string_engine(pool->maps, v->value.dict.names);
        release_dds_dds_engine(pool->string_vectors, v->value.dict.name_texts);
        release_dp_dp_engine(pool->tables, v->value.dict.values);
        break;
    case QV_VARIANT_POINTER:
        if (v->value.pointer.free_fn != nullptr)
            v->value.pointer.free_fn(v->value.pointer.data);
        break;
    default:
        break;
    }
    // The record is left without a type, whatever it was before. A setter that fails afterwards
    // simply returns, and this type is how checked and other callers can tell.
    v->type = QV_VARIANT_NONE;
    v->value = {};
}

// Gives a record with one reference and no content, or null when memory runs out. The constructors
// pass that null straight on, since the setters ignore it and checked returns it.
qv_variant *take_record(qv_variant_engine *pool)
{
    qv_variant *v;
    if (pool->recycled_count > 0) {
        pool->recycled_count--;
        // The count was lowered first, so it is now the index of the last record put on the table.
        // A recycled record still has its pool pointer, which is why only a new one sets it.
        v = static_cast<qv_variant *>(get_at_dp_tab(pool->recycled, pool->recycled_count));
        call_set_at_dp_tab(pool->recycled, pool->recycled_count, nullptr);
    } else {
        v = static_cast<qv_variant *>(qv_alloc0(sizeof(qv_variant)));
        if (v == nullptr)
            return nullptr;
        v->pool = pool;
    }
    v->count = 1;
    v->type = QV_VARIANT_NONE;
    v->value = {};
    return v;
}

// A record whose content could not be made goes straight back to the recycled table.
qv_variant *checked(qv_variant *v)
{
    // Makes a constructor all or nothing: a string, list or dictionary whose setter failed still
    // has type none here. Integers and pointers need no such check, because storing them allocates
    // nothing.
    if (v != nullptr && v->type == QV_VARIANT_NONE) {
        unref_qv_variant(v);
        return nullptr;
    }
    return v;
}

// The position of a dictionary name; the map cannot answer for the empty name, so that
// one is searched for.
uint32_t find_name(const qv_variant *dict, const char *name)
{
    const auto &d = dict->value.dict;
    if (*name != 0) {
        uint32_t position = get_info_hash_string(name, d.names);
        // Whatever the map answers at or above the count is taken as not found.
        return position < d.count ? position : QV_NONE;
    }
    for (uint32_t i = 0; i < d.count; i++)
        if (*get_at_d_strings(nullptr, d.name_texts, i) == 0)
            return i;
    return QV_NONE;
}

// Lists and dictionaries return their tables with the old pointers still in them, so a table is
// emptied when it is lent again.
dp_tab *fresh_table(qv_variant_engine *pool)
{
    dp_tab *t = get_dp_dp_engine(pool->tables);
    if (t != nullptr)
        clear_dp_tab(t);
    return t;
}

}  // namespace

qv_variant_engine *init_qv_variant_engine()
{
    auto *pool = static_cast<qv_variant_engine *>(qv_alloc0(sizeof(qv_variant_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->strings = init_ds_engine();
    pool->string_vectors = init_dds_engine();
    pool->tables = init_dp_engine();
    pool->maps = init_hash_string_engine();
    if (pool->strings != nullptr && pool->string_vectors != nullptr && pool->tables != nullptr &&
        pool->maps != nullptr)
        pool->recycled = fresh_table(pool);
    // One test covers all five failures: the pool starts zeroed, and recycled is filled in only
    // when the four container pools exist. free_qv_variant_engine then takes down whatever was
    // made.
    if (pool->recycled == nullptr) {
        free_qv_variant_engine(pool);
        return nullptr;
    }
    return pool;
}

void free_qv_variant_engine(qv_variant_engine *pool)
{
    if (pool == nullptr)
        return;
    // Only records waiting for reuse are freed. A variant still referenced keeps its pointer to
    // this pool and would use it at its last unref, so drop such references before this call.
    for (uint32_t i = 0; i < pool->recycled_count; i++)
        qv_free(get_at_dp_tab(pool->recycled, i));
    // The table was lent by the tables pool, so it goes back before that pool is removed.
    if (pool->recycled != nullptr)
        release_dp_dp_engine(pool->tables, pool->recycled);
    if (pool->strings != nullptr)
        rm_ds_engine(pool->strings, 0);
    if (pool->string_vectors != nullptr)
        rm_dds_engine(pool->string_vectors, 0);
    if (pool->tables != nullptr)
        rm_dp_engine(pool->tables, 0);
    if (pool->maps != nullptr)
        rm_hash_string_engine(pool->maps, 0);
    qv_free(pool);
}

qv_variant *get_int_qv_variant_engine(qv_variant_engine *pool, int32_t value)
{
    qv_variant *v = take_record(pool);
    set_int_value_qv_variant(v, value);
    return v;
}

qv_variant *get_string_qv_variant_engine(qv_variant_engine *pool, const char *text)
{
    qv_variant *v = take_record(pool);
    set_string_value_qv_variant(v, text);
    return checked(v);
}

qv_variant *get_empty_list_qv_variant_engine(qv_variant_engine *pool)
{
    qv_variant *v = take_record(pool);
    set_empty_list_qv_variant(v);
    return checked(v);
}

qv_variant *get_empty_dict_qv_variant_engine(qv_variant_engine *pool)
{
    qv_variant *v = take_record(pool);
    set_empty_dict_qv_variant(v);
    return checked(v);
}

qv_variant *get_pointer_qv_variant_engine(qv_variant_engine *pool, void *data)
{
    qv_variant *v = take_record(pool);
    set_pointer_value_qv_variant(v, data);
    return v;
}

qv_variant *ref_qv_variant(qv_variant *variant)
{
    if (variant != nullptr)
        variant->count++;
    return variant;
}

void unref_qv_variant(qv_variant *variant)
{
    // A count below 1 marks a record already released; stopping here keeps it from entering the
    // recycled table twice.
    if (variant == nullptr || variant->count < 1)
        return;
    if (variant->count > 1) {
        variant->count--;
        return;
    }
    release_content(variant);
    variant->count = 0;
    qv_variant_engine *pool = variant->pool;
    // The slot is read from the pool only now, because releasing the content may have recycled
    // children. A list holding the sole references to two integers, over an empty table, puts them
    // in slots 0 and 1 and itself in slot 2, so its record is handed out next.
    if (call_set_at_dp_tab(pool->recycled, pool->recycled_count, variant) == nullptr) {
        qv_free(variant);   // no room to recycle it: free it rather than lose it
        return;
    }
    pool->recycled_count++;
}

void set_int_value_qv_variant(qv_variant *variant, int32_t value)
{
    if (variant == nullptr)
        return;
    release_content(variant);
    variant->type = QV_VARIANT_INT;
    variant->value.integer = value;
}

// When no string can be had, the old content is already gone and the variant is left with type
// none. The early copy also covers a text borrowed from inside a list or dictionary that this call
// releases.
void set_string_value_qv_variant(qv_variant *variant, const char *text)
{
    if (variant == nullptr)
        return;
    // Copied first: the text may be this variant's own string, which the release recycles.
    std::string copy = text != nullptr ? text : "";
    release_content(variant);
    d_string *s = get_ds_ds_engine(variant->pool->strings);
    if (s == nullptr)
        return;
    if (memcpy_d_string(s, copy.data(), copy.size()) == 0) {
        release_ds_ds_engine(variant->pool->strings, s);
        return;
    }
    variant->type = QV_VARIANT_STRING;
    variant->value.string = s;
}

void set_empty_list_qv_variant(qv_variant *variant)
{
    if (variant == nullptr)
        return;
    release_content(variant);
    dp_tab *t = fresh_table(variant->pool);
    if (t == nullptr)
        return;
    variant->type = QV_VARIANT_LIST;
    variant->value.list.count = 0;
    variant->value.list.entries = t;
}

void set_empty_dict_qv_variant(qv_variant *variant)
{
    if (variant == nullptr)
        return;
    release_content(variant);
    qv_variant_engine *pool = variant->pool;
    hash_string *names = get_hs_hash_string_engine(pool->maps);
    d_strings *texts = get_dds_dds_engine(pool->string_vectors);
    dp_tab *values = fresh_table(pool);
    // All three containers are needed; if one is missing, those obtained go back to their pools
    // and the variant stays without a type.
    if (names == nullptr || texts == nullptr || values == nullptr) {
        if (names != nullptr)
            release_hs_hash_string_engine(pool->maps, names);
        if (texts != nullptr)
            release_dds_dds_engine(pool->string_vectors, texts);
        if (values != nullptr)
            release_dp_dp_engine(pool->tables, values);
        return;
    }
    clear_hash_string(names);
    variant->type = QV_VARIANT_DICT;
    variant->value.dict.names = names;
    variant->value.dict.count = 0;
    variant->value.dict.name_texts = texts;
    variant->value.dict.values = values;
}

// The old content is released first, including a call to its free callback, so data must not be
// something that callback frees. The new pointer starts without a callback, even if the old one
// had one.
void set_pointer_value_qv_variant(qv_variant *variant, void *data)
{
    if (variant == nullptr)
        return;
    release_content(variant);
    variant->type = QV_VARIANT_POINTER;
    variant->value.pointer.data = data;
    variant->value.pointer.free_fn = nullptr;
}

// Replaces the callback without calling the previous one.
void set_pointer_free_callback_qv_variant(qv_variant *variant, qv_variant_free_fn callback)
{
    if (variant != nullptr && variant->type == QV_VARIANT_POINTER)
        variant->value.pointer.free_fn = callback;
}

// Null reads as type none, so the readers below can test the type once and touch the variant only
// when it matches.
uint32_t get_type_qv_variant(const qv_variant *variant)
{
    return variant == nullptr ? QV_VARIANT_NONE : variant->type;
}

// A result of 0 may be a stored zero or another type; get_type_qv_variant tells them apart.
int32_t get_int_value_qv_variant(const qv_variant *variant)
{
    return get_type_qv_variant(variant) == QV_VARIANT_INT ? variant->value.integer : 0;
}

// The text belongs to the variant and is good only until its content is replaced or released.
const char *get_string_value_qv_variant(const qv_variant *variant)
{
    return get_type_qv_variant(variant) == QV_VARIANT_STRING ? get_buff_d_string(variant->value.string) : nullptr;
}

void *get_pointer_value_qv_variant(const qv_variant *variant)
{
    return get_type_qv_variant(variant) == QV_VARIANT_POINTER ? variant->value.pointer.data : nullptr;
}

// The caller's reference is used up on every path, so the entry must not be unreferenced again
// after a failure. The count rises only once the entry is stored.
void add_list_entry_qv_variant(qv_variant *list, qv_variant *entry)
{
    if (get_type_qv_variant(list) != QV_VARIANT_LIST ||
        call_set_at_dp_tab(list->value.list.entries, list->value.list.count, entry) == nullptr) {
        unref_qv_variant(entry);
        return;
    }
    list->value.list.count++;
}

uint32_t get_number_of_list_entries_qv_variant(const qv_variant *list)
{
    return get_type_qv_variant(list) == QV_VARIANT_LIST ? list->value.list.count : 0;
}

// No reference is added for the caller; take one with ref_qv_variant to keep the entry beyond the
// list's life.
qv_variant *get_list_entry_qv_variant(const qv_variant *list, uint32_t i)
{
    if (get_type_qv_variant(list) != QV_VARIANT_LIST || i >= list->value.list.count)
        return nullptr;
    return static_cast<qv_variant *>(get_at_dp_tab(list->value.list.entries, i));
}

void set_dict_value_qv_variant(qv_variant *dict, const char *name, qv_variant *value)
{
    if (get_type_qv_variant(dict) != QV_VARIANT_DICT || name == nullptr) {
        unref_qv_variant(value);
        return;
    }
    auto &d = dict->value.dict;
    uint32_t position = find_name(dict, name);
    if (position == QV_NONE) {
        // A new name goes at the end: after "a" and "b" at 0 and 1, "c" gets 2, while setting "a"
        // again stays at 0. If the map refuses the name, its text is left at a position the count
        // does not cover, and the next new name overwrites it.
        position = d.count;
        // Grow the value table first so a failure leaves name vector and map untouched.
        if (dp_tab_adapt_size(d.values, position + 1) == 0 || set_at_d_strings(d.name_texts, position, name) == 0 ||
            add_elt_hash_string(d.names, name, position) == HASH_STRING_ADD_FAILED) {
            unref_qv_variant(value);
            return;
        }
        d.count++;
    } else {
        // Setting the same variant again works because the caller brings a reference of its own:
        // the count goes from 2 to 1 and the record survives to be stored below.
        unref_qv_variant(static_cast<qv_variant *>(get_at_dp_tab(d.values, position)));
    }
    call_set_at_dp_tab(d.values, position, value);
}

// Null means an absent name as well as a name stored with a null value.
qv_variant *get_dict_value_qv_variant(const qv_variant *dict, const char *name)
{
    if (get_type_qv_variant(dict) != QV_VARIANT_DICT || name == nullptr)
        return nullptr;
    uint32_t position = find_name(dict, name);
    if (position == QV_NONE)
        return nullptr;
    return static_cast<qv_variant *>(get_at_dp_tab(dict->value.dict.values, position));
}

uint32_t get_number_of_dict_entries_qv_variant(const qv_variant *dict)
{
    return get_type_qv_variant(dict) == QV_VARIANT_DICT ? dict->value.dict.count : 0;
}

const char *get_dict_entry_name_qv_variant(const qv_variant *dict, uint32_t i)
{
    if (get_type_qv_variant(dict) != QV_VARIANT_DICT || i >= dict->value.dict.count)
        return nullptr;
    return get_at_d_strings(nullptr, dict->value.dict.name_texts, i);
}

// Index i here matches index i of get_dict_entry_name_qv_variant, so a loop from 0 to the count
// visits the pairs in order of first insertion.
qv_variant *get_dict_entry_value_qv_variant(const qv_variant *dict, uint32_t i)
{
    if (get_type_qv_variant(dict) != QV_VARIANT_DICT || i >= dict->value.dict.count)
        return nullptr;
    return static_cast<qv_variant *>(get_at_dp_tab(dict->value.dict.values, i));
}
