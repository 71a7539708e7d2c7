// The accumulator: the four score functions at their boundaries, appending and merging
// entries, copying runs between the two accumulators of a loop, and the final proximity
// post-processing over positions recorded by hand.
#include "qvix/query/accumulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "qvix/query/proximity_info.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/rux_search_query.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;

namespace {

// ---------------------------------------------------------------------------------------
// Score functions.

struct WindowCase {
    uint32_t window;
    uint32_t n;
    float want;
};

TEST(AccumulatorScores, ProximityFollowsTheWindowBands)
{
    // Two terms at 7 and 8, 29, 30, 209, 210; a single term; an absent term.
    static const WindowCase kCases[] = {
        {1, 2, 1.0f},   {22, 2, 0.75f}, {23, 2, 0.25f}, {202, 2, 0.25f}, {203, 2, 0.0f},
        {0, 1, 1.0f},   {2, 3, 1.0f},   {3, 3, 0.75f},  {QV_NONE, 2, 0.0f}, {0, 2, 0.75f},
    };
    for (const WindowCase &c : kCases) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(compute_prox_relevancy_from_window(c.window, c.n), c.want);
    }
}

struct PositionCase {
    uint64_t sum;
    uint32_t n;
    float want;
};

TEST(AccumulatorScores, PositionFollowsTheAverageFirstPosition)
{
    static const PositionCase kCases[] = {
        {0, 1, 1.0f},    {1, 1, 0.75f},    {10, 1, 0.75f},   {11, 1, 0.5f},   {100, 1, 0.5f},
        {101, 1, 0.25f}, {1000, 1, 0.25f}, {1001, 1, 0.0f},  {10000, 1, 0.0f},  // field 1, word 0
        {1, 2, 1.0f},    {21, 2, 0.75f},   {22, 2, 0.5f},    {0, 0, 0.0f},   // two terms: h = 0.5
    };
    for (const PositionCase &c : kCases) {
        SCOPED_TRACE(c.sum);
        EXPECT_EQ(compute_position_relevancy_from_pos_sum(c.sum, c.n), c.want);
    }
}

TEST(AccumulatorScores, DensityUsesTermCountsWhenKept)
{
    EXPECT_EQ(compute_density_relevancy_from_min_fdt(1, 0), 0.5f);
    EXPECT_EQ(compute_density_relevancy_from_min_fdt(3, 0), 0.75f);
    EXPECT_EQ(compute_density_relevancy_from_min_fdt(0, 0), 0.0f);
    EXPECT_EQ(compute_density_relevancy_from_min_fdt(2, 8), 0.25f);
}

// Local midnight of a day counted from a fixed date, as the scoring takes dates.
time_t midnight(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = 0;
    return mktime(&t);
}

uint32_t date_of(time_t when)
{
    struct tm t = {};
    localtime_r(&when, &t);
    return static_cast<uint32_t>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

// The date `days` before 2026-03-20 (or after, for negative days).
uint32_t days_back(int days)
{
    return date_of(midnight(2026, 3, 20 - days) + 3600);
}

TEST(AccumulatorScores, FreshnessFollowsTheAgeInDays)
{
    struct Case {
        int days;
        float want;
    };
    static const Case kCases[] = {
        {-5, 1.0f}, {0, 1.0f}, {1, 0.75f}, {3, 0.75f}, {4, 0.5f}, {5, 0.5f},
        {9, 0.25f}, {13, 0.25f}, {14, 0.0f}, {400, 0.0f},
    };
    const time_t now = midnight(2026, 3, 20);   // exactly midnight: whole days are exact ages
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(compute_freshness_relevancy_from_date_at(days_back(c.days), now), c.want);
    }
    // Later in the day a date of today is still fresh, one of yesterday no longer.
    EXPECT_EQ(compute_freshness_relevancy_from_date_at(days_back(0), now + 86399), 1.0f);
    EXPECT_EQ(compute_freshness_relevancy_from_date_at(days_back(1), now + 1), 0.75f);
    // Without a date the document counts as old.
    EXPECT_EQ(compute_freshness_relevancy_from_date_at(0, now), 0.0f);
}

// ---------------------------------------------------------------------------------------
// Appending and copying.

std::string row_text(accumulator *acc, uint32_t entry)
{
    std::string row(get_buff_d_string(acc->rows) + static_cast<size_t>(entry) * acc->nb_types, acc->nb_types);
    for (char &c : row)
        if (c == 0)
            c = '.';
    return row;
}

TEST(AccumulatorAppend, SameLastVdocMergesOtherVdocsMakeEntries)
{
    accumulator *acc = init_accumulator(4, 3);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(append_accumulator(acc, 5, 1, 0, nullptr, 0.5f), 1);
    EXPECT_EQ(append_accumulator(acc, 5, 1, 2, nullptr, 0.25f), 0);
    EXPECT_EQ(append_accumulator(acc, 5, 0, 2, nullptr, 0.25f), 0);   // a second document, hits 0
    const char row[] = {'1', 0, 0};
    EXPECT_EQ(append_accumulator(acc, 9, 2, 1, row, 2.0f), 1);
    EXPECT_EQ(append_accumulator(acc, 5, 1, QV_NONE, nullptr, 1.0f), 1);   // not the last entry: new
    EXPECT_EQ(acc->count, 0U);   // the caller counts new entries
    EXPECT_EQ(acc->cursor, 3U);
    EXPECT_EQ(acc->vdocs[0], 5U);
    EXPECT_EQ(acc->relevancy[0], 1.0f);
    EXPECT_EQ(acc->hits[0], 2U);
    EXPECT_EQ(row_text(acc, 0), "1.1");
    EXPECT_EQ(acc->hits[1], 2U);
    EXPECT_EQ(row_text(acc, 1), "11.");
    EXPECT_EQ(row_text(acc, 2), "...");
    EXPECT_EQ(acc->base_relevancy[0], 0.0f);
    EXPECT_EQ(acc->freshness[0], 0.0f);
    rm_accumulator(acc, 0);
}

TEST(AccumulatorAppend, FullAccumulatorRefusesNewEntriesButStillMerges)
{
    ErrorRecorder errors;
    accumulator *acc = init_accumulator(1, 1);
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(append_accumulator(acc, 3, 1, 0, nullptr, 1.0f), 1);
    EXPECT_EQ(append_accumulator(acc, 4, 1, 0, nullptr, 1.0f), 0);
    ASSERT_EQ(errors.count(), 1U);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(append_accumulator(acc, 3, 1, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(acc->cursor, 1U);
    EXPECT_EQ(acc->hits[0], 2U);
    EXPECT_EQ(errors.count(), 1U);
    rm_accumulator(acc, 0);
}

TEST(AccumulatorCopy, CopiesRunsWithRowsAndSlotsButNotScores)
{
    accumulator *source = init_accumulator(4, 2);
    accumulator *target = init_accumulator(4, 1);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    for (uint32_t v = 0; v < 4; v++) {
        append_accumulator(source, 10 + v, v, v % 2, nullptr, static_cast<float>(v));
        source->prox_slots[v] = 100 + v;
        source->base_relevancy[v] = 7;
        source->freshness[v] = 7;
    }
    append_accumulator(target, 1, 1, QV_NONE, nullptr, 0.5f);
    ASSERT_EQ(copy_accumulator(target, 1, source, 1, 3), 1);
    EXPECT_EQ(target->cursor, 4U);
    EXPECT_EQ(target->nb_types, 2U);
    const uint32_t want_vdocs[] = {1, 11, 12, 13};
    for (uint32_t i = 1; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target->vdocs[i], want_vdocs[i]);
        EXPECT_EQ(target->relevancy[i], static_cast<float>(i));
        EXPECT_EQ(target->hits[i], i);
        EXPECT_EQ(target->prox_slots[i], 100 + i);
        EXPECT_EQ(row_text(target, i), i % 2 ? ".1" : "1.");
        EXPECT_EQ(target->base_relevancy[i], 0.0f);
        EXPECT_EQ(target->freshness[i], 0.0f);
    }
    ErrorRecorder errors;
    EXPECT_EQ(copy_accumulator(target, 2, source, 0, 3), 0);   // would pass the target's end
    EXPECT_EQ(copy_accumulator(target, 0, source, 2, 3), 0);   // would read past the source's
    EXPECT_EQ(errors.count(), 2U);
    EXPECT_EQ(target->cursor, 4U);
    rm_accumulator(source, 0);
    rm_accumulator(target, 0);
}

TEST(AccumulatorLife, EmptyAndOversizedAccumulators)
{
    accumulator *empty = init_accumulator(0, 0);
    ASSERT_NE(empty, nullptr);
    ErrorRecorder errors;
    EXPECT_EQ(append_accumulator(empty, 1, 1, 0, nullptr, 1.0f), 0);
    rm_accumulator(empty, 0);
    EXPECT_EQ(init_accumulator(100000, 100000), nullptr);
    EXPECT_EQ(errors.count(), 2U);
    rm_accumulator(nullptr, 0);
}

TEST(AccumulatorLife, RefusedAllocationsGiveNullAndLeakNothing)
{
    qv_test::run_fault_loop([] { return init_accumulator(50, 3); }, [](accumulator *a) { rm_accumulator(a, 0); });
    qv_test::run_fault_loop([] { return init_proximity_info(50); },
                            [](proximity_info *p) { rm_proximity_info(p, 0); });
}

// ---------------------------------------------------------------------------------------
// Post-processing over hand-recorded positions.

// One entry to score: its virtual document, its hits, and per term the positions recorded
// (an empty list records no cell for that term).
struct Entry {
    uint32_t vdoc;
    uint32_t hits;
    std::vector<std::vector<int32_t>> positions;
};

// A query of typed terms, an index of dated virtual documents, an engine and an
// accumulator pointing at the engine's proximity information.
class Scoring : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_ = init_rux_engine();
        query_ = init_rux_search_query();
        index_ = init_rux();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(query_, nullptr);
        ASSERT_NE(index_, nullptr);
        index_->docs = init_rux_docs();
        ASSERT_NE(index_->docs, nullptr);
    }

    void TearDown() override
    {
        rm_accumulator(acc_, 0);
        rm_rux_engine(engine_, 0);
        rm_rux_search_query(query_, 0);
        rm_rux(index_, 0);
    }

    // Terms with these types; every term of a type weighs weights[type].
    void set_terms(std::initializer_list<uint32_t> types, std::initializer_list<float> weights)
    {
        const std::vector<float> w(weights);
        query_->nb_terms = 0;
        for (uint32_t type : types) {
            set_at_dl_tab(query_->term_types, query_->nb_terms, static_cast<int32_t>(type));
            set_at_df_tab(query_->term_weights, query_->nb_terms, w[type]);
            query_->nb_terms++;
        }
        query_->nb_types = static_cast<uint32_t>(w.size());
    }

    void set_dates(const std::vector<uint32_t> &dates, const std::vector<int32_t> &term_counts = {})
    {
        rux_docs *docs = index_->docs;
        docs->nb_vdocs = static_cast<uint32_t>(dates.size());
        docs->dates = static_cast<uint32_t *>(qv_alloc0(4 * dates.size() + 4));
        std::memcpy(docs->dates, dates.data(), 4 * dates.size());
        if (!term_counts.empty()) {
            docs->has_term_counts = 1;
            docs->term_counts = static_cast<int32_t *>(qv_alloc0(4 * term_counts.size() + 4));
            std::memcpy(docs->term_counts, term_counts.data(), 4 * term_counts.size());
        }
    }

    // Fills an accumulator entry by entry, each taking the next slot, as the loops do.
    void fill(const std::vector<Entry> &entries, float relevancy = 1.0f)
    {
        acc_ = init_accumulator(static_cast<uint32_t>(entries.size()), query_->nb_types);
        ASSERT_NE(acc_, nullptr);
        const bool record = has_proximity_weights_rux_search_query(query_) != 0;   // as the loops decide
        if (record) {
            acc_->prox_info = get_prox_info_rux_engine(engine_);
            ASSERT_NE(acc_->prox_info, nullptr);
            ASSERT_EQ(adjust_size_proximity_info(acc_->prox_info, acc_->capacity), 1);
        }
        for (const Entry &e : entries) {
            ASSERT_EQ(append_accumulator(acc_, e.vdoc, e.hits, QV_NONE, nullptr, relevancy), 1);
            acc_->count++;
            if (!record)
                continue;
            const uint32_t slot = acc_->prox_info->slots_used++;
            acc_->prox_slots[acc_->cursor - 1] = slot;
            for (uint32_t term = 0; term < e.positions.size(); term++) {
                const std::vector<int32_t> &p = e.positions[term];
                if (p.empty())
                    continue;
                std::vector<int32_t> cell = {static_cast<int32_t>(term), static_cast<int32_t>(p.size())};
                cell.insert(cell.end(), p.begin(), p.end());
                ASSERT_EQ(add_wordpos_proximity_list_rux(acc_->prox_info->list, slot, term, cell.data(),
                                                         static_cast<uint32_t>(p.size())),
                          1);
            }
        }
    }

    void run() { proximity_postprocessing_accumulator(acc_, query_->nb_terms, query_, index_, engine_); }

    float prox(uint32_t entry) const { return acc_->prox_info->prox_buff[acc_->prox_slots[entry]]; }
    float position(uint32_t entry) const { return acc_->prox_info->pos_buff[acc_->prox_slots[entry]]; }
    float density(uint32_t entry) const { return acc_->prox_info->density_buff[acc_->prox_slots[entry]]; }

    rux_engine *engine_ = nullptr;
    rux_search_query *query_ = nullptr;
    rux *index_ = nullptr;
    accumulator *acc_ = nullptr;
};

TEST_F(Scoring, TwoTermWindowsFollowTheBands)
{
    set_terms({0, 0}, {0.5f});
    query_->rel_proximity = 1;
    set_dates({0, 0, 0, 0, 0});
    fill({{0, 2, {{7}, {8}}},
          {1, 2, {{7}, {29}}},
          {2, 2, {{7}, {30}}},
          {3, 2, {{7, 500}, {209}}},
          {4, 2, {{7}, {210}}}});
    run();
    const float want[] = {0.5f, 0.375f, 0.125f, 0.125f, 0.0f};
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prox(i), want[i]);
        EXPECT_EQ(acc_->relevancy[i], want[i]);   // only proximity weighs
        EXPECT_EQ(acc_->base_relevancy[i], 1.0f);
    }
}

TEST_F(Scoring, WindowSweepFindsTheSmallestOfManyOccurrences)
{
    // Three terms far apart at first; 1000, 1001, 1002 stand together later. In the second
    // entry the tightest window is 140 .. 150, found after two advances.
    set_terms({0, 0, 0}, {1.0f});
    query_->rel_proximity = 1;
    set_dates({0, 0});
    fill({{0, 3, {{5, 1000, 3000}, {400, 1001}, {1002, 2000}}},
          {1, 3, {{100, 150}, {10, 140}, {145}}}});
    run();
    EXPECT_EQ(prox(0), 1.0f);    // window 2 for 3 terms: side by side
    EXPECT_EQ(prox(1), 0.75f);   // window 10: within 3 + 20
}

TEST_F(Scoring, PositionAndDensityOfOneTermType)
{
    set_terms({0}, {1.0f});
    query_->rel_position = 1;
    query_->rel_density = 1;
    set_dates({0, 0, 0, 0}, {0, 0, 4, 0});
    fill({{0, 1, {{0}}}, {1, 1, {{11, 12, 13}}}, {2, 1, {{101, 200}}}, {3, 1, {{10000 + 5}}}});
    run();
    EXPECT_EQ(position(0), 1.0f);
    EXPECT_EQ(position(1), 0.5f);
    EXPECT_EQ(position(2), 0.25f);
    EXPECT_EQ(position(3), 0.0f);   // field 1 puts every position past 10000
    EXPECT_EQ(density(0), 0.5f);    // no term count kept for it: 1 / 2
    EXPECT_EQ(density(1), 0.75f);   // 3 / 4
    EXPECT_EQ(density(2), 0.5f);    // the table's term count: 2 / 4
    EXPECT_EQ(prox(0), 1.0f);       // one term: window 0
    EXPECT_EQ(acc_->relevancy[1], 0.5f + 0.75f);
}

TEST_F(Scoring, EntriesWithTooFewHitsOrAbsentTermsGetNoScoreFromTheType)
{
    set_terms({0, 0}, {1.0f});
    query_->rel_proximity = 1;
    query_->rel_position = 1;
    set_dates({0, 0, 0});
    fill({{0, 1, {{7}, {8}}},      // fewer hits than the type has terms
          {1, 2, {{7}, {}}},       // second term recorded nothing
          {2, 2, {{}, {}}}});      // no cell at all
    run();
    EXPECT_EQ(prox(0), 0.0f);
    EXPECT_EQ(position(0), 0.0f);
    EXPECT_EQ(prox(1), 0.0f);      // the absent term leaves the window open
    EXPECT_EQ(position(1), 0.75f); // sum 7 over 2 terms: 3.5 <= 0.5 + 10
    EXPECT_EQ(prox(2), 0.0f);
    EXPECT_EQ(position(2), 0.0f);
}

TEST_F(Scoring, TypesScoreSeparatelyAndCombine)
{
    // Type 0: terms 0 and 1 at 50 and 51; type 1: term 2 at 10, before both of them. The
    // other type's term does not shorten type 0's window, and the scores combine: larger
    // proximity and position, density summed.
    set_terms({0, 0, 1}, {0.25f, 0.75f});
    query_->rel_proximity = 1;
    query_->rel_position = 1;
    query_->rel_density = 1;
    set_dates({0});
    fill({{0, 3, {{50}, {51}, {10}}}});
    run();
    EXPECT_EQ(prox(0), 0.75f);                  // max(1.0 × 0.25, 1.0 × 0.75)
    EXPECT_EQ(position(0), 0.75f * 0.75f);      // type 1 at 10: 0.75 × 0.75; type 0 at 50.5: 0.5 × 0.25
    EXPECT_EQ(density(0), 0.5f * 0.25f + 0.5f * 0.75f);

    // A window across the types would have been 10 .. 51; alone, type 0 spans 1 word.
    clear_proximity_info(acc_->prox_info);
    acc_->relevancy[0] = 1;
    set_terms({0, 1, 0}, {1.0f, 1.0f});
    std::vector<int32_t> cells[] = {{0, 1, 50}, {1, 1, 10}, {2, 1, 51}};
    for (uint32_t t = 0; t < 3; t++)
        add_wordpos_proximity_list_rux(acc_->prox_info->list, acc_->prox_slots[0], t, cells[t].data(), 1);
    proximity_postprocessing_for_type(acc_, 3, 2, 0, query_, index_, engine_);
    EXPECT_EQ(prox(0), 1.0f);
}

TEST_F(Scoring, FinalRelevancyIsTheWeightedSumWithFreshness)
{
    set_terms({0}, {1.0f});
    query_->rel_cosine = 0.25f;
    query_->rel_freshness = 0.5f;
    query_->rel_position = 0.25f;
    const uint32_t tomorrow = date_of(time(nullptr) + 86400);
    const uint32_t long_ago = date_of(time(nullptr) - 40 * 86400);
    set_dates({tomorrow, long_ago});
    fill({{0, 1, {{0}}}, {1, 1, {{0}}}}, 2.0f);
    run();
    EXPECT_EQ(acc_->freshness[0], 1.0f);
    EXPECT_EQ(acc_->freshness[1], 0.0f);
    EXPECT_EQ(acc_->base_relevancy[0], 2.0f);
    EXPECT_EQ(acc_->relevancy[0], 0.5f * 1.0f + 0.25f * 1.0f + 0.25f * 2.0f);
    EXPECT_EQ(acc_->relevancy[1], 0.25f * 1.0f + 0.25f * 2.0f);
}

TEST_F(Scoring, WithoutProximityWeightsNothingIsRecordedOrRescored)
{
    set_terms({0, 0}, {1.0f});
    query_->rel_cosine = 1;
    set_dates({date_of(time(nullptr))});
    fill({{0, 2, {{7}, {8}}}}, 3.0f);
    EXPECT_EQ(acc_->prox_info, nullptr);
    run();
    EXPECT_EQ(acc_->relevancy[0], 3.0f);
    EXPECT_EQ(acc_->base_relevancy[0], 0.0f);
    EXPECT_EQ(acc_->freshness[0], 0.0f);
    EXPECT_EQ(engine_->prox_info, nullptr);
}

}  // namespace
