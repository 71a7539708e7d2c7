// Two small string tables: d2_strings by row and column, dd_string sparse.
#include "qvstd/d2_strings.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/viosink.h"

namespace {

constexpr int32_t kRowPresent = 1;
constexpr uint32_t kNewRowSize = 100;
constexpr uint32_t kOwnPoolBlock = 8192;
const char kTableName[] = "2-D string table";

d_strings *row_at(const d2_strings *table, uint32_t row)
{
    return static_cast<d_strings *>(get_at_dp_tab(table->rows, row));
}

// The row, made when missing; null when memory ran out.
d_strings *make_row(d2_strings *table, uint32_t row)
{
    d_strings *line = row_at(table, row);
    if (line != nullptr)
        return line;
    line = init_d_strings(kNewRowSize);
    if (line == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(table->rows, row, line) == nullptr) {
        rm_d_strings(line, 0);
        return nullptr;
    }
    if (table->nb_rows <= row)
        table->nb_rows = row + 1;
    return line;
}

// The writer shared by streams and handles: word(v) and row(line) give 1 when written.
template <typename Word, typename Row> int write_table(const d2_strings *table, Word word, Row row)
{
    if (word(static_cast<int32_t>(table->nb_rows)) == 0)
        return 0;
    for (uint32_t r = 0; r < table->nb_rows; ++r) {
        const d_strings *line = row_at(table, r);
        if (word(line != nullptr ? kRowPresent : static_cast<int32_t>(QV_NONE)) == 0)
            return 0;
        if (line != nullptr && row(line) == 0)
            return 0;
    }
    return 1;
}

// The reader shared by streams and handles: word(&v) gives 1 when a whole word was read,
// remaining() the bytes left (-1 when unknown), row() a new row or null after its error.
template <typename Word, typename Remaining, typename Row> d2_strings *read_table(Word word, Remaining remaining, Row row)
{
    int32_t stored = 0;
    if (word(&stored) == 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no row count", kTableName);
        return nullptr;
    }
    uint32_t rows = static_cast<uint32_t>(stored);
    // Every row costs at least its presence word: a count the bytes cannot hold is refused
    // before the row table is allocated.
    if (qv_check_remaining_count(remaining(), uint64_t{rows} * 4, kTableName) == 0)
        return nullptr;
    d2_strings *table = init_d2_strings(rows);
    if (table == nullptr)
        return nullptr;
    table->nb_rows = rows;
    for (uint32_t r = 0; r < rows; ++r) {
        int32_t presence = 0;
        if (word(&presence) == 0) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: row %u of %u missing", kTableName, r, rows);
            free_d2_strings(table);
            return nullptr;
        }
        if (presence != kRowPresent)
            continue;
        d_strings *line = row();
        if (line == nullptr || call_set_at_dp_tab(table->rows, r, line) == nullptr) {
            rm_d_strings(line, 0);
            free_d2_strings(table);
            return nullptr;
        }
    }
    return table;
}

d_string *entry_at(const dd_string *table, uint32_t index)
{
    return static_cast<d_string *>(get_at_dp_tab(table->entries, index));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// d2_strings

d2_strings *init_d2_strings(uint32_t size)
{
    auto *table = static_cast<d2_strings *>(qv_alloc(sizeof(d2_strings)));
    if (table == nullptr)
        return nullptr;
    table->nb_rows = 0;
    table->rows = init_dp_tab(size);
    if (table->rows == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

void free_d2_strings(d2_strings *table)
{
    if (table == nullptr)
        return;
    // Rows beyond nb_rows cannot exist, but the whole pointer table is cheap to walk.
    uint32_t size = get_size_buff_dp_tab(table->rows);
    for (uint32_t r = 0; r < size; ++r)
        rm_d_strings(row_at(table, r), 0);
    free_dp_tab(table->rows);
    qv_free(table);
}

void clear_d2_strings(d2_strings *table)
{
    for (uint32_t r = 0; r < table->nb_rows; ++r)
        if (d_strings *line = row_at(table, r))
            clear_d_strings(line);
}

int set_at_d2_strings(d2_strings *table, uint32_t row, uint32_t column, const char *text)
{
    d_strings *line = make_row(table, row);
    return line == nullptr ? 0 : set_at_d_strings(line, column, text);
}

int compact_set_at_d2_strings(d2_strings *table, uint32_t row, uint32_t column, const char *text)
{
    d_strings *line = make_row(table, row);
    return line == nullptr ? 0 : compact_set_at_d_strings(line, column, text);
}

int set_at_d2_strings_fixed(d2_strings *table, uint32_t row, uint32_t column, const char *text, uint32_t width)
{
    d_strings *line = make_row(table, row);
    return line == nullptr ? 0 : set_at_d_strings_fixed(line, column, text, width);
}

char *get_at_d2_strings(const d2_strings *table, uint32_t row, uint32_t column)
{
    const d_strings *line = row_at(table, row);
    return line == nullptr ? nullptr : get_at_d_strings(nullptr, line, column);
}

int get_line_d2_strings(d_strings *dest, const d2_strings *table, uint32_t row, uint32_t count)
{
    const d_strings *line = row_at(table, row);
    for (uint32_t c = 0; c < count; ++c)
        if (set_at_d_strings(dest, c, line == nullptr ? "" : get_at_d_strings(nullptr, line, c)) == 0)
            return 0;
    return 1;
}

int write_d2_strings(FILE *file, const d2_strings *table)
{
    return write_table(
        table, [file](int32_t v) { return qv_write_int32_t(file, v); },
        [file](const d_strings *line) { return write_d_strings(file, line); });
}

int vio_write_d2_strings(vio_handle *handle, const d2_strings *table)
{
    return write_table(
        table, [handle](int32_t v) { return write_le_int32_vio_handle(handle, v); },
        [handle](const d_strings *line) { return vio_write_d_strings(line, handle); });
}

d2_strings *read_d2_strings(FILE *file)
{
    return read_table([file](int32_t *v) { return qv_try_read_int32_t(file, v); },
                      [file] { return qv_remaining_bytes(file); },
                      [file] { return read_d_strings(nullptr, file); });
}

d2_strings *vio_read_d2_strings(vio_handle *handle)
{
    return read_table(
        [handle](int32_t *v) {
            unsigned char bytes[4];
            if (read_vio_handle(handle, bytes, 4) != 4) {
                *v = 0;
                return 0;
            }
            *v = static_cast<int32_t>(qv_decode_le(bytes, 4));
            return 1;
        },
        [handle] { return qv_vio_source(handle).remaining(); },
        [handle] { return vio_read_d_strings(handle, nullptr); });
}

// ---------------------------------------------------------------------------------------
// dd_string

dd_string *init_dd_string(uint32_t size)
{
    auto *table = static_cast<dd_string *>(qv_alloc0(sizeof(dd_string)));
    if (table == nullptr)
        return nullptr;
    table->entries = init_dp_tab(size);
    if (table->entries == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

dd_string *plmr_init_dd_string(uint32_t size, plmr *pool)
{
    if (pool == nullptr) {
        dd_string *table = init_dd_string(size);
        if (table == nullptr)
            return nullptr;
        table->pool = init_plmr(kOwnPoolBlock);
        if (table->pool == nullptr) {
            rm_dd_string(table, table->owner);
            return nullptr;
        }
        table->own_pool = 1;
        return table;
    }
    auto *table = static_cast<dd_string *>(qv_alloc0(sizeof(dd_string)));
    if (table == nullptr)
        return nullptr;
    table->entries = init_dp_tab_with_plmr(size, pool);
    if (table->entries == nullptr) {
        qv_free(table);
        return nullptr;
    }
    table->pool = pool;
    return table;
}

void rm_dd_string(dd_string *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    if (table->count > 1) {
        table->count--;
        return;
    }
    // free_d_string leaves entries made in a region alone; the region goes below.
    uint32_t size = get_size_buff_dp_tab(table->entries);
    for (uint32_t i = 0; i < size; ++i)
        free_d_string(entry_at(table, i));
    if (table->own_pool != 0 || table->pool == nullptr)
        free_dp_tab(table->entries);
    if (table->own_pool != 0)
        free_plmr(table->pool);
    qv_free(table);
}

void clear_dd_string(dd_string *table)
{
    uint32_t size = get_size_buff_dp_tab(table->entries);
    for (uint32_t i = 0; i < size; ++i)
        if (d_string *entry = entry_at(table, i))
            clear_d_string(entry);
}

int set_at_dd_string(dd_string *table, uint32_t index, const char *text)
{
    return set_at_dd_string_with_len(table, index, text, strlen(text));
}

int set_at_dd_string_with_len(dd_string *table, uint32_t index, const char *text, uint64_t n)
{
    d_string *entry = entry_at(table, index);
    if (entry == nullptr) {
        entry = init_d_string_with_plmr(n + 10, table->pool);
        if (entry == nullptr)
            return 0;
        if (call_set_at_dp_tab(table->entries, index, entry) == nullptr) {
            free_d_string(entry);
            return 0;
        }
        if (index > table->highest)
            table->highest = index;
    }
    return strncpy_d_string(entry, text, n);
}

char *get_at_dd_string(const dd_string *table, uint32_t index)
{
    const d_string *entry = entry_at(table, index);
    return entry == nullptr ? nullptr : entry->buff;
}

int strcat_dd_string(dd_string *table, const dd_string *other)
{
    // An empty table and one holding only index 0 both have highest 0: start after the
    // highest index only when an entry sits there, so nothing is overwritten.
    uint64_t next = entry_at(table, table->highest) != nullptr ? uint64_t{table->highest} + 1 : table->highest;
    // other may be table itself: its entries are those that were there before the first append.
    const uint32_t last = other->highest;
    for (uint32_t i = 0; i <= last; ++i) {
        const d_string *entry = entry_at(other, i);
        if (entry == nullptr || entry->length == 0)
            continue;
        if (next > UINT32_MAX)
            return 0;
        if (set_at_dd_string_with_len(table, static_cast<uint32_t>(next), entry->buff, entry->length) == 0)
            return 0;
        ++next;
    }
    return 1;
}
