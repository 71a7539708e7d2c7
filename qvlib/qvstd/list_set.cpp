// List sets: list_set (fixed-size cells), long_list_set (32-bit values, with its file and
// memory forms) and str_list_set (byte strings). Every cell of a set lives in one buffer;
// reading follows exactly a list's count of links from its head.
#include "qvstd/list_set.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

// Names the record in the messages raised by the file reader and the memory reader alike.
static const char kListSetName[] = "list set";
static const char kNotImplemented[] = "not implemented yet!";
static constexpr uint32_t kListTables = 100;   // first capacity of the per-list tables
static constexpr uint32_t kCellBuffer = 1000;  // first size of a byte cell buffer
// Zero cannot end a chain here, since offset 0 is a real cell in a reverse set.
static constexpr int32_t kEndOfChain = -1;     // next link of a str_list_set chain's last cell

// Creates the lists nb_lists to list, each empty (head, count and, when given, tail 0).
// grow_to_twice: the long_list_set rule, the per-list tables grow to twice the list number.
static int create_lists(uint32_t *nb_lists, uint32_t list, dl_tab *heads, dl_tab *counts, dl_tab *tails,
                        bool grow_to_twice)
{
    // Existing lists keep their contents; each push calls this first and usually leaves here.
    if (list < *nb_lists)
        return 1;
    // list + 1 would wrap to 0 and lose every list.
    if (list == UINT32_MAX)
        return 0;
    dl_tab *tables[3] = {heads, counts, tails};
    for (dl_tab *table : tables) {
        if (table == nullptr)
            continue;
        if (grow_to_twice && list >= table->size) {
            // With a table of 100 entries, list 100 asks for max(101, 200) = 200. The list + 1
            // term matters for list 0, where doubling gives 0.
            uint64_t want = std::max<uint64_t>(list + 1ULL, std::min<uint64_t>(2ULL * list, UINT32_MAX));
            if (!dl_tab_adjust_size(table, static_cast<uint32_t>(want)))
                return 0;
        }
        // This makes the table reach list, so the pointer is taken only afterwards, when the
        // values are in their final place.
        if (set_at_dl_tab(table, list, 0) == nullptr)
            return 0;
        int32_t *values = get_pointer_dl_tab(table);
        // Skipped lists are zeroed too: with 3 lists, asking for list 5 fills entries 3 and 4 here
        // and entry 5 above. Entries may hold values from before a clear, so this reset is what
        // makes reused list numbers start empty. nb_lists is raised last, so a failure on a later
        // table leaves the number of lists as it was.
        std::fill(values + *nb_lists, values + list, 0);
    }
    *nb_lists = list + 1;
    return 1;
}

static uint32_t count_of(const dl_tab *counts, uint32_t list)
{
    // The number of cells in a list. It, and not the link value, tells where a list_set or
    // long_list_set chain stops.
    return static_cast<uint32_t>(get_at_dl_tab(counts, list));
}

// ---------------------------------------------------------------------------------------
// list_set

list_set *init_list_set(uint32_t cell_size)
{
    // Zeroed memory gives nb_lists and used their starting 0.
    list_set *set = static_cast<list_set *>(qv_alloc0(sizeof(list_set)));
    if (set == nullptr)
        return nullptr;
    set->cell_size = cell_size;
    set->heads = init_dl_tab(kListTables);
    set->counts = init_dl_tab(kListTables);
    set->cells = init_d_string(kCellBuffer - 1);
    if (set->heads == nullptr || set->counts == nullptr || set->cells == nullptr) {
        rm_list_set(set);
        return nullptr;
    }
    return set;
}

int push_cell_list_set(list_set *set, uint32_t list, const void *cell)
{
    // Done first, so a later failure can leave the list created but empty; the count is untouched
    // and the set stays readable.
    if (!create_lists(&set->nb_lists, list, set->heads, set->counts, nullptr, false))
        return 0;
    uint64_t used = set->used;
    // A cell is an int32 link followed by cell_size payload bytes.
    uint64_t cell_bytes = 4 + static_cast<uint64_t>(set->cell_size);
    if (used + cell_bytes > INT32_MAX)
        return 0;   // offsets are int32
    // The request is twice the bytes needed after this push. With 8-byte cells and 996 bytes used,
    // 1008 are needed and 2016 are asked for, so repeated pushes seldom grow the buffer.
    if (used + cell_bytes >= set->cells->capacity &&
        !d_string_adjust_size(set->cells, 2 * (used + set->cell_size) + 8))
        return 0;
    // Taken after the growth step, which may move the buffer.
    char *at = set->cells->buff + used;
    // The new cell links to the former head, so a list reads newest first. The first cell of a
    // list gets 0, which is also the offset of a real cell: a reader has to stop by count.
    write_int32_t_to_buffer(at, count_of(set->counts, list) > 0 ? get_at_dl_tab(set->heads, list) : 0);
    memcpy(at + 4, cell, set->cell_size);
    // The head moves only after the old one was saved in the new cell.
    set_at_dl_tab(set->heads, list, static_cast<int32_t>(used));
    add_at_dl_tab(set->counts, list, 1);
    set->used = static_cast<uint32_t>(used + cell_bytes);
    return 1;
}

uint32_t next_cell_list_set(void *payload, uint32_t offset, const list_set *set)
{
    const char *at = set->cells->buff + offset;
    // Exactly cell_size bytes are written, so payload must have that much room. The offset is not
    // checked: it must come from a head or from an earlier call, for no more steps than the list
    // has cells.
    memcpy(payload, at + 4, set->cell_size);
    return static_cast<uint32_t>(read_int32_t_from_buffer(at));
}

uint32_t dump_list_list_set(d_string *out, uint32_t list, const list_set *set, d_string *)
{
    if (list >= set->nb_lists)
        return 0;
    uint32_t n = count_of(set->counts, list);
    // Computed in 64 bits, since the product of two 32-bit numbers may not fit in 32.
    uint64_t bytes = static_cast<uint64_t>(n) * set->cell_size;
    if (!d_string_adjust_size(out, bytes + 1))
        return 0;
    // The cells are laid out end to end in reading order: with cell_size 8, the third one read
    // lands at byte 16. The link of the last cell is fetched but not followed.
    uint32_t offset = static_cast<uint32_t>(get_at_dl_tab(set->heads, list));
    for (uint32_t k = 0; k < n; ++k)
        offset = next_cell_list_set(out->buff + static_cast<uint64_t>(k) * set->cell_size, offset, set);
    // One byte beyond the payload was reserved for this terminator; length does not include it. An
    // existing empty list gives an empty string and 0, whereas an unknown list leaves out as it
    // was.
    out->buff[bytes] = '\0';
    out->length = bytes;
    return n;
}

void clear_list_set(list_set *set)
{
    // The cell bytes stay in place and are overwritten by later pushes, so the buffer keeps its
    // capacity.
    set->nb_lists = 0;
    set->used = 0;
    clear_dl_tab(set->heads);
    clear_dl_tab(set->counts);
}

void rm_list_set(list_set *set)
{
    if (set == nullptr)
        return;
    free_dl_tab(set->heads);
    free_dl_tab(set->counts);
    free_d_string(set->cells);
    qv_free(set);
}

// ---------------------------------------------------------------------------------------
// long_list_set

long_list_set *init_long_list_set(uint32_t capacity, int forward)
{
    long_list_set *set = static_cast<long_list_set *>(qv_alloc0(sizeof(long_list_set)));
    if (set == nullptr)
        return nullptr;
    // Any nonzero argument is stored as 1, because the flag also serves as the first free slot and
    // is written to the record, where the reader accepts only 0 or 1.
    set->forward = forward ? 1 : 0;
    // Pairs therefore start at odd slots in a forward set (1, 3, 5) and at even ones in a reverse
    // set (0, 2, 4).
    set->used = set->forward;   // forward: slot 0 is never a cell
    set->heads = init_dl_tab(capacity);
    set->counts = init_dl_tab(capacity);
    set->cells = init_dl_tab(capacity);
    set->tails = init_dl_tab(kListTables);
    if (set->heads == nullptr || set->counts == nullptr || set->cells == nullptr || set->tails == nullptr) {
        rm_long_list_set(set);
        return nullptr;
    }
    return set;
}

// Room for one more pair of slots at used.
static int grow_cells(long_list_set *set)
{
    uint64_t used = set->used;
    // A pair takes the slots used and used + 1, and this test keeps one more slot spare.
    if (used + 2 < set->cells->size)
        return 1;
    uint64_t want = set->forward ? 2 * used + 2 : 2 * used;
    // Doubling alone is too small at the start: a reverse set with nothing used would ask for 0
    // slots, and used + 3 makes it 3.
    want = std::max(want, used + 3);
    if (want > INT32_MAX)
        return 0;   // slot indexes are int32
    return dl_tab_adjust_size(set->cells, static_cast<uint32_t>(want));
}

int reverse_push_cell_long_list_set(long_list_set *set, uint32_t list, int32_t value)
{
    // Tails are not kept in this direction, so a list filled here must not be continued with the
    // forward push, which writes through the tail.
    if (!create_lists(&set->nb_lists, list, set->heads, set->counts, nullptr, true) || !grow_cells(set))
        return 0;
    // Fetched after grow_cells, which may move the table.
    int32_t *cells = get_pointer_dl_tab(set->cells);
    uint32_t slot = set->used;
    // Pushing 7 then 9 to list 0 of an empty reverse set gives the slots 0, 7, 0, 9 with head 2
    // and count 2. Reading starts at slot 2 and gives 9, then 7. The link in slot 0 is just a
    // filler, as the count ends the walk.
    cells[slot] = count_of(set->counts, list) > 0 ? get_at_dl_tab(set->heads, list) : 0;
    cells[slot + 1] = value;
    get_pointer_dl_tab(set->heads)[list] = static_cast<int32_t>(slot);
    get_pointer_dl_tab(set->counts)[list] += 1;
    set->used = slot + 2;
    return 1;
}

int forward_push_cell_long_list_set(long_list_set *set, uint32_t list, int32_t value)
{
    if (!create_lists(&set->nb_lists, list, set->heads, set->counts, set->tails, true) || !grow_cells(set))
        return 0;
    int32_t *cells = get_pointer_dl_tab(set->cells);
    uint32_t slot = set->used;
    // The new cell is the last one, so its link is a placeholder until the next push to this list
    // fills it.
    cells[slot] = 0;
    cells[slot + 1] = value;
    // Pushing 7 then 9 to list 0 of an empty forward set puts 7 at slot 1, which becomes head and
    // tail, and 9 at slot 3. The second push writes 3 into slot 1, the old tail's link, and leaves
    // the head alone. The list reads 7, 9.
    if (count_of(set->counts, list) > 0)
        cells[static_cast<uint32_t>(get_at_dl_tab(set->tails, list))] = static_cast<int32_t>(slot);
    else
        get_pointer_dl_tab(set->heads)[list] = static_cast<int32_t>(slot);
    // Must follow the patch above, which needs the old tail.
    get_pointer_dl_tab(set->tails)[list] = static_cast<int32_t>(slot);
    get_pointer_dl_tab(set->counts)[list] += 1;
    set->used = slot + 2;
    return 1;
}

int push_cell_long_list_set(long_list_set *set, uint32_t list, int32_t value)
{
    // The flag chosen at creation fixes the reading order: oldest first when forward, newest first
    // otherwise.
    return set->forward ? forward_push_cell_long_list_set(set, list, value)
                        : reverse_push_cell_long_list_set(set, list, value);
}

uint32_t dump_list_long_list_set(dl_tab *out, uint32_t list, const long_list_set *set)
{
    if (list >= set->nb_lists)
        return 0;
    uint32_t n = count_of(set->counts, list);
    // Unknown list, empty list and failed growth all return 0. The returned count, not the size of
    // out, tells how many values belong to the list.
    if (!dl_tab_adjust_size(out, n))
        return 0;
    int32_t *values = get_pointer_dl_tab(out);
    uint32_t slot = static_cast<uint32_t>(get_at_dl_tab(set->heads, list));
    for (uint32_t k = 0; k < n; ++k) {
        // A link names the first slot of a pair; the value is in the one after it.
        values[k] = get_at_dl_tab(set->cells, slot + 1);
        slot = static_cast<uint32_t>(get_at_dl_tab(set->cells, slot));
    }
    return n;
}

void clear_long_list_set(long_list_set *set)
{
    set->nb_lists = 0;
    // Back to the first free slot of an empty set, which is 1 for a forward set.
    set->used = set->forward;
    // Old counts may stay, because create_lists zeroes the head and count of each list number when
    // it is used again.
    if (set->forward)
        clear_dl_tab(set->heads);
}

void rm_long_list_set(long_list_set *set)
{
    if (set == nullptr)
        return;
    free_dl_tab(set->heads);
    free_dl_tab(set->counts);
    free_dl_tab(set->cells);
    free_dl_tab(set->tails);
    qv_free(set);
}

// File and memory forms (little-endian, no type header):
//   int32 forward flag; int32 n lists; int32 m used slots;
//   n × int32 heads; n × int32 counts; n × int32 tails; m × int32 cells

uint64_t file_size_long_list_set(const long_list_set *set)
{
    // Twelve bytes of header, three int32 per list (head, count, tail) and one per slot. The
    // forward example of one list holding 7 and 9 uses 5 slots: 12 + 12 + 20 = 44 bytes.
    return 12 + 12 * static_cast<uint64_t>(set->nb_lists) + 4 * static_cast<uint64_t>(set->used);
}

// The first n values of a table, 0 past its end.
template <typename Put>
static int put_prefix(const dl_tab *table, uint32_t n, Put put)
{
    // A table can be shorter than n: reverse pushes never extend tails, yet the record has a tail
    // for every list.
    for (uint32_t i = 0; i < n; ++i) {
        if (!put(get_at_dl_tab(table, i)))
            return 0;
    }
    return 1;
}

template <typename Put>
static int put_long_list_set(const long_list_set *set, Put put)
{
    // The order of these calls is the record layout. write_long_list_set and
    // read_long_list_set_from repeat it, and file_size_long_list_set counts it, so a change has to
    // be made in all four. The first put that fails stops the rest.
    return put(set->forward) && put(static_cast<int32_t>(set->nb_lists)) && put(static_cast<int32_t>(set->used)) &&
           put_prefix(set->heads, set->nb_lists, put) && put_prefix(set->counts, set->nb_lists, put) &&
           put_prefix(set->tails, set->nb_lists, put) && put_prefix(set->cells, set->used, put);
}

// The first n values of a table as one array write (the values are stored little-endian
// already), then zeros past its end.
static int write_prefix(FILE *file, const dl_tab *table, uint32_t n)
{
    // In a reverse set of 150 lists whose tails table still has 100 entries, 100 values are
    // written from the table and 50 zeros follow.
    const uint32_t held = std::min(n, table->size);
    if (held > 0 && qv_write_int32_array(file, table->values, held) != held)
        return 0;
    for (uint32_t i = held; i < n; ++i)
        if (!qv_write_int32_t(file, 0))
            return 0;
    return 1;
}

int write_long_list_set(FILE *file, const long_list_set *set)
{
    // A builder saves its record lists with every command: whole arrays, not one call a value.
    return qv_write_int32_t(file, set->forward) && qv_write_int32_t(file, static_cast<int32_t>(set->nb_lists)) &&
           qv_write_int32_t(file, static_cast<int32_t>(set->used)) && write_prefix(file, set->heads, set->nb_lists) &&
           write_prefix(file, set->counts, set->nb_lists) && write_prefix(file, set->tails, set->nb_lists) &&
           write_prefix(file, set->cells, set->used);
}

void mem_write_long_list_set(const long_list_set *set, unsigned char **cursor)
{
    // Writes as many bytes as file_size_long_list_set gives and leaves *cursor just after them;
    // the caller provides that room. The lambda cannot fail, so the result is not looked at.
    put_long_list_set(set, [cursor](int32_t value) {
        qv_mem_write_int32_t(cursor, value);
        return 1;
    });
}

namespace {

// Where a long_list_set record is read from.
struct file_ints {
    FILE *file;
    int remaining(uint64_t needed) { return qv_check_remaining_bytes(file, needed, kListSetName); }
    // A short read counts as failure; the caller frees the set and with it the values already
    // read.
    int read(int32_t *values, uint64_t count) { return qv_read_int32_array(file, values, count) == count; }
};

// Gives the same two operations as file_ints over a byte range, so one template reads both forms.
// It advances its own copy of the position.
struct memory_ints {
    const unsigned char *cursor;
    const unsigned char *end;
    int remaining(uint64_t needed)
    {
        uint64_t left = static_cast<uint64_t>(end - cursor);
        if (needed <= left)
            return 1;
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %llu bytes announced, %llu bytes left", kListSetName,
                 static_cast<unsigned long long>(needed), static_cast<unsigned long long>(left));
        return 0;
    }
    int read(int32_t *values, uint64_t count)
    {
        // Dividing the bytes left avoids multiplying count, which could overflow. With 10 bytes
        // left, 2 values are accepted and 3 refused, before anything is read.
        if (static_cast<uint64_t>(end - cursor) / 4 < count)
            return 0;
        for (uint64_t i = 0; i < count; ++i)
            values[i] = qv_mem_read_int32_t(&cursor);
        return 1;
    }
};

}  // namespace

static long_list_set *raise_corrupt_list_set(const char *what, long_list_set *set)
{
    // what is one of the literals returned by check_chains, so it does not depend on the set freed
    // next.
    QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s", kListSetName, what);
    rm_long_list_set(set);
    return nullptr;
}

// Every list's chain must stay inside the used slots, and the cells cannot hold more
// values than they have pairs of slots.
static const char *check_chains(const long_list_set *set)
{
    uint64_t total = 0;
    uint32_t used = set->used;
    for (uint32_t list = 0; list < set->nb_lists; ++list) {
        // Counts are used as unsigned elsewhere, where a negative one would turn into a huge
        // number of steps.
        int32_t count = get_at_dl_tab(set->counts, list);
        if (count < 0)
            return "negative count";
        total += static_cast<uint64_t>(count);
        // Two slots per value: 5 used slots can hold 2 values but not 3. The check comes before
        // the walk, so the steps over all lists stay within half the used slots even when links
        // form a loop.
        if (2 * total > used)
            return "more values than cells";
        // Held in 64 bits so that slot + 1 cannot overflow for the largest int32. An empty list's
        // head is not checked, since nothing reads it.
        int64_t slot = get_at_dl_tab(set->heads, list);
        for (int32_t k = 0; k < count; ++k) {
            // Both slots of the pair must be in use. The last cell's link is loaded but never
            // tested, because readers do not follow it.
            if (slot < 0 || slot + 1 >= used)
                return "a link leaves the cells";
            slot = get_at_dl_tab(set->cells, static_cast<uint32_t>(slot));
        }
        int64_t tail = get_at_dl_tab(set->tails, list);
        // Only a forward set needs this: its next push writes through the tail.
        if (set->forward && count > 0 && (tail < 0 || tail + 1 >= used))
            return "a tail leaves the cells";
    }
    return nullptr;
}

template <typename Source>
static long_list_set *read_long_list_set_from(Source &source)
{
    int32_t header[3];
    if (!source.read(header, 3)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the record ends inside its header", kListSetName);
        return nullptr;
    }
    int32_t forward = header[0];
    int32_t lists = header[1];
    int32_t slots = header[2];
    // A forward record has at least one slot, the reserved slot 0, even with no lists.
    if ((forward != 0 && forward != 1) || lists < 0 || slots < 0 || (forward == 1 && slots < 1)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: forward flag %d, %d lists, %d slots", kListSetName, forward, lists, slots);
        return nullptr;
    }
    uint32_t n = static_cast<uint32_t>(lists);
    uint32_t m = static_cast<uint32_t>(slots);
    // Checked before allocating, so a damaged header cannot ask for tables larger than its data.
    // The sizes are 64-bit, and the largest int32 counts still fit.
    if (!source.remaining(12 * static_cast<uint64_t>(n) + 4 * static_cast<uint64_t>(m)))
        return nullptr;
    // Twice the needed capacity, as a set built by pushing would have.
    auto twice = [](uint32_t k) { return static_cast<uint32_t>(std::min<uint64_t>(2ULL * k, UINT32_MAX)); };
    long_list_set *set = static_cast<long_list_set *>(qv_alloc0(sizeof(long_list_set)));
    if (set == nullptr)
        return nullptr;
    set->heads = init_dl_tab(twice(n));
    set->counts = init_dl_tab(twice(n));
    // Same minimum as in init_long_list_set.
    set->tails = init_dl_tab(std::max(twice(n), kListTables));
    set->cells = init_dl_tab(twice(m));
    if (set->heads == nullptr || set->counts == nullptr || set->tails == nullptr || set->cells == nullptr) {
        rm_long_list_set(set);
        return nullptr;
    }
    // check_chains reads these three fields, so they are set before it runs.
    set->forward = forward;
    set->nb_lists = n;
    set->used = m;
    // Each table has at least the capacity read into it, and the order is that of the record. With
    // no lists the reads of 0 values succeed.
    if (!source.read(get_pointer_dl_tab(set->heads), n) || !source.read(get_pointer_dl_tab(set->counts), n) ||
        !source.read(get_pointer_dl_tab(set->tails), n) || !source.read(get_pointer_dl_tab(set->cells), m)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %u lists and %u slots announced", kListSetName, n, m);
        rm_long_list_set(set);
        return nullptr;
    }
    // Links can be followed only once all four tables are loaded. A set that passes can be read
    // and pushed to like one built in memory.
    if (const char *fault = check_chains(set))
        return raise_corrupt_list_set(fault, set);
    return set;
}

long_list_set *read_long_list_set(FILE *file)
{
    file_ints source{file};
    return read_long_list_set_from(source);
}

long_list_set *mem_read_long_list_set(const unsigned char **cursor, const unsigned char *end)
{
    // Must come first: memory_ints casts end - cursor to unsigned, and a negative distance would
    // look like a huge amount of data.
    if (*cursor > end) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the record ends inside its header", kListSetName);
        return nullptr;
    }
    memory_ints source{*cursor, end};
    long_list_set *set = read_long_list_set_from(source);
    // The caller's position moves past the record only on success; after a failure it is
    // unchanged.
    if (set != nullptr)
        *cursor = source.cursor;
    return set;
}

// ---------------------------------------------------------------------------------------
// str_list_set

str_list_set *init_str_list_set(int forward)
{
    str_list_set *set = static_cast<str_list_set *>(qv_alloc0(sizeof(str_list_set)));
    if (set == nullptr)
        return nullptr;
    set->forward = forward ? 1 : 0;
    // The first cell of a forward set sits at byte 1, and text lengths vary, so cells have no
    // alignment and their int32 fields go through the buffer helpers.
    set->used = set->forward;   // forward: byte 0 is never a cell
    set->heads = init_dl_tab(kListTables);
    set->counts = init_dl_tab(kListTables);
    set->tails = init_dl_tab(kListTables);
    set->cells = init_d_string(kCellBuffer - 1);
    if (set->heads == nullptr || set->counts == nullptr || set->tails == nullptr || set->cells == nullptr) {
        rm_str_list_set(set);
        return nullptr;
    }
    return set;
}

// Room for a cell of length bytes at used; its offset, or -1 when the set cannot grow.
static int64_t place_cell(str_list_set *set, uint32_t length)
{
    uint64_t used = set->used;
    // A cell takes 8 bytes (link, then length) plus its text. The sum is 64-bit, so a huge length
    // cannot wrap past this test.
    if (used + length + 8 > INT32_MAX)
        return -1;   // offsets are int32, -1 ending a chain
    // With 900 bytes used, a 200-byte text needs 1108 and asks for 2208. The buffer may move here,
    // so pointers into it are taken afterwards.
    if (used + length + 8 >= set->cells->capacity && !d_string_adjust_size(set->cells, 2 * (used + length) + 8))
        return -1;
    return static_cast<int64_t>(used);
}

static void write_cell(str_list_set *set, uint32_t at, int32_t next, uint32_t length, const void *bytes)
{
    char *cell = set->cells->buff + at;
    write_int32_t_to_buffer(cell, next);
    write_int32_t_to_buffer(cell + 4, static_cast<int32_t>(length));
    // bytes may be null for an empty text, which is still stored as a cell of 8 bytes.
    if (length > 0)
        memcpy(cell + 8, bytes, length);
    // Moving used is what claims the space; place_cell alone reserves nothing.
    set->used = at + 8 + length;
}

int reverse_push_cell_str_list_set(str_list_set *set, uint32_t list, uint32_t length, const void *bytes)
{
    if (!create_lists(&set->nb_lists, list, set->heads, set->counts, nullptr, false))
        return 0;
    int64_t at = place_cell(set, length);
    if (at < 0)
        return 0;
    // Pushing "ab" then "c" to list 0 of an empty reverse set puts "ab" at 0 with link -1 and "c"
    // at 10 with link 0. The head becomes 10, so "c" is read first.
    int32_t next = count_of(set->counts, list) > 0 ? get_at_dl_tab(set->heads, list) : kEndOfChain;
    write_cell(set, static_cast<uint32_t>(at), next, length, bytes);
    get_pointer_dl_tab(set->heads)[list] = static_cast<int32_t>(at);
    get_pointer_dl_tab(set->counts)[list] += 1;
    return 1;
}

int forward_push_cell_str_list_set(str_list_set *set, uint32_t list, uint32_t length, const void *bytes)
{
    if (!create_lists(&set->nb_lists, list, set->heads, set->counts, set->tails, false))
        return 0;
    int64_t at = place_cell(set, length);
    if (at < 0)
        return 0;
    write_cell(set, static_cast<uint32_t>(at), kEndOfChain, length, bytes);
    // In a forward set the same pushes put "ab" at 1 and "c" at 11. The link is a cell's first
    // field, so writing 11 at the old tail's offset, 1, chains "ab" to "c".
    if (count_of(set->counts, list) > 0)
        write_int32_t_to_buffer(set->cells->buff + static_cast<uint32_t>(get_at_dl_tab(set->tails, list)),
                                static_cast<int32_t>(at));
    else
        get_pointer_dl_tab(set->heads)[list] = static_cast<int32_t>(at);
    get_pointer_dl_tab(set->tails)[list] = static_cast<int32_t>(at);
    get_pointer_dl_tab(set->counts)[list] += 1;
    return 1;
}

int push_cell_str_list_set(str_list_set *set, uint32_t list, uint32_t length, const void *bytes)
{
    return set->forward ? forward_push_cell_str_list_set(set, list, length, bytes)
                        : reverse_push_cell_str_list_set(set, list, length, bytes);
}

uint32_t nb_cells_str_list_set(uint32_t list, const str_list_set *set)
{
    return list < set->nb_lists ? count_of(set->counts, list) : 0;
}

int32_t head_str_list_set(uint32_t list, const str_list_set *set)
{
    // The stored head of an empty list is 0, which could be taken for a cell, so the count
    // decides.
    return nb_cells_str_list_set(list, set) > 0 ? get_at_dl_tab(set->heads, list) : kEndOfChain;
}

// The cell at offset: its next link, its length and its bytes; 0 when the offset does not
// name a cell inside the used bytes.
static int cell_at(const str_list_set *set, int32_t offset, int32_t *next, uint32_t *length, const char **bytes)
{
    // With 20 bytes used, a cell may start at offset 12 at the latest, where its 8 header bytes
    // just fit. The length is read only after this test.
    if (offset < 0 || static_cast<uint64_t>(offset) + 8 > set->used)
        return 0;
    const char *cell = set->cells->buff + offset;
    int32_t size = read_int32_t_from_buffer(cell + 4);
    if (size < 0 || static_cast<uint64_t>(offset) + 8 + static_cast<uint64_t>(size) > set->used)
        return 0;
    *next = read_int32_t_from_buffer(cell);
    *length = static_cast<uint32_t>(size);
    *bytes = cell + 8;
    // *bytes points into the set's buffer and has to be used before a push can grow it.
    return 1;
}

int32_t next_cell_str_list_set(d_string *out, uint32_t *length, int32_t offset, const str_list_set *set)
{
    *length = 0;
    if (offset == kEndOfChain)
        return 0;
    int32_t next;
    uint32_t size;
    const char *bytes;
    if (!cell_at(set, offset, &next, &size, &bytes))
        return kEndOfChain;   // not a cell: the walk ends
    if (!d_string_adjust_size(out, static_cast<uint64_t>(size) + 1))
        return 0;
    // Only the text is copied: no terminator is added and out->length is not set, so *length is
    // the size to use.
    memcpy(out->buff, bytes, size);
    *length = size;
    // The last cell returns -1 together with its text, so a caller handles the text before testing
    // the offset.
    return next;
}

// The offset of the cell at position in reading order, or -1.
static int32_t offset_at_position(const str_list_set *set, uint32_t list, uint32_t position)
{
    if (position >= nb_cells_str_list_set(list, set))
        return kEndOfChain;
    int32_t offset = get_at_dl_tab(set->heads, list);
    // Follows position links from the head, so the cost grows with position. In a reverse set
    // position 0 is the cell pushed last.
    for (uint32_t k = 0; k < position && offset != kEndOfChain; ++k) {
        int32_t next;
        uint32_t size;
        const char *bytes;
        if (!cell_at(set, offset, &next, &size, &bytes))
            return kEndOfChain;
        offset = next;
    }
    return offset;
}

uint32_t get_cell_at_str_list_set(d_string *out, uint32_t list, uint32_t position, const str_list_set *set)
{
    if (set->forward) {
        QV_RAISE(QV_ERR_ERROR, kNotImplemented);
        return 0;
    }
    int32_t next;
    uint32_t size;
    const char *bytes;
    int32_t offset = offset_at_position(set, list, position);
    // The order matters: cell_at fills size and bytes, which the copy then uses. An empty text
    // also returns 0, the same as a missing cell.
    if (offset == kEndOfChain || !cell_at(set, offset, &next, &size, &bytes) || !memcpy_d_string(out, bytes, size))
        return 0;
    return size;
}

uint32_t dump_list_str_list_set(d_strings *out, uint32_t list, const str_list_set *set, d_string *scratch)
{
    if (set->forward) {
        QV_RAISE(QV_ERR_ERROR, kNotImplemented);
        return 0;
    }
    uint32_t n = nb_cells_str_list_set(list, set);
    if (n == 0)
        return 0;
    // A caller dumping many lists can pass scratch to avoid an allocation for each; only a string
    // created here is freed at the end.
    d_string *text = scratch != nullptr ? scratch : init_d_string(100);
    if (text == nullptr)
        return 0;
    uint32_t stored = 0;
    int32_t offset = get_at_dl_tab(set->heads, list);
    for (; stored < n; ++stored) {
        int32_t next;
        uint32_t size;
        const char *bytes;
        if (!cell_at(set, offset, &next, &size, &bytes) || !memcpy_d_string(text, bytes, size))
            break;
        // Only the character pointer is handed over, not the cell's length.
        set_at_d_strings(out, stored, text->buff);
        offset = next;
    }
    if (scratch == nullptr)
        free_d_string(text);
    // Smaller than the list's count when a bad link or a failed copy ended the loop early; entries
    // of out from this index on were not written.
    return stored;
}

void clear_str_list_set(str_list_set *set)
{
    set->nb_lists = 0;
    set->used = set->forward;
    // Counts and tails are left alone: create_lists zeroes them when a forward push uses the list
    // number again.
    if (set->forward)
        clear_dl_tab(set->heads);
}

void rm_str_list_set(str_list_set *set)
{
    if (set == nullptr)
        return;
    free_dl_tab(set->heads);
    free_dl_tab(set->counts);
    free_dl_tab(set->tails);
    free_d_string(set->cells);
    qv_free(set);
}
