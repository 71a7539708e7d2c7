// dl_tab: the growable table of 32-bit integers. Growth, clearing and images come from
// the table templates of tab_core.h; this file holds the integer table's own rules (the
// 1.3 growth factor, the list operations) and its stream formats.
#include "qvstd/dl_tab.h"

#include <algorithm>
#include <cstring>

#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tab_core.h"
#include "qvstd/viosink.h"

namespace {

struct dl_traits {
    using table = dl_tab;
    static constexpr uint64_t max_count = UINT32_MAX;
    static constexpr uint64_t max_bytes = UINT64_MAX;
    static constexpr size_t array_offset = offsetof(dl_tab, values);
    static uint64_t width(const dl_tab *) { return sizeof(int32_t); }
    static void *array(const dl_tab *t) { return t->values; }
    static void set_array(dl_tab *t, void *a) { t->values = static_cast<int32_t *>(a); }
    static uint64_t count(const dl_tab *t) { return t->size; }
    static void set_count(dl_tab *t, uint64_t n) { t->size = static_cast<uint32_t>(n); }
    static plmr *pool(const dl_tab *t) { return t->pool; }
    static int32_t *flag(dl_tab *t) { return &t->growable; }
    static void init_record(dl_tab *t, uint64_t, plmr *pool)
    {
        t->growable = 1;
        t->pool = pool;
    }
    // A relocated table reads its values from the mapping, where growth would free them:
    // it is refused. The writer's pool field means nothing here.
    static void relocated(dl_tab *t, plmr *region)
    {
        if (t->values != nullptr)
            t->growable = 0;
        t->pool = region;
    }
    static uint64_t adjust_target(uint64_t size, uint64_t n)
    {
        return std::max<uint64_t>(n, static_cast<uint64_t>(static_cast<double>(size) * 1.3));
    }
    static uint64_t index_target(uint64_t size, uint64_t i) { return std::max(i + 1, 2 * size); }
    static uint64_t adapt_target(uint64_t size, uint64_t n) { return std::max(n, 2 * size); }
};

constexpr uint32_t CLEAR_SHRINK_ABOVE = 1000000;   // a cleared heap table larger than this drops to one value

const char missing_count_text[] = "Truncated table: missing count";

}  // namespace

// ---------------------------------------------------------------- life cycle

dl_tab *init_dl_tab(uint32_t count)
{
    return qv_tab::make<dl_traits>(std::max<uint32_t>(count, 1), sizeof(int32_t), nullptr);
}

dl_tab *init_dl_tab_with_plmr(uint32_t count, plmr *region)
{
    if (region == nullptr)
        return init_dl_tab(count);
    return qv_tab::make<dl_traits>(count, sizeof(int32_t), region);
}

dl_tab *plmr_init_dl_tab(uint32_t count, plmr *region)
{
    return init_dl_tab_with_plmr(count, region);
}

void free_dl_tab(dl_tab *table)
{
    qv_tab::destroy<dl_traits>(table);
}

dl_tab *clone_dl_tab(const dl_tab *table)
{
    if (QV_FAILED(table != nullptr))
        return nullptr;
    return qv_tab::clone<dl_traits>(table, 1);
}

void clear_dl_tab(dl_tab *table)
{
    qv_tab::clear<dl_traits>(table, CLEAR_SHRINK_ABOVE);
}

int assert_struct_dl_tab(const dl_tab *table)
{
    if (table != nullptr && table->pool != nullptr)
        assert_struct_plmr(table->pool);
    return 1;
}

// ---------------------------------------------------------------- access

int32_t get_at_dl_tab(const dl_tab *table, uint32_t index)
{
    return index < table->size ? table->values[index] : 0;
}

int32_t *set_at_dl_tab(dl_tab *table, uint32_t index, int32_t value)
{
    int32_t *place = reinterpret_cast<int32_t *>(qv_tab::writable_slot<dl_traits>(table, index));
    if (place != nullptr)
        *place = value;
    return place;
}

int32_t *add_at_dl_tab(dl_tab *table, uint32_t index, int32_t delta)
{
    if (index >= table->size)
        return nullptr;
    // Wrapping addition, as the 32-bit word would do it, without signed overflow.
    table->values[index] = static_cast<int32_t>(static_cast<uint32_t>(table->values[index]) +
                                                static_cast<uint32_t>(delta));
    return table->values + index;
}

int32_t *get_pointer_dl_tab(const dl_tab *table)
{
    return table->values;
}

int32_t *get_buff_dl_tab(dl_tab *table)
{
    table->growable = 0;
    return table->values;
}

void release_buff_dl_tab(dl_tab *table)
{
    table->growable = 1;
}

// ---------------------------------------------------------------- growth

int dl_tab_adjust_size(dl_tab *table, uint32_t n)
{
    return qv_tab::adjust<dl_traits>(table, n);
}

int adjust_size_dl_tab(dl_tab *table, uint32_t n)
{
    return qv_tab::adjust<dl_traits>(table, n);
}

int dl_tab_adapt_size(dl_tab *table, uint32_t n)
{
    return qv_tab::adapt<dl_traits>(table, n);
}

int dl_tab_inc_size(dl_tab *table, uint32_t k)
{
    return qv_tab::inc<dl_traits>(table, k);
}

// ---------------------------------------------------------------- bulk and list operations

int lcpy_from_to_dl_tab(dl_tab *table, uint32_t index, uint32_t count, const int32_t *source)
{
    return qv_tab::copy_in<dl_traits>(table, index, count, source);
}

uint32_t strcpy_from_dl_tab(dl_tab *table, uint32_t index, const int32_t *list)
{
    uint64_t n = 0;
    while (list[n] != static_cast<int32_t>(QV_END_OF_LIST))
        n++;
    if (!qv_tab::copy_in<dl_traits>(table, index, n + 1, list))
        return 0;
    return static_cast<uint32_t>(n);
}

uint32_t strcpy_dl_tab(dl_tab *table, const int32_t *list)
{
    return strcpy_from_dl_tab(table, 0, list);
}

uint32_t rm_num_dl_tab(dl_tab *table, int32_t value)
{
    const int32_t end = static_cast<int32_t>(QV_END_OF_LIST);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < table->size && table->values[i] != end; i++) {
        if (table->values[i] != value)
            table->values[kept++] = table->values[i];
    }
    // The scan stops at the size: a list without its end value is ended where room allows.
    if (kept < table->size)
        table->values[kept] = end;
    return kept;
}

uint32_t replace_elt_dl_tab(dl_tab *table, int32_t old_value, int32_t new_value, uint32_t max)
{
    return static_cast<uint32_t>(qv_tab::replace_equal(table->values, table->size, old_value, new_value, max));
}

uint32_t remove_elt_dl_tab(dl_tab *table, int32_t value, uint32_t max)
{
    return static_cast<uint32_t>(qv_tab::remove_equal(table->values, table->size, value, max));
}

int shift_dl_tab(dl_tab *table, uint32_t index, int32_t delta)
{
    return qv_tab::shift<dl_traits>(table, index, delta);
}

char *dl_tab_to_d_string(d_string *string, const dl_tab *table, uint32_t count, const char *separator)
{
    if (string == nullptr || table == nullptr)
        return nullptr;
    clear_d_string(string);
    count = std::min(count, table->size);   // never past the array
    for (uint32_t i = 0; i < count; i++) {
        fast_append_ulong_d_string(string, static_cast<uint32_t>(table->values[i]));
        if (separator != nullptr)
            fast_strcat_d_string(string, separator);
    }
    return get_buff_d_string(string);
}

// ---------------------------------------------------------------- files
// Record layout (little-endian), on stdio streams and vio handles alike:
//   int32   size
//   size × int32 values

int write_dl_tab(FILE *file, const dl_tab *table)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(table->size)))
        return 0;
    return qv_write_int32_array(file, table->values, table->size) == table->size;
}

dl_tab *read_dl_tab(FILE *file)
{
    int32_t stored = 0;
    if (!qv_try_read_int32_t(file, &stored)) {
        QV_RAISE(QV_ERR_ERROR, "%s", missing_count_text);
        return nullptr;
    }
    const uint32_t count = static_cast<uint32_t>(stored);
    qv_file_source source(file);
    void *values = nullptr;
    if (!qv_tab::read_counted(source, count, sizeof(int32_t), 1, UINT32_MAX, &values))
        return nullptr;
    return qv_tab::adopt<dl_traits>(values, std::max<uint32_t>(count, 1), sizeof(int32_t));
}

int vio_write_dl_tab(vio_handle *handle, const dl_tab *table)
{
    if (!write_le_int32_vio_handle(handle, static_cast<int32_t>(table->size)))
        return 0;
    if (table->size == 0)
        return 1;
    return write_le_int32_array_vio_handle(handle, table->values, table->size);
}

dl_tab *vio_read_dl_tab(vio_handle *handle, dl_tab *table)
{
    int32_t word = 0;
    if (!qv_vio_try_read_int32_t(handle, &word)) {
        QV_RAISE(QV_ERR_ERROR, "%s", missing_count_text);
        return nullptr;
    }
    const auto count = static_cast<uint32_t>(word);
    qv_vio_source source(handle);
    void *values = nullptr;
    // Read in full before touching a caller's table, so a truncated record leaves it as it was.
    if (!qv_tab::read_counted(source, count, sizeof(int32_t), table == nullptr ? 1 : 0, UINT32_MAX, &values))
        return nullptr;
    if (table == nullptr)
        return qv_tab::adopt<dl_traits>(values, std::max<uint32_t>(count, 1), sizeof(int32_t));
    if (!dl_tab_adjust_size(table, count)) {
        qv_free(values);
        return nullptr;
    }
    if (count != 0)
        std::memcpy(table->values, values, uint64_t{count} * sizeof(int32_t));
    qv_free(values);
    return table;
}

// ---------------------------------------------------------------- memory image

uint64_t mem_dl_tab(const dl_tab *table)
{
    return qv_tab::mem<dl_traits>(table);
}

uint64_t serialize_dl_tab(void *buffer, const dl_tab *table)
{
    return qv_tab::serialize<dl_traits>(buffer, table);
}

uint64_t serialize_to_file_dl_tab(FILE *file, const dl_tab *table)
{
    return qv_tab::serialize_to_file<dl_traits>(file, table);
}

dl_tab *offset_pointers_dl_tab_with_plmr(const dl_tab *image, const image_extent *extent, plmr *region)
{
    return qv_tab::offset_pointers<dl_traits>(image, extent, region);
}
dl_tab *offset_pointers_dl_tab(const dl_tab *image, const image_extent *extent)
{
    return qv_tab::offset_pointers<dl_traits>(image, extent, nullptr);
}
