// The typed growable tables. Each type is a traits row over the templates of tab_core.h;
// the named functions below are thin wrappers that add the type's own rules (what a read
// past the end gives, whether a lent table stores anything) and its stream formats.
#include "qvstd/d_tabs.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "qvstd/binio.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tab_core.h"

namespace {

// What the records of the family share: the growable flag and the pool where the record
// has them, and the common growth rules (adjust to exactly n, index writes double, adapt
// to n + 1000). Each type's traits add its array and count fields.
template <class Table> struct family_traits {
    using table = Table;
    // Default for tables that set no byte limit of their own. item_traits hides it with a lower
    // value, which is the one found through d_traits and do_traits.
    static constexpr uint64_t max_bytes = UINT64_MAX;
    static plmr *pool(const Table *t)
    {
        // The requires test picks the branch at compile time and the other is discarded, so a
        // record without a pool field still compiles and reports a null pool.
        if constexpr (requires { t->pool; })
            return t->pool;
        else
            return nullptr;
    }
    // Gives the address of the flag, not its value, so the shared code can change it too; null
    // means the record has no such flag.
    static int32_t *flag(Table *t)
    {
        if constexpr (requires { t->growable; })
            return &t->growable;
        else
            return nullptr;
    }
    static void init_record(Table *t, uint64_t width, plmr *pool)
    {
        if constexpr (requires { t->growable; })
            t->growable = 1;
        if constexpr (requires { t->pool; })
            t->pool = pool;
        // For item tables the width has to be in place before set_count runs, because byte_size is
        // computed from the stored width.
        if constexpr (requires { t->width; })
            t->width = static_cast<uint32_t>(width);
        (void)t, (void)width, (void)pool;
    }
    // A relocated record reads from the mapping, where growth would free its array: refuse
    // growth where the record can say so.
    static void relocated(Table *t, plmr *region)
    {
        // A table without an array keeps its flag, since it has nothing in the mapping that growth
        // could free.
        if constexpr (requires { t->growable; })
            if (array_of(t) != nullptr)
                t->growable = 0;
        // Overwritten even when region is null, so a pool address saved inside the image does not
        // survive.
        if constexpr (requires { t->pool; })
            t->pool = region;
        (void)t, (void)region;
    }
    // The base cannot see the array() of the traits derived from it, so it finds the field by
    // name. A record without items must have a field called values, or this does not compile.
    static const void *array_of(const Table *t)
    {
        if constexpr (requires { t->items; })
            return t->items;
        else
            return t->values;
    }
    static uint64_t adjust_target(uint64_t, uint64_t n) { return n; }
    // With 10 entries, index 10 gives max(11, 20) = 20 and index 50 gives max(51, 20) = 51. An
    // empty table gets i + 1, as doubling zero would leave no room for the write.
    static uint64_t index_target(uint64_t size, uint64_t i) { return std::max(i + 1, 2 * size); }
    // The 1000 spare entries are counted from n, not from the current size: n = 200 gives 1200.
    // The sum is made in 64 bits, so a 32-bit n near its maximum gives a target above UINT32_MAX
    // instead of wrapping to a small one.
    static uint64_t adapt_target(uint64_t, uint64_t n) { return n + 1000; }
};

// Tables of typed values: an array field and a size field.
template <class Table, class Elem, Elem *Table::*Array> struct value_traits : family_traits<Table> {
    using elem = Elem;
    // Taken from the declared type of the size field, so a count within this limit passes the cast
    // in set_count unchanged. Widening the field moves the limit with it.
    static constexpr uint64_t max_count = std::numeric_limits<decltype(Table::size)>::max();
    static uint64_t width(const Table *) { return sizeof(Elem); }
    static void *array(const Table *t) { return t->*Array; }
    // Stores the pointer and nothing else: the old array is not freed and the size is not touched,
    // so whoever replaces an array must deal with both.
    static void set_array(Table *t, void *a) { t->*Array = static_cast<Elem *>(a); }
    static uint64_t count(const Table *t) { return t->size; }
    static void set_count(Table *t, uint64_t n) { t->size = static_cast<decltype(Table::size)>(n); }
};

using dp_traits = value_traits<dp_tab, void *, &dp_tab::items>;
using dd_traits = value_traits<dd_tab, double, &dd_tab::values>;
using dsz_traits = value_traits<dsz_tab, uint64_t, &dsz_tab::values>;
using dlx_traits = value_traits<dlx_tab, int32_t, &dlx_tab::values>;

// A struct rather than an alias because it adds array_offset, the position of the array pointer
// inside the record. Of the value tables here, df_tab alone has serialize and offset_pointers
// functions.
struct df_traits : value_traits<df_tab, float, &df_tab::values> {
    static constexpr size_t array_offset = offsetof(df_tab, values);
};

// Tables of fixed-width byte items: items, a 32-bit byte size and a count.
template <class Table> struct item_traits : family_traits<Table> {
    static constexpr uint64_t max_count = UINT32_MAX;
    static constexpr uint64_t max_bytes = UINT32_MAX;   // the byte size field is 32-bit
    static constexpr size_t array_offset = offsetof(Table, items);
    static uint64_t width(const Table *t) { return t->width; }
    static void *array(const Table *t) { return t->items; }
    static void set_array(Table *t, void *a) { t->items = static_cast<char *>(a); }
    static uint64_t count(const Table *t) { return t->count; }
    // Keeps byte_size equal to count × width: 5 items of 12 bytes give 60. The product is made in
    // 64 bits and then cut to 32, so it is exact only while it stays within max_bytes.
    static void set_count(Table *t, uint64_t n)
    {
        t->count = static_cast<uint32_t>(n);
        t->byte_size = static_cast<uint32_t>(n * t->width);
    }
};

using d_traits = item_traits<d_tab>;

struct do_traits : item_traits<do_tab> {
    // Ignores the current size: index 0 gives 1, index 10 gives 21, index 50 gives 101. The result
    // is above i in each case, so the slot written fits.
    static uint64_t index_target(uint64_t, uint64_t i) { return 2 * i + 1; }
};

constexpr uint64_t DSZ_CLEAR_SHRINK_ABOVE = 1000000;   // a cleared dsz_tab larger than this drops to one entry
// No 64-bit size is larger than this, so a clear given this threshold keeps the table's size.
constexpr uint64_t NO_SHRINK = UINT64_MAX;

const char missing_count_text[] = "Truncated table: missing count";

// Typed access shared by the value tables.
template <class Tr> typename Tr::elem *slot_of(const typename Tr::table *t, uint64_t index)
{
    // The shared code addresses slots as bytes; this gives them back their element type. A null
    // slot is passed on: get_or_zero turns it into a zero, while get_at_df_tab hands it to its
    // caller.
    return reinterpret_cast<typename Tr::elem *>(qv_tab::slot<Tr>(t, index));
}

template <class Tr> typename Tr::elem get_or_zero(const typename Tr::table *t, uint64_t index)
{
    // The empty braces give a null pointer, 0.0 or 0 according to the element type. A caller
    // therefore cannot tell a stored zero from an index past the end.
    const typename Tr::elem *place = slot_of<Tr>(t, index);
    return place != nullptr ? *place : typename Tr::elem{};
}

// Stores after growing as index writes do; null when growth failed. strict: a lent table
// stores nothing at all, even inside its size.
template <class Tr> typename Tr::elem *store(typename Tr::table *t, uint64_t index, typename Tr::elem value,
                                             bool strict)
{
    // Tested before writable_slot, so a refused write changes neither the values nor the size. The
    // dp, df and dd tables pass true; dsz and dlx pass false and leave the decision to
    // writable_slot.
    if (strict && qv_tab::lent<Tr>(t))
        return nullptr;
    // Growth may replace the array, so element pointers taken before this call may no longer be
    // valid after it.
    auto *place = reinterpret_cast<typename Tr::elem *>(qv_tab::writable_slot<Tr>(t, index));
    if (place != nullptr)
        *place = value;
    return place;
}

// Reads a count field of a stream; 0 after raising when the stream ends inside it.
bool read_count32(FILE *file, uint32_t *count)
{
    // The field is read as signed and then taken as unsigned, the reverse of the cast the writers
    // make. A stored -1 thus becomes 4294967295; it is not refused here, and the limits applied by
    // the callers have to decide. On failure *count keeps its old value.
    int32_t stored = 0;
    if (!qv_try_read_int32_t(file, &stored)) {
        QV_RAISE(QV_ERR_ERROR, "%s", missing_count_text);
        return false;
    }
    *count = static_cast<uint32_t>(stored);
    return true;
}

// A new heap table of count elements read from the stream; min_count is the smallest
// table the type makes.
template <class Tr> typename Tr::table *read_values(FILE *file, uint64_t count, uint64_t min_count)
{
    qv_file_source source(file);
    void *array = nullptr;
    const uint64_t width = sizeof(typename Tr::elem);
    // The elements are read before any record is made, so a failed read returns with no half-built
    // table.
    if (!qv_tab::read_counted(source, count, width, min_count, Tr::max_count, &array))
        return nullptr;
    // The size is the larger of the two counts: with a minimum of 1, a stream holding 0 elements
    // still gives a table of size 1.
    return qv_tab::adopt<Tr>(array, std::max(count, min_count), width);
}

template <class Tr> typename Tr::table *make_in_region(uint64_t count, uint64_t width, plmr *region)
{
    // A null region is what the plain init functions pass to make for a table without one. Without
    // this test, a caller whose region is missing would get such a table instead of a failure.
    if (QV_FAILED(region != nullptr))
        return nullptr;
    return qv_tab::make<Tr>(count, width, region);
}

}  // namespace

// ---------------------------------------------------------------- dp_tab

dp_tab *init_dp_tab(uint32_t count) { return qv_tab::make<dp_traits>(count, sizeof(void *), nullptr); }
dp_tab *init_dp_tab_with_plmr(uint32_t count, plmr *region)
{
    return make_in_region<dp_traits>(count, sizeof(void *), region);
}
void free_dp_tab(dp_tab *table) { qv_tab::destroy<dp_traits>(table); }
void clear_dp_tab(dp_tab *table) { qv_tab::clear<dp_traits>(table, NO_SHRINK); }
int assert_struct_dp_tab(const dp_tab *table)
{
    // Checks the pool and nothing else; a null table or a table without a pool passes. The result
    // is 1 on every return, so it carries no information.
    if (table != nullptr && table->pool != nullptr)
        assert_struct_plmr(table->pool);
    return 1;
}
void *get_at_dp_tab(const dp_tab *table, uint32_t index) { return get_or_zero<dp_traits>(table, index); }
// Returns the pointer stored, not its slot. Storing null therefore returns null on success as well
// as on failure, and the caller cannot tell them apart by the result.
void *call_set_at_dp_tab(dp_tab *table, uint32_t index, void *pointer)
{
    return store<dp_traits>(table, index, pointer, true) != nullptr ? pointer : nullptr;
}
// Counts the slots of the table, including those that hold null.
uint32_t get_size_buff_dp_tab(const dp_tab *table) { return table->size; }
void **get_pointer_dp_tab(const dp_tab *table) { return table->items; }
void **get_buff_dp_tab(dp_tab *table)
{
    // Growth is refused from here on, so the array handed out stays in place until
    // release_buff_dp_tab. Until then call_set_at_dp_tab stores nothing, even inside the size.
    table->growable = 0;
    return table->items;
}
// The flag is not a counter: one release ends the loan however many times the buffer was taken.
void release_buff_dp_tab(dp_tab *table) { table->growable = 1; }
int dp_tab_adjust_size(dp_tab *table, uint32_t n) { return qv_tab::adjust<dp_traits>(table, n); }
int adjust_size_dp_tab(dp_tab *table, uint32_t n) { return qv_tab::adjust<dp_traits>(table, n); }
int dp_tab_adapt_size(dp_tab *table, uint32_t n) { return qv_tab::adapt<dp_traits>(table, n); }
int dp_tab_inc_size(dp_tab *table, uint32_t k) { return qv_tab::inc<dp_traits>(table, k); }
int lcpy_from_to_dp_tab(dp_tab *table, uint32_t index, uint32_t count, void *const *source)
{
    return qv_tab::copy_in<dp_traits>(table, index, count, source);
}
int shift_dp_tab(dp_tab *table, uint32_t index, int32_t delta) { return qv_tab::shift<dp_traits>(table, index, delta); }
uint32_t replace_elt_dp_tab(dp_tab *table, const void *old_pointer, void *new_pointer, uint32_t max)
{
    // The helper receives the array and its size, not the record, so the growable flag plays no
    // part and the slots of a lent table are changed too.
    return static_cast<uint32_t>(
        qv_tab::replace_equal<void *>(table->items, table->size, const_cast<void *>(old_pointer), new_pointer, max));
}
uint32_t remove_elt_dp_tab(dp_tab *table, const void *pointer, uint32_t max)
{
    return static_cast<uint32_t>(qv_tab::remove_equal<void *>(table->items, table->size, const_cast<void *>(pointer), max));
}

// Moves each later item down by the number removed so far; once the limit is reached the
// rest moves in one shift.
uint32_t remove_elt_dp_tab_old(dp_tab *table, const void *pointer, uint32_t max)
{
    // Removing X without a limit from A X B X C: B moves from slot 2 to slot 1, C from slot 4 to
    // slot 2, and the last two slots become null, giving A B C null null. The size stays 5. A move
    // goes to a lower slot that has already been examined, so no unread item is lost.
    uint32_t removed = 0;
    for (uint32_t i = 0; i < table->size; i++) {
        if (table->items[i] == pointer) {
            removed++;
            // A max of 0 means no limit. This return skips the loop that nulls the tail, so the
            // slots freed at the end are left to shift_dp_tab.
            if (max != 0 && removed == max) {
                shift_dp_tab(table, i + 1, -static_cast<int32_t>(removed));
                return removed;
            }
        } else if (removed != 0) {
            table->items[i - removed] = table->items[i];
        }
    }
    // Does not run when nothing was removed. Otherwise it clears the old copies left behind by the
    // moves, which would show up as duplicates at the end.
    for (uint32_t i = table->size - removed; i < table->size; i++)
        table->items[i] = nullptr;
    return removed;
}

// Record layout: int32 size, then size × int64 pointer values.
int write_dp_tab(FILE *file, const dp_tab *table)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(table->size)))
        return 0;
    // The addresses themselves are written, not what they point to. The cast through uintptr_t and
    // int64 makes each entry 8 bytes whatever the pointer size of the build.
    for (uint32_t i = 0; i < table->size; i++)
        if (!qv_write_int64_t(file, static_cast<int64_t>(reinterpret_cast<uintptr_t>(table->items[i]))))
            return 0;
    return 1;
}

dp_tab *read_dp_tab(FILE *file)
{
    uint32_t count = 0;
    if (!read_count32(file, &count))
        return nullptr;
    // The entries come back as bare address values. They must not be followed unless the objects
    // they named still exist at those addresses in this process.
    return read_values<dp_traits>(file, count, 0);
}

// ---------------------------------------------------------------- df_tab

df_tab *init_df_tab(uint32_t count) { return qv_tab::make<df_traits>(count, sizeof(float), nullptr); }
void free_df_tab(df_tab *table) { qv_tab::destroy<df_traits>(table); }
void clear_df_tab(df_tab *table) { qv_tab::clear<df_traits>(table, NO_SHRINK); }
df_tab *clone_df_tab(const df_tab *table)
{
    // A null source is refused here, before the clone looks at its fields.
    if (QV_FAILED(table != nullptr))
        return nullptr;
    return qv_tab::clone<df_traits>(table, 0);
}
int shift_df_tab(df_tab *table, uint32_t index, int32_t delta) { return qv_tab::shift<df_traits>(table, index, delta); }
int lcpy_from_to_df_tab(df_tab *table, uint32_t index, uint32_t count, const float *source)
{
    return qv_tab::copy_in<df_traits>(table, index, count, source);
}
float *get_pointer_df_tab(const df_tab *table) { return table->values; }
// Does no check at all: the argument is not looked at, so even null gives 1.
int assert_struct_df_tab(const df_tab *) { return 1; }
// An index past the end gives 0 through value, where get_at_df_tab gives a null pointer instead.
void get_df_tab(const df_tab *table, uint32_t index, float *value) { *value = get_or_zero<df_traits>(table, index); }
// The address points into the table's own array, so it allows writing although the table is const,
// and it must be fetched again after any call that may grow the table.
float *get_at_df_tab(const df_tab *table, uint32_t index) { return slot_of<df_traits>(table, index); }
// Returns the slot, so here null does mean that nothing was stored: the table is lent or growth
// failed.
float *set_at_df_tab(df_tab *table, uint32_t index, float value) { return store<df_traits>(table, index, value, true); }
float *get_buff_df_tab(df_tab *table)
{
    table->growable = 0;
    return table->values;
}
// The same flag is cleared by relocated() for arrays that lie in a mapping. Call this only to end
// a loan begun on a growable table; on a relocated one it would allow growth, which frees the
// array.
void release_buff_df_tab(df_tab *table) { table->growable = 1; }
int df_tab_adjust_size(df_tab *table, uint32_t n) { return qv_tab::adjust<df_traits>(table, n); }
int adjust_size_df_tab(df_tab *table, uint32_t n) { return qv_tab::adjust<df_traits>(table, n); }
int df_tab_adapt_size(df_tab *table, uint32_t n) { return qv_tab::adapt<df_traits>(table, n); }
int df_tab_inc_size(df_tab *table, uint32_t k) { return qv_tab::inc<df_traits>(table, k); }

// Record layout: int32 size, then size × float32 (little-endian IEEE singles).
int write_df_tab(FILE *file, const df_tab *table)
{
    // A failure here or in the loop returns at once and leaves the part already written in the
    // stream.
    if (!qv_write_int32_t(file, static_cast<int32_t>(table->size)))
        return 0;
    for (uint32_t i = 0; i < table->size; i++)
        if (!qv_write_float(file, table->values[i]))
            return 0;
    return 1;
}

df_tab *read_df_tab(FILE *file)
{
    uint32_t count = 0;
    if (!read_count32(file, &count))
        return nullptr;
    return read_values<df_traits>(file, count, 0);
}

uint64_t mem_df_tab(const df_tab *table) { return qv_tab::mem<df_traits>(table); }
uint64_t serialize_df_tab(void *buffer, const df_tab *table) { return qv_tab::serialize<df_traits>(buffer, table); }
uint64_t serialize_to_file_df_tab(FILE *file, const df_tab *table)
{
    return qv_tab::serialize_to_file<df_traits>(file, table);
}
df_tab *offset_pointers_df_tab_with_plmr(const df_tab *image, const image_extent *extent, plmr *region)
{
    // The values stay in the mapping, which must therefore outlive the table. With an array
    // present relocated() turns growable off, and set_at_df_tab then stores nothing.
    return qv_tab::offset_pointers<df_traits>(image, extent, region);
}
df_tab *offset_pointers_df_tab(const df_tab *image, const image_extent *extent)
{
    return qv_tab::offset_pointers<df_traits>(image, extent, nullptr);
}

// ---------------------------------------------------------------- dd_tab

dd_tab *init_dd_tab(uint32_t count) { return qv_tab::make<dd_traits>(count, sizeof(double), nullptr); }
dd_tab *init_dd_tab_with_plmr(uint32_t count, plmr *region)
{
    return make_in_region<dd_traits>(count, sizeof(double), region);
}
void free_dd_tab(dd_tab *table) { qv_tab::destroy<dd_traits>(table); }
// Gives the value itself, 0.0 past the end, whereas the df_tab function of the matching name gives
// an address.
double get_at_dd_tab(const dd_tab *table, uint32_t index) { return get_or_zero<dd_traits>(table, index); }
double *set_at_dd_tab(dd_tab *table, uint32_t index, double value) { return store<dd_traits>(table, index, value, true); }
double *get_buff_dd_tab(dd_tab *table)
{
    table->growable = 0;
    return table->values;
}
void release_buff_dd_tab(dd_tab *table) { table->growable = 1; }
int dd_tab_adjust_size(dd_tab *table, uint32_t n) { return qv_tab::adjust<dd_traits>(table, n); }
int adjust_size_dd_tab(dd_tab *table, uint32_t n) { return qv_tab::adjust<dd_traits>(table, n); }
int dd_tab_adapt_size(dd_tab *table, uint32_t n) { return qv_tab::adapt<dd_traits>(table, n); }
int dd_tab_inc_size(dd_tab *table, uint32_t k) { return qv_tab::inc<dd_traits>(table, k); }

// ---------------------------------------------------------------- dsz_tab

dsz_tab *init_dsz_tab(uint64_t count) { return qv_tab::make<dsz_traits>(count, sizeof(uint64_t), nullptr); }
void free_dsz_tab(dsz_tab *table) { qv_tab::destroy<dsz_traits>(table); }
uint64_t get_at_dsz_tab(const dsz_tab *table, uint64_t index) { return get_or_zero<dsz_traits>(table, index); }
uint64_t *set_at_dsz_tab(dsz_tab *table, uint64_t index, uint64_t value)
{
    return store<dsz_traits>(table, index, value, false);
}
int adjust_size_dsz_tab(dsz_tab *table, uint64_t n) { return qv_tab::adjust<dsz_traits>(table, n); }
int dsz_tab_adjust_size(dsz_tab *table, uint64_t n) { return qv_tab::adjust<dsz_traits>(table, n); }
// Clearing a table of 1000000 entries keeps its size; one of 1000001 falls to a single entry, so a
// table that was once huge does not hold its memory for good.
void clear_dsz_tab(dsz_tab *table) { qv_tab::clear<dsz_traits>(table, DSZ_CLEAR_SHRINK_ABOVE); }

// ---------------------------------------------------------------- dlx_tab

dlx_tab *init_dlx_tab(uint64_t count)
{
    // A request for 0 entries gives 1, the same minimum that read_dlx_tab passes to read_values.
    return qv_tab::make<dlx_traits>(std::max<uint64_t>(count, 1), sizeof(int32_t), nullptr);
}
void free_dlx_tab(dlx_tab *table) { qv_tab::destroy<dlx_traits>(table); }
int32_t get_at_dlx_tab(const dlx_tab *table, uint64_t index) { return get_or_zero<dlx_traits>(table, index); }
void set_at_dlx_tab(dlx_tab *table, uint64_t index, int32_t value) { store<dlx_traits>(table, index, value, false); }
// No flag is changed here, so the table is not lent: the pointer holds only until a call that
// resizes the table.
int32_t *get_buff_dlx_tab(dlx_tab *table) { return table->values; }
void clear_dlx_tab(dlx_tab *table) { qv_tab::clear<dlx_traits>(table, NO_SHRINK); }

// Record layout: int64 size, then size × int32 values.
int write_dlx_tab(FILE *file, const dlx_tab *table)
{
    if (!qv_write_size_t(file, table->size))
        return 0;
    return qv_write_int32_array(file, table->values, table->size) == table->size;
}

dlx_tab *read_dlx_tab(FILE *file)
{
    uint64_t count = 0;
    // The count is 64 bits wide here, so read_count32 cannot be used; a short stream raises the
    // same message.
    if (!qv_try_read_size_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "%s", missing_count_text);
        return nullptr;
    }
    // A record of size 0 comes back as a table of size 1, and writing that table gives a record of
    // size 1, so an empty record does not round-trip unchanged.
    return read_values<dlx_traits>(file, count, 1);
}

// ---------------------------------------------------------------- d_tab

d_tab *init_d_tab(uint32_t width, uint32_t count) { return qv_tab::make<d_traits>(count, width, nullptr); }
// The width comes first here, while do_tab's init and the shared make take the count first. Both
// are plain integers, so the compiler does not catch a swap.
d_tab *init_d_tab_with_plmr(uint32_t width, uint32_t count, plmr *region)
{
    return make_in_region<d_traits>(count, width, region);
}
void free_d_tab(d_tab *table) { qv_tab::destroy<d_traits>(table); }
void *get_at_d_tab(const d_tab *table, uint32_t index) { return qv_tab::slot<d_traits>(table, index); }
void *call_set_at_d_tab(d_tab *table, uint32_t index, const void *item)
{
    // Item tables do not go through store(), so the strict rule is repeated here: a lent table
    // takes no write, even inside its size.
    if (qv_tab::lent<d_traits>(table))
        return nullptr;
    char *place = qv_tab::writable_slot<d_traits>(table, index);
    // Copies exactly width bytes, so item must point to at least that many. With width 0 the copy
    // is skipped, as memcpy requires valid pointers even for zero bytes.
    if (place != nullptr && table->width != 0)
        std::memcpy(place, item, table->width);
    return place;
}
int lcpy_from_to_d_tab(d_tab *table, uint32_t index, uint32_t count, const void *source)
{
    return qv_tab::copy_in<d_traits>(table, index, count, source);
}
void *get_buff_d_tab(d_tab *table)
{
    table->growable = 0;
    return table->items;
}
void release_buff_d_tab(d_tab *table) { table->growable = 1; }
int d_tab_adjust_size(d_tab *table, uint32_t n) { return qv_tab::adjust<d_traits>(table, n); }
int adjust_size_d_tab(d_tab *table, uint32_t n) { return qv_tab::adjust<d_traits>(table, n); }
int d_tab_adapt_size(d_tab *table, uint32_t n) { return qv_tab::adapt<d_traits>(table, n); }
int d_tab_inc_size(d_tab *table, uint32_t k) { return qv_tab::inc<d_traits>(table, k); }

// Record layout: int32 count, int32 width, then width × count bytes as they are.
int write_d_tab(FILE *file, const d_tab *table)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(table->count)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(table->width)))
        return 0;
    // An empty table may have a null array, so fwrite is not called for it and the record ends
    // after the two header fields.
    return table->byte_size == 0 || fwrite(table->items, 1, table->byte_size, file) == table->byte_size;
}

d_tab *read_d_tab(FILE *file)
{
    uint32_t count = 0, width = 0;
    if (!read_count32(file, &count) || !read_count32(file, &width))
        return nullptr;
    // Multiplied in 64 bits so that the limit test sees the true size: 65536 items of 65536 bytes
    // make 4294967296, one above the limit, where a 32-bit product would wrap to 0 and pass.
    const uint64_t bytes = uint64_t{count} * width;
    if (bytes > d_traits::max_bytes) {
        QV_RAISE(QV_ERR_ERROR, "Table too large: %u items of %u bytes", count, width);
        return nullptr;
    }
    // Items are opaque bytes: read them as a byte array, never reordered.
    qv_file_source source(file);
    void *items = nullptr;
    if (!qv_tab::read_counted(source, bytes, 1, 0, d_traits::max_bytes, &items))
        return nullptr;
    // The read counted bytes, but the table counts items: 3 items of 8 bytes are read as 24 single
    // bytes and adopted as 3 items of width 8.
    return qv_tab::adopt<d_traits>(items, count, width);
}

// ---------------------------------------------------------------- do_tab

do_tab *init_do_tab(uint32_t count, uint32_t width) { return qv_tab::make<do_traits>(count, width, nullptr); }
void free_do_tab(do_tab *table) { qv_tab::destroy<do_traits>(table); }
void clear_do_tab(do_tab *table) { qv_tab::clear<do_traits>(table, NO_SHRINK); }
void *get_at_do_tab(const do_tab *table, uint32_t index) { return qv_tab::slot<do_traits>(table, index); }
void *set_at_do_tab(do_tab *table, uint32_t index, const void *record, uint32_t width)
{
    // Compared before any growth, so a mismatch leaves the table as it was. The copy below takes
    // its length from width, and a larger value would run into the next slot.
    if (width != table->width) {
        QV_RAISE(QV_ERR_ERROR, "wrong size for do_tab");
        return nullptr;
    }
    // Unlike call_set_at_d_tab, there is no separate test for a lent table first; writable_slot
    // alone decides whether the write can go ahead.
    char *place = qv_tab::writable_slot<do_traits>(table, index);
    if (place != nullptr && width != 0)
        std::memcpy(place, record, width);
    return place;
}

uint64_t mem_do_tab(const do_tab *table) { return qv_tab::mem<do_traits>(table); }
uint64_t serialize_do_tab(void *buffer, const do_tab *table) { return qv_tab::serialize<do_traits>(buffer, table); }
uint64_t serialize_to_file_do_tab(FILE *file, const do_tab *table)
{
    return qv_tab::serialize_to_file<do_traits>(file, table);
}
do_tab *offset_pointers_do_tab_with_plmr(const do_tab *image, const image_extent *extent, plmr *region)
{
    // As with df_tab, the items remain in the image's mapping, which has to stay in place for as
    // long as the table is used.
    return qv_tab::offset_pointers<do_traits>(image, extent, region);
}
do_tab *offset_pointers_do_tab(const do_tab *image, const image_extent *extent)
{
    return qv_tab::offset_pointers<do_traits>(image, extent, nullptr);
}
