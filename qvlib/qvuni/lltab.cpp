// Paged lookup tables lltab and ddim_lltab: life cycle, lookups, page creation and the
// body readers and writers. Readers check every page start against the values that follow
// it, so a lookup in a table read from a file never leaves its arrays.
#include "qvuni/lltab.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

static const char incorrect_file_type_text[] = "Incorrect file type";
static const char unknown_version_text[] = "Unknown version";

// Slots are int32_t while page starts are handled as uint32_t, so this is QV_NONE in the slots'
// own type; lookups cast a slot back to uint32_t before comparing it.
static constexpr int32_t ABSENT = static_cast<int32_t>(QV_NONE);

// Stored counts are at most this, so that page + 256 never overflows 32 bits.
static constexpr uint32_t MAX_SLOTS = UINT32_MAX - LLTAB_PAGE;

// A new table of count slots, each holding fill; null when memory ran out.
static dl_tab *make_filled_dl_tab(uint32_t count, int32_t fill)
{
    dl_tab *table = init_dl_tab(count);
    if (table == nullptr)
        return nullptr;
    if (fill != 0)
        std::fill(table->values, table->values + table->size, fill);
    return table;
}

// Appends one page of 256 slots holding fill to a level of size *size; the page's start,
// or QV_NONE when the level could not grow (level unchanged).
static uint32_t add_page_dl_tab(dl_tab *level, uint32_t *size, int32_t fill)
{
    const uint32_t start = *size;
    // The new size, start + 256, must itself stay within MAX_SLOTS, the same ceiling read_count
    // sets for stored counts. The subtraction is on the constant side, so the test cannot wrap.
    if (start > MAX_SLOTS - LLTAB_PAGE)
        return QV_NONE;
    // Growing may move level->values, so a caller must not keep a pointer into this level across
    // the call. *size changes only after the growth succeeded.
    if (!dl_tab_adapt_size(level, start + LLTAB_PAGE))
        return QV_NONE;
    // The fill is what makes the new slots read as unset; nothing may be assumed about what the
    // grown storage held before.
    std::fill(level->values + start, level->values + start + LLTAB_PAGE, fill);
    *size = start + LLTAB_PAGE;
    return start;
}

// ---------------------------------------------------------------- lltab

lltab *init_lltab()
{
    // Zeroed memory supplies the starting state: owner 0, default_value 0 and nb_values 0, so the
    // first page made starts at slot 0. A use count of 0 is released like a count of 1.
    auto *table = static_cast<lltab *>(qv_alloc0(sizeof(lltab)));
    if (table == nullptr)
        return nullptr;
    // The 256 page entries must start as ABSENT because 0 is a valid page start. The value slots
    // need no fill here, since none is in use until add_page_dl_tab fills its page.
    table->pages = make_filled_dl_tab(LLTAB_PAGE, ABSENT);
    table->values = init_dl_tab(LLTAB_PAGE);
    if (table->pages == nullptr || table->values == nullptr) {
        free_dl_tab(table->pages);
        free_dl_tab(table->values);
        qv_free(table);
        return nullptr;
    }
    return table;
}

// Two array reads and no search. Key 0x1234 reads page entry 0x12, then slot 0x34 (52) of that
// page; bits above the low 16 are masked off, so 0x51234 gives the same answer.
uint32_t get_at_lltab(uint32_t key, const lltab *table)
{
    const uint32_t page = static_cast<uint32_t>(table->pages->values[(key >> 8) & 0xFF]);
    if (page == QV_NONE)
        return static_cast<uint32_t>(table->default_value);
    return static_cast<uint32_t>(table->values->values[page + (key & 0xFF)]);
}

// Follows the same path as get_at_lltab, but treats both an absent page and a QV_NONE slot as a
// miss and never answers default_value. A value stored as QV_NONE is therefore indistinguishable
// from a key that was never set.
int find_at_lltab(uint32_t key, const lltab *table, uint32_t *value)
{
    const uint32_t page = static_cast<uint32_t>(table->pages->values[(key >> 8) & 0xFF]);
    if (page == QV_NONE)
        return 0;
    const uint32_t stored = static_cast<uint32_t>(table->values->values[page + (key & 0xFF)]);
    if (stored == QV_NONE)
        return 0;
    *value = stored;
    return 1;
}

// Makes the key's page on first use. In an empty table key 0x0041 creates the page at 0 and writes
// slot 65; key 0x3042 then creates the page at 256 and writes slot 256 + 66 = 322. Setting a key
// again overwrites its slot.
int set_at_lltab(lltab *table, uint32_t key, uint32_t value)
{
    int32_t *page_slot = &table->pages->values[(key >> 8) & 0xFF];
    // page_slot points into pages, while add_page_dl_tab grows values, so the pointer stays valid.
    // The start is linked only after the page exists and is filled, so a failure leaves the entry
    // absent.
    if (static_cast<uint32_t>(*page_slot) == QV_NONE) {
        const uint32_t start = add_page_dl_tab(table->values, &table->nb_values, ABSENT);
        if (start == QV_NONE)
            return 0;
        *page_slot = static_cast<int32_t>(start);
    }
    table->values->values[static_cast<uint32_t>(*page_slot) + (key & 0xFF)] = static_cast<int32_t>(value);
    return 1;
}

// Frees both arrays before the struct that holds them, without looking at owner or use count;
// rm_lltab makes those checks, and read_lltab calls this directly for a table nobody else has
// seen.
static void free_lltab(lltab *table)
{
    free_dl_tab(table->pages);
    free_dl_tab(table->values);
    qv_free(table);
}

void rm_lltab(lltab *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // Counts of 0 and 1 both mean the last user, so a table fresh from init_lltab is freed by its
    // first matching release.
    if (table->count > 1)
        table->count--;
    else
        free_lltab(table);
}

// ---------------------------------------------------------------- ddim_lltab

ddim_lltab *init_ddim_lltab()
{
    auto *table = static_cast<ddim_lltab *>(qv_alloc0(sizeof(ddim_lltab)));
    if (table == nullptr)
        return nullptr;
    table->level1_size = LLTAB_PAGE;
    // Only the first level has entries from the start, all absent. The other levels begin with a
    // size of 0 and get their pages from set_at_ddim_lltab.
    table->level1 = make_filled_dl_tab(LLTAB_PAGE, ABSENT);
    table->level2 = init_dl_tab(LLTAB_PAGE);
    table->level3 = init_dl_tab(LLTAB_PAGE);
    table->values = init_d_ustring(LLTAB_PAGE);
    if (table->level1 == nullptr || table->level2 == nullptr || table->level3 == nullptr ||
        table->values == nullptr) {
        // Passing the table's own owner makes the owner test succeed, and the zeroed use count
        // leads straight to freeing whichever parts were made.
        rm_ddim_lltab(table, table->owner);
        return nullptr;
    }
    return table;
}

// The start stored at level[index], or QV_NONE.
static uint32_t page_at(const dl_tab *level, uint32_t index)
{
    return static_cast<uint32_t>(level->values[index]);
}

// Each level gives the start of a page in the next one. For the pair (0x1234, 0x5678) the reads
// are level1[0x12], level2[start + 0x34], level3[start + 0x56] and values[start + 0x78].
uint32_t get_at_ddim_lltab(uint32_t first, uint32_t second, const ddim_lltab *table)
{
    const uint32_t level2 = page_at(table->level1, (first >> 8) & 0xFF);
    if (level2 == QV_NONE)
        return static_cast<uint32_t>(table->default_value);
    const uint32_t level3 = page_at(table->level2, level2 + (first & 0xFF));
    if (level3 == QV_NONE)
        return static_cast<uint32_t>(table->default_value);
    const uint32_t values = page_at(table->level3, level3 + ((second >> 8) & 0xFF));
    if (values == QV_NONE)
        return 0;
    const uint16_t value = table->values->buff[values + (second & 0xFF)];
    // A unit of 0 marks an unset pair, so storing 0 has the same effect on lookups as never
    // storing the pair.
    return value == 0 ? static_cast<uint32_t>(table->default_value) : value;
}

// Grows the value pages by one page of zero units; its start, or QV_NONE.
static uint32_t add_value_page(ddim_lltab *table)
{
    const uint32_t start = table->nb_values;
    if (start > MAX_SLOTS - LLTAB_PAGE)
        return QV_NONE;
    d_ustring *values = table->values;
    const uint32_t needed = start + LLTAB_PAGE;
    // Doubling keeps the number of reallocations low when many pages are added. It is computed in
    // 64 bits so that it cannot wrap, then capped at MAX_SLOTS; needed is already within that cap,
    // so target is never too small. With capacity 512 full, needed is 768 and target 1024.
    const uint64_t doubled = uint64_t{values->capacity} * 2;
    const auto target = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(needed, doubled), MAX_SLOTS));
    if (needed > values->capacity && !d_ustring_adjust_size(values, target))
        return QV_NONE;
    // Zero is the unset mark here, unlike the QV_NONE used in the page levels. length is kept
    // equal to nb_values.
    std::fill(values->buff + start, values->buff + needed, uint16_t{0});
    values->length = needed;
    table->nb_values = needed;
    return start;
}

// Walks the three levels and makes the missing page at each. When a later page cannot be made, the
// pages already linked stay; they hold only absent entries, so lookups still miss and a later call
// reuses them.
int set_at_ddim_lltab(ddim_lltab *table, uint32_t first, uint32_t second, uint32_t value)
{
    // Every page is made before any link to it is stored, so a failure leaves no dangling link.
    int32_t *slot1 = &table->level1->values[(first >> 8) & 0xFF];
    if (static_cast<uint32_t>(*slot1) == QV_NONE) {
        const uint32_t start = add_page_dl_tab(table->level2, &table->level2_size, ABSENT);
        if (start == QV_NONE)
            return 0;
        *slot1 = static_cast<int32_t>(start);
    }
    // This pointer is taken only after level2 may have grown, since growth can move its array.
    // slot3 follows the same rule for level3; slot1 stays valid because level1 never grows here.
    int32_t *slot2 = &table->level2->values[static_cast<uint32_t>(*slot1) + (first & 0xFF)];
    if (static_cast<uint32_t>(*slot2) == QV_NONE) {
        const uint32_t start = add_page_dl_tab(table->level3, &table->level3_size, ABSENT);
        if (start == QV_NONE)
            return 0;
        *slot2 = static_cast<int32_t>(start);
    }
    int32_t *slot3 = &table->level3->values[static_cast<uint32_t>(*slot2) + ((second >> 8) & 0xFF)];
    if (static_cast<uint32_t>(*slot3) == QV_NONE) {
        const uint32_t start = add_value_page(table);
        if (start == QV_NONE)
            return 0;
        *slot3 = static_cast<int32_t>(start);
    }
    // The cast keeps the low 16 bits: 0x12345 is stored as 0x2345, and 0x10000 becomes 0, which
    // reads as unset.
    table->values->buff[static_cast<uint32_t>(*slot3) + (second & 0xFF)] = static_cast<uint16_t>(value);
    return 1;
}

void rm_ddim_lltab(ddim_lltab *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // A shared table only loses one user here; its levels stay in place for the others.
    if (table->count > 1) {
        table->count--;
        return;
    }
    free_dl_tab(table->level1);
    free_dl_tab(table->level2);
    free_dl_tab(table->level3);
    free_d_ustring(table->values);
    qv_free(table);
}

// ---------------------------------------------------------------- files
// Layouts are drawn in lltab.h. Writers and readers keep the same field order.

static int write_int32_values(FILE *file, const dl_tab *table, uint32_t count)
{
    // An empty level counts as written without calling the array writer, so a table with no pages
    // yet can be saved.
    return count == 0 || qv_write_int32_array(file, table->values, count) == count;
}

// The && chain fixes the field order and stops at the first failed write, so a result of 0 can
// leave a partial body in the file. The page starts carry no count, being 256 in number. An empty
// table takes 1048 bytes: 20 of header, 1024 of page starts and 4 for the count. Owner and use
// count are not saved.
int write_lltab(FILE *file, const lltab *table)
{
    int ok = qv_write_int32_t(file, LLTAB_FILE_TYPE) && qv_write_int32_t(file, LLTAB_VERSION) &&
             qv_write_int32_t(file, table->reserved1) && qv_write_int32_t(file, table->default_value) &&
             qv_write_int32_t(file, table->reserved2) && write_int32_values(file, table->pages, LLTAB_PAGE) &&
             qv_write_int32_t(file, static_cast<int32_t>(table->nb_values)) &&
             write_int32_values(file, table->values, table->nb_values);
    return ok ? 1 : 0;
}

// Unlike write_lltab, each level is preceded by its size, the first included. default_value is not
// written, so a table read back has the 0 given by init_ddim_lltab.
int write_ddim_lltab(FILE *file, const ddim_lltab *table)
{
    int ok = qv_write_int32_t(file, DDIM_LLTAB_FILE_TYPE) && qv_write_int32_t(file, LLTAB_VERSION) &&
             qv_write_int32_t(file, static_cast<int32_t>(table->level1_size)) &&
             write_int32_values(file, table->level1, table->level1_size) &&
             qv_write_int32_t(file, static_cast<int32_t>(table->level2_size)) &&
             write_int32_values(file, table->level2, table->level2_size) &&
             qv_write_int32_t(file, static_cast<int32_t>(table->level3_size)) &&
             write_int32_values(file, table->level3, table->level3_size) &&
             qv_write_int32_t(file, static_cast<int32_t>(table->nb_values));
    // ok is part of the loop condition, so nothing more is written after the first failure.
    for (uint32_t i = 0; ok && i < table->nb_values; i++)
        ok = qv_write_int16_t(file, table->values->buff[i]);
    return ok ? 1 : 0;
}

// Checks the type code and version that open a body; 1, or 0 after the error.
static int check_body_header(FILE *file, int32_t type)
{
    int32_t stored_type = 0, version = 0;
    // A stream too short to hold the code gets the same error as a wrong code. Both fields are
    // consumed, which leaves the file at the first field after the version.
    if (!qv_try_read_int32_t(file, &stored_type) || stored_type != type) {
        QV_RAISE(QV_ERR_ERROR, "%s", incorrect_file_type_text);
        return 0;
    }
    if (!qv_try_read_int32_t(file, &version) || version != LLTAB_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_version_text);
        return 0;
    }
    return 1;
}

// Reads an int32 count and checks that width × count bytes can follow; 1, or 0 after the error.
static int read_count(FILE *file, uint32_t width, uint32_t *count, const char *what)
{
    int32_t stored = 0;
    if (!qv_try_read_int32_t(file, &stored)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no count", what);
        return 0;
    }
    *count = static_cast<uint32_t>(stored);
    // A negative stored count becomes a huge unsigned one, -1 turning into 4294967295, and is
    // refused here too.
    if (*count > MAX_SLOTS) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: count %u", what, *count);
        return 0;
    }
    // The product is taken in 64 bits because 4 times a permitted count can exceed 32 bits.
    // Checking before the caller grows its array keeps a corrupt count from requesting memory for
    // data the stream does not hold.
    return qv_check_remaining_bytes(file, uint64_t{width} * *count, what);
}

// Reads count int32 into table (grown to hold them); 1, or 0 after the error.
static int read_int32_values(FILE *file, dl_tab *table, uint32_t count, const char *what)
{
    if (count == 0)
        return 1;
    if (!dl_tab_adjust_size(table, count))
        return 0;
    if (qv_read_int32_array(file, table->values, count) != count) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its values", what);
        return 0;
    }
    return 1;
}

// 1 when every entry of level (size entries) is QV_NONE or starts a whole page of a next
// level holding next_size slots.
static int pages_fit(const dl_tab *level, uint32_t size, uint32_t next_size)
{
    for (uint32_t i = 0; i < size; i++) {
        const uint32_t start = static_cast<uint32_t>(level->values[i]);
        // Testing start > next_size first keeps the subtraction from wrapping. With 512 slots,
        // start 256 fits exactly, while 257 leaves 255 slots and is refused. With next_size 0 even
        // start 0 is refused, so an empty next level allows only absent entries.
        if (start != QV_NONE && (start > next_size || next_size - start < LLTAB_PAGE))
            return 0;
    }
    return 1;
}

// Builds on an empty table from init_lltab and keeps the scalar fields in locals until the body
// has passed its checks. ok short-circuits the later steps, so the first failure is the one
// reported and the cleanup is in one place.
lltab *read_lltab(FILE *file)
{
    static const char what[] = "lookup table";
    if (!check_body_header(file, LLTAB_FILE_TYPE))
        return nullptr;
    lltab *table = init_lltab();
    if (table == nullptr)
        return nullptr;
    int32_t reserved1 = 0, default_value = 0, reserved2 = 0;
    uint32_t nb_values = 0;
    int ok = qv_try_read_int32_t(file, &reserved1) && qv_try_read_int32_t(file, &default_value) &&
             qv_try_read_int32_t(file, &reserved2);
    // Raised here because the plain header reads report nothing themselves; the helpers called
    // next raise their own errors.
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", what);
    ok = ok && read_int32_values(file, table->pages, LLTAB_PAGE, what) &&
         read_count(file, 4, &nb_values, what) && read_int32_values(file, table->values, nb_values, what);
    // This must follow both reads, as it compares page starts with the count stored after them.
    // get_at_lltab does no bounds test of its own and depends on it.
    if (ok && !pages_fit(table->pages, LLTAB_PAGE, nb_values)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: a page lies past its %u values", what, nb_values);
        ok = 0;
    }
    if (!ok) {
        free_lltab(table);
        return nullptr;
    }
    table->reserved1 = reserved1;
    table->default_value = default_value;
    table->reserved2 = reserved2;
    table->nb_values = nb_values;
    return table;
}

ddim_lltab *read_ddim_lltab(FILE *file)
{
    static const char what[] = "pair lookup table";
    if (!check_body_header(file, DDIM_LLTAB_FILE_TYPE))
        return nullptr;
    ddim_lltab *table = init_ddim_lltab();
    if (table == nullptr)
        return nullptr;
    uint32_t size1 = 0, size2 = 0, size3 = 0, nb_values = 0;
    int ok = read_count(file, 4, &size1, what);
    // Lookups index the first level with a byte, 0 to 255, without a range test, so any other size
    // is refused before its entries are read.
    if (ok && size1 != LLTAB_PAGE) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: first level of %u entries", what, size1);
        ok = 0;
    }
    // Each size is read just before its entries, in the writer's order. The last count uses width
    // 2 because the values are 16-bit units.
    ok = ok && read_int32_values(file, table->level1, size1, what) && read_count(file, 4, &size2, what) &&
         read_int32_values(file, table->level2, size2, what) && read_count(file, 4, &size3, what) &&
         read_int32_values(file, table->level3, size3, what) && read_count(file, 2, &nb_values, what);
    if (ok && nb_values > 0) {
        ok = d_ustring_adjust_size(table->values, nb_values);
        for (uint32_t i = 0; ok && i < nb_values; i++) {
            // The low byte comes first and the two initialisers run in order: bytes 0x34 then 0x12
            // give 0x1234. A negative result is taken as the end of the stream.
            int32_t low = qv_read_int8_t(file), high = qv_read_int8_t(file);
            if (low < 0 || high < 0) {
                QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its values", what);
                ok = 0;
            } else {
                table->values->buff[i] = static_cast<uint16_t>(low | high << 8);
            }
        }
    }
    // Each level is checked against the size of the one it points into, the third against the
    // value count, so every link a lookup can follow leads to a whole page of 256.
    if (ok && !(pages_fit(table->level1, size1, size2) && pages_fit(table->level2, size2, size3) &&
                pages_fit(table->level3, size3, nb_values))) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: a page lies past the end of its level", what);
        ok = 0;
    }
    if (!ok) {
        // The new table's own owner and zero use count make this release free it at once.
        rm_ddim_lltab(table, table->owner);
        return nullptr;
    }
    // The sizes are set only now, after every check; level1_size already holds 256 from
    // init_ddim_lltab. Later insertions append their pages at these sizes.
    table->level2_size = size2;
    table->level3_size = size3;
    table->nb_values = nb_values;
    table->values->length = nb_values;
    return table;
}
