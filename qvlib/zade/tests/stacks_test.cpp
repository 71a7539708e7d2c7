// Tests of the stack family: one body runs over every stack type (heap and region
// homes), then what sets the types apart: set-top, strings borrowed from a strstack, the
// checked record stack, and the pools.
#include "zade/stacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using read_result = std::optional<int>;

// The record that stack and pcstack carry: every field derives from the element number, so
// a record torn or shifted in the table does not decode.
struct test_record {
    int32_t number;
    int32_t check;
    int64_t wide;
};

// For example, 2 gives number 2, check -3 and wide 2000000014.
test_record record_of(int i)
{
    // The cast comes before the product, which no longer fits 32 bits from i = 3 on.
    return {i, ~i, static_cast<int64_t>(i) * 1000000007LL};
}

// Tells three cases apart: nullopt for a null pointer, -1 for a damaged record, otherwise the
// number pushed.
read_result decode_record(const void *p)
{
    if (p == nullptr)
        return std::nullopt;
    // Copying the bytes out needs no alignment of p and reads the record whole.
    test_record r;
    std::memcpy(&r, p, sizeof r);
    if (r.check != ~r.number || r.wide != static_cast<int64_t>(r.number) * 1000000007LL)
        return -1;   // never a pushed number
    return r.number;
}

// Adapters: each element number i maps to a distinct element of the type, and reads map
// back to i (nullopt for the type's empty value).
struct LstackKind {
    using type = lstack;
    static constexpr bool has_region = true;
    static lstack *make(plmr *region, uint32_t capacity) { return init_lstack_with_plmr(capacity, region); }
    // Numbers 0, 1, 2 become 1, 4, 7, so neighbouring values such as 5 or 6, and also 0, are not
    // elements.
    static int32_t element(int i) { return i * 3 + 1; }
    static read_result decode(int32_t v)
    {
        // The empty value is tested first, before it could be taken for an element.
        if (v == static_cast<int32_t>(QV_NONE))
            return std::nullopt;
        // 7 gives 6 / 3 = 2. 8 leaves a remainder of 1 and gives -1, and so does a slot that still
        // holds 0.
        return (v - 1) % 3 == 0 ? read_result((v - 1) / 3) : read_result(-1);
    }
    static int push(lstack *s, int i) { return push_lstack(s, element(i)); }
    static read_result pop(lstack *s) { return decode(pop_lstack(s)); }
    static read_result top(lstack *s) { return decode(top_lstack(s)); }
    static read_result nth(lstack *s, uint32_t n) { return decode(n_from_top_lstack(s, n)); }
    static void set_top(lstack *s, int i) { set_top_lstack(s, element(i)); }
    static uint64_t depth(lstack *s) { return depth_lstack(s); }
    static int empty(lstack *s) { return eolstack(s); }
    static void clear(lstack *s) { clear_lstack(s); }
    static void destroy(lstack *s) { free_lstack(s); }
};

// Only the addresses are used, as distinct pointers; the bytes are never read. Element numbers
// must stay below 4096, and the tests here push fewer than that.
char pointer_targets[4096];

struct PstackKind {
    using type = pstack;
    static constexpr bool has_region = true;
    static pstack *make(plmr *region, uint32_t capacity) { return init_pstack_with_plmr(capacity, region); }
    static void *element(int i) { return pointer_targets + i; }
    static read_result decode(void *p)
    {
        if (p == nullptr)
            return std::nullopt;
        // The distance from the start of the array is the element number; the subtraction is valid
        // because the pushed pointers all lie in that array.
        return static_cast<int>(static_cast<char *>(p) - pointer_targets);
    }
    static int push(pstack *s, int i) { return push_pstack(s, element(i)); }
    static read_result pop(pstack *s) { return decode(pop_pstack(s)); }
    static read_result top(pstack *s) { return decode(top_pstack(s)); }
    static read_result nth(pstack *s, uint32_t n) { return decode(n_from_top_pstack(s, n)); }
    static void set_top(pstack *s, int i) { set_top_pstack(s, element(i)); }
    static uint64_t depth(pstack *s) { return depth_pstack(s); }
    static int empty(pstack *s) { return eopstack(s); }
    static void clear(pstack *s) { clear_pstack(s); }
    static void destroy(pstack *s) { free_pstack(s); }
};

struct SzstackKind {
    using type = szstack;
    static constexpr bool has_region = false;
    // Both arguments are dropped, so the capacities the shared tests ask for have no effect on
    // this kind.
    static szstack *make(plmr *, uint32_t) { return init_szstack(); }
    // Elements start at 1099511627776 for number 0, beyond what 32 bits hold and far from the
    // empty value.
    static uint64_t element(int i) { return (uint64_t{1} << 40) + static_cast<uint64_t>(i); }
    static read_result decode(uint64_t v)
    {
        if (v == SZSTACK_EMPTY)
            return std::nullopt;
        return static_cast<int>(v - (uint64_t{1} << 40));
    }
    static int push(szstack *s, int i) { return push_szstack(s, element(i)); }
    static read_result pop(szstack *s) { return decode(pop_szstack(s)); }
    static read_result top(szstack *s) { return decode(top_szstack(s)); }
    static read_result nth(szstack *s, uint32_t n) { return decode(n_from_top_szstack(s, n)); }
    static void set_top(szstack *s, int i) { set_top_szstack(s, element(i)); }
    static uint64_t depth(szstack *s) { return depth_szstack(s); }
    static int empty(szstack *s) { return eoszstack(s); }
    static void clear(szstack *s) { clear_szstack(s); }
    static void destroy(szstack *s) { free_szstack(s); }
};

struct StrstackKind {
    using type = strstack;
    static constexpr bool has_region = false;
    // The region is ignored: has_region is false, so the shared tests pass null here.
    static strstack *make(plmr *, uint32_t capacity) { return init_strstack(capacity); }
    // Lengths vary so that slots are reused by longer and shorter strings.
    static std::string element(int i) { return std::string(static_cast<size_t>(i % 23), 'x') + std::to_string(i); }
    static read_result decode(const char *text)
    {
        if (text == nullptr)
            return std::nullopt;
        std::string t(text);
        // The number starts after the leading x's: element 25 is "xx25", as 25 % 23 = 2, and
        // element 23 is plain "23".
        size_t digits = t.find_first_not_of('x');
        // A string of x's alone, or an empty one, has no number and must not reach stoi.
        if (digits == std::string::npos)
            return -1;
        int i = std::stoi(t.substr(digits));
        // Building the string again and comparing it whole also checks the length: "x25" would
        // parse as 25 but does not match "xx25".
        return element(i) == t ? read_result(i) : read_result(-1);
    }
    static int push(strstack *s, int i) { return push_strstack(s, element(i).c_str()); }
    static read_result pop(strstack *s) { return decode(pop_strstack(s)); }
    static read_result top(strstack *s) { return decode(top_strstack(s)); }
    static read_result nth(strstack *s, uint32_t n) { return decode(n_from_top_strstack(s, n)); }
    static uint64_t depth(strstack *s) { return depth_strstack(s); }
    static int empty(strstack *s) { return eo_strstack(s); }
    static void clear(strstack *s) { clear_strstack(s); }
    static void destroy(strstack *s) { free_strstack(s); }
};

struct RecordStackKind {
    using type = stack;
    static constexpr bool has_region = true;
    static stack *make(plmr *region, uint32_t capacity)
    {
        // The record size is fixed here and comes before the capacity, the reverse of
        // init_pcstack_with_plmr.
        return init_stack_with_plmr(sizeof(test_record), capacity, region);
    }
    static int push(stack *s, int i)
    {
        // The record is gone once push returns, so later reads are right only if the stack keeps
        // its own copy.
        test_record r = record_of(i);
        return push_stack(s, &r);
    }
    // The read functions answer a pointer, null when there is no such record; it is decoded at
    // once, before another call could change what it points at.
    static read_result pop(stack *s) { return decode_record(pop_stack(s)); }
    static read_result top(stack *s) { return decode_record(top_stack(s)); }
    static read_result nth(stack *s, uint32_t n) { return decode_record(n_from_top_stack(s, n)); }
    static uint64_t depth(stack *s) { return depth_stack(s); }
    static int empty(stack *s) { return eostack(s); }
    static void clear(stack *s) { clear_stack(s); }
    static void destroy(stack *s) { free_stack(s); }
};

struct PcstackKind {
    using type = pcstack;
    static constexpr bool has_region = true;
    static pcstack *make(plmr *region, uint32_t capacity)
    {
        return init_pcstack_with_plmr(capacity, sizeof(test_record), region);
    }
    static int push(pcstack *s, int i)
    {
        test_record r = record_of(i);
        return push_pcstack(s, &r);
    }
    // Shared by the three reads below. A pcstack copies the record into the caller's variable and
    // answers that variable's address, or null if there is none.
    static read_result read(void *result, const test_record &out)
    {
        if (result == nullptr)
            return std::nullopt;
        // A non-null answer must be the address that was passed in, not one inside the stack.
        EXPECT_EQ(result, &out);
        return decode_record(&out);
    }
    static read_result pop(pcstack *s)
    {
        // The zeroed record does not decode, since check would have to be ~0 = -1. A pop that
        // answered &out without filling it would therefore show as -1.
        test_record out{};
        // out goes in by reference, so read sees it as the pop left it.
        return read(pop_pcstack(&out, s), out);
    }
    static read_result top(pcstack *s)
    {
        test_record out{};
        return read(top_pcstack(&out, s), out);
    }
    static read_result nth(pcstack *s, uint32_t n)
    {
        test_record out{};
        return read(n_from_top_pcstack(&out, s, n), out);
    }
    static void set_top(pcstack *s, int i)
    {
        test_record r = record_of(i);
        set_top_pcstack(s, &r);
    }
    static uint64_t depth(pcstack *s)
    {
        // Depth and byte count must move together: 3 records of 16 bytes mean bytes_used is 48.
        // Checking it here covers the shared tests wherever they ask for the depth.
        EXPECT_EQ(s->bytes_used, s->depth * s->elt_size);
        return depth_pcstack(s);
    }
    static int empty(pcstack *s) { return eopcstack(s); }
    static void clear(pcstack *s) { clear_pcstack(s); }
    static void destroy(pcstack *s) { free_pcstack(s); }
};

// One row per kind: the adapters above seen through void *, so that each test body below
// compiles once rather than once per kind.
struct stack_ops {
    const char *name = nullptr;                           // the kind, as test names show it
    bool has_region = false;                              // whether it also lives in a region
    void *(*make)(plmr *region, uint32_t capacity) = nullptr;
    int (*push)(void *s, int i) = nullptr;
    read_result (*pop)(void *s) = nullptr;
    read_result (*top)(void *s) = nullptr;
    read_result (*nth)(void *s, uint32_t n) = nullptr;
    void (*set_top)(void *s, int i) = nullptr;            // empty for kinds without one
    uint64_t (*depth)(void *s) = nullptr;
    int (*empty)(void *s) = nullptr;
    void (*clear)(void *s) = nullptr;
    void (*destroy)(void *s) = nullptr;
};

// Builds the row for one kind. The lambdas capture nothing, so they turn into plain function
// pointers. Each casts the void * back to the type that make returned, so a stack must only be
// passed to the row that made it.
template <class Kind> constexpr stack_ops ops_of(const char *name)
{
    using T = typename Kind::type;
    // Designated initializers follow the order of the members; set_top is left out here and stays
    // null.
    stack_ops ops = {
        .name = name,
        .has_region = Kind::has_region,
        .make = [](plmr *region, uint32_t capacity) -> void * { return Kind::make(region, capacity); },
        .push = [](void *s, int i) { return Kind::push(static_cast<T *>(s), i); },
        .pop = [](void *s) { return Kind::pop(static_cast<T *>(s)); },
        .top = [](void *s) { return Kind::top(static_cast<T *>(s)); },
        .nth = [](void *s, uint32_t n) { return Kind::nth(static_cast<T *>(s), n); },
        .depth = [](void *s) { return Kind::depth(static_cast<T *>(s)); },
        .empty = [](void *s) { return Kind::empty(static_cast<T *>(s)); },
        .clear = [](void *s) { Kind::clear(static_cast<T *>(s)); },
        .destroy = [](void *s) { Kind::destroy(static_cast<T *>(s)); },
    };
    // The test is made at compile time. For strstack and stack, whose adapters have no set_top,
    // the branch is dropped and never compiled.
    if constexpr (requires(T *s) { Kind::set_top(s, 0); })
        ops.set_top = [](void *s, int i) { Kind::set_top(static_cast<T *>(s), i); };
    return ops;
}

constexpr stack_ops lstack_ops = ops_of<LstackKind>("lstack");
constexpr stack_ops pstack_ops = ops_of<PstackKind>("pstack");
constexpr stack_ops szstack_ops = ops_of<SzstackKind>("szstack");
constexpr stack_ops strstack_ops = ops_of<StrstackKind>("strstack");
constexpr stack_ops record_stack_ops = ops_of<RecordStackKind>("stack");
constexpr stack_ops pcstack_ops = ops_of<PcstackKind>("pcstack");

// gtest calls this when it prints a parameter; without it a failure would show the raw bytes of
// the row.
void PrintTo(const stack_ops &kind, std::ostream *out)
{
    *out << kind.name;
}

// gtest wants test names that are unique and made of letters, digits or underscores, which the
// kind names are.
std::string name_of(const ::testing::TestParamInfo<stack_ops> &info)
{
    return info.param.name;
}

// Fixture of the tests that run once per kind; the parameter is the row of function pointers, so
// the bodies never name a stack type.
class StackFamily : public ::testing::TestWithParam<stack_ops> {
  protected:
    // Runs body over a heap stack and, for the kinds that have one, a stack in a region.
    template <class Body> void for_each_home(Body body)
    {
        {
            SCOPED_TRACE("heap");
            // A null region stands for the heap home.
            body(nullptr);
        }
        if (GetParam().has_region) {
            SCOPED_TRACE("region");
            // The region is small next to what the growth tests push, so stacks have to grow
            // inside it.
            plmr *region = init_plmr(64);
            body(region);
            // Freed after the body, which must be done with its stack by then. An ASSERT that
            // fails in the body returns from the body alone, so the region is still freed.
            free_plmr(region);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(EveryKind, StackFamily,
                         ::testing::Values(lstack_ops, pstack_ops, szstack_ops, strstack_ops, record_stack_ops,
                                           pcstack_ops),
                         name_of);

TEST_P(StackFamily, PopsInReverseOrderAcrossGrowth)
{
    const stack_ops &k = GetParam();
    for_each_home([&k](plmr *region) {
        // A capacity of 1 makes the kinds that heed it grow on the way to 1000 elements.
        void *s = k.make(region, 1);
        ASSERT_NE(s, nullptr);
        constexpr int n = 1000;
        for (int i = 0; i < n; i++)
            ASSERT_EQ(k.push(s, i), 1) << i;
        ASSERT_EQ(k.depth(s), uint64_t{n});
        // Position 0 is the top: after 1000 pushes it holds 999, and position 999 holds 0.
        // Position 1000 is just past the bottom and gives the empty value.
        for (uint32_t j = 0; j < n; j++)
            ASSERT_EQ(k.nth(s, j), read_result(n - 1 - static_cast<int>(j))) << j;
        EXPECT_EQ(k.nth(s, n), std::nullopt);
        for (int i = n - 1; i >= 0; i--) {
            // Reading the top first shows that it removes nothing, as the pop then answers the
            // same element.
            ASSERT_EQ(k.top(s), read_result(i));
            ASSERT_EQ(k.pop(s), read_result(i));
        }
        EXPECT_EQ(k.depth(s), 0u);
        EXPECT_EQ(k.empty(s), 1);
        k.destroy(s);
    });
}

TEST_P(StackFamily, EmptyStackAnswersItsEmptyValueAndStaysEmpty)
{
    const stack_ops &k = GetParam();
    for_each_home([&k](plmr *region) {
        // A capacity of 0 must still give a usable stack, as the push below shows.
        void *s = k.make(region, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(k.pop(s), std::nullopt);
        EXPECT_EQ(k.top(s), std::nullopt);
        EXPECT_EQ(k.nth(s, 0), std::nullopt);
        EXPECT_EQ(k.depth(s), 0u);
        EXPECT_EQ(k.empty(s), 1);
        // This comes after reads and a pop on the empty stack, so a depth that had slipped below 0
        // would show here.
        ASSERT_EQ(k.push(s, 7), 1);
        EXPECT_EQ(k.empty(s), 0);
        EXPECT_EQ(k.pop(s), read_result(7));
        k.destroy(s);
    });
}

TEST_P(StackFamily, ClearEmptiesAndTheStackIsReusable)
{
    const stack_ops &k = GetParam();
    for_each_home([&k](plmr *region) {
        void *s = k.make(region, 4);
        for (int i = 0; i < 250; i++)
            ASSERT_EQ(k.push(s, i), 1);
        k.clear(s);
        EXPECT_EQ(k.depth(s), 0u);
        EXPECT_EQ(k.top(s), std::nullopt);
        ASSERT_EQ(k.push(s, 42), 1);
        ASSERT_EQ(k.push(s, 43), 1);
        // Two elements deep again, the stack must answer the new 42 and not 248 or any other old
        // element.
        EXPECT_EQ(k.nth(s, 1), read_result(42));
        EXPECT_EQ(k.pop(s), read_result(43));
        EXPECT_EQ(k.pop(s), read_result(42));
        k.destroy(s);
    });
}

// Its own suite over the kinds with set-top; one fixture type keeps gtest's registry code
// compiled once.
using StackWithSetTop = StackFamily;

// Lists just the kinds whose row has a set_top; for the two others the pointer is null and the
// call would crash. The name EveryKind can be used again because the suite is another one.
INSTANTIATE_TEST_SUITE_P(EveryKind, StackWithSetTop,
                         ::testing::Values(lstack_ops, pstack_ops, szstack_ops, pcstack_ops), name_of);

TEST_P(StackWithSetTop, SetTopReplacesOnlyTheTop)
{
    const stack_ops &k = GetParam();
    void *s = k.make(nullptr, 2);
    k.set_top(s, 5);   // empty: nothing to replace
    EXPECT_EQ(k.depth(s), 0u);
    EXPECT_EQ(k.top(s), std::nullopt);
    ASSERT_EQ(k.push(s, 1), 1);
    ASSERT_EQ(k.push(s, 2), 1);
    // The 2 becomes 5 and the 1 below it stays, with the depth still 2.
    k.set_top(s, 5);
    EXPECT_EQ(k.depth(s), 2u);
    EXPECT_EQ(k.pop(s), read_result(5));
    EXPECT_EQ(k.pop(s), read_result(1));
    k.destroy(s);
}

// Each run fails one more allocation: a push that cannot grow answers 0 and leaves the
// stack as it was; the sanitizers check that nothing leaks.
TEST_P(StackFamily, FailedGrowthLeavesTheStackIntact)
{
    const stack_ops &k = GetParam();
    // The loop has no bound of its own: it ends with the first run in which no allocation was
    // refused.
    for (uint64_t nth = 1;; nth++) {
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(nth);
        // Making the stack is under the failure too, so the earliest runs may get null and have
        // nothing to check.
        void *s = k.make(nullptr, 1);
        int pushed = 0;
        if (s != nullptr) {
            // Stops at the first refused push, so pushed counts the elements that went in,
            // numbered 0 to pushed - 1.
            while (pushed < 300 && k.push(s, pushed) == 1)
                pushed++;
            ASSERT_EQ(k.depth(s), static_cast<uint64_t>(pushed)) << nth;
            // Reads the whole stack from the top down, so an element lost or moved by the failed
            // growth would be found.
            for (int j = 0; j < pushed; j++)
                ASSERT_EQ(k.nth(s, static_cast<uint32_t>(j)), read_result(pushed - 1 - j)) << nth;
            k.destroy(s);
        }
        if (!failing.failed()) {
            // With no refusal, a push that stopped early would be an error of its own.
            EXPECT_EQ(pushed, 300);
            break;
        }
    }
}

TEST(Lstack, NthFromTopCountsFromTheTop)
{
    lstack *s = init_lstack(10);
    push_lstack(s, 1);
    push_lstack(s, 2);
    push_lstack(s, 3);
    EXPECT_EQ(n_from_top_lstack(s, 0), 3);
    EXPECT_EQ(n_from_top_lstack(s, 1), 2);
    EXPECT_EQ(n_from_top_lstack(s, 2), 1);
    // Position 3 in a stack of 3 is past the bottom.
    EXPECT_EQ(n_from_top_lstack(s, 3), static_cast<int32_t>(QV_NONE));
    free_lstack(s);
}

TEST(Lstack, FullTableGrowsByTheStep)
{
    lstack *s = init_lstack(3);
    for (int32_t i = 0; i < 4; i++)
        push_lstack(s, i);
    // The fourth push does not fit a table of 3, which then gains at least a whole step, not one
    // place.
    EXPECT_GE(s->table->size, 3u + STACK_GROWTH_STEP);
    free_lstack(s);
}

TEST(Szstack, EmptyAnswersTheLargestSize)
{
    szstack *s = init_szstack();
    EXPECT_EQ(top_szstack(s), UINT64_MAX);
    EXPECT_EQ(pop_szstack(s), UINT64_MAX);
    EXPECT_EQ(n_from_top_szstack(s, 0), UINT64_MAX);
    // The largest size that can be told from the empty answer; a pushed UINT64_MAX would look like
    // an empty stack when read back.
    push_szstack(s, UINT64_MAX - 1);
    EXPECT_EQ(pop_szstack(s), UINT64_MAX - 1);
    free_szstack(s);
}

TEST(Strstack, PoppedStringStaysReadableUntilTheNextPush)
{
    strstack *s = init_strstack(2);
    push_strstack(s, "alpha");
    push_strstack(s, "beta");
    // The pointer is borrowed from the stack, so it is not freed here and must not be used after
    // another push.
    char *popped = pop_strstack(s);
    EXPECT_STREQ(top_strstack(s), "alpha");
    EXPECT_STREQ(popped, "beta");
    // One string is left, so position 1 is past the bottom, although the bytes of "beta" can still
    // be read.
    EXPECT_EQ(n_from_top_strstack(s, 1), nullptr);
    free_strstack(s);
}

TEST(Strstack, PushesItsOwnStringsAndEmptyOnes)
{
    strstack *s = init_strstack(1);
    push_strstack(s, "a fairly long string that will be copied");
    // If the push makes the buffer grow, the source moves with it, so the text must still be
    // copied right in that case.
    ASSERT_EQ(push_strstack(s, top_strstack(s)), 1);   // the source lies in the stack's buffer
    ASSERT_EQ(push_strstack(s, ""), 1);
    EXPECT_EQ(depth_strstack(s), 3u);
    // The empty string is an element of its own and counts in the depth; null is kept for the
    // empty stack.
    EXPECT_STREQ(pop_strstack(s), "");
    EXPECT_STREQ(pop_strstack(s), "a fairly long string that will be copied");
    EXPECT_STREQ(pop_strstack(s), "a fairly long string that will be copied");
    EXPECT_EQ(pop_strstack(s), nullptr);
    free_strstack(s);
}

// A pooled stack sees strings of changing lengths for ever: the bytes of popped strings
// must be reused rather than left behind.
TEST(Strstack, ReusedSlotsDoNotGrowTheBufferWithoutBound)
{
    strstack *s = init_strstack(4);
    const std::string long_text(200, 'L');
    for (int round = 0; round < 2000; round++) {
        // The order turns round each time, so both slots see lengths 1 and 200 in turn. That is
        // about 203 bytes a round with the terminators, or some 406000 over 2000 rounds if none
        // were reused, against the limit of 10000.
        push_strstack(s, round % 2 == 0 ? "s" : long_text.c_str());
        push_strstack(s, round % 2 == 0 ? long_text.c_str() : "s");
        pop_strstack(s);
        pop_strstack(s);
    }
    EXPECT_LT(s->strings->chars->capacity, 10000u);
    free_strstack(s);
}

TEST(Pcstack, PopAfterClearGivesTheRecordJustPushed)
{
    pcstack *s = init_pcstack(4, sizeof(test_record));
    test_record a = record_of(1), b = record_of(2), out{};
    push_pcstack(s, &a);
    // Two copies of record 1 go in before the clear, so a read from an old position would give 1
    // where 2 is expected.
    push_pcstack(s, &a);
    clear_pcstack(s);
    EXPECT_EQ(s->bytes_used, 0u);
    push_pcstack(s, &b);
    // The answer is the address of the caller's record, filled by the pop.
    EXPECT_EQ(pop_pcstack(&out, s), &out);
    EXPECT_EQ(decode_record(&out), read_result(2));
    EXPECT_EQ(pop_pcstack(&out, s), nullptr);
    free_pcstack(s);
}

TEST(Ostack, CopiesRecordsOutAndAnswersTheNewDepth)
{
    ostack *s = init_ostack(sizeof(test_record));
    for (int i = 0; i < 100; i++) {   // past the first 10 records
        test_record r = record_of(i);
        // The size is passed with each push and pop and must equal the one given at init.
        ASSERT_EQ(push_ostack(s, &r, sizeof r), 1);
    }
    for (int i = 99; i >= 0; i--) {
        test_record out{};
        // The answer is the depth left after the pop: 99 for the first and 0 for the last. As 0 is
        // a success, the empty stack answers QV_NONE instead.
        ASSERT_EQ(pop_ostack(&out, sizeof out, s), static_cast<uint32_t>(i));
        ASSERT_EQ(decode_record(&out), read_result(i));
    }
    test_record out{};
    EXPECT_EQ(pop_ostack(&out, sizeof out, s), QV_NONE);
    free_ostack(s);
}

TEST(OstackDeathTest, WrongRecordSizeEndsTheProgram)
{
    ostack *s = init_ostack(8);
    char record[16] = {};
    // The statement runs in a child process, so the stack of this process is untouched and is
    // freed below as usual.
    EXPECT_DEATH(push_ostack(s, record, 16), "elt size mismatch");
    // A size that is too small ends the program as well as one that is too large.
    EXPECT_DEATH(pop_ostack(record, 4, s), "elt size mismatch");
    free_ostack(s);
}

// The three pools of plain stacks: two hand-outs differ, a stack comes back as it was
// given back, and a stack the pool never made is ignored.
void check_stack_pool(const stack_ops &k, void *(*get)(object_engine *), void (*release)(object_engine *, void *),
                      void (*rm)(object_engine *, int32_t))
{
    // One engine type serves the three pools, so the functions passed in decide what kind of stack
    // it holds. They must all belong to the kind of k.
    object_engine *pool = init_object_engine();
    void *a = get(pool);
    void *b = get(pool);
    ASSERT_NE(a, nullptr);
    // Neither stack has been given back yet, so the second must be a new one.
    ASSERT_NE(a, b);
    ASSERT_EQ(k.push(a, 9), 1);
    release(pool, a);
    void *stranger = k.make(nullptr, 1);
    release(pool, stranger);   // ignored
    // The stranger still belongs to the caller after the ignored release. Had the pool kept it,
    // the next get could hand out a freed stack.
    k.destroy(stranger);
    EXPECT_EQ(get(pool), a);
    EXPECT_EQ(k.depth(a), 1u);   // handed out as given back
    EXPECT_EQ(k.top(a), read_result(9));
    rm(pool, 0);                 // frees both stacks
}

TEST(StackPools, HandOutReuseAndIgnoreStrangers)
{
    {
        SCOPED_TRACE("lstack");
        // The lambdas only adapt the stack type to void *. The rm function is passed as it is,
        // which compiles because its engine type is object_engine itself.
        check_stack_pool(
            lstack_ops, [](object_engine *pool) -> void * { return get_lstack_lstack_engine(pool); },
            [](object_engine *pool, void *s) { release_lstack_lstack_engine(pool, static_cast<lstack *>(s)); },
            rm_lstack_engine);
    }
    {
        SCOPED_TRACE("pstack");
        check_stack_pool(
            pstack_ops, [](object_engine *pool) -> void * { return get_pstack_pstack_engine(pool); },
            [](object_engine *pool, void *s) { release_pstack_pstack_engine(pool, static_cast<pstack *>(s)); },
            rm_pstack_engine);
    }
    {
        SCOPED_TRACE("strstack");
        check_stack_pool(
            strstack_ops, [](object_engine *pool) -> void * { return get_strstack_strstack_engine(pool); },
            [](object_engine *pool, void *s) { release_strstack_strstack_engine(pool, static_cast<strstack *>(s)); },
            rm_strstack_engine);
    }
}

TEST(StackPools, NewPooledStacksHaveTheirCapacity)
{
    lstack_engine *lpool = init_lstack_engine();
    // The capacity may be larger than the pool size, never smaller.
    EXPECT_GE(get_lstack_lstack_engine(lpool)->table->size, STACK_POOL_SIZE);
    rm_lstack_engine(lpool, 0);
    pcstack_engine *pcpool = init_pcstack_engine();
    // Here the element size is given when a stack is asked for, so one pool can hold stacks of
    // different sizes.
    pcstack *s = get_pcstack_pcstack_engine(pcpool, 8);
    EXPECT_GE(s->buffer->capacity, STACK_POOL_SIZE);
    EXPECT_EQ(s->elt_size, 8u);
    rm_pcstack_engine(pcpool, 0);
}

TEST(StackPools, PcstackPoolMatchesTheElementSize)
{
    pcstack_engine *pool = init_pcstack_engine();
    pcstack *eight = get_pcstack_pcstack_engine(pool, 8);
    release_pcstack_pcstack_engine(pool, eight);
    pcstack *twelve = get_pcstack_pcstack_engine(pool, 12);   // the free one is of size 8
    ASSERT_NE(twelve, eight);
    EXPECT_EQ(twelve->elt_size, 12u);
    release_pcstack_pcstack_engine(pool, twelve);
    // The size 8 stack stayed free while size 12 was asked for, and is found again now.
    EXPECT_EQ(get_pcstack_pcstack_engine(pool, 8), eight);
    pcstack *another = get_pcstack_pcstack_engine(pool, 8);   // only a size-12 stack is free
    EXPECT_NE(another, twelve);
    EXPECT_EQ(another->elt_size, 8u);
    EXPECT_EQ(get_pcstack_pcstack_engine(pool, 12), twelve);
    // Five requests made three stacks: two of size 8 and one of size 12. The others were served by
    // reuse.
    EXPECT_EQ(pool->object_count, 3u);
    rm_pcstack_engine(pool, 0);
}

TEST(StackPools, RemoveCountsFirst)
{
    lstack_engine *pool = init_lstack_engine();
    // The result is dropped: the pool keeps track of the stack and frees it at the end.
    get_lstack_lstack_engine(pool);
    // Count and owner are set by hand to stand for two holders. Owner 7 then changes nothing, and
    // owner 5 brings the count to 1.
    pool->count = 2;
    pool->owner = 5;
    rm_lstack_engine(pool, 7);   // foreign owner: nothing
    EXPECT_EQ(pool->count, 2u);
    rm_lstack_engine(pool, 5);
    EXPECT_EQ(pool->count, 1u);
    rm_lstack_engine(pool, 7);   // below 2: freed whatever the owner (the sanitizers check)
}

}  // namespace
