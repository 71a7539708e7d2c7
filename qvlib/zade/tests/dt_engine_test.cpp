// Tests of dt_engine: one body run over every hand-out pair (distinct objects for
// overlapping loans, the same object after a give-back, cleared or kept content as the
// kind says, foreign objects ignored), release by count and owner, the registry's engines
// freed with the pool, and creation under allocation failures.
#include "zade/dt_engine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

// Each kind: its pair, a way to leave a mark in an object and to see it, whether the pool
// clears an object it hands out again, and a free-standing object of the kind.
struct DsKind {
    using type = d_string;
    // The reuse test expects the mark to be gone after a second hand-out when this is true, and to
    // be still there when it is false.
    static constexpr bool cleared = true;
    static type *get(dt_engine *p) { return get_ds_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_ds_dt_engine(p, o); }
    // The word has four characters, which is the length marked() looks for; a string emptied by
    // the pool no longer matches.
    static void mark(type *o) { strcpy_d_string(o, "mark"); }
    static bool marked(const type *o) { return o->length == 4; }
    static type *make() { return init_d_string(4); }
    static void destroy(type *o) { free_d_string(o); }
};
struct UsKind {
    using type = d_ustring;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_us_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_us_dt_engine(p, o); }
    static void mark(type *o) { strcpy_ascii_d_ustring(o, "mark"); }
    static bool marked(const type *o) { return o->length == 4; }
    static type *make() { return init_d_ustring(4); }
    static void destroy(type *o) { free_d_ustring(o); }
};
struct DdsKind {
    using type = d_strings;
    static constexpr bool cleared = true;
    static type *get(dt_engine *p) { return get_dds_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_dds_dt_engine(p, o); }
    static void mark(type *o) { d_strings_add_str(o, "mark"); }
    // One added string gives a count of 1, so this reads as marked only if the object was empty
    // when mark() ran.
    static bool marked(const type *o) { return get_nb_strings_d_strings(o) == 1; }
    static type *make() { return init_d_strings(4); }
    static void destroy(type *o) { rm_d_strings(o, 0); }
};
struct DlKind {
    using type = dl_tab;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_dl_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_dl_dt_engine(p, o); }
    // Position 3 gets 77, and marked() reads the same position back, so the two must be changed
    // together.
    static void mark(type *o) { set_at_dl_tab(o, 3, 77); }
    static bool marked(const type *o) { return get_at_dl_tab(o, 3) == 77; }
    static type *make() { return init_dl_tab(4); }
    static void destroy(type *o) { free_dl_tab(o); }
};
struct DfKind {
    using type = df_tab;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_df_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_df_dt_engine(p, o); }
    static void mark(type *o) { set_at_df_tab(o, 3, 7.5f); }
    static bool marked(const type *o)
    {
        // Starts at a value other than the mark, so that a lookup which stores nothing reads as
        // unmarked. 7.5 has an exact float form, which makes the plain equality below dependable.
        float value = 0;
        get_df_tab(o, 3, &value);
        return value == 7.5f;
    }
    static type *make() { return init_df_tab(4); }
    static void destroy(type *o) { free_df_tab(o); }
};
struct Dl2Kind {
    using type = dl2_tab;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_dl2_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_dl2_dt_engine(p, o); }
    static void mark(type *o) { set_at_dl2_tab(o, 2, 2, 5); }
    static bool marked(const type *o) { return get_at_dl2_tab(o, 2, 2) == 5; }
    static type *make() { return init_dl2_tab(4); }
    static void destroy(type *o) { free_dl2_tab(o); }
};
struct PlmrKind {
    using type = plmr;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_plmr_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_plmr_dt_engine(p, o); }
    static void mark(type *o) { plmr_alloc(o, 40); }
    // At least 40 rather than exactly 40, so the mark still shows if the block counts more than
    // the bytes requested.
    static bool marked(const type *o) { return o->used_in_block >= 40; }
    static type *make() { return init_plmr(100); }
    static void destroy(type *o) { free_plmr(o); }
};
struct LsetKind {
    using type = lset;
    static constexpr bool cleared = true;
    static type *get(dt_engine *p) { return get_lset_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_lset_dt_engine(p, o); }
    static void mark(type *o)
    {
        // The end marker closes the sequence, and the cast is there because the array holds signed
        // values and braces refuse a narrowing conversion. The values 4 and 5 form one sequence,
        // hence the count of 1 in marked().
        const int32_t sequence[] = {4, 5, static_cast<int32_t>(QV_END_OF_LIST)};
        in_add_lset(o, sequence);
    }
    static bool marked(const type *o) { return nb_elts_lset(o) == 1; }
    static type *make() { return init_lset(100, 100); }
    static void destroy(type *o) { free_lset(o); }
};
struct HashLongKind {
    using type = hash_long;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_hash_long_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_hash_long_dt_engine(p, o); }
    // Files 34 under key 12. The lookup in marked() takes the key first and the table second, the
    // reverse of the order here.
    static void mark(type *o) { add_elt_hash_long(o, 12, 34); }
    static bool marked(const type *o) { return get_info_hash_long(12, o) == 34; }
    static type *make() { return init_hash_long(10); }
    static void destroy(type *o) { free_hash_long(o); }
};
struct HashStringKind {
    using type = hash_string;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_hash_string_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_hash_string_dt_engine(p, o); }
    static void mark(type *o) { add_elt_hash_string(o, "key", 9); }
    static bool marked(const type *o) { return get_info_hash_string("key", o) == 9; }
    static type *make() { return init_hash_string(10, 1); }
    static void destroy(type *o) { free_hash_string(o); }
};
struct LstackKind {
    using type = lstack;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_lstack_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_lstack_dt_engine(p, o); }
    // Depth goes from 0 to 1. Marking the same object twice would give 2 and read as unmarked, so
    // a test marks an object once.
    static void mark(type *o) { push_lstack(o, 3); }
    static bool marked(const type *o) { return depth_lstack(o) == 1; }
    static type *make() { return nullptr; }   // the pool's own objects suffice
    // Has nothing to free, but must exist: the foreign-object test calls destroy whatever make()
    // returned.
    static void destroy(type *) {}
};
struct PstackKind {
    using type = pstack;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_pstack_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_pstack_dt_engine(p, o); }
    // The object's own address serves as a handy pointer to push; marked() looks at the depth and
    // not at what was pushed.
    static void mark(type *o) { push_pstack(o, o); }
    static bool marked(const type *o) { return depth_pstack(o) == 1; }
    static type *make() { return nullptr; }
    static void destroy(type *) {}
};
struct StrstackKind {
    using type = strstack;
    static constexpr bool cleared = false;
    static type *get(dt_engine *p) { return get_strstack_dt_engine(p); }
    static void release(dt_engine *p, type *o) { release_strstack_dt_engine(p, o); }
    static void mark(type *o) { push_strstack(o, "mark"); }
    static bool marked(const type *o) { return depth_strstack(o) == 1; }
    static type *make() { return nullptr; }
    static void destroy(type *) {}
};

// One row per kind: the adapters above seen through void *, so that each test body below
// compiles once rather than once per kind.
struct pool_kind {
    const char *name = nullptr;   // the pair's name, as test names show it
    bool cleared = false;         // whether a handed-out-again object comes back emptied
    void *(*get)(dt_engine *pool) = nullptr;
    void (*release)(dt_engine *pool, void *o) = nullptr;
    void (*mark)(void *o) = nullptr;
    bool (*marked)(const void *o) = nullptr;
    void *(*make)() = nullptr;    // null when the pool's own objects suffice
    void (*destroy)(void *o) = nullptr;
};

// The lambdas capture nothing, so they convert to the plain function pointers of pool_kind and the
// row can be a constant. The casts back from void * hold only for objects of the same kind, so a
// pointer from one row's get or make must go to that same row's functions.
template <class Kind> constexpr pool_kind kind_of(const char *name)
{
    using T = typename Kind::type;
    return {
        .name = name,
        .cleared = Kind::cleared,
        .get = [](dt_engine *pool) -> void * { return Kind::get(pool); },
        .release = [](dt_engine *pool, void *o) { Kind::release(pool, static_cast<T *>(o)); },
        .mark = [](void *o) { Kind::mark(static_cast<T *>(o)); },
        .marked = [](const void *o) { return Kind::marked(static_cast<const T *>(o)); },
        .make = []() -> void * { return Kind::make(); },
        .destroy = [](void *o) { Kind::destroy(static_cast<T *>(o)); },
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// pool_kind. Without it a failing test would print the row as raw bytes.
void PrintTo(const pool_kind &kind, std::ostream *out)
{
    *out << kind.name;
}

// Holds no state of its own: a test fetches its row with GetParam() and builds its own pool, so
// the kinds can't affect one another.
class DtEngineKind : public testing::TestWithParam<pool_kind> {};

// The last argument turns the row's name into the test's suffix, such as .../ds or .../hash_long.
// GoogleTest needs these names to be unique and free of spaces and punctuation, so a new row needs
// a name of that form.
INSTANTIATE_TEST_SUITE_P(EveryPair, DtEngineKind,
                         testing::Values(kind_of<DsKind>("ds"), kind_of<UsKind>("us"), kind_of<DdsKind>("dds"),
                                         kind_of<DlKind>("dl"), kind_of<DfKind>("df"), kind_of<Dl2Kind>("dl2"),
                                         kind_of<PlmrKind>("plmr"), kind_of<LsetKind>("lset"),
                                         kind_of<HashLongKind>("hash_long"), kind_of<HashStringKind>("hash_string"),
                                         kind_of<LstackKind>("lstack"), kind_of<PstackKind>("pstack"),
                                         kind_of<StrstackKind>("strstack")),
                         [](const testing::TestParamInfo<pool_kind> &info) { return std::string(info.param.name); });

// Takes two loans, marks the first, gives it back and borrows again. As the second object is still
// out, the third loan has to be the first object.
TEST_P(DtEngineKind, LendsDistinctObjectsAndReusesAGivenBackOne)
{
    const pool_kind &kind = GetParam();
    dt_engine *pool = init_dt_engine();
    ASSERT_NE(pool, nullptr);
    void *first = kind.get(pool);
    void *second = kind.get(pool);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Marked while still on loan, since after the release the object belongs to the pool again.
    kind.mark(first);
    kind.release(pool, first);
    void *again = kind.get(pool);
    EXPECT_EQ(again, first);
    // For ds, cleared is true, so the mark must be gone; for us it is false, so the mark must have
    // survived the round trip.
    EXPECT_EQ(kind.marked(again), !kind.cleared);
    rm_dt_engine(pool, 0);   // frees the objects still on loan too (ASan sees a leak otherwise)
}

// An object built outside the pool is given to release while a pool object is on loan. The pool
// must neither take the stranger in nor free the loan by mistake.
TEST_P(DtEngineKind, IgnoresObjectsItDidNotLend)
{
    const pool_kind &kind = GetParam();
    dt_engine *pool = init_dt_engine();
    void *lent = kind.get(pool);
    void *foreign = kind.make();
    // Null for the three stack kinds, which then skip the release and check just that two loans in
    // a row differ.
    if (foreign != nullptr)
        kind.release(pool, foreign);
    EXPECT_NE(kind.get(pool), lent);   // still on loan
    // Still the test's to free. Had the pool taken it in, the release of the pool below would free
    // it a second time.
    kind.destroy(foreign);
    rm_dt_engine(pool, 0);
}

// With a count of 2 and owner 41, a release by 40 changes nothing and one by 41 lowers the count
// to 1. From there the next release frees the pool, even for 40.
TEST(DtEngine, ReleaseLooksAtTheCountThenTheOwner)
{
    dt_engine *pool = init_dt_engine();
    // Leaves a loan outstanding, so that the final release has an object to free along with the
    // pool.
    get_ds_dt_engine(pool);
    pool->count = 2;
    pool->owner = 41;
    rm_dt_engine(pool, 40);
    EXPECT_EQ(pool->count, 2u);
    rm_dt_engine(pool, 41);
    EXPECT_EQ(pool->count, 1u);
    rm_dt_engine(pool, 40);   // at 1 it goes whatever the owner
    // A null pool is accepted and ignored. Nothing may read pool at this point, as the call above
    // freed it.
    rm_dt_engine(nullptr, 0);
}

// At namespace scope because the release function below is a lambda without captures and can't
// reach a local of the test.
int freed_engines = 0;

TEST(DtEngine, RegisteredEnginesGoWithThePool)
{
    // Reset here so that the test also holds when it is run repeatedly in one process.
    freed_engines = 0;
    dt_engine *pool = init_dt_engine();
    void *engine = init_dl_tab(4);
    // Registers the table under number 7 with the function that frees it. From then on the
    // registry owns it, which is why the test has no free of its own.
    ASSERT_EQ(set_lengine_f_engine(pool->registry, 7, engine, [](void *e) {
                  free_dl_tab(static_cast<dl_tab *>(e));
                  ++freed_engines;
              }),
              1);
    EXPECT_EQ(get_function_engine_f_engine(pool->registry, 7), engine);
    // Borrowed and not given back, so this object too is left for the pool's release to free.
    slp *pairs = get_slp_slp_engine(pool->slp_pool);   // reached through the field
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(in_add_slp(pairs, 1, 2), 0u);
    rm_dt_engine(pool, 0);
    // Exactly one: 0 would mean the engine was leaked, 2 that it was freed twice.
    EXPECT_EQ(freed_engines, 1);
}

TEST(DtEngine, CreationUnderAllocationFailuresLeaksNothing)
{
    // Fails the first allocation, then the second, and so on until a round completes with no
    // failure. If creation made three allocations, rounds 1 to 3 would each hit one and round 4
    // would end the loop.
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        dt_engine *pool = nullptr;
        bool failed = false;
        {
            // The inner block ends the injected failures before the checks, so that
            // get_ds_dt_engine below can allocate normally. The flag has to be copied out first,
            // because failing is gone after the brace.
            qv_test::ErrorRecorder recorder;
            qv_test::FailNthAllocation failing(nth);
            pool = init_dt_engine();
            failed = failing.failed();
        }
        if (pool == nullptr) {
            // Creation may return null only in a round where an allocation was really made to
            // fail.
            EXPECT_TRUE(failed);
        } else {
            // A pool that was created, whether or not an allocation failed on the way, must be
            // able to lend.
            EXPECT_NE(get_ds_dt_engine(pool), nullptr);
            rm_dt_engine(pool, 0);
        }
        if (!failed)
            break;
    }
}

}  // namespace
