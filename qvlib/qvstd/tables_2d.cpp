// dl2_tab and df2_tab: rows made on first write, their records, pools, and the memory
// image of df2_tab (record, pointer table, items, then the rows).
#include "qvstd/tables_2d.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static const char kDl2Name[] = "2-D table";
static const char kDf2Name[] = "2-D float table";
static constexpr uint32_t kDl2RowSize = 10;
static constexpr uint32_t kDf2RowSize = 100;
static constexpr int32_t kRowPresent = 1;

static_assert(sizeof(dp_tab) == 32 && offsetof(dp_tab, items) == 8 && offsetof(dp_tab, size) == 16);

// ---------------------------------------------------------------------------------------
// What both tables share: a record over a dp_tab of one-dimensional rows, null where missing.

namespace {

template <class Table>
Table *init_table_2d(uint32_t rows)
{
    auto *table = static_cast<Table *>(qv_alloc0(sizeof(Table)));
    if (table == nullptr)
        return nullptr;
    table->rows = init_dp_tab(rows);
    if (table->rows == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

// Every row in the pointer table goes, rows past the counted ones included.
template <class Table, class Row>
void free_table_2d(Table *table, void (*free_row)(Row *))
{
    if (table == nullptr)
        return;
    for (uint32_t i = 0; i < table->rows->size; ++i)
        free_row(static_cast<Row *>(get_at_dp_tab(table->rows, i)));
    free_dp_tab(table->rows);
    qv_free(table);
}

// The row, made with size slots on its first write; null when it cannot be made.
template <class Row>
Row *made_row(dp_tab *rows, uint32_t row, uint32_t size, Row *(*init_row)(uint32_t), void (*free_row)(Row *))
{
    auto *line = static_cast<Row *>(get_at_dp_tab(rows, row));
    if (line != nullptr)
        return line;
    line = init_row(size);
    if (line == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(rows, row, line) == nullptr) {
        free_row(line);
        return nullptr;
    }
    return line;
}

// Rows 0..count-1, each as the absent marker or kRowPresent then the row; 1, or 0 on a
// write error.
template <class Row>
int write_rows_2d(FILE *file, const dp_tab *rows, uint64_t count, int32_t absent,
                  int (*write_row)(FILE *, const Row *))
{
    for (uint64_t i = 0; i < count; ++i) {
        const auto *line = static_cast<const Row *>(get_at_dp_tab(rows, static_cast<uint32_t>(i)));
        if (line == nullptr) {
            if (!qv_write_int32_t(file, absent))
                return 0;
        } else if (!qv_write_int32_t(file, kRowPresent) || !write_row(file, line)) {
            return 0;
        }
    }
    return 1;
}

// Reads what write_rows_2d wrote into a pointer table of at least count slots; false once
// raised (rows already read stay in the table for its owner to free).
template <class Row>
bool read_rows_2d(FILE *file, dp_tab *rows, uint64_t count, int32_t absent, const char *name,
                  Row *(*read_row)(FILE *))
{
    for (uint64_t i = 0; i < count; ++i) {
        int32_t marker = 0;
        if (!qv_try_read_int32_t(file, &marker)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends before row %llu", name,
                     static_cast<unsigned long long>(i));
            return false;
        }
        if (marker == absent)
            continue;
        Row *line = read_row(file);
        if (line == nullptr)   // the row reader has raised
            return false;
        rows->items[i] = line;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// dl2_tab

static dl_tab *dl2_row(const dl2_tab *table, uint32_t row)
{
    return static_cast<dl_tab *>(get_at_dp_tab(table->rows, row));
}

dl2_tab *init_dl2_tab(uint32_t rows)
{
    return init_table_2d<dl2_tab>(rows);
}

void free_dl2_tab(dl2_tab *table)
{
    free_table_2d(table, free_dl_tab);
}

int32_t *set_at_dl2_tab(dl2_tab *table, uint32_t row, uint32_t column, int32_t value)
{
    dl_tab *line = made_row(table->rows, row, kDl2RowSize, init_dl_tab, free_dl_tab);
    if (line == nullptr)
        return nullptr;
    table->last_row = std::max(table->last_row, row);
    return set_at_dl_tab(line, column, value);
}

int32_t get_at_dl2_tab_actual(const dl2_tab *table, uint32_t row, uint32_t column, int old)
{
    const dl_tab *line = dl2_row(table, row);
    if (line == nullptr)
        return old != 0 ? static_cast<int32_t>(QV_NONE) : 0;
    return get_at_dl_tab(line, column);
}

int32_t get_at_dl2_tab(const dl2_tab *table, uint32_t row, uint32_t column)
{
    return get_at_dl2_tab_actual(table, row, column, 0);
}

int32_t get_at_dl2_tab_old(const dl2_tab *table, uint32_t row, uint32_t column)
{
    return get_at_dl2_tab_actual(table, row, column, 1);
}

int32_t *get_line_dl2_tab(const dl2_tab *table, uint32_t row)
{
    const dl_tab *line = dl2_row(table, row);
    return line != nullptr ? get_pointer_dl_tab(line) : nullptr;
}

void clear_line_dl2_tab(dl2_tab *table, uint32_t row)
{
    dl_tab *line = dl2_row(table, row);
    if (line == nullptr)
        return;
    free_dl_tab(line);
    table->rows->items[row] = nullptr;
}

void clear_dl2_tab(dl2_tab *table)
{
    for (uint32_t i = 0; i < table->rows->size; ++i) {
        if (dl_tab *line = dl2_row(table, i))
            clear_dl_tab(line);
    }
}

int shift_dl2_tab(dl2_tab *table, uint32_t row, uint32_t index, int32_t delta)
{
    dl_tab *line = dl2_row(table, row);
    return line != nullptr ? shift_dl_tab(line, index, delta) : 1;
}

int shift_rows_dl2_tab(dl2_tab *table, uint32_t index, int32_t delta)
{
    if (delta == 0)
        return 1;
    dp_tab *rows = table->rows;
    if (delta > 0) {
        if (!shift_dp_tab(rows, index, delta))
            return 0;
        // The rows moved up stay inside the loops and the record.
        if (index <= table->last_row && rows->size > 0)
            table->last_row = std::min<uint64_t>(uint64_t{table->last_row} + delta, rows->size - 1);
        return 1;
    }
    const uint64_t gap = static_cast<uint64_t>(-static_cast<int64_t>(delta));
    if (QV_FAILED(index >= gap))
        return 0;
    // The rows overwritten go first; each freed slot is emptied, so none is freed twice
    // and none is lost when nothing follows to move down.
    for (uint64_t i = index - gap; i < index && i < rows->size; ++i) {
        free_dl_tab(static_cast<dl_tab *>(rows->items[i]));
        rows->items[i] = nullptr;
    }
    if (index < rows->size)
        return shift_dp_tab(rows, index, delta);
    return 1;
}

// ---------------------------------------------------------------------------------------
// dl2_tab record: see the header for the layout.

int write_dl2_tab(FILE *file, const dl2_tab *table)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(table->last_row)))
        return 0;
    return write_rows_2d(file, table->rows, uint64_t{table->last_row} + 1, static_cast<int32_t>(QV_NONE),
                         write_dl_tab);
}

dl2_tab *read_dl2_tab(FILE *file)
{
    int32_t last_row = 0;
    if (!qv_try_read_int32_t(file, &last_row)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kDl2Name);
        return nullptr;
    }
    if (last_row < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: last row %d", kDl2Name, last_row);
        return nullptr;
    }
    // Each row takes at least its 4-byte marker.
    const uint64_t rows = static_cast<uint64_t>(last_row) + 1;
    if (!qv_check_remaining_bytes(file, 4 * rows, kDl2Name))
        return nullptr;
    dl2_tab *table = init_dl2_tab(static_cast<uint32_t>(rows));
    if (table == nullptr)
        return nullptr;
    table->last_row = static_cast<uint32_t>(last_row);
    if (!read_rows_2d(file, table->rows, rows, static_cast<int32_t>(QV_NONE), kDl2Name, read_dl_tab)) {
        free_dl2_tab(table);
        return nullptr;
    }
    return table;
}

// ---------------------------------------------------------------------------------------
// df2_tab

static df_tab *df2_row(const df2_tab *table, uint32_t row)
{
    return static_cast<df_tab *>(get_at_dp_tab(table->rows, row));
}

df2_tab *init_df2_tab(uint32_t rows)
{
    return init_table_2d<df2_tab>(rows);
}

// Rows kept past the row count by clearing are freed too: they are still the table's.
void free_df2_tab(df2_tab *table)
{
    free_table_2d(table, free_df_tab);
}

float *set_at_df2_tab(df2_tab *table, uint32_t row, uint32_t column, float value)
{
    df_tab *line = made_row(table->rows, row, kDf2RowSize, init_df_tab, free_df_tab);
    if (line == nullptr)
        return nullptr;
    if (row >= table->row_count)
        table->row_count = row + 1;
    return set_at_df_tab(line, column, value);
}

float get_at_df2_tab(const df2_tab *table, uint32_t row, uint32_t column)
{
    const df_tab *line = df2_row(table, row);
    float value = 0.0f;
    if (line != nullptr)
        get_df_tab(line, column, &value);
    return value;
}

float *get_line_df2_tab(const df2_tab *table, uint32_t row)
{
    const df_tab *line = df2_row(table, row);
    return line != nullptr ? get_pointer_df_tab(line) : nullptr;
}

void clear_df2_tab(df2_tab *table)
{
    for (uint32_t i = 0; i < table->rows->size; ++i) {
        if (df_tab *line = df2_row(table, i))
            clear_df_tab(line);
    }
    table->row_count = 0;
}

// ---------------------------------------------------------------------------------------
// df2_tab record: see the header for the layout.

int write_df2_tab(FILE *file, const df2_tab *table)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(table->row_count)))
        return 0;
    return write_rows_2d(file, table->rows, table->row_count, 0, write_df_tab);
}

df2_tab *read_df2_tab(FILE *file)
{
    int32_t count = 0;
    if (!qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kDf2Name);
        return nullptr;
    }
    if (count < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %d rows", kDf2Name, count);
        return nullptr;
    }
    const uint32_t rows = static_cast<uint32_t>(count);
    if (!qv_check_remaining_bytes(file, 4 * uint64_t{rows}, kDf2Name))
        return nullptr;
    df2_tab *table = init_df2_tab(rows);
    if (table == nullptr)
        return nullptr;
    table->row_count = rows;
    if (!read_rows_2d(file, table->rows, rows, 0, kDf2Name, read_df_tab)) {
        free_df2_tab(table);
        return nullptr;
    }
    return table;
}

// ---------------------------------------------------------------------------------------
// df2_tab memory image: see the header for the layout. The table record names its dp_tab
// record, a nested image whose items name the rows' images.

static constexpr uint64_t kDf2Record = sizeof(df2_tab);
static constexpr uint64_t kDpRecord = sizeof(dp_tab);

// The records of a relocated dp_tab, each row copy and the items: a heap copy is freed
// record by record (the floats are in the mapping).
static void free_relocated_rows(dp_tab *rows)
{
    if (rows == nullptr)
        return;
    for (uint32_t i = 0; i < rows->size && rows->items != nullptr; ++i)
        qv_free(rows->items[i]);
    qv_free(rows->items);
    qv_free(rows);
}

static void free_relocated(df2_tab *copy)
{
    free_relocated_rows(copy->rows);
    qv_free(copy);
}

static void *relocation_alloc(plmr *region, uint64_t bytes)
{
    return image_copy_alloc(region, 1, bytes);
}

static uint64_t row_slots(const dp_tab *rows)
{
    return rows->size;
}

static const image_field<dp_tab> kRowsFields[] = {
    image_nested_array<dp_tab>(offsetof(dp_tab, items), row_slots,
                               nested_image_ops<df_tab, mem_df_tab, serialize_df_tab, serialize_to_file_df_tab,
                                                offset_pointers_df_tab_with_plmr>),
};

// Padding and the writer's pool word read 0.
static void fill_rows_record(dp_tab *record, const dp_tab *rows)
{
    record->growable = rows->growable;
    record->size = rows->size;
}

static uint64_t mem_rows(const dp_tab *rows)
{
    return mem_image_fields(rows, kRowsFields);
}

static uint64_t serialize_rows(void *buffer, const dp_tab *rows)
{
    return serialize_image_fields(buffer, rows, kRowsFields, {fill_rows_record});
}

static uint64_t serialize_to_file_rows(FILE *file, const dp_tab *rows)
{
    return serialize_to_file_image_fields(file, rows, kRowsFields, {fill_rows_record});
}

// A read-only copy of the dp_tab record at image with its items and row records; each row
// checks its own record and floats. Null when no memory, or after the corruption error.
static dp_tab *relocate_rows(const dp_tab *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, kDpRecord, 8))
        return nullptr;
    auto *rows = static_cast<dp_tab *>(relocation_alloc(region, kDpRecord));
    if (rows == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(rows), image, kDpRecord);
    bool ok = relocate_image_fields(extent, image, rows, region, kRowsFields) != 0;
    if (ok && rows->items == nullptr && rows->size != 0)   // readers index the rows below size
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        if (region == nullptr)
            free_relocated_rows(rows);
        return nullptr;
    }
    rows->growable = 0;   // its rows sit over the mapping: nothing may grow
    rows->pool = region;
    return rows;
}

static const image_field<df2_tab> kDf2Fields[] = {
    image_nested<df2_tab>(offsetof(df2_tab, rows),
                          nested_image_ops<dp_tab, mem_rows, serialize_rows, serialize_to_file_rows, relocate_rows>),
};

static void fill_df2_record(df2_tab *record, const df2_tab *table)
{
    record->row_count = table->row_count;
}

uint64_t mem_df2_tab(const df2_tab *table)
{
    return mem_image_fields(table, kDf2Fields);
}

uint64_t serialize_df2_tab(void *buffer, const df2_tab *table)
{
    return serialize_image_fields(buffer, table, kDf2Fields, {fill_df2_record});
}

uint64_t serialize_to_file_df2_tab(FILE *file, const df2_tab *table)
{
    const long at = ftell(file);
    if (at < 0 || at % 8 != 0)
        return 0;
    return serialize_to_file_image_fields(file, table, kDf2Fields, {fill_df2_record});
}

df2_tab *offset_pointers_df2_tab_with_plmr(const df2_tab *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, kDf2Record, 8))
        return nullptr;
    auto *copy = static_cast<df2_tab *>(relocation_alloc(region, kDf2Record));
    if (copy == nullptr)
        return nullptr;
    copy->row_count = image->row_count;
    bool ok = relocate_image_fields(extent, image, copy, region, kDf2Fields) != 0;
    if (ok && copy->rows == nullptr)
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        if (region == nullptr)
            free_relocated(copy);
        return nullptr;
    }
    return copy;
}

df2_tab *offset_pointers_df2_tab(const df2_tab *image, const image_extent *extent)
{
    return offset_pointers_df2_tab_with_plmr(image, extent, nullptr);
}

void free_offset_pointers_df2_tab(df2_tab *copy)
{
    if (copy != nullptr)
        free_relocated(copy);
}

// ---------------------------------------------------------------------------------------
// Pools

namespace {
constexpr uint32_t kMadeSize = OBJECT_ENGINE_MADE_SIZE;
void *make_dl2() { return init_dl2_tab(kMadeSize); }
void free_dl2(void *object) { free_dl2_tab(static_cast<dl2_tab *>(object)); }
void *make_df2() { return init_df2_tab(kMadeSize); }
void free_df2(void *object) { free_df2_tab(static_cast<df2_tab *>(object)); }
}  // namespace

dl2_engine *init_dl2_engine()
{
    return init_object_engine();
}

dl2_tab *get_dl2_dl2_engine(dl2_engine *engine)
{
    return static_cast<dl2_tab *>(get_object_object_engine(engine, make_dl2, free_dl2));
}

void release_dl2_dl2_engine(dl2_engine *engine, dl2_tab *table)
{
    release_object_object_engine(engine, table);
}

void rm_dl2_engine(dl2_engine *engine, int32_t owner)
{
    rm_object_engine(engine, owner, free_dl2);
}

df2_engine *init_df2_engine()
{
    return init_object_engine();
}

df2_tab *get_df2_df2_engine(df2_engine *engine)
{
    return static_cast<df2_tab *>(get_object_object_engine(engine, make_df2, free_df2));
}

void release_df2_df2_engine(df2_engine *engine, df2_tab *table)
{
    release_object_object_engine(engine, table);
}

void rm_df2_engine(df2_engine *engine, int32_t owner)
{
    rm_object_engine(engine, owner, free_df2);
}
