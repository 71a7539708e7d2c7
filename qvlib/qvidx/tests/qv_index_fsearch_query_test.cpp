// The fielded search over small built indexes: file grouping, the all-terms flag, the
// Boolean and type filters, a full accumulator, the excluded ranking term, date slices and
// date-ordered walks, the merges, the calendar month and the phrase check.
#include "qvidx/qv_index/qv_index_fsearch_merge_old.h"
#include "qvidx/qv_index/qv_index_fsearch_phrase.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace {

struct built : qvidx_test::mem_built_index {
    // as_built: the tables stay as the build left them.
    explicit built(const std::vector<std::string> &texts, bool as_built = false) : mem_built_index(texts)
    {
        if (as_built)
            return;
        // Each document its own file, its own group without Boolean terms, undated.
        qv_index_docs *docs = index->docs;
        if (docs->dates == nullptr)
            docs->dates = init_dl_tab(docs->nb_docs);
        for (uint32_t d = 0; d < docs->nb_docs; d++) {
            set_at_dl_tab(docs->fids, d, static_cast<int32_t>(d));
            set_at_dl_tab(docs->groups, d, static_cast<int32_t>(d));
            set_at_dl_tab(docs->dates, d, 0);
        }
    }
    void fid(uint32_t d, uint32_t f) { set_at_dl_tab(index->docs->fids, d, static_cast<int32_t>(f)); }
    void date(uint32_t d, uint32_t v) { set_at_dl_tab(index->docs->dates, d, static_cast<int32_t>(v)); }
    // The word becomes each of its documents' one Boolean term.
    void boolean_word(const char *text)
    {
        const uint32_t t = word(text);
        std::vector<std::vector<int32_t>> runs(index->docs->nb_docs);
        dl_tab *held = init_dl_tab(16);
        const uint32_t n = get_docs_qv_index(held, t, index);
        for (uint32_t k = 0; k < n; k++)
            runs[static_cast<uint32_t>(get_at_dl_tab(held, k))].push_back(static_cast<int32_t>(t));
        free_dl_tab(held);
        bools(runs);
    }
    // The parent-file counts a reversal stores, which the estimates read.
    void file_counts()
    {
        for (uint32_t t = 0; t <= index->max_term; t++) {
            const uint32_t count = get_doc_ft_qv_index(index, t, 1);   // creates the table
            set_at_dl_tab(index->docft, t, static_cast<int32_t>(count));
        }
        index->has_docft = 1;
    }
    // Boolean terms of documents, each run ended as the builds end them; call in order.
    void bools(const std::vector<std::vector<int32_t>> &runs)
    {
        for (uint32_t d = 0; d < runs.size(); d++) {
            std::vector<int32_t> run = runs[d];
            run.push_back(static_cast<int32_t>(QV_NONE));
            ASSERT_EQ(add_bt_qv_index_docs(run.data(), static_cast<uint32_t>(run.size()), d, index->docs), 1);
        }
    }
};

// One sub-query of ranking terms (and optional Boolean terms and types), weight 1.
struct parsed_query {
    fsearch_parsed_query *q = init_fsearch_parsed_query();
    ~parsed_query() { rm_fsearch_parsed_query(q); }
    uint32_t nb_terms = 0, nb_bools = 0, nb_types = 0;
    parsed_query &sub(const std::vector<uint32_t> &terms, const std::vector<uint32_t> &bools = {},
                      const std::vector<uint32_t> &types = {}, float weight = 1.0f)
    {
        const uint32_t i = q->nb_queries++;
        set_at_dl_tab(q->term_starts, i, static_cast<int32_t>(nb_terms));
        set_at_dl_tab(q->term_counts, i, static_cast<int32_t>(terms.size()));
        for (uint32_t t : terms)
            set_at_dl_tab(q->terms, nb_terms++, static_cast<int32_t>(t));
        set_at_dl_tab(q->bool_starts, i, static_cast<int32_t>(nb_bools));
        set_at_dl_tab(q->bool_counts, i, static_cast<int32_t>(bools.size()));
        for (uint32_t t : bools)
            set_at_dl_tab(q->bool_terms, nb_bools++, static_cast<int32_t>(t));
        set_at_dl_tab(q->type_starts, i, static_cast<int32_t>(nb_types));
        set_at_dl_tab(q->type_counts, i, static_cast<int32_t>(types.size()));
        for (uint32_t t : types)
            set_at_dl_tab(q->types, nb_types++, static_cast<int32_t>(t));
        set_at_df_tab(q->weights, i, weight);
        return *this;
    }
    parsed_query &norm_group(const std::vector<uint32_t> &terms)
    {
        const uint32_t g = q->norm->nb_groups++;
        set_at_dl_tab(q->norm->group_sizes, g, static_cast<int32_t>(terms.size()));
        for (uint32_t j = 0; j < terms.size(); j++)
            set_at_dl2_tab(q->norm->terms, g, j, static_cast<int32_t>(terms[j]));
        return *this;
    }
};

struct hit {
    uint32_t doc;
    float weight;
    int32_t matched;
    bool operator==(const hit &o) const = default;
};

struct runner {
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    query_result *result = init_query_result();
    ~runner()
    {
        rm_query_result(result, 0);
        rm_query_context(context, 0);
        rm_query_engine(engine, nullptr, 0);
    }
    std::vector<hit> hits() const
    {
        std::vector<hit> out;
        for (uint32_t i = 0; i < result->count; i++) {
            float w = 0;
            get_df_tab(result->weights, i, &w);
            out.push_back({static_cast<uint32_t>(get_at_dl_tab(result->docs, i)), w,
                           get_at_dl_tab(result->doc_values, i)});
        }
        return out;
    }
    std::vector<uint32_t> docs() const
    {
        std::vector<uint32_t> out;
        for (const hit &h : hits())
            out.push_back(h.doc);
        return out;
    }
    uint32_t run(built &b, parsed_query &p) { return fsearch_query_qv_index(result, p.q, b.index, context, engine); }
};

float weight_of(const built &b, uint32_t ft, uint32_t tf = 1)
{
    return static_cast<float>(tf * std::pow(std::log(double(b.index->docs->nb_docs + 1) / ft), 2.0));
}

}  // namespace

TEST(QvIndexFsearchQuery, PreprocessingBuildsSubQueriesAndContext)
{
    built b({"alpha beta", "alpha", "gamma"});
    const uint32_t alpha = b.word("alpha"), beta = b.word("beta"), gamma = b.word("gamma");
    struct row {
        uint32_t sort_mode, requested, ranking, exhaustive;
        uint32_t max_acc;
        int32_t first_switch, second_switch, all_terms;
    };
    const std::vector<row> rows = {
        {0, 0, 0, 0, 1000, 0, 0, 0},       {0, 5000, 1, 2, 5000, 1, 0, 1}, {2, 0, 3, 1, 15000, 0, 0, 0},
        {5, 20000, 2, 0, 15000, 0, 1, 0},  {1, 10, 5, 0, 1000, 1, 0, 0},   {4, 0, 1, 0, 1000, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sort_mode * 100 + r.ranking);
        parsed_query p;
        p.sub({alpha, beta}, {gamma}, {0, 3}).sub({gamma});
        p.q->sort_mode = r.sort_mode;
        p.q->nb_accumulators = r.requested;
        p.q->ranking_mode = r.ranking;
        p.q->exhaustiveness = r.exhaustive;
        p.q->date_from = 20200101;
        runner run;
        run.context->fsearch_b = 20991231;
        internal_bool_query *q = init_internal_bool_query();
        ASSERT_EQ(fsearch_preprocess_query_qv_index(q, p.q, b.index, run.context, run.engine), 1);
        EXPECT_EQ(run.context->max_accumulators, r.max_acc);
        EXPECT_EQ(run.context->relevance_first_a, r.first_switch);
        EXPECT_EQ(run.context->relevance_first_b, r.second_switch);
        EXPECT_EQ(run.context->fsearch_a, 20200101u);
        EXPECT_EQ(run.context->fsearch_b, 20991231u);   // date to not given: unchanged
        EXPECT_EQ(run.context->max_results, 200u);
        EXPECT_EQ(q->all_terms, r.all_terms);
        ASSERT_NE(q->fsearch, nullptr);
        ASSERT_EQ(q->fsearch->nb_queries, 2u);
        EXPECT_EQ(nb_ranking_terms_for_field(q, 0), 2u);
        EXPECT_EQ(term_for_field(q, 0, 1), beta);
        EXPECT_EQ(term_for_field(q, 1, 0), gamma);
        EXPECT_EQ(term_for_field(q, 1, 1), QV_NONE);
        EXPECT_EQ(nb_ranking_terms_for_field(q, 2), 0u);
        const internal_bool_query *g = q->fsearch->queries[0];
        EXPECT_EQ(g->group_count, 1u);
        EXPECT_EQ(g->group_terms[1][0], gamma);
        EXPECT_EQ(g->nb_doc_types, 2u);
        EXPECT_EQ(q->fsearch->queries[1]->group_count, 0u);
        EXPECT_EQ(q->fsearch->norm, p.q->norm);
        rm_internal_bool_query(q);
    }
}

TEST(QvIndexFsearchQuery, PreprocessingCutsRunsPastTheFlatLists)
{
    built b({"alpha"});
    parsed_query p;
    p.sub({b.word("alpha")});
    set_at_dl_tab(p.q->term_counts, 0, 1000000);   // far past the list
    set_at_dl_tab(p.q->type_starts, 0, 999999);
    set_at_dl_tab(p.q->type_counts, 0, 5);
    p.q->nb_excluded = 400000;                     // more than the table holds
    runner run;
    run.run(b, p);
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{0}));
}

TEST(QvIndexFsearchQuery, FileGroupingSumsAndAllTermsDrops)
{
    // Documents 1 and 2 are one file; 3 misses beta.
    built b({"gamma", "alpha", "beta", "alpha", "alpha beta"});
    b.fid(2, 1);
    const uint32_t alpha = b.word("alpha"), beta = b.word("beta");
    const float wa = weight_of(b, 3), wb = weight_of(b, 2);
    for (uint32_t level : {0u, 2u}) {
        SCOPED_TRACE(level);
        parsed_query p;
        p.sub({beta, alpha});
        p.q->exhaustiveness = level;
        runner run;
        const uint32_t n = run.run(b, p);
        std::vector<hit> want = {{1, wa + wb, 2}, {3, wa, 1}, {4, wa + wb, 2}};
        if (level == 2)
            want = {{1, wa + wb, 2}, {4, wa + wb, 2}};
        EXPECT_EQ(n, want.size());
        ASSERT_EQ(run.hits().size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(run.hits()[i].doc, want[i].doc);
            EXPECT_FLOAT_EQ(run.hits()[i].weight, want[i].weight);
            EXPECT_EQ(run.hits()[i].matched, want[i].matched);
        }
        EXPECT_EQ(run.result->total, want.size());   // nothing filled: exact
    }
}

TEST(QvIndexFsearchQuery, FilesOfTheBuildAreSeparateHits)
{
    // Each file the build read is a file of its own: one hit per matching document.
    built b({"alpha", "alpha beta", "beta", "alpha"}, true);
    const uint32_t alpha = b.word("alpha"), beta = b.word("beta");
    parsed_query p;
    p.sub({alpha, beta});
    runner run;
    EXPECT_EQ(run.run(b, p), 4u);
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(run.hits()[1].matched, 2);
    EXPECT_EQ(run.result->total, 4u);
}

TEST(QvIndexFsearchQuery, BooleanTermsOfTheBuildsDocumentsAreTheirOwn)
{
    // Boolean terms added to documents of the build, as term updates add them: each
    // document is tested on its own run, not on the first document's.
    built b({"alpha x", "alpha", "alpha x", "alpha"}, true);
    const int32_t x = static_cast<int32_t>(b.word("x"));
    b.bools({{x}, {}, {x}, {}});
    parsed_query p;
    p.sub({b.word("alpha")}).norm_group({uint32_t(x)});
    runner run;
    run.run(b, p);
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{0, 2}));
}

TEST(QvIndexFsearchQuery, SubQueriesAreWeightedAndSummed)
{
    built b({"alpha", "alpha beta", "beta", "gamma"});
    const uint32_t alpha = b.word("alpha"), beta = b.word("beta");
    parsed_query p;
    p.sub({alpha}, {}, {}, 2.0f).sub({beta}, {}, {}, 0.5f);
    runner run;
    ASSERT_EQ(run.run(b, p), 3u);
    const float w = weight_of(b, 2);
    const std::vector<hit> got = run.hits();
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(got[0].weight, 2 * w);
    EXPECT_FLOAT_EQ(got[1].weight, 2.5f * w);
    EXPECT_EQ(got[1].matched, 2);   // one term matched in each sub-query
    EXPECT_FLOAT_EQ(got[2].weight, 0.5f * w);
}

TEST(QvIndexFsearchQuery, DocumentFilters)
{
    // Every document holds alpha. Boolean terms: 0 {x}, 1 {y}, 2 {x, z}, 3 {}, 4 {x, y}.
    built b({"alpha", "alpha", "alpha", "alpha", "alpha", "x y z"});
    const int32_t x = static_cast<int32_t>(b.word("x")), y = static_cast<int32_t>(b.word("y")),
                  z = static_cast<int32_t>(b.word("z"));
    b.bools({{x}, {y}, {x, z}, {}, {x, y}, {}});
    set_doc_type_qv_index_docs(b.index->docs, 2, 7);
    set_at_dl_tab(b.index->docs->groups, 2, 2);
    set_disabled_qv_index_docs(1, b.index->docs);
    const uint32_t alpha = b.word("alpha");
    struct row {
        const char *name;
        std::vector<std::vector<uint32_t>> norm;
        std::vector<uint32_t> excluded, own, types;
        std::vector<uint32_t> want;
    };
    const uint32_t ux = uint32_t(x), uy = uint32_t(y), uz = uint32_t(z);
    const std::vector<row> rows = {
        {"none (1 is disabled)", {}, {}, {}, {}, {0, 2, 3, 4}},
        {"norm group x", {{ux}}, {}, {}, {}, {0, 2, 4}},
        {"norm groups x and (y or z)", {{ux}, {uy, uz}}, {}, {}, {}, {2, 4}},
        {"excluded y", {}, {uy}, {}, {}, {0, 2, 3}},
        {"own group z or y", {}, {}, {uz, uy}, {}, {2, 4}},
        {"type 7", {}, {}, {}, {7}, {2}},
        {"type 0", {}, {}, {}, {0}, {0, 3, 4}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        parsed_query p;
        p.sub({alpha}, r.own, r.types);
        for (const std::vector<uint32_t> &g : r.norm)
            p.norm_group(g);
        for (uint32_t t : r.excluded)
            set_at_dl_tab(p.q->excluded, p.q->nb_excluded++, static_cast<int32_t>(t));
        runner run;
        run.run(b, p);
        EXPECT_EQ(run.docs(), r.want);
    }
}

TEST(QvIndexFsearchQuery, DocumentWithoutGroupHasNoBooleanTerms)
{
    built b({"alpha", "alpha", "x"});
    const int32_t x = static_cast<int32_t>(b.word("x"));
    b.bools({{x}, {x}, {}});
    free_dl_tab(b.index->docs->groups);
    b.index->docs->groups = nullptr;
    parsed_query p;
    p.sub({b.word("alpha")}).norm_group({uint32_t(x)});
    runner run;
    EXPECT_EQ(run.run(b, p), 0u);
}

TEST(QvIndexFsearchQuery, FullAccumulatorKeepsTheFirstDocuments)
{
    // 1200 documents hold common; beta is in 5 and in 1100, past the kept ones.
    std::vector<std::string> texts(1200, "common");
    texts[5] = "common beta";
    texts[1100] = "common beta";
    built b(texts);
    parsed_query p;
    p.sub({b.word("common"), b.word("beta")});
    runner run;
    const uint32_t n = run.run(b, p);
    // 1000 kept; the result keeps every entry; 200 are the context's result bound.
    EXPECT_EQ(run.context->max_accumulators, 1000u);
    ASSERT_EQ(n, 1000u);
    const std::vector<hit> got = run.hits();
    EXPECT_EQ(got.front().doc, 0u);
    EXPECT_EQ(got.back().doc, 999u);
    EXPECT_EQ(got[5].matched, 2);
    EXPECT_FLOAT_EQ(got[5].weight, weight_of(b, 1200) + weight_of(b, 2));
    EXPECT_GE(run.result->total, 1000u);   // inexact: the estimate, not the count

    // The statistics: a full accumulator at position 0.
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_EQ(fsearch_preprocess_query_qv_index(q, p.q, b.index, run.context, run.engine), 1);
    uint32_t total = 0, full = 0;
    EXPECT_EQ(fsearch_accumulator_qv_index(run.engine->fsearch[0], q, b.index, run.context, 0, run.engine, nullptr,
                                           FSEARCH_NO_DATE, FSEARCH_NO_DATE, &total, &full),
              1000u);
    EXPECT_EQ(full, 1u);
    rm_internal_bool_query(q);
}

// A term without postings has no statistics row, so it must not shift the full position the
// Boolean estimators read as a row: the query with such a term first estimates as the query
// without it. 2000 documents hold common, every fourth beta, all but every fifth the
// Boolean term keep: 1600 match common under keep.
TEST(QvIndexFsearchQuery, TermWithoutPostingsDoesNotShiftTheFullPosition)
{
    std::vector<std::string> texts(2000, "common");
    for (uint32_t d = 0; d < 2000; d++) {
        texts[d] += d % 4 == 0 ? " beta" : "";
        texts[d] += d % 5 != 0 ? " keep" : "";
    }
    built b(texts);
    b.boolean_word("keep");
    b.file_counts();
    const uint32_t none = b.index->max_term + 1;   // no postings at all
    parsed_query plain, shifted;
    plain.sub({b.word("common"), b.word("beta")}).norm_group({b.word("keep")});
    shifted.sub({none, b.word("common"), b.word("beta")}).norm_group({b.word("keep")});
    runner r1, r2;
    ASSERT_EQ(r1.run(b, plain), 1000u);
    ASSERT_EQ(r2.run(b, shifted), 1000u);
    EXPECT_EQ(r2.result->total, r1.result->total);
    EXPECT_NEAR(double(r2.result->total), 1600.0, 160.0);
}

TEST(QvIndexFsearchQuery, ExcludedRankingTermDropsTheWholeFile)
{
    // Files: {0}, {1, 2}, {3}; "bad" is in 2 only, so file 1 goes although 1 lacks it.
    built b({"alpha", "alpha", "bad", "alpha"});
    b.fid(2, 1);
    parsed_query p;
    p.sub({b.word("alpha")});
    runner run;
    run.context->fsearch_term = b.word("bad");
    EXPECT_EQ(run.run(b, p), 2u);
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{0, 3}));

    // The estimate scales by kept / (kept + excluded) in 64 bits.
    query_accumulator *acc = init_query_accumulator(4);
    for (uint32_t i = 0; i < 3; i++) {
        acc->docs[i] = i == 2 ? 3 : i;
        acc->unsigned_col[i] = i == 2 ? 3 : i;
        acc->scores[i] = 1.0;
    }
    struct row {
        uint32_t estimate, want;
    };
    for (const row &r : std::vector<row>{{3000000000u, 2000000000u}, {1, 2}}) {
        run.result->total = r.estimate;
        EXPECT_EQ(fsearch_accumulator_to_result_qv_index(run.result, acc, 3, b.index, run.context), 2u);
        EXPECT_EQ(run.result->total, r.want);
    }
    rm_query_accumulator(acc, 0);
}

TEST(QvIndexFsearchQuery, DateRangeAndDateOrderedWalks)
{
    // Dates rise from the first document to the last, but 3 and 4 are out of order and 1
    // is undated: a walk that ends early shows by missing 4.
    built b({"alpha", "alpha", "alpha", "alpha", "alpha"});
    const std::vector<uint32_t> dates = {20200101, 0, 20200301, 20200701, 20200501};
    for (uint32_t d = 0; d < dates.size(); d++)
        b.date(d, dates[d]);
    struct row {
        uint32_t from, to, order;
        std::vector<uint32_t> want;
    };
    const std::vector<row> rows = {
        {20200201, 20200601, 0, {2, 4}},   // order unknown: every posting is read
        {20200201, 20200601, 1, {2}},      // ascending: ends at 3, passing over the undated 1
        {20200201, 20200601, 2, {2, 4}},   // said newest-first, but the dates rise: no stop
        {20200101, 20200201, 1, {0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.order * 100 + r.want.size());
        parsed_query p;
        p.sub({b.word("alpha")});
        p.q->date_from = r.from;
        p.q->date_to = r.to;
        runner run;
        run.context->date_order = r.order;
        run.run(b, p);
        EXPECT_EQ(run.docs(), r.want);
    }
}

TEST(QvIndexFsearchQuery, SortModeOneReadsLaterSlicesOnlyWhenNeeded)
{
    // Two years: three documents in the oldest month, three long after.
    built b({"alpha", "alpha", "alpha", "alpha", "alpha", "alpha"});
    const std::vector<uint32_t> dates = {20130105, 20130110, 20130120, 20131010, 20140301, 20141201};
    for (uint32_t d = 0; d < dates.size(); d++)
        b.date(d, dates[d]);
    struct row {
        uint32_t m, level;
        std::vector<uint32_t> want;
    };
    const std::vector<row> rows = {
        {2, 1, {0, 1}},                 // slice 1 fills: nothing later read
        {3, 1, {0, 1, 2}},
        {4, 1, {0, 1, 2, 3}},           // slice 2 adds 3, slice 3 the rest would exceed
        {10, 1, {0, 1, 2, 3, 4, 5}},
        {2, 2, {0, 1, 3, 4, 5}},        // exhaustive: every slice, each bounded by M
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.m * 10 + r.level);
        parsed_query p;
        p.sub({b.word("alpha")});
        p.q->sort_mode = 1;
        p.q->exhaustiveness = r.level;
        p.q->date_to = 20151231;
        runner run;
        internal_bool_query *q = init_internal_bool_query();
        ASSERT_EQ(fsearch_preprocess_query_qv_index(q, p.q, b.index, run.context, run.engine), 1);
        run.context->max_accumulators = r.m;
        fsearch_multi_acc_qv_index(run.result, q, b.index, run.context, run.engine, nullptr, 0, p.q);
        EXPECT_EQ(run.docs(), r.want);
        rm_internal_bool_query(q);
    }
}

TEST(QvIndexFsearchQuery, MergeJoinsEqualDocumentsAndKeepsOrder)
{
    query_accumulator *a = init_query_accumulator(4), *b = init_query_accumulator(4), *d = init_query_accumulator(1);
    const uint32_t ad[] = {1, 4, 9}, bd[] = {2, 4, 10, 12};
    for (uint32_t i = 0; i < 3; i++) {
        a->docs[i] = a->unsigned_col[i] = ad[i];
        a->scores[i] = 1.0;
        a->signed_col[i] = 1;
    }
    for (uint32_t i = 0; i < 4; i++) {
        b->docs[i] = b->unsigned_col[i] = bd[i];
        b->scores[i] = 0.5;
        b->signed_col[i] = 2;
    }
    b->docs[2] = 9;   // same file id as a's 9 under another internal number
    ASSERT_EQ(merge_accumulators_qv_index(d, a, 3, b, 4, 1, nullptr, 0), 5u);
    const std::vector<uint32_t> want = {1, 2, 4, 9, 12};
    const std::vector<double> scores = {1.0, 0.5, 1.5, 1.5, 0.5};
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(d->unsigned_col[i], want[i]);
        EXPECT_DOUBLE_EQ(d->scores[i], scores[i]);
    }
    EXPECT_EQ(d->signed_col[2], 3);
    EXPECT_EQ(merge_accumulators_qv_index(a, a, 3, b, 4, 0, nullptr, 0), 0u);   // in place is refused

    // The older merge keeps the best max_count, back in merge order.
    ASSERT_EQ(merge_accumulators_qv_index_old(d, a, 3, b, 4, 2, nullptr, 0), 2u);
    EXPECT_EQ(d->unsigned_col[0], 4u);
    EXPECT_EQ(d->unsigned_col[1], 9u);
    // Mode 1 of the oldest merge stops at max_count by ascending id.
    ASSERT_EQ(merge_accumulators_qv_index_very_old(d, a, 3, b, 4, 3, nullptr, 1), 3u);
    EXPECT_EQ(d->docs[2], 4u);
    EXPECT_DOUBLE_EQ(d->scores[2], 1.5);
    for (query_accumulator *x : {a, b, d})
        rm_query_accumulator(x, 0);
}

TEST(QvIndexFsearchQuery, ComparatorsOrderRecords)
{
    const fsearch_sort_record hi{2.0f, 1, 20130101}, lo{1.0f, 0, 20140101}, hi_new{2.0f, 2, 20150101};
    EXPECT_EQ(internal_id_compare(&lo, &hi), -1);
    EXPECT_EQ(closest_newest_compare(&hi, &lo), -1);
    EXPECT_EQ(closest_newest_compare(&hi_new, &hi), -1);
    EXPECT_EQ(closest_oldest_compare(&hi, &hi_new), -1);
    EXPECT_EQ(float_long_compare(&lo, &hi), -1);
    EXPECT_EQ(float_long_compare(&hi, &hi_new), -1);
    EXPECT_EQ(float_long_compare2(&hi, &lo), -1);
    EXPECT_EQ(float_long_compare2(&hi, &hi), 0);
}

TEST(QvIndexFsearchQuery, MonthBeforeIsCalendarArithmetic)
{
    const std::vector<std::pair<uint32_t, uint32_t>> rows = {
        {20240115, 20231215}, {20240315, 20240215}, {20240331, 20240229}, {20230331, 20230228},
        {20241231, 20241130}, {20240101, 20231201},
    };
    for (const auto &[date, want] : rows)
        EXPECT_EQ(month_before_date_fsearch(date), want) << date;
}

TEST(QvIndexFsearchQuery, PhraseCheck)
{
    qv_test::ScratchDir root, outside;
    const std::string has = root.write("has.txt", "The Quick Brown Fox\njumps");
    const std::string big = root.write("big.txt", std::string(200, 'a'));
    const std::string away = outside.write("away.txt", "nothing here");
    ASSERT_EQ(set_phrase_check_root_fsearch(root.path().c_str(), 100), 1);
    auto check = [](const std::string &description, const std::vector<std::string> &phrases) {
        fsearch_parsed_query *p = init_fsearch_parsed_query();
        for (const std::string &ph : phrases) {
            set_at_dl_tab(p->phrase_offsets, p->nb_phrases++, static_cast<int32_t>(p->phrase_buffer->length));
            memcat_d_string(p->phrase_buffer, ph.c_str(), ph.size() + 1);
        }
        const int r = check_compound_fsearch_parsed_query(description.c_str(), p);
        rm_fsearch_parsed_query(p);
        return r;
    };
    struct row {
        std::string description;
        std::vector<std::string> phrases;
        int want;
    };
    const std::vector<row> rows = {
        {"url=" + has + "\ntitle=x", {"quick brown", "fox\njumps"}, 1},
        {"url=" + has, {"quick brown", "lazy dog"}, 0},
        {"url=" + has, {"Quick"}, 0},                 // phrases are compared as stored
        {"url=" + has, {"", "fox"}, 1},               // an empty phrase passes
        {"url=" + has, {}, 1},
        {"path=" + has, {"lazy dog"}, 1},             // no "url=": unread
        {"url=" + root.at("missing.txt"), {"x"}, 1},  // cannot be opened
        {"url=" + away, {"x"}, 1},                    // outside the root: unread
        {"url=" + root.path() + "/.." + outside.path().substr(outside.path().rfind('/')) + "/away.txt", {"x"}, 1},
        {"url=file://" + has, {"lazy"}, 1},           // a scheme is not a path
        {"url=" + big, {"b"}, 1},                     // over the size cap
    };
    for (const row &r : rows)
        EXPECT_EQ(check(r.description, r.phrases), r.want) << r.description;
    ASSERT_EQ(set_phrase_check_root_fsearch(nullptr, 0), 1);
    EXPECT_EQ(check("url=" + has, {"lazy dog"}), 1);  // no root: nothing is read
}

TEST(QvIndexFsearchQuery, AuxIndexDocumentsFollowTheIndexDocuments)
{
    built b({"alpha", "beta"}), aux({"alpha", "beta", "alpha"});
    const uint32_t alpha = b.word("alpha");
    ASSERT_EQ(aux.word("alpha"), alpha);   // both word tables numbered alike
    ASSERT_EQ(switch_aux_qv_index(b.index, aux.index), 1);
    parsed_query p;
    p.sub({alpha});
    runner run;
    EXPECT_EQ(run.run(b, p), 3u);
    std::vector<uint32_t> docs = run.docs();
    std::sort(docs.begin(), docs.end());
    EXPECT_EQ(docs, (std::vector<uint32_t>{0, 2, 4}));
    // Frequencies and document counts of both indexes weigh every hit alike.
    const float w = static_cast<float>(std::pow(std::log(6.0 / 3.0), 2.0));
    for (const hit &h : run.hits())
        EXPECT_FLOAT_EQ(h.weight, w) << h.doc;
    unload_aux_idx_qv_index(b.index);
}

TEST(QvIndexFsearchQuery, OlderGenerationScoring)
{
    // Documents 0 and 1 are one file; alpha twice in 0.
    built b({"alpha alpha", "alpha", "beta"});
    b.fid(1, 0);
    parsed_query p;
    p.sub({b.word("alpha")});
    runner run;
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_EQ(fsearch_preprocess_query_qv_index(q, p.q, b.index, run.context, run.engine), 1);
    query_accumulator *acc = run.engine->fsearch[0];
    uint32_t total = 0, full = 0;
    // Relevance first: every posting adds 1 and the file keeps its best document's score.
    run.context->relevance_first_a = 1;
    ASSERT_EQ(fsearch_accumulator_qv_index_old(acc, q, b.index, run.context, 0, run.engine, nullptr,
                                               FSEARCH_NO_DATE, FSEARCH_NO_DATE, &total, &full),
              1u);
    EXPECT_DOUBLE_EQ(acc->scores[0], 1.0);
    run.context->relevance_first_a = 0;
    ASSERT_EQ(fsearch_accumulator_qv_index_old(acc, q, b.index, run.context, 0, run.engine, nullptr,
                                               FSEARCH_NO_DATE, FSEARCH_NO_DATE, &total, &full),
              1u);
    EXPECT_FLOAT_EQ(static_cast<float>(acc->scores[0]), 3 * weight_of(b, 2));
    // The older conversion with the second switch: the integer part of 50 - 50 / (1 + score).
    acc->scores[0] = 1.0;
    run.context->relevance_first_b = 1;
    ASSERT_EQ(fsearch_accumulator_to_result_qv_index_old(run.result, acc, 1, b.index, run.context, run.engine), 1u);
    EXPECT_EQ(run.hits()[0].weight, 25.0f);
    EXPECT_EQ(run.result->total, 1u);
    rm_internal_bool_query(q);
}

// The estimated total of the whole fielded search against the true count, on 4000 documents
// dated a hundred a day, newest first, from 31 January 2014 back into December 2013. Document
// d holds "even" when d is even, "third" of 3, "seventh" of 7, and "keep" (also a Boolean
// term) unless d is a multiple of 5. Tolerances are loose where the estimators guess most:
// every term required, and a Boolean filter that later terms never test.
TEST(QvIndexFsearchQuery, EstimatedTotalsFollowTrueCounts)
{
    const uint32_t n = 4000;
    const auto date_of = [](uint32_t d) {
        const uint32_t k = d / 100;
        return k < 31 ? 20140131 - k : 20131231 - (k - 31);
    };
    std::vector<std::string> texts;
    for (uint32_t d = 0; d < n; d++) {
        std::string t = "doc";
        t += d % 2 == 0 ? " even" : "";
        t += d % 3 == 0 ? " third" : "";
        t += d % 7 == 0 ? " seventh" : "";
        t += d % 5 != 0 ? " keep" : "";
        texts.push_back(t);
    }
    built b(texts);
    const uint32_t keep = b.word("keep");
    for (uint32_t d = 0; d < n; d++)
        b.date(d, date_of(d));
    b.boolean_word("keep");
    b.file_counts();
    const auto holds = [](uint32_t d, const std::string &w) {
        return w == "even" ? d % 2 == 0 : w == "third" ? d % 3 == 0 : d % 7 == 0;
    };
    struct c {
        const char *name;
        std::vector<std::string> words;
        uint32_t from, to;
        bool filtered, all, searchable;
        double tolerance;
    } cases[] = {
        {"one word", {"even"}, 0, 0, false, false, false, 0.02},
        {"one word in January", {"even"}, 20140101, 20140131, false, false, false, 0.10},
        {"two words, either", {"seventh", "third"}, 0, 0, false, false, false, 0.25},
        {"two words, both", {"seventh", "third"}, 0, 0, false, true, false, 0.5},
        {"one word, searchable filter", {"even"}, 0, 0, true, false, true, 0.10},
        {"two words, Boolean filter", {"seventh", "even"}, 0, 0, true, false, false, 0.5},
    };
    for (const c &x : cases) {
        SCOPED_TRACE(x.name);
        parsed_query p;
        std::vector<uint32_t> terms;
        for (const std::string &w : x.words)
            terms.push_back(b.word(w.c_str()));
        p.sub(terms);
        if (x.filtered)
            p.norm_group({keep});
        p.q->date_from = x.from;
        p.q->date_to = x.to;
        p.q->exhaustiveness = x.all ? 2 : 0;
        p.q->searchable_bool = x.searchable ? 1 : 0;
        uint32_t truth = 0;
        for (uint32_t d = 0; d < n; d++) {
            uint32_t matched = 0;
            for (const std::string &w : x.words)
                matched += holds(d, w);
            const bool in_range = x.from == 0 || (date_of(d) >= x.from && date_of(d) <= x.to);
            truth += in_range && (!x.filtered || d % 5 != 0) && (x.all ? matched == x.words.size() : matched > 0);
        }
        runner run;
        run.run(b, p);
        ASSERT_GT(truth, 0u);
        const uint32_t estimate = run.result->total;
        EXPECT_NEAR(double(estimate), double(truth), x.tolerance * truth + 1);
        RecordProperty(x.name, std::to_string(estimate) + " of " + std::to_string(truth));
    }
}
