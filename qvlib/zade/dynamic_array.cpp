// dynamic_array: storage reallocated to an exact element count on request.
#include "zade/dynamic_array.h"

#include <cstring>

#include "qvmemd/mem.h"

// Keeps a small heap record and a separately held storage block in step. Creation makes the record
// alone, resizing obtains or changes the storage, and copying chains the two before moving the
// bytes across. Elements are plain bytes here, so pointers inside them are copied as they stand.
dynamic_array *init_dynamic_array(uint64_t elt_size)
{
    dynamic_array *array = static_cast<dynamic_array *>(qv_alloc0(sizeof(dynamic_array)));
    if (array != nullptr)
        array->elt_size = elt_size;
    return array;
}

int resize_dynamic_array(dynamic_array *array, uint64_t n)
{
    if (n == 0) {
        free_dynamic_array(array);
        return 0;
    }
    // Dividing keeps the check itself from wrapping: with 8-byte elements the largest n let
    // through is 2305843009213693951. The zero test comes first to avoid a division by zero.
    if (array->elt_size != 0 && n > UINT64_MAX / array->elt_size)
        return -1;
    const uint64_t bytes = n * array->elt_size;
    void *storage = array->storage;
    if (bytes != 0) {
        storage = qv_realloc(array->storage, bytes);
        if (storage == nullptr)
            return -1;   // the old storage is still the array's
    }
    array->storage = storage;
    array->capacity = n;
    if (array->count > n)
        array->count = n;
    return 0;
}

dynamic_array *copy_dynamic_array(const dynamic_array *array)
{
    dynamic_array *copy = init_dynamic_array(array->elt_size);
    if (copy == nullptr)
        return nullptr;
    if (array->count != 0 && resize_dynamic_array(copy, array->count) != 0) {
        // A failed resize left the copy without storage, so the record is all there is to free.
        qv_free(copy);
        return nullptr;
    }
    // Testing the product also skips zero-size elements, whose storage stays null whatever the
    // count.
    if (array->count * array->elt_size != 0)
        std::memcpy(copy->storage, array->storage, array->count * array->elt_size);
    copy->count = array->count;
    return copy;
}

void free_dynamic_array(dynamic_array *array)
{
    if (array == nullptr)
        return;
    qv_free(array->storage);
    array->storage = nullptr;
    array->capacity = 0;
    array->count = 0;
}
