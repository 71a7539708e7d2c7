// static_dl2_tab: a frozen table of integer rows in one flat array.
#include "qvstd/static_dl2_tab.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"

namespace {

// Holds rows of integers as one run of values plus a start and a size per row, in one of two
// states. A table under construction keeps the three parts in growing dl_tabs; freezing,
// conversion from a dl2_tab and reading a stream give exact flat arrays. The small helpers below
// hide the difference, so getters and the writer serve both states. Each way in from a stream or
// an image checks that the rows lie inside the values, and the getters rely on that.
const char kRecordName[] = "frozen 2-D table";
// What get_line gives for a row of a table without values.
const int32_t kNoValues[1] = {0};

bool building(const static_dl2_tab *t)
{
    // This one pointer decides the state for the whole code, so the three construction tables must
    // be present together or absent together.
    return t->sizes_build != nullptr;
}

uint32_t total_of(const static_dl2_tab *t)
{
    // Each state has its own total, and the other one is not kept up to date: while rows are being
    // added, total says nothing about them.
    return building(t) ? t->total_build : t->total;
}

const int32_t *values_of(const static_dl2_tab *t)
{
    // A table may have rows and still no values array, when every row is empty; the static zero
    // then gives readers a pointer that is not null.
    const int32_t *values = building(t) ? get_pointer_dl_tab(t->values_build) : t->values;
    return values != nullptr ? values : kNoValues;
}

void shape(const static_dl2_tab *t, uint32_t row, uint32_t *start, uint32_t *size)
{
    if (building(t)) {
        *start = static_cast<uint32_t>(get_at_dl_tab(t->starts_build, row));
        *size = static_cast<uint32_t>(get_at_dl_tab(t->sizes_build, row));
    } else {
        *start = t->starts[row];
        *size = t->sizes[row];
    }
}

// Every row lies inside the values, so getters need no check. 1 when sound.
bool rows_fit(const static_dl2_tab *t, uint64_t values_room)
{
    // The total is checked against the room first, then each row against the total, so a row that
    // passes also lies within the room.
    if (total_of(t) > values_room)
        return false;
    for (uint32_t r = 0; r < t->nb_rows; ++r) {
        uint32_t start;
        uint32_t size;
        shape(t, r, &start, &size);
        // The sum is made in 64 bits: start 4294967295 with size 2 would wrap to 1 in 32 bits and
        // pass.
        if (uint64_t{start} + size > total_of(t))
            return false;
    }
    return true;
}

void free_build_tables(static_dl2_tab *t)
{
    free_dl_tab(t->sizes_build);
    free_dl_tab(t->starts_build);
    free_dl_tab(t->values_build);
    // Clearing the pointers is what turns the table frozen, since building() looks at sizes_build.
    t->sizes_build = t->starts_build = t->values_build = nullptr;
    t->total_build = 0;
}

// Heap copies of the construction records made by relocation; their arrays are mapped.
void free_relocated_build_tables(static_dl2_tab *t)
{
    // Only the three records are freed, with qv_free; free_dl_tab is for tables that own their
    // arrays, and these point into the image.
    qv_free(t->sizes_build);
    qv_free(t->starts_build);
    qv_free(t->values_build);
}

int32_t *alloc_words(uint64_t n)
{
    // Null for n = 0 is a valid result, not a failure, so callers test for null only where the
    // count is above 0.
    return n == 0 ? nullptr : static_cast<int32_t *>(qv_alloc(n * 4));
}

void decode_words(void *words, uint64_t n)
{
    // Works in place: word i is read from bytes 4i to 4i + 3 and written back over those same
    // bytes, so no later word is disturbed. With n = 0 a null pointer is fine, as it is never
    // followed.
    auto *bytes = static_cast<unsigned char *>(words);
    auto *out = static_cast<uint32_t *>(words);
    for (uint64_t i = 0; i < n; ++i)
        out[i] = static_cast<uint32_t>(qv_decode_le(bytes + 4 * i, 4));
}

}  // namespace

static_dl2_tab *init_static_dl2_tab()
{
    return static_cast<static_dl2_tab *>(qv_alloc0(sizeof(static_dl2_tab)));
}

static_dl2_tab *init_semi_static_dl2_tab(uint32_t n)
{
    static_dl2_tab *table = init_static_dl2_tab();
    if (table == nullptr)
        return nullptr;
    table->sizes_build = init_dl_tab(n);
    table->starts_build = init_dl_tab(n);
    // n is a guess at the number of rows, with room for three values in each: n = 100 starts with
    // 300. The division keeps 3 * n from wrapping; above a third of the range the largest size is
    // asked for.
    table->values_build = init_dl_tab(n > UINT32_MAX / 3 ? UINT32_MAX : 3 * n);
    if (table->sizes_build == nullptr || table->starts_build == nullptr || table->values_build == nullptr) {
        rm_static_dl2_tab(table, table->owner);
        return nullptr;
    }
    return table;
}

int add_row_static_dl2_tab(static_dl2_tab *table, const int32_t *values, uint32_t count)
{
    // A frozen table has no construction tables to grow, so the call is refused with an error.
    if (!building(table)) {
        QV_RAISE(QV_ERR_ERROR, "Frozen 2-D table: no row can be added");
        return 0;
    }
    // With 5 values present, a row of 3 gets start 5 and size 3, end is 8 and room for 9 values is
    // asked for. Working in 64 bits lets the limit be tested before anything is narrowed.
    uint64_t end = uint64_t{table->total_build} + count;
    if (end + 1 > UINT32_MAX || table->nb_rows == UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Frozen 2-D table: too many values");
        return 0;
    }
    // Room is made before the row is written. The new size and start go to index nb_rows, which no
    // getter reaches yet.
    if (dl_tab_adjust_size(table->values_build, static_cast<uint32_t>(end + 1)) == 0 ||
        set_at_dl_tab(table->sizes_build, table->nb_rows, static_cast<int32_t>(count)) == nullptr ||
        set_at_dl_tab(table->starts_build, table->nb_rows, static_cast<int32_t>(table->total_build)) == nullptr ||
        (count > 0 && lcpy_from_to_dl_tab(table->values_build, table->total_build, count, values) == 0))
        return 0;
    // Totals move only after every step has succeeded, so a failed call leaves the visible rows as
    // they were and the next one writes over the same places.
    table->total_build = static_cast<uint32_t>(end);
    table->nb_rows++;
    return 1;
}

int freeze_static_dl2_tab(static_dl2_tab *table)
{
    // Freezing a frozen table succeeds and changes nothing.
    if (!building(table))
        return 1;
    uint32_t rows = table->nb_rows;
    uint32_t total = table->total_build;
    auto *sizes = reinterpret_cast<uint32_t *>(alloc_words(rows));
    auto *starts = reinterpret_cast<uint32_t *>(alloc_words(rows));
    int32_t *values = alloc_words(total);
    // All three arrays are obtained before the table is touched: if memory runs out, it stays
    // under construction and usable.
    if ((rows > 0 && (sizes == nullptr || starts == nullptr)) || (total > 0 && values == nullptr)) {
        qv_free(sizes);
        qv_free(starts);
        qv_free(values);
        return 0;
    }
    // shape still reads the construction tables here, so this loop and the copy of the values must
    // come before free_build_tables.
    for (uint32_t r = 0; r < rows; ++r)
        shape(table, r, &starts[r], &sizes[r]);
    if (total > 0)
        memcpy(values, get_pointer_dl_tab(table->values_build), uint64_t{total} * 4);
    // From here the row pointers given out earlier by get_line_static_dl2_tab are dead, as the
    // values they point to are freed.
    free_build_tables(table);
    qv_free(table->sizes);
    qv_free(table->starts);
    qv_free(table->values);
    table->sizes = sizes;
    table->starts = starts;
    table->values = values;
    table->total = total;
    return 1;
}

static_dl2_tab *dl2_tab_to_static_dl2_tab(const dl2_tab *source, uint32_t rows)
{
    // First the shape, so nothing is allocated for a table that cannot be frozen.
    uint64_t total = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const auto *row = static_cast<const dl_tab *>(get_at_dp_tab(source->rows, r));
        if (row == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt 2-D table: row %u is missing", r);
            return nullptr;
        }
        // A row's length is found by its end mark, and the search is bounded by the row's size, so
        // a row without a mark is reported and not overrun.
        uint32_t n = 0;
        while (n < row->size && static_cast<uint32_t>(row->values[n]) != QV_END_OF_LIST)
            ++n;
        if (n == row->size) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt 2-D table: row %u has no end", r);
            return nullptr;
        }
        // The mark is counted too. Rows of 2 and 0 values take 3 + 1 = 4 words, with starts 0 and
        // 3 and sizes 2 and 0.
        total += uint64_t{n} + 1;
    }
    if (total > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Frozen 2-D table: too many values");
        return nullptr;
    }
    static_dl2_tab *table = init_static_dl2_tab();
    if (table == nullptr)
        return nullptr;
    table->sizes = reinterpret_cast<uint32_t *>(alloc_words(rows));
    table->starts = reinterpret_cast<uint32_t *>(alloc_words(rows));
    table->values = alloc_words(total);
    if ((rows > 0 && (table->sizes == nullptr || table->starts == nullptr)) || (total > 0 && table->values == nullptr)) {
        rm_static_dl2_tab(table, table->owner);
        return nullptr;
    }
    uint32_t at = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const auto *row = static_cast<const dl_tab *>(get_at_dp_tab(source->rows, r));
        uint32_t n = 0;
        // This scan needs no bound because the first pass found a mark in each row; source must
        // not change between the two.
        while (static_cast<uint32_t>(row->values[n]) != QV_END_OF_LIST)
            ++n;
        table->starts[r] = at;
        table->sizes[r] = n;
        // The end mark is copied along but left out of the size, so a line from this table can
        // also be walked to its mark. Rows added by add_row_static_dl2_tab get no mark: there the
        // size is the only limit.
        memcpy(table->values + at, row->values, (uint64_t{n} + 1) * 4);
        at += n + 1;
    }
    table->nb_rows = rows;
    table->total = at;
    return table;
}

void rm_static_dl2_tab(static_dl2_tab *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // Counts of 0 and 1 both mean the last holder; only from 2 up does a release just lower the
    // count.
    if (table->count >= 2) {
        table->count--;
        return;
    }
    switch (table->storage) {
    case STATIC_DL2_TAB_IN_REGION:
        return;
    case STATIC_DL2_TAB_BORROWS:
        // The arrays belong to the image, but the nested records that relocation made on the heap
        // are this table's to free.
        free_relocated_build_tables(table);
        break;
    default:
        free_build_tables(table);
        qv_free(table->sizes);
        qv_free(table->starts);
        qv_free(table->values);
        break;
    }
    qv_free(table);
}

int32_t get_at_static_dl2_tab(const static_dl2_tab *table, uint32_t row, uint32_t column)
{
    // A row or column out of range gives QV_NONE rather than an error; a stored value equal to it
    // cannot be told apart, so check get_row_size_static_dl2_tab where that matters.
    if (row >= table->nb_rows)
        return static_cast<int32_t>(QV_NONE);
    uint32_t start;
    uint32_t size;
    shape(table, row, &start, &size);
    return column < size ? values_of(table)[start + column] : static_cast<int32_t>(QV_NONE);
}

uint32_t get_row_size_static_dl2_tab(const static_dl2_tab *table, uint32_t row)
{
    if (row >= table->nb_rows)
        return 0;
    uint32_t start;
    uint32_t size;
    shape(table, row, &start, &size);
    return size;
}

const int32_t *get_line_static_dl2_tab(const static_dl2_tab *table, uint32_t row)
{
    if (row >= table->nb_rows)
        return nullptr;
    uint32_t start;
    uint32_t size;
    shape(table, row, &start, &size);
    // The start is not added to the one-word array used when there are no values. The pointer is
    // borrowed; while the table is being built, adding a row can move the values, so fetch it
    // again afterwards.
    return values_of(table) + (values_of(table) == kNoValues ? 0 : start);
}

int write_static_dl2_tab(FILE *file, const static_dl2_tab *table)
{
    // Both states are written in the same form, so a table saved while under construction comes
    // back frozen.
    qv_file_sink sink(file);
    sink.i32(STATIC_DL2_TAB_TYPE);
    sink.i32(STATIC_DL2_TAB_VERSION);
    sink.u32(table->nb_rows);
    sink.u32(total_of(table));
    // All the sizes go out first, then all the starts, the order in which read_static_dl2_tab
    // takes them as two blocks.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t r = 0; r < table->nb_rows; ++r) {
            uint32_t start;
            uint32_t size;
            shape(table, r, &start, &size);
            sink.u32(pass == 0 ? size : start);
        }
    const int32_t *values = values_of(table);
    for (uint32_t i = 0; i < total_of(table); ++i)
        sink.i32(values[i]);
    return sink.ok ? 1 : 0;
}

static_dl2_tab *read_static_dl2_tab(FILE *file)
{
    qv_file_source source(file);
    int32_t type = 0;
    int32_t version = 0;
    // A wrong type or version gives null without an error of its own, unlike the truncated and
    // corrupt cases below.
    if (!source.i32(&type) || !source.i32(&version) || type != STATIC_DL2_TAB_TYPE ||
        version != STATIC_DL2_TAB_VERSION)
        return nullptr;
    uint32_t rows = 0;
    uint32_t total = 0;
    if (!source.u32(&rows) || !source.u32(&total)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no counts", kRecordName);
        return nullptr;
    }
    // Two rows and 5 values need (4 + 5) * 4 = 36 bytes. The need is computed in 64 bits and
    // tested before memory is asked for.
    if (!source.need((2 * uint64_t{rows} + total) * 4, kRecordName))
        return nullptr;
    static_dl2_tab *table = init_static_dl2_tab();
    if (table == nullptr)
        return nullptr;
    if (rows > 0) {
        table->sizes = static_cast<uint32_t *>(qv_read_block(source, uint64_t{rows} * 4));
        // Each block is read only if the one before it arrived, so the test below needs to look at
        // starts alone to know that sizes came too.
        table->starts = table->sizes == nullptr ? nullptr : static_cast<uint32_t *>(qv_read_block(source, uint64_t{rows} * 4));
    }
    if (total > 0 && (rows == 0 || table->starts != nullptr))
        table->values = static_cast<int32_t *>(qv_read_block(source, uint64_t{total} * 4));
    if ((rows > 0 && table->starts == nullptr) || (total > 0 && table->values == nullptr)) {
        // A measured stream was checked to hold them: only memory can have run out.
        if (source.remaining() < 0)
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: arrays cut short", kRecordName);
        rm_static_dl2_tab(table, table->owner);
        return nullptr;
    }
    // Decoding comes before rows_fit, which adds up the starts and sizes as host numbers.
    decode_words(table->sizes, rows);
    decode_words(table->starts, rows);
    decode_words(table->values, total);
    table->nb_rows = rows;
    table->total = total;
    // This makes the getters' unchecked access hold for data from a stream; rows may overlap or
    // leave gaps, as long as none ends past the total.
    if (!rows_fit(table, total)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: a row ends past the values", kRecordName);
        rm_static_dl2_tab(table, table->owner);
        return nullptr;
    }
    return table;
}

static_dl2_tab *load_static_dl2_tab(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    static_dl2_tab *table = nullptr;
    // A file that cannot be opened or has another type gives null with no error raised here. On a
    // match the stream stands at the record, which carries its own type and version.
    if (read_file_type(file, nullptr) == STATIC_DL2_TAB_TYPE)
        table = read_static_dl2_tab(file);
    p_fclose(file);
    return table;
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   80 bytes   the record: 0 count, 4 owner, 8 row count, 12 zero, 16 sizes place,
//              24 starts place, 32 total, 36 zero, 40 values place, 48 sizes-built place,
//              56 total built, 60 zero, 64 starts-built place, 72 values-built place
//   r × 4      the sizes; r × 4 the starts; t × 4 the values (each when present)
//   then the dl_tab images of the construction tables of a table still being built

static const image_nested_ops dl_tab_ops =
    nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;

// The sizer, both writers and the relocator walk this one list.
static const image_field<static_dl2_tab> image_fields[] = {
    image_array<static_dl2_tab>(offsetof(static_dl2_tab, sizes),
                                [](const static_dl2_tab *t) { return uint64_t{t->nb_rows} * 4; }),
    image_array<static_dl2_tab>(offsetof(static_dl2_tab, starts),
                                [](const static_dl2_tab *t) { return uint64_t{t->nb_rows} * 4; }),
    image_array<static_dl2_tab>(offsetof(static_dl2_tab, values),
                                [](const static_dl2_tab *t) { return uint64_t{t->total} * 4; }),
    image_nested<static_dl2_tab>(offsetof(static_dl2_tab, sizes_build), dl_tab_ops),
    image_nested<static_dl2_tab>(offsetof(static_dl2_tab, starts_build), dl_tab_ops),
    image_nested<static_dl2_tab>(offsetof(static_dl2_tab, values_build), dl_tab_ops),
};

static void fill_image_record(static_dl2_tab *record, const static_dl2_tab *table)
{
    // Both totals are copied, so an image keeps the state the table was in. storage is not copied,
    // which leaves its word zero, and the array and nested places come from image_fields.
    record->count = table->count;
    record->owner = table->owner;
    record->nb_rows = table->nb_rows;
    record->total = table->total;
    record->total_build = table->total_build;
}

uint64_t mem_static_dl2_tab(const static_dl2_tab *table)
{
    return mem_image_fields(table, image_fields);
}

uint64_t serialize_static_dl2_tab(void *buffer, const static_dl2_tab *table)
{
    return serialize_image_fields(buffer, table, image_fields, {fill_image_record});
}

uint64_t serialize_to_file_static_dl2_tab(FILE *file, const static_dl2_tab *table)
{
    return serialize_to_file_image_fields(file, table, image_fields, {fill_image_record});
}

// Getters trust the shape: a frozen image has its arrays, one being built all three
// construction tables large enough, and every row lies inside the values.
static bool image_shape_sound(const static_dl2_tab *t)
{
    // One construction table is enough to demand all three: the helpers choose the state by
    // sizes_build and then use the others without a test.
    bool any_build = t->sizes_build != nullptr || t->starts_build != nullptr || t->values_build != nullptr;
    if (any_build) {
        if (t->sizes_build == nullptr || t->starts_build == nullptr || t->values_build == nullptr ||
            t->sizes_build->size < t->nb_rows || t->starts_build->size < t->nb_rows)
            return false;
        // The room is the size of the nested values table, which may exceed total_build, since
        // construction tables grow ahead of their use.
        return rows_fit(t, t->values_build->size);
    }
    // Arrays may be absent only when their count is 0.
    if ((t->nb_rows > 0 && (t->sizes == nullptr || t->starts == nullptr)) || (t->total > 0 && t->values == nullptr))
        return false;
    return rows_fit(t, t->total);
}

static_dl2_tab *offset_pointers_static_dl2_tab_with_plmr(const static_dl2_tab *image, const image_extent *extent,
                                                         plmr *region)
{
    static_dl2_tab record;
    // region is passed on, so the nested dl_tab records come from the same place as the table
    // itself: the region, or the heap when it is null.
    bool placed = relocate_image_record(extent, image, &record, region, image_fields) != 0;
    if (placed && !image_shape_sound(&record)) {
        image_corrupt(extent);
        placed = false;
    }
    static_dl2_tab *table = nullptr;
    if (placed)
        table = static_cast<static_dl2_tab *>(region != nullptr ? plmr_alloc(region, sizeof(static_dl2_tab))
                                                                : qv_alloc(sizeof(static_dl2_tab)));
    if (table == nullptr) {
        // When the shape is refused or memory runs out, nested records on the heap have no table
        // to own them and are freed here; those in a region stay with it.
        if (region == nullptr)
            free_relocated_build_tables(&record);
        return nullptr;
    }
    memcpy(table, &record, sizeof record);
    // Whatever count the source had when imaged, the copy starts with no users.
    table->count = 0;
    // Releasing the result takes this owner tag; the 0 of a built or loaded table does not match
    // and leaves it alone.
    table->owner = STATIC_DL2_TAB_MAPPED_OWNER;
    table->storage = region != nullptr ? STATIC_DL2_TAB_IN_REGION : STATIC_DL2_TAB_BORROWS;
    return table;
}

static_dl2_tab *offset_pointers_static_dl2_tab(const static_dl2_tab *image, const image_extent *extent)
{
    // With no region the table and its nested records are on the heap, and rm_static_dl2_tab frees
    // them while the image stays untouched. The image must outlive the table.
    return offset_pointers_static_dl2_tab_with_plmr(image, extent, nullptr);
}
