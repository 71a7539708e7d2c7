// The typed tables: one body checks the family's contract on every type (neutral fresh
// slots and reads past the end, growth by index writes, lending), then each type's own
// rules, its stream format (round trip, truncation, corrupt counts) and the region forms.
#include "qvstd/d_tabs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::stream_of;

namespace {

// Bound once to the list that ErrorRecorder itself hands out, not to a copy, so a raised.clear()
// inside a loop empties the recorder's own list and the next count starts from zero.
std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

constexpr auto bytes_of = qv_test::bytes_of_stream<std::vector<unsigned char>>;

// Runs one table writer against a temporary file and gives back what it wrote. The writer must
// report 1. The file is closed here, so a test that wants to read the record again has to build a
// new stream from the returned bytes.
template <class Table> std::vector<unsigned char> written(int (*writer)(FILE *, const Table *), const Table *t)
{
    FILE *f = tmpfile();
    EXPECT_EQ(writer(f, t), 1);
    std::vector<unsigned char> out = bytes_of(f);
    fclose(f);
    return out;
}

// Makes distinct pointer values that are compared but never dereferenced: ptr(3) is address 48.
// Start at 1, because ptr(0) is null and could not be told from an empty slot.
void *ptr(uintptr_t n) { return reinterpret_cast<void *>(n * 16); }

using item12 = std::array<char, 12>;
item12 item_of(char c)
{
    item12 item;
    item.fill(c);
    return item;
}

// ---------------------------------------------------------------- one adapter per type

struct DpOps {
    using table = dp_tab;
    using value = void *;
    static table *make(uint32_t n) { return init_dp_tab(n); }
    static void destroy(table *t) { free_dp_tab(t); }
    static uint64_t size(const table *t) { return t->size; }
    // The index is narrowed to 32 bits here and in the other adapters whose tables take a uint32_t
    // index, so tests shared by all types must stay at or below UINT32_MAX.
    static value at(const table *t, uint64_t i) { return get_at_dp_tab(t, static_cast<uint32_t>(i)); }
    static bool set(table *t, uint64_t i, value v) { return call_set_at_dp_tab(t, static_cast<uint32_t>(i), v) != nullptr; }
    // The + 1 keeps sample(0) from being null, which is this type's neutral value.
    static value sample(int k) { return ptr(static_cast<uintptr_t>(k) + 1); }
    static void lend(table *t) { get_buff_dp_tab(t); }
    static void release(table *t) { release_buff_dp_tab(t); }
};

struct DfOps {
    using table = df_tab;
    using value = float;
    static table *make(uint32_t n) { return init_df_tab(n); }
    static void destroy(table *t) { free_df_tab(t); }
    static uint64_t size(const table *t) { return t->size; }
    static value at(const table *t, uint64_t i)
    {
        // Starts at a value that is not neutral, so a getter that left its output untouched on a
        // read past the end would show up as -1 instead of passing for 0.
        float v = -1;
        get_df_tab(t, static_cast<uint32_t>(i), &v);
        return v;
    }
    static bool set(table *t, uint64_t i, value v) { return set_at_df_tab(t, static_cast<uint32_t>(i), v) != nullptr; }
    // Halves are exact in binary, so a stored sample compares equal without a tolerance. sample(0)
    // is 0.5, which differs from the neutral 0.
    static value sample(int k) { return static_cast<float>(k) + 0.5f; }
    static void lend(table *t) { get_buff_df_tab(t); }
    static void release(table *t) { release_buff_df_tab(t); }
};

struct DdOps {
    using table = dd_tab;
    using value = double;
    static table *make(uint32_t n) { return init_dd_tab(n); }
    static void destroy(table *t) { free_dd_tab(t); }
    static uint64_t size(const table *t) { return t->size; }
    static value at(const table *t, uint64_t i) { return get_at_dd_tab(t, static_cast<uint32_t>(i)); }
    static bool set(table *t, uint64_t i, value v) { return set_at_dd_tab(t, static_cast<uint32_t>(i), v) != nullptr; }
    // Multiples of 1.25 this small are exact in a double, so == is enough to compare them:
    // sample(99) is 123.75.
    static value sample(int k) { return k * 1.25; }
    static void lend(table *t) { get_buff_dd_tab(t); }
    static void release(table *t) { release_buff_dd_tab(t); }
};

// Defines no lend or release, so ops_of leaves those two entries null and this type can run only
// the tests that do not lend. DlxOps is in the same position.
struct DszOps {
    using table = dsz_tab;
    using value = uint64_t;
    static table *make(uint32_t n) { return init_dsz_tab(n); }
    static void destroy(table *t) { free_dsz_tab(t); }
    static uint64_t size(const table *t) { return t->size; }
    static value at(const table *t, uint64_t i) { return get_at_dsz_tab(t, i); }
    static bool set(table *t, uint64_t i, value v) { return set_at_dsz_tab(t, i, v) != nullptr; }
    // Lies above 32 bits on purpose: if a slot or a parameter were narrowed on the way, sample(1)
    // would come back as 1 instead of 2^40 + 1.
    static value sample(int k) { return (uint64_t{1} << 40) + static_cast<uint64_t>(k); }
};

struct DlxOps {
    using table = dlx_tab;
    using value = int32_t;
    static table *make(uint32_t n) { return init_dlx_tab(n); }
    static void destroy(table *t) { free_dlx_tab(t); }
    static uint64_t size(const table *t) { return t->size; }
    static value at(const table *t, uint64_t i) { return get_at_dlx_tab(t, i); }
    static bool set(table *t, uint64_t i, value v)
    {
        // The setter's own result is not used. Success is judged by reading the slot back, which
        // works because no sample is 0: a write that was dropped past the end would read as the
        // neutral 0 and compare unequal.
        set_at_dlx_tab(t, i, v);
        return get_at_dlx_tab(t, i) == v;
    }
    // Negative for every k from 0 up, so samples test the sign as well and never equal the neutral
    // 0: sample(0) is -1.
    static value sample(int k) { return -k - 1; }
};

struct DTabOps {
    using table = d_tab;
    using value = item12;
    // The width comes first and the number of items second. init_do_tab takes them the other way
    // round, and both are plain integers, so a swapped call would still compile.
    static table *make(uint32_t n) { return init_d_tab(12, n); }
    static void destroy(table *t) { free_d_tab(t); }
    // The number of items is in count; the storage they take is kept apart in byte_size, which is
    // count times the width.
    static uint64_t size(const table *t) { return t->count; }
    static value at(const table *t, uint64_t i)
    {
        const void *p = get_at_d_tab(t, static_cast<uint32_t>(i));
        // Past the end the table gives a null pointer instead of an item. The zeroed v then stands
        // for it, so such a read compares equal to the neutral item like that of a fresh slot.
        value v{};
        if (p != nullptr)
            std::memcpy(v.data(), p, v.size());
        return v;
    }
    static bool set(table *t, uint64_t i, const value &v)
    {
        return call_set_at_d_tab(t, static_cast<uint32_t>(i), v.data()) != nullptr;
    }
    // All 12 bytes carry the same character, so a partly copied item is noticed. For sample(99)
    // the sum 196 may not fit a signed char, but the cast gives the same byte each time and the
    // comparison still holds.
    static value sample(int k) { return item_of(static_cast<char>('a' + k)); }
    static void lend(table *t) { get_buff_d_tab(t); }
    static void release(table *t) { release_buff_d_tab(t); }
};

// One row per type: the adapters above seen through void * and a value of any of their
// types, so that each test body below compiles once rather than once per type. The
// variant compares type and value, and prints both when they differ.
using table_value = std::variant<void *, float, double, uint64_t, int32_t, item12>;

// The void * handed to these functions must come from make of the same row: the casts behind them
// cannot check the type. The pointers are plain functions without state, which lets a whole row be
// a constant.
struct table_ops {
    const char *name = nullptr;   // the type, as test names show it
    // Holds the alternative of the row's own value type, not just some zero. A variant of another
    // alternative compares unequal even when both hold 0.
    table_value neutral;          // what a fresh slot holds
    void *(*make)(uint32_t n) = nullptr;
    void (*destroy)(void *t) = nullptr;
    uint64_t (*size)(const void *t) = nullptr;
    table_value (*at)(const void *t, uint64_t i) = nullptr;
    bool (*set)(void *t, uint64_t i, const table_value &v) = nullptr;
    table_value (*sample)(int k) = nullptr;
    void (*lend)(void *t) = nullptr;      // empty for the types that cannot lend
    void (*release)(void *t) = nullptr;
};

// Wraps each static function of Ops in a lambda without captures, which converts to a plain
// function pointer. The lambdas cast the void * back to T * and pack or unpack the value as V.
template <class Ops> constexpr table_ops ops_of(const char *name)
{
    using T = typename Ops::table;
    using V = typename Ops::value;
    table_ops ops = {
        .name = name,
        .neutral = V{},
        .make = [](uint32_t n) -> void * { return Ops::make(n); },
        .destroy = [](void *t) { Ops::destroy(static_cast<T *>(t)); },
        .size = [](const void *t) { return Ops::size(static_cast<const T *>(t)); },
        .at = [](const void *t, uint64_t i) { return table_value(Ops::at(static_cast<const T *>(t), i)); },
        .set = [](void *t, uint64_t i, const table_value &v) {
            // std::get throws std::bad_variant_access if v holds another alternative, so a sample
            // taken from a different row fails loudly instead of being converted.
            return Ops::set(static_cast<T *>(t), i, std::get<V>(v));
        },
        .sample = [](int k) { return table_value(Ops::sample(k)); },
    };
    // Asks at compile time whether Ops has a lend function. Because the check depends on the
    // template parameter, an adapter without one makes the condition false instead of failing to
    // compile. release is not checked, so an adapter with lend must define it too.
    if constexpr (requires(T *t) { Ops::lend(t); }) {
        ops.lend = [](void *t) { Ops::lend(static_cast<T *>(t)); };
        ops.release = [](void *t) { Ops::release(static_cast<T *>(t)); };
    }
    return ops;
}

constexpr table_ops dp_ops = ops_of<DpOps>("dp_tab");
constexpr table_ops df_ops = ops_of<DfOps>("df_tab");
constexpr table_ops dd_ops = ops_of<DdOps>("dd_tab");
constexpr table_ops dsz_ops = ops_of<DszOps>("dsz_tab");
constexpr table_ops dlx_ops = ops_of<DlxOps>("dlx_tab");
constexpr table_ops d_tab_ops = ops_of<DTabOps>("d_tab");

// gtest finds this by argument-dependent lookup when it prints a test parameter. Without it the
// row would appear as a dump of its raw bytes.
void PrintTo(const table_ops &type, std::ostream *out)
{
    *out << type.name;
}

// Supplies the last part of each test name. gtest requires these to be unique within a suite and
// made of letters, digits and underscores, so a new row's name must keep to that.
std::string name_of(const testing::TestParamInfo<table_ops> &info)
{
    return info.param.name;
}

class TypedTable : public testing::TestWithParam<table_ops> {};
INSTANTIATE_TEST_SUITE_P(EveryType, TypedTable, testing::Values(dp_ops, df_ops, dd_ops, dsz_ops, dlx_ops, d_tab_ops),
                         name_of);

// Its own suite over the types that lend; one fixture type keeps gtest's registry code
// compiled once.
using LendableTable = TypedTable;
// Only rows whose adapter defines lend and release may stand here: the test body calls both
// without looking for null.
INSTANTIATE_TEST_SUITE_P(EveryType, LendableTable, testing::Values(dp_ops, df_ops, dd_ops, d_tab_ops), name_of);

}  // namespace

// ---------------------------------------------------------------- the family's contract

TEST_P(TypedTable, FreshSlotsAndReadsPastTheEndAreNeutral)
{
    const table_ops &type = GetParam();
    void *t = type.make(3);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(type.size(t), 3u);
    // 0 and 2 are the first and last slots, 3 is the first index past the end, and UINT32_MAX is
    // the index whose + 1 would wrap to 0 in 32 bits. The size check after the loop makes sure
    // that reading does not grow the table.
    for (uint64_t i : {0u, 2u, 3u, 1000u, UINT32_MAX})
        EXPECT_EQ(type.at(t, i), type.neutral) << "at " << i;
    EXPECT_EQ(type.size(t), 3u);
    type.destroy(t);
}

// The new size is the larger of index + 1 and twice the old size. Start 8, index 9 needs 10 but
// doubles to 16; start 2, index 10 needs 11, which beats 4; start 4, index 2 fits and leaves the
// size alone; start 1, index 1 gives 2 either way.
TEST_P(TypedTable, IndexWritesGrowToIndexPlusOneOrDouble)
{
    const table_ops &type = GetParam();
    struct Case { uint32_t start, index; uint64_t want; };
    // A dlx_tab made with 0 holds one value, so 0/0 needs no growth for it either.
    const Case cases[] = {{0, 0, 1}, {8, 9, 16}, {2, 10, 11}, {4, 2, 4}, {1, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " index " << c.index);
        void *t = type.make(c.start);
        // Fills the table first, so that the check below can see growth lose or move an old value.
        for (uint32_t i = 0; i < c.start; i++)
            ASSERT_TRUE(type.set(t, i, type.sample(static_cast<int>(i))));
        ASSERT_TRUE(type.set(t, c.index, type.sample(99)));
        EXPECT_EQ(type.size(t), c.want);
        for (uint32_t i = 0; i < type.size(t); i++) {
            // The written index is tested first because it can lie inside the starting size: in
            // the 4/2 case slot 2 must hold sample(99), not the sample(2) it was filled with.
            // Slots gained by growth and not written must be neutral.
            const table_value want = i == c.index ? type.sample(99)
                                     : i < c.start ? type.sample(static_cast<int>(i))
                                                   : type.neutral;
            EXPECT_EQ(type.at(t, i), want) << "at " << i;
        }
        type.destroy(t);
    }
}

// Between lend and release the buffer is in the caller's hands, so a write is refused whole: it
// neither moves the storage nor alters a slot. Reads keep working meanwhile.
TEST_P(LendableTable, LentTableStoresNothing)
{
    const table_ops &type = GetParam();
    void *t = type.make(2);
    type.set(t, 0, type.sample(1));
    type.lend(t);
    EXPECT_FALSE(type.set(t, 5, type.sample(2)));
    EXPECT_FALSE(type.set(t, 1, type.sample(2)));   // not even inside the size
    EXPECT_EQ(type.size(t), 2u);
    EXPECT_EQ(type.at(t, 0), type.sample(1));
    EXPECT_EQ(type.at(t, 1), type.neutral);
    type.release(t);
    // The same write that was refused above succeeds once the buffer is released. Index 5 on size
    // 2 gives 6, since doubling would reach only 4.
    EXPECT_TRUE(type.set(t, 5, type.sample(2)));
    EXPECT_EQ(type.size(t), 6u);
    EXPECT_EQ(type.at(t, 0), type.sample(1));
    type.destroy(t);
}

// ---------------------------------------------------------------- growth per type

TEST(TypedTables, AdjustIsExactAndAdaptAddsAThousand)
{
    dp_tab *p = init_dp_tab(4);
    EXPECT_EQ(dp_tab_adapt_size(p, 5), 1);
    EXPECT_EQ(p->size, 1005u);
    // The request is already met at 1005, so nothing is added. An adapt that always added its
    // margin would give 2005.
    EXPECT_EQ(dp_tab_adapt_size(p, 1005), 1);
    EXPECT_EQ(p->size, 1005u);
    EXPECT_EQ(dp_tab_adjust_size(p, 1006), 1);
    EXPECT_EQ(p->size, 1006u);
    EXPECT_EQ(dp_tab_inc_size(p, 4), 1);
    EXPECT_EQ(p->size, 1010u);
    free_dp_tab(p);

    df_tab *f = init_df_tab(0);
    EXPECT_EQ(f->size, 0u);
    EXPECT_EQ(adjust_size_df_tab(f, 3), 1);
    EXPECT_EQ(f->size, 3u);
    EXPECT_EQ(df_tab_adapt_size(f, 4), 1);
    EXPECT_EQ(f->size, 1004u);
    free_df_tab(f);

    dd_tab *d = init_dd_tab(1);
    set_at_dd_tab(d, 0, 2.5);
    EXPECT_EQ(dd_tab_adjust_size(d, 7), 1);
    EXPECT_EQ(d->size, 7u);
    EXPECT_EQ(dd_tab_inc_size(d, 1), 1);
    // 7 + 1 made the size 8, one short of the 9 asked for, so the margin applies and the result is
    // 1009. Slot 0 was written before all three growths and must survive them, while the last new
    // slot must read 0.
    EXPECT_EQ(dd_tab_adapt_size(d, 9), 1);
    EXPECT_EQ(d->size, 1009u);
    EXPECT_EQ(get_at_dd_tab(d, 0), 2.5);
    EXPECT_EQ(get_at_dd_tab(d, 1008), 0.0);
    free_dd_tab(d);

    dsz_tab *s = init_dsz_tab(0);
    EXPECT_EQ(adjust_size_dsz_tab(s, 5), 1);
    EXPECT_EQ(s->size, 5u);
    EXPECT_EQ(get_at_dsz_tab(s, 4), 0u);
    free_dsz_tab(s);

    d_tab *items = init_d_tab(12, 0);
    EXPECT_EQ(d_tab_adjust_size(items, 2), 1);
    EXPECT_EQ(items->count, 2u);
    EXPECT_EQ(items->byte_size, 24u);
    EXPECT_EQ(d_tab_adapt_size(items, 3), 1);
    EXPECT_EQ(items->count, 1003u);
    EXPECT_EQ(d_tab_inc_size(items, 1), 1);
    // 1003 + 1 items of 12 bytes: byte_size has to follow count through each form of growth.
    EXPECT_EQ(items->byte_size, 1004u * 12);
    free_d_tab(items);
}

// Clearing keeps the size for every type shown except a big dsz_tab, which falls back to a single
// slot. The cases pin the behaviour at 3 and at 2000000 entries and say nothing about where
// between them the change happens.
TEST(TypedTables, ClearZeroesAndOnlyDszShrinks)
{
    dsz_tab *s = init_dsz_tab(2000000);
    set_at_dsz_tab(s, 1999999, 5);
    clear_dsz_tab(s);
    EXPECT_EQ(s->size, 1u);
    EXPECT_EQ(get_at_dsz_tab(s, 0), 0u);
    free_dsz_tab(s);

    dsz_tab *small = init_dsz_tab(3);
    set_at_dsz_tab(small, 2, 5);
    clear_dsz_tab(small);
    EXPECT_EQ(small->size, 3u);
    EXPECT_EQ(get_at_dsz_tab(small, 2), 0u);
    free_dsz_tab(small);

    dp_tab *p = init_dp_tab(1000001);
    // The value goes into the very last slot, so a clear that stopped early would leave it behind.
    call_set_at_dp_tab(p, 1000000, ptr(1));
    clear_dp_tab(p);
    EXPECT_EQ(p->size, 1000001u);
    EXPECT_EQ(get_at_dp_tab(p, 1000000), nullptr);
    free_dp_tab(p);

    dlx_tab *x = init_dlx_tab(4);
    set_at_dlx_tab(x, 3, 8);
    clear_dlx_tab(x);
    EXPECT_EQ(x->size, 4u);
    // Looks at the storage itself. get_at_dlx_tab also gives 0 for an index past the end, so it
    // could not show that this slot was really zeroed.
    EXPECT_EQ(get_buff_dlx_tab(x)[3], 0);
    free_dlx_tab(x);

    df_tab *f = init_df_tab(2);
    set_at_df_tab(f, 1, 3.0f);
    clear_df_tab(f);
    EXPECT_EQ(f->size, 2u);
    EXPECT_EQ(*get_at_df_tab(f, 1), 0.0f);
    free_df_tab(f);
}

// ---------------------------------------------------------------- dp_tab

TEST(DpTab, BothRemoveFormsKeepOrderAndNullTheTail)
{
    void *p = ptr(1), *a = ptr(2), *b = ptr(3);
    struct Case { void *target; uint32_t max; std::vector<void *> want; uint32_t removed; };
    const Case cases[] = {
        {p, 1, {a, p, b, nullptr}, 1},
        {p, 0, {a, b, nullptr, nullptr}, 2},
        {p, 2, {a, b, nullptr, nullptr}, 2},
        {b, 1, {p, a, p, nullptr}, 1},
        {ptr(9), 0, {p, a, p, b}, 0},
    };
    using remover = uint32_t (*)(dp_tab *, const void *, uint32_t);
    // Both functions have the same signature and must agree on every case, so one body drives them
    // through a pointer.
    for (remover remove : {remover{remove_elt_dp_tab}, remover{remove_elt_dp_tab_old}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (remove == remove_elt_dp_tab ? "new" : "old") << " max " << c.max);
            dp_tab *t = init_dp_tab(4);
            void *const items[] = {p, a, p, b};
            // The arguments after the table are the first index and then a count, not an end
            // index.
            lcpy_from_to_dp_tab(t, 0, 4, items);
            EXPECT_EQ(remove(t, c.target, c.max), c.removed);
            EXPECT_EQ(std::vector<void *>(t->items, t->items + t->size), c.want);
            free_dp_tab(t);
        }
    }
}

TEST(DpTab, ReplaceShiftAndAccessors)
{
    dp_tab *t = init_dp_tab(0);
    void *const items[] = {ptr(1), ptr(2), ptr(1)};
    // Three entries from index 1 on an empty table need 1 + 3 = 4 slots. Slot 0 is skipped by the
    // copy and must be null.
    EXPECT_EQ(lcpy_from_to_dp_tab(t, 1, 3, items), 1);
    EXPECT_EQ(get_size_buff_dp_tab(t), 4u);
    EXPECT_EQ(get_pointer_dp_tab(t)[0], nullptr);
    // A limit of 0 replaces every match here as well: slots 1 and 3 change, so the result is 2.
    EXPECT_EQ(replace_elt_dp_tab(t, ptr(1), ptr(7), 0), 2u);
    EXPECT_EQ(get_at_dp_tab(t, 3), ptr(7));
    // Moves everything from slot 1 on by one place to the left. Null, 7, 2, 7 becomes 7, 2, 7,
    // null: slot 0 is overwritten and the vacated end is nulled.
    EXPECT_EQ(shift_dp_tab(t, 1, -1), 1);
    EXPECT_EQ(std::vector<void *>(t->items, t->items + 4), (std::vector<void *>{ptr(7), ptr(2), ptr(7), nullptr}));
    EXPECT_EQ(shift_dp_tab(t, 0, 2), 1);   // adjust is exact: 4 + 2
    EXPECT_EQ(t->size, 6u);
    EXPECT_EQ(get_at_dp_tab(t, 2), ptr(7));
    EXPECT_EQ(get_at_dp_tab(t, 0), nullptr);
    EXPECT_EQ(assert_struct_dp_tab(t), 1);
    free_dp_tab(t);
}

// The file stores the addresses themselves, 8 bytes each after a 4-byte count, so 3 entries take
// 28 bytes. They mean something only while the process that wrote them is running. The middle slot
// stays null to show that nulls come back too.
TEST(DpTab, FileRoundTripInTheWritingProcess)
{
    dp_tab *t = init_dp_tab(3);
    call_set_at_dp_tab(t, 0, ptr(5));
    call_set_at_dp_tab(t, 2, &raised);
    const std::vector<unsigned char> bytes = written(write_dp_tab, t);
    ASSERT_EQ(bytes.size(), 4u + 3 * 8);
    FILE *f = stream_of(bytes);
    dp_tab *back = read_dp_tab(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<void *>(back->items, back->items + back->size),
              std::vector<void *>(t->items, t->items + t->size));
    fclose(f);
    free_dp_tab(back);
    free_dp_tab(t);
}

// ---------------------------------------------------------------- df_tab, dd_tab, dlx_tab

TEST(DfTab, ReadsPastTheEndGiveZeroOrANullSlot)
{
    df_tab *t = init_df_tab(2);
    float v = -1;
    get_df_tab(t, 2, &v);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(get_at_df_tab(t, 2), nullptr);
    EXPECT_EQ(get_at_df_tab(t, 1), get_pointer_df_tab(t) + 1);
    free_df_tab(t);
}

TEST(DfTab, CloneShiftAndCopy)
{
    df_tab *t = init_df_tab(0);
    const float values[] = {1.5f, -2.0f, 3.25f};
    EXPECT_EQ(lcpy_from_to_df_tab(t, 0, 3, values), 1);
    df_tab *copy = clone_df_tab(t);
    // The clone needs its own storage, or the shift below would alter the source and freeing both
    // tables would release one block twice.
    EXPECT_NE(copy->values, t->values);
    EXPECT_EQ(std::vector<float>(copy->values, copy->values + copy->size), std::vector<float>(values, values + 3));
    // Shifting right from slot 1 grows the copy from 3 to 4 and leaves a 0 in the slot that opens
    // up.
    EXPECT_EQ(shift_df_tab(copy, 1, 1), 1);
    EXPECT_EQ(std::vector<float>(copy->values, copy->values + copy->size),
              (std::vector<float>{1.5f, 0.0f, -2.0f, 3.25f}));
    EXPECT_EQ(assert_struct_df_tab(copy), 1);
    free_df_tab(copy);
    free_df_tab(t);
}

TEST(DfTab, FileHoldsLittleEndianSingles)
{
    df_tab *t = init_df_tab(2);
    set_at_df_tab(t, 0, 1.0f);
    set_at_df_tab(t, 1, -0.5f);
    const std::vector<unsigned char> bytes = written(write_df_tab, t);
    // A 4-byte count, then each value with its low byte first: 1.0f is 0x3F800000 and -0.5f is
    // 0xBF000000. Two values make 12 bytes.
    EXPECT_EQ(bytes, (std::vector<unsigned char>{2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xBF}));
    FILE *f = stream_of(bytes);
    df_tab *back = read_df_tab(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<float>(back->values, back->values + back->size), (std::vector<float>{1.0f, -0.5f}));
    fclose(f);
    free_df_tab(back);
    free_df_tab(t);
}

// A dlx_tab holds at least one entry even when made with 0, and its file has an 8-byte count
// followed by 4 bytes per entry, so the smallest written record is 12 bytes.
TEST(DlxTab, SizeTakes64BitsInFiles)
{
    dlx_tab *t = init_dlx_tab(0);
    EXPECT_EQ(t->size, 1u);
    EXPECT_EQ(written(write_dlx_tab, t), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    set_at_dlx_tab(t, 4, -3);
    FILE *f = stream_of(written(write_dlx_tab, t));
    dlx_tab *back = read_dlx_tab(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size, 5u);
    EXPECT_EQ(get_at_dlx_tab(back, 4), -3);
    fclose(f);
    free_dlx_tab(back);

    // A record that announces no entries is accepted, but the table read from it still gets its
    // one zeroed slot, in line with init_dlx_tab(0).
    FILE *zero = stream_of(std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0});
    dlx_tab *one = read_dlx_tab(zero);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->size, 1u);
    EXPECT_EQ(get_at_dlx_tab(one, 0), 0);
    fclose(zero);
    free_dlx_tab(one);
    free_dlx_tab(t);
}

// ---------------------------------------------------------------- d_tab and do_tab

TEST(DTab, FileRestoresEveryItemByte)
{
    d_tab *t = init_d_tab(12, 3);
    for (int i = 0; i < 3; i++)
        call_set_at_d_tab(t, static_cast<uint32_t>(i), item_of(static_cast<char>('x' + i)).data());
    const std::vector<unsigned char> bytes = written(write_d_tab, t);
    ASSERT_EQ(bytes.size(), 8u + 36);
    // The header is the count followed by the width, 4 bytes each with the low byte first. The
    // reader thus learns the width from the file: 8 + 3 * 12 bytes in all.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{3, 0, 0, 0, 12, 0, 0, 0}));
    FILE *f = stream_of(bytes);
    d_tab *back = read_d_tab(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 12u);
    EXPECT_EQ(back->count, 3u);
    EXPECT_EQ(back->byte_size, 36u);
    EXPECT_EQ(std::memcmp(back->items, t->items, 36), 0);
    fclose(f);
    free_d_tab(back);
    free_d_tab(t);
}

TEST(DTab, CopiesRunsOfItems)
{
    d_tab *t = init_d_tab(4, 1);
    const char source[] = "aaaabbbbcccc";
    EXPECT_EQ(lcpy_from_to_d_tab(t, 1, 3, source), 1);
    EXPECT_EQ(t->count, 4u);   // exactly index + count
    EXPECT_EQ(std::memcmp(get_at_d_tab(t, 1), source, 12), 0);
    EXPECT_EQ(get_at_d_tab(t, 4), nullptr);
    EXPECT_EQ(get_buff_d_tab(t), t->items);
    // Items 3 and 4 would need a count of 5, and the buffer was lent by the line above, so the
    // copy is refused and the table keeps its 4 items.
    EXPECT_EQ(lcpy_from_to_d_tab(t, 3, 2, source), 0);   // lent: no growth
    release_buff_d_tab(t);
    free_d_tab(t);
}

// do_tab has a growth rule of its own: a write past the end makes the count 2 * index + 1, so
// index 3 gives 7 whatever the old count was. Here rec is two 32-bit integers without padding,
// which is what allows the memcmp checks.
TEST(DoTab, IndexWritesGrowToTwiceTheIndexPlusOne)
{
    struct rec { int32_t a, b; };
    do_tab *t = init_do_tab(2, sizeof(rec));
    const rec first{1, 2}, later{3, 4};
    ASSERT_NE(set_at_do_tab(t, 0, &first, sizeof(rec)), nullptr);
    void *slot = set_at_do_tab(t, 3, &later, sizeof(rec));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, get_at_do_tab(t, 3));
    EXPECT_EQ(t->count, 7u);
    EXPECT_EQ(t->byte_size, 7u * sizeof(rec));
    EXPECT_EQ(std::memcmp(get_at_do_tab(t, 0), &first, sizeof(rec)), 0);
    const rec zero{0, 0};
    // Slot 2 lies between the old end and the written index, 4 and 6 lie after it. All are new and
    // must be zeroed, up to the last one.
    for (uint32_t i : {2u, 4u, 6u})
        EXPECT_EQ(std::memcmp(get_at_do_tab(t, i), &zero, sizeof(rec)), 0) << i;
    EXPECT_EQ(get_at_do_tab(t, 7), nullptr);

    clear_do_tab(t);
    EXPECT_EQ(std::memcmp(get_at_do_tab(t, 3), &zero, sizeof(rec)), 0);
    free_do_tab(t);
}

TEST(DoTab, WrongWidthChangesNothing)
{
    ErrorRecorder errors;
    do_tab *t = init_do_tab(2, 8);
    const char record[16] = {};
    // The width is checked before any growth: index 5 would otherwise have raised the count to 11,
    // and the check below wants it still at 2.
    EXPECT_EQ(set_at_do_tab(t, 5, record, 16), nullptr);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "wrong size for do_tab");
    EXPECT_EQ(t->count, 2u);
    free_do_tab(t);
}

// ---------------------------------------------------------------- readers and bad input

TEST(TypedTables, EveryReaderRefusesEveryTruncation)
{
    dp_tab *p = init_dp_tab(2);
    call_set_at_dp_tab(p, 1, ptr(3));
    df_tab *f = init_df_tab(2);
    dlx_tab *x = init_dlx_tab(3);
    d_tab *d = init_d_tab(3, 2);
    struct Reader { const char *name; std::vector<unsigned char> bytes; std::function<bool(FILE *)> read; };
    // Each reader frees the table before it returns and then only compares the pointer with null.
    // After a refused read it passes null to the free function, so those functions have to accept
    // it.
    const Reader readers[] = {
        {"dp", written(write_dp_tab, p), [](FILE *s) { dp_tab *t = read_dp_tab(s); free_dp_tab(t); return t != nullptr; }},
        {"df", written(write_df_tab, f), [](FILE *s) { df_tab *t = read_df_tab(s); free_df_tab(t); return t != nullptr; }},
        {"dlx", written(write_dlx_tab, x), [](FILE *s) { dlx_tab *t = read_dlx_tab(s); free_dlx_tab(t); return t != nullptr; }},
        {"d", written(write_d_tab, d), [](FILE *s) { d_tab *t = read_d_tab(s); free_d_tab(t); return t != nullptr; }},
    };
    ErrorRecorder errors;
    for (const Reader &r : readers) {
        for (size_t cut = 0; cut <= r.bytes.size(); cut++) {
            SCOPED_TRACE(testing::Message() << r.name << " cut at " << cut);
            // One recorder lives through all the cuts, so the list is emptied here to make the
            // count below belong to this cut alone.
            raised.clear();
            FILE *s = stream_of(std::vector<unsigned char>(r.bytes.begin(), r.bytes.begin() + cut));
            const bool whole = cut == r.bytes.size();
            EXPECT_EQ(r.read(s), whole);
            if (!whole) {
                ASSERT_EQ(raised.size(), 1u);
                // rfind with position 0 can match only at the start, so this checks the prefix and
                // leaves the numbers after it open.
                EXPECT_EQ(raised[0].text.rfind("Truncated table", 0), 0u) << raised[0].text;
            }
            fclose(s);
        }
    }
    free_d_tab(d);
    free_dlx_tab(x);
    free_df_tab(f);
    free_dp_tab(p);
}

// Each record would mislead a reader that trusted its count. 2^62 dlx entries of 4 bytes come to
// 2^64, which wraps to 0 in 64 bits, and 65536 items of 65536 bytes come to 2^32, one more than 32
// bits can hold. The 0xFFFFFFFF count is refused by comparing it with the 2 bytes that remain.
TEST(TypedTables, ImpossibleCountsAreRefused)
{
    ErrorRecorder errors;
    struct Case { std::vector<unsigned char> bytes; std::function<void *(FILE *)> read; const char *want; };
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, [](FILE *s) -> void * { return read_dp_tab(s); },
         "Truncated table: 4294967295 values announced, 2 bytes left"},
        {{0, 0, 0, 0, 0, 0, 0, 0x40, 1}, [](FILE *s) -> void * { return read_dlx_tab(s); },
         "Table too large: 4611686018427387904 entries"},
        {{0, 0, 1, 0, 0, 0, 1, 0}, [](FILE *s) -> void * { return read_d_tab(s); },
         "Table too large: 65536 items of 65536 bytes"},
    };
    for (const Case &c : cases) {
        raised.clear();
        FILE *s = stream_of(c.bytes);
        EXPECT_EQ(c.read(s), nullptr);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, c.want);
        fclose(s);
    }
}

// ---------------------------------------------------------------- inside a region

TEST(TypedTablesInRegion, GrowFromTheRegion)
{
    plmr *region = init_plmr(1024);
    dp_tab *p = init_dp_tab_with_plmr(0, region);
    dd_tab *d = init_dd_tab_with_plmr(2, region);
    d_tab *items = init_d_tab_with_plmr(12, 1, region);
    ASSERT_TRUE(p != nullptr && d != nullptr && items != nullptr);
    EXPECT_EQ(p->pool, region);
    EXPECT_EQ(d->pool, region);
    EXPECT_EQ(items->pool, region);
    EXPECT_EQ(p->size, 0u);
    // The three tables grow in turn from one region, so their blocks end up among each other. A
    // growth that overran its block or lost values would spoil what the second loop compares.
    for (uint32_t i = 0; i < 300; i++) {
        ASSERT_NE(call_set_at_dp_tab(p, i, ptr(i + 1)), nullptr);
        ASSERT_NE(set_at_dd_tab(d, i, i * 0.5), nullptr);
        ASSERT_NE(call_set_at_d_tab(items, i, item_of(static_cast<char>(i)).data()), nullptr);
    }
    for (uint32_t i = 0; i < 300; i++) {
        EXPECT_EQ(get_at_dp_tab(p, i), ptr(i + 1));
        EXPECT_EQ(get_at_dd_tab(d, i), i * 0.5);
        // Only the first byte of the item is compared, and it repeats every 256 items: item 256
        // holds 0 again.
        EXPECT_EQ(*static_cast<char *>(get_at_d_tab(items, i)), static_cast<char>(i));
    }
    free_dp_tab(p);   // region tables go with the region only
    // Has to come last. The other two tables are not freed on their own, and no table made in the
    // region may be used after this.
    free_plmr(region);
}

// Without a region these forms do not fall back on ordinary allocation: each returns null and
// reports one error, three in all.
TEST(TypedTablesInRegion, RegionFormsNeedARegion)
{
    ErrorRecorder errors;
    EXPECT_EQ(init_dp_tab_with_plmr(1, nullptr), nullptr);
    EXPECT_EQ(init_dd_tab_with_plmr(1, nullptr), nullptr);
    EXPECT_EQ(init_d_tab_with_plmr(4, 1, nullptr), nullptr);
    EXPECT_EQ(raised.size(), 3u);
}
