// The per-thread query engine: its growing tables of result sets and heaps, the trace, the
// cache that caches nothing, and making an engine when memory runs out.
#include "qvix/index/rux_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "qvix/query/rux_constraints.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/rux_result.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/callback_heaps.h"

namespace {

struct EngineDeleter {
    void operator()(rux_engine *engine) const { free_rux_engine(engine, 0); }
};
using Engine = std::unique_ptr<rux_engine, EngineDeleter>;

TEST(RuxEngine, ResultSetTableOnlyGrows)
{
    Engine engine(init_rux_engine());
    ASSERT_NE(engine, nullptr);
    rux_result **five = get_rux_result_set_rux_engine(engine.get(), 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(get_rux_result_set_rux_engine(engine.get(), 3), five);
    EXPECT_EQ(engine->nb_result_sets, 5u);
    rux_result **eight = get_rux_result_set_rux_engine(engine.get(), 8);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(engine->nb_result_sets, 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NE(eight[i], nullptr);
}

TEST(RuxEngine, HeapTableOnlyGrowsAndHeapsHaveTheirRoom)
{
    Engine engine(init_rux_engine());
    sheap **five = get_sheap_set_rux_engine(engine.get(), 7, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five[4]->max_size, 7u);
    EXPECT_EQ(get_sheap_set_rux_engine(engine.get(), 7, 3), five);
    sheap **eight = get_sheap_set_rux_engine(engine.get(), 9, 8);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(engine->nb_heaps, 8u);
    EXPECT_EQ(eight[7]->max_size, 9u);
}

TEST(RuxEngine, FreshEngineSettingsAndOnDemandMembers)
{
    Engine engine(init_rux_engine());
    EXPECT_EQ(engine->max_wildcard_expansions, 50);
    EXPECT_EQ(engine->wildcard_distance, 0);
    EXPECT_NE(engine->int_constraints, nullptr);
    EXPECT_NE(engine->demand_record_pool, nullptr);
    EXPECT_NE(engine->demand_alph_pool, nullptr);
    EXPECT_EQ(engine->demand_index, nullptr);
    EXPECT_EQ(engine->on_demand, 0);
    set_trace_rux_engine(engine.get(), 1);
    EXPECT_EQ(engine->trace_flag, 1);
    EXPECT_EQ(get_rux_trace_rux_engine(engine.get()), engine->trace);
    // The engine's pool serves the integer constraints of its queries.
    rux_int_constraint *c = get_constraint_rux_int_constraint_engine(engine->int_constraints);
    release_constraint_rux_int_constraint_engine(nullptr, c, 1);
    EXPECT_EQ(engine->int_constraints->nb_free, 1u);
}

TEST(RuxEngine, TraceContextsAreMadeOnUseAndClearedTogether)
{
    rux_trace *trace = init_rux_trace();
    EXPECT_EQ(get_nb_contexts_rux_trace(trace), 0u);
    strcpy_d_string(get_context_rux_trace(trace, 2), "second");
    EXPECT_EQ(get_nb_contexts_rux_trace(trace), 3u);
    EXPECT_STREQ(get_buff_d_string(get_context_rux_trace(trace, 2)), "second");
    strcpy_d_string(get_context_rux_trace(trace, 150), "past the first room");
    EXPECT_EQ(get_nb_contexts_rux_trace(trace), 151u);
    clear_rux_trace(trace);
    EXPECT_EQ(get_nb_contexts_rux_trace(trace), 0u);
    EXPECT_STREQ(get_buff_d_string(get_context_rux_trace(trace, 2)), "");
    rm_rux_trace(trace, 0);
}

TEST(RuxEngine, CacheNeverAnswers)
{
    rux_cache *cache = init_rux_cache();
    for (uint32_t i = 0; i < 3; ++i)
        add_result_rux_cache(cache, "FSEARCH QUERY=a", i);
    EXPECT_EQ(get_result_rux_cache(cache, "FSEARCH QUERY=a"), QV_NONE);
    clear_rux_cache(cache);
    EXPECT_EQ(get_result_rux_cache(cache, ""), QV_NONE);
    rm_rux_cache(cache, 0);
}

TEST(RuxEngine, MakingAnEngineOrConstraintSetWithoutMemoryLeaksNothing)
{
    // Every refusal gives null or a whole engine, and either way nothing is left behind
    // (the sanitizer checks). Some members recover from a refused allocation on their own,
    // so a refused run may still give an engine.
    qv_test::ErrorRecorder errors;   // pooled regions also raise "Unable to allocate plmr memory."
    uint64_t total = 0;
    {
        qv_test::FailNthAllocation counting(0);
        rm_rux_engine(init_rux_engine(), 0);
        total = qv_test::alloc_calls();
    }
    for (uint64_t nth = 1; nth <= total; nth += nth < 32 ? 1 : 7) {
        rux_engine *engine = nullptr;
        {
            qv_test::FailNthAllocation failing(nth);
            engine = init_rux_engine();
        }
        rm_rux_engine(engine, 0);
    }
    qv_test::run_fault_loop([] { return init_rux_constraints(); },
                            [](rux_constraints *set) { rm_rux_constraints(set, 0); });
}

}  // namespace
