// d_blob_tab: elements as byte runs in one d_string, with in-place rewrites and
// appended moves.
#include "qvstd/blob_table.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

// Keeps byte strings of varying length back to back in one buffer, with an offset and a size per
// element in two parallel tables. Writes go through set_element_d_blob_tab, which either
// overwrites an element or appends it; the readers add the stored offset to the current buffer
// address, so the buffer may move when it grows. Space given up by a moved or shortened element is
// not used again until the table is cleared.
static const char kZeroIncrement[] = "Blob table increment must not be 0";

d_blob_tab *plmr_init_d_blob_tab(uint32_t count, uint32_t bytes, plmr *region)
{
    if (bytes == 0) {
        QV_RAISE(QV_ERR_ERROR, kZeroIncrement);
        return nullptr;
    }
    if (region == nullptr)
        return init_d_blob_tab(count, bytes);
    auto *table = static_cast<d_blob_tab *>(plmr_alloc(region, sizeof(d_blob_tab)));
    if (table == nullptr)
        return nullptr;
    // The count is not set below, so it relies on this to start at 0.
    memset(table, 0, sizeof(d_blob_tab));
    table->increment = bytes;
    table->offsets = init_dl_tab_with_plmr(count, region);
    table->sizes = init_dl_tab_with_plmr(count, region);
    table->data = init_d_string_with_plmr(bytes, region);
    if (table->offsets == nullptr || table->sizes == nullptr || table->data == nullptr)
        return nullptr;   // what was taken stays in the region
    return table;
}

d_blob_tab *init_d_blob_tab(uint32_t count, uint32_t bytes)
{
    if (bytes == 0) {
        QV_RAISE(QV_ERR_ERROR, kZeroIncrement);
        return nullptr;
    }
    auto *table = static_cast<d_blob_tab *>(qv_alloc0(sizeof(d_blob_tab)));
    if (table == nullptr)
        return nullptr;
    table->increment = bytes;
    table->offsets = init_dl_tab(count);
    table->sizes = init_dl_tab(count);
    table->data = init_d_string(bytes);
    // The record began zeroed, so a part that could not be made is null and the half-built table
    // can go to free_d_blob_tab.
    if (table->offsets == nullptr || table->sizes == nullptr || table->data == nullptr) {
        free_d_blob_tab(table);
        return nullptr;
    }
    return table;
}

void free_d_blob_tab(d_blob_tab *table)
{
    // The pool of the data string is the only mark that tells a region's table from a heap table.
    // A half-built heap table may have no data yet, hence the null test before it.
    if (table == nullptr || (table->data != nullptr && table->data->pool != nullptr))
        return;   // a region's table goes with its region
    free_d_string(table->data);
    free_dl_tab(table->offsets);
    free_dl_tab(table->sizes);
    qv_free(table);
}

void clear_d_blob_tab(d_blob_tab *table)
{
    table->count = 0;
    clear_dl_tab(table->offsets);
    clear_dl_tab(table->sizes);
    clear_d_string(table->data);
}

void set_byte_capacity_increment_d_blob_tab(d_blob_tab *table, uint32_t increment)
{
    // QV_FAILED takes the condition that must hold. An increment of 0 would make
    // set_element_d_blob_tab divide by zero when it rounds the capacity.
    if (QV_FAILED(increment != 0))
        return;
    table->increment = increment;
}

static uint32_t offset_of(const d_blob_tab *table, uint32_t index)
{
    // Offsets are stored as signed 32-bit values, and the cast back restores those above 2 GiB:
    // 3000000000 is kept as -1294967296 and reads as 3000000000 again.
    return static_cast<uint32_t>(get_at_dl_tab(table->offsets, index));
}

static uint32_t size_of(const d_blob_tab *table, uint32_t index)
{
    return static_cast<uint32_t>(get_at_dl_tab(table->sizes, index));
}

int set_element_d_blob_tab(d_blob_tab *table, uint32_t index, const void *data, uint32_t size)
{
    d_string *buffer = table->data;
    // Bytes inside our own buffer move when it grows: keep them as an offset.
    const char *source = static_cast<const char *>(data);
    // This has to be settled before the buffer grows, because the old address range is what the
    // source is compared with.
    const bool inside = source != nullptr && source >= buffer->buff && source < buffer->buff + buffer->capacity;
    const uint64_t source_offset = inside ? static_cast<uint64_t>(source - buffer->buff) : 0;
    uint64_t offset = 0;
    uint64_t end = buffer->length;
    // The test uses the current size, not the room first taken: an element written with 10 bytes
    // and then with 4 moves to the end when it is rewritten with 6.
    if (index < table->count && size <= size_of(table, index)) {
        offset = offset_of(table, index);
    } else {
        offset = buffer->length;
        end = offset + size;
        // The result is a multiple of the increment strictly above end: with increment 8, an end
        // of 10 gives 16 and an end of 16 gives 24. The 64-bit sum lets the limit test see a value
        // past 4 GiB.
        const uint64_t capacity = end - end % table->increment + table->increment;
        if (capacity > UINT32_MAX || !d_string_adjust_size(buffer, capacity))
            return 0;
    }
    // Both slots exist before anything is written: a failure changes nothing.
    if (set_at_dl_tab(table->offsets, index, get_at_dl_tab(table->offsets, index)) == nullptr ||
        set_at_dl_tab(table->sizes, index, get_at_dl_tab(table->sizes, index)) == nullptr)
        return 0;
    // Source and target may overlap when an element is rewritten from the table's own bytes, so
    // memcpy would not do.
    if (size != 0)
        memmove(buffer->buff + offset, inside ? buffer->buff + source_offset : source, size);
    set_at_dl_tab(table->offsets, index, static_cast<int32_t>(offset));
    set_at_dl_tab(table->sizes, index, static_cast<int32_t>(size));
    // A rewrite in place puts the old length back; an append makes its new bytes count only now,
    // after the last step that can fail.
    buffer->length = end;
    // Writing index 5 into a table of 2 elements makes the count 6.
    table->count = std::max(table->count, index + 1);
    return 1;
}

int add_element_d_blob_tab(d_blob_tab *table, const void *data, uint32_t size)
{
    return set_element_d_blob_tab(table, table->count, data, size);
}

char *get_element_data_d_blob_tab(const d_blob_tab *table, uint32_t index)
{
    // An index past the count gives a usable address and not null, so callers must go by the
    // element size to tell that nothing is there.
    if (index >= table->count)
        return table->data->buff;
    return table->data->buff + offset_of(table, index);
}

uint32_t get_element_size_d_blob_tab(const d_blob_tab *table, uint32_t index)
{
    return index < table->count ? size_of(table, index) : 0;
}

uint32_t get_number_of_elements_d_blob_tab(const d_blob_tab *table)
{
    return table->count;
}
