// Object pools, one body run over every kind, and the function-engine registry.
#include "qvstd/object_pools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

int marker;

// Per kind: the pool's four operations, a visible change to an object, and its made size.
struct DlKind {
    using object = dl_tab;
    static object_engine *init() { return init_dl_engine(); }
    static object *get(object_engine *e) { return get_dl_dl_engine(e); }
    static void release(object_engine *e, object *o) { release_dl_dl_engine(e, o); }
    static void rm(object_engine *e, int32_t owner) { rm_dl_engine(e, owner); }
    static void mark(object *o) { set_at_dl_tab(o, 3, 77); }
    static bool marked(object *o) { return get_at_dl_tab(o, 3) == 77; }
    static uint32_t made_size(object *o) { return o->size; }
    static object *foreign() { return init_dl_tab(1); }
    static void free_foreign(object *o) { free_dl_tab(o); }
};

struct DpKind {
    using object = dp_tab;
    static object_engine *init() { return init_dp_engine(); }
    static object *get(object_engine *e) { return get_dp_dp_engine(e); }
    static void release(object_engine *e, object *o) { release_dp_dp_engine(e, o); }
    static void rm(object_engine *e, int32_t owner) { rm_dp_engine(e, owner); }
    static void mark(object *o) { call_set_at_dp_tab(o, 3, &marker); }
    static bool marked(object *o) { return get_at_dp_tab(o, 3) == &marker; }
    static uint32_t made_size(object *o) { return o->size; }
    static object *foreign() { return init_dp_tab(1); }
    static void free_foreign(object *o) { free_dp_tab(o); }
};

struct DfKind {
    using object = df_tab;
    static object_engine *init() { return init_df_engine(); }
    static object *get(object_engine *e) { return get_df_df_engine(e); }
    static void release(object_engine *e, object *o) { release_df_df_engine(e, o); }
    static void rm(object_engine *e, int32_t owner) { rm_df_engine(e, owner); }
    static void mark(object *o) { set_at_df_tab(o, 3, 2.5f); }
    static bool marked(object *o) { return get_at_df_tab(o, 3) != nullptr && *get_at_df_tab(o, 3) == 2.5f; }
    static uint32_t made_size(object *o) { return o->size; }
    static object *foreign() { return init_df_tab(1); }
    static void free_foreign(object *o) { free_df_tab(o); }
};

struct PlmrKind {
    using object = plmr;
    static object_engine *init() { return init_plmr_engine(); }
    static object *get(object_engine *e) { return get_plmr_plmr_engine(e); }
    static void release(object_engine *e, object *o) { release_plmr_plmr_engine(e, o); }
    static void rm(object_engine *e, int32_t owner) { rm_plmr_engine(e, owner); }
    static void mark(object *o) { plmr_alloc(o, 40); }
    static bool marked(object *o) { return o->used_in_block == 40; }
    static uint32_t made_size(object *o) { return o->first->size; }
    static object *foreign() { return init_plmr(8); }
    static void free_foreign(object *o) { free_plmr(o); }
};

// One row per kind: the adapters above seen through void *, so that each test body below
// compiles once rather than once per kind.
struct pool_ops {
    const char *name = nullptr;   // the kind, as test names show it
    object_engine *(*init)() = nullptr;
    void *(*get)(object_engine *e) = nullptr;
    void (*release)(object_engine *e, void *o) = nullptr;
    void (*rm)(object_engine *e, int32_t owner) = nullptr;
    void (*mark)(void *o) = nullptr;
    bool (*marked)(void *o) = nullptr;
    uint32_t (*made_size)(void *o) = nullptr;
    void *(*foreign)() = nullptr;
    void (*free_foreign)(void *o) = nullptr;
};

template <typename Kind> constexpr pool_ops ops_of(const char *name)
{
    using T = typename Kind::object;
    return {
        .name = name,
        .init = Kind::init,
        .get = [](object_engine *e) -> void * { return Kind::get(e); },
        .release = [](object_engine *e, void *o) { Kind::release(e, static_cast<T *>(o)); },
        .rm = Kind::rm,
        .mark = [](void *o) { Kind::mark(static_cast<T *>(o)); },
        .marked = [](void *o) { return Kind::marked(static_cast<T *>(o)); },
        .made_size = [](void *o) { return Kind::made_size(static_cast<T *>(o)); },
        .foreign = []() -> void * { return Kind::foreign(); },
        .free_foreign = [](void *o) { Kind::free_foreign(static_cast<T *>(o)); },
    };
}

void PrintTo(const pool_ops &kind, std::ostream *out)
{
    *out << kind.name;
}

class ObjectPool : public ::testing::TestWithParam<pool_ops> {};

INSTANTIATE_TEST_SUITE_P(EveryKind, ObjectPool,
                         ::testing::Values(ops_of<DlKind>("dl"), ops_of<DpKind>("dp"), ops_of<DfKind>("df"),
                                           ops_of<PlmrKind>("plmr")),
                         [](const ::testing::TestParamInfo<pool_ops> &info) { return std::string(info.param.name); });

std::vector<qv_test::RaisedError> &raised = ErrorRecorder::raised();

}  // namespace

TEST_P(ObjectPool, GivenBackObjectIsHandedOutAgainUnchanged)
{
    const pool_ops &kind = GetParam();
    object_engine *pool = kind.init();
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(pool->owner, 0);
    void *a = kind.get(pool);
    void *b = kind.get(pool);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(kind.made_size(a), 100u);
    EXPECT_EQ(pool->object_count, 2u);

    kind.mark(a);
    kind.release(pool, a);
    void *again = kind.get(pool);
    EXPECT_EQ(again, a);
    EXPECT_TRUE(kind.marked(again));          // handed out as its last user left it
    EXPECT_EQ(pool->object_count, 2u);
    kind.rm(pool, 0);                         // frees a and b though both are out
}

TEST_P(ObjectPool, ObjectsItDidNotHandOutAreIgnored)
{
    const pool_ops &kind = GetParam();
    object_engine *pool = kind.init();
    void *a = kind.get(pool);
    void *stranger = kind.foreign();
    kind.release(pool, stranger);
    void *b = kind.get(pool);
    EXPECT_NE(b, a);
    EXPECT_NE(b, stranger);
    kind.release(pool, a);
    kind.release(pool, a);                    // a second give-back changes nothing
    EXPECT_EQ(kind.get(pool), a);
    EXPECT_NE(kind.get(pool), a);
    EXPECT_EQ(pool->object_count, 3u);
    kind.free_foreign(stranger);
    kind.rm(pool, 0);
}

TEST_P(ObjectPool, GrowsPastItsFirstTwentySlots)
{
    const pool_ops &kind = GetParam();
    object_engine *pool = kind.init();
    std::vector<void *> out;
    for (int i = 0; i < 45; i++)
        out.push_back(kind.get(pool));
    EXPECT_EQ(pool->object_count, 45u);
    kind.release(pool, out[30]);
    kind.release(pool, out[2]);
    EXPECT_EQ(kind.get(pool), out[2]);        // the lowest free slot first
    EXPECT_EQ(kind.get(pool), out[30]);
    kind.rm(pool, 0);
}

TEST_P(ObjectPool, RemovalLooksAtTheCountFirst)
{
    const pool_ops &kind = GetParam();
    object_engine *fresh = kind.init();
    fresh->owner = 9;
    kind.rm(fresh, 3);                        // count 0: freed whatever the owner

    object_engine *shared = kind.init();
    kind.get(shared);
    shared->count = 2;
    shared->owner = 9;
    kind.rm(shared, 3);
    EXPECT_EQ(shared->count, 2u);
    kind.rm(shared, 9);
    EXPECT_EQ(shared->count, 1u);
    kind.rm(shared, 3);                       // count 1: freed, owner not consulted
}

// Each run fails one allocation; the pool either works or gives null, and nothing leaks.
TEST_P(ObjectPool, AllocationFailuresLeaveThePoolUsable)
{
    const pool_ops &kind = GetParam();
    ErrorRecorder errors;
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        object_engine *pool;
        bool complete;
        {
            FailNthAllocation failing(nth);
            pool = kind.init();
            complete = pool != nullptr;
            for (int i = 0; complete && i < 25; i++)
                complete = kind.get(pool) != nullptr;
        }
        if (pool != nullptr) {
            for (int i = 0; !complete && i < 25; i++)
                ASSERT_NE(kind.get(pool), nullptr);   // works again once memory is back
            kind.rm(pool, 0);
        }
        if (complete)
            break;
        ASSERT_LT(nth, 200u);
    }
}

namespace {
std::vector<std::string> freed;
void free_named(void *engine)
{
    freed.push_back(*static_cast<std::string *>(engine));
}
}  // namespace

TEST(FEngine, FirstRegistrationUnderAKeyWins)
{
    freed.clear();
    std::string first = "first", second = "second";
    f_engine *registry = init_f_engine();
    EXPECT_EQ(get_function_engine_f_engine(registry, 12), nullptr);
    EXPECT_EQ(set_lengine_f_engine(registry, 12, &first, free_named), 1);
    EXPECT_EQ(set_lengine_f_engine(registry, 12, &second, free_named), 0);
    EXPECT_EQ(get_function_engine_f_engine(registry, 12), &first);
    EXPECT_EQ(registry->registrations, 1u);
    rm_f_engine(registry, 0);
    EXPECT_EQ(freed, std::vector<std::string>{"first"});
}

TEST(FEngine, RemovalFreesEnginesInRegistrationOrder)
{
    freed.clear();
    std::string a = "a", b = "b", c = "c", quiet = "quiet";
    f_engine *registry = init_f_engine();
    EXPECT_EQ(set_lengine_f_engine(registry, 5, &a, free_named), 1);
    EXPECT_EQ(set_lengine_f_engine(registry, 2, &b, free_named), 1);
    EXPECT_EQ(set_lengine_f_engine(registry, 40000, &c, free_named), 1);   // past the first 10,000 slots
    EXPECT_EQ(set_lengine_f_engine(registry, 7, &quiet, nullptr), 1);      // nothing to call
    EXPECT_EQ(get_function_engine_f_engine(registry, 40000), &c);
    EXPECT_EQ(get_function_engine_f_engine(registry, 40001), nullptr);
    EXPECT_EQ(get_function_engine_f_engine(registry, 7), &quiet);
    rm_f_engine(registry, 0);
    EXPECT_EQ(freed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FEngine, RemovalChecksTheOwnerFirst)
{
    freed.clear();
    std::string engine = "e";
    f_engine *registry = init_f_engine();
    set_lengine_f_engine(registry, 1, &engine, free_named);
    registry->owner = 4;
    rm_f_engine(registry, 5);                       // count 0, but another owner: kept
    registry->count = 2;
    rm_f_engine(registry, 4);
    EXPECT_EQ(registry->count, 1u);
    EXPECT_TRUE(freed.empty());
    rm_f_engine(registry, 4);
    EXPECT_EQ(freed, std::vector<std::string>{"e"});
}

TEST(FEngine, NullEngineIsNotRegistered)
{
    ErrorRecorder errors;
    freed.clear();
    std::string engine = "e";
    f_engine *registry = init_f_engine();
    EXPECT_EQ(set_lengine_f_engine(registry, 3, nullptr, free_named), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "Condition failed: engine != nullptr");
    EXPECT_EQ(set_lengine_f_engine(registry, 3, &engine, free_named), 1);
    rm_f_engine(registry, 0);
    EXPECT_EQ(freed, std::vector<std::string>{"e"});   // freed once
}
