// hash_ptr: pointer values as eight-byte keys of a hash_string. The key is the pointer
// variable's own bytes, so two pointers to equal data stay two keys.
#include "zade/hash_ptr.h"

#include "qvmemd/mem.h"
#include "zade/hash_string.h"

// Stores infos under pointer values by handing the address of the local pointer variable, with its
// size, to the byte-key functions of a hash_string that the record owns. Adding, lookup and
// removal must pass the key in this same way, or they would hash different bytes.
static_assert(sizeof(void *) == 8, "keys are the eight bytes of a pointer");

hash_ptr *init_hash_ptr(uint32_t size)
{
    auto *table = static_cast<hash_ptr *>(qv_alloc0(sizeof(hash_ptr)));
    if (table == nullptr)
        return nullptr;
    // The record is useless without its table, so a failure here gives the record back too.
    table->table = init_hash_string(size, 0);
    if (table->table == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

void free_hash_ptr(hash_ptr *table)
{
    if (table == nullptr)
        return;
    free_hash_string(table->table);
    qv_free(table);
}

void rm_hash_ptr(hash_ptr *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use: a fresh record at 0 goes at the first call, one at 3
    // needs three calls.
    if (table->count < 2)
        free_hash_ptr(table);
    else
        table->count--;
}

void clear_hash_ptr(hash_ptr *table)
{
    clear_hash_string(table->table);
}

uint32_t nb_elt_hash_ptr(const hash_ptr *table)
{
    return nb_elt_hash_string(table->table);
}

uint32_t add_elt_hash_ptr(hash_ptr *table, const void *pointer, uint32_t info)
{
    return add_elt_ws_hash_string(table->table, &pointer, sizeof(pointer), info);
}

uint32_t get_info_hash_ptr(const void *pointer, const hash_ptr *table)
{
    return get_info_ws_hash_string(&pointer, sizeof(pointer), table->table);
}

uint32_t rm_key_hash_ptr(hash_ptr *table, const void *pointer)
{
    return rm_key_ws_hash_string(table->table, &pointer, sizeof(pointer));
}

void display_hash_ptr_std(const hash_ptr *table)
{
    display_hash_string_std(table->table);
}
