#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

// An accumulation with its own storage, and a term over a posting vector.
struct acc_store {
    std::vector<uint32_t> docs;
    std::vector<double> scores;
    accumulation acc{};
    explicit acc_store(uint32_t capacity) : docs(capacity + 1), scores(capacity + 1)
    {
        acc = {docs.data(), scores.data(), 0};
    }
    std::vector<uint32_t> doc_list() const { return {docs.begin(), docs.begin() + acc.n}; }
};

accumulation_term term_of(const std::vector<uint32_t> &postings, double weight)
{
    accumulation_term t{};
    t.postings = postings.data();
    t.count = static_cast<uint32_t>(postings.size() / 2);
    t.width = 2;
    t.weight = weight;
    return t;
}

// Runs the terms through the accumulation as a query does, the two stores taking turns.
struct accumulator_run {
    acc_store a, b;
    accumulation *cur, *next;
    uint32_t capacity;
    explicit accumulator_run(uint32_t m) : a(m), b(m), cur(&a.acc), next(&b.acc), capacity(m) {}
    void add(const accumulation_term &t)
    {
        if (accumulate_term_qv_index(cur, next, capacity, &t))
            std::swap(cur, next);
    }
    std::vector<uint32_t> docs() const { return {cur->docs, cur->docs + cur->n}; }
    double score_of(uint32_t d) const
    {
        for (uint32_t k = 0; k < cur->n; ++k)
            if (cur->docs[k] == d)
                return cur->scores[k];
        return -1.0;
    }
};

}  // namespace

TEST(QvIndexAccumulatorQuery, WordWeightTable)
{
    struct row {
        uint32_t n, ft;
        double want;
    } rows[] = {
        {9, 1, 5.3019},     // (ln 10)^2
        {9, 9, 0.0111},     // a word in every document still counts
        {1000, 1000, 1e-6}, // (ln(1001/1000))^2, positive
        {9, 0, 0.0},        // no postings: never scored
    };
    for (const row &r : rows) {
        double w = word_weight_qv_index(r.n, r.ft);
        EXPECT_NEAR(w, r.want, 1e-4) << r.n << " " << r.ft;
        if (r.ft != 0) {
            EXPECT_GT(w, 0.0);
        }
    }
    EXPECT_DOUBLE_EQ(word_weight_qv_index(9, 1), std::log(10.0) * std::log(10.0));
    EXPECT_DOUBLE_EQ(get_doc_weight_qv_index(nullptr, 7), 1.0);
    EXPECT_EQ(next_doc_internal_qv_index(), 1);
}

TEST(QvIndexAccumulatorQuery, SkipsInPostingsAndAccumulators)
{
    const std::vector<uint32_t> p3 = {3, 1, 0, 7, 2, 0, 12, 1, 0};   // width 3
    struct row {
        uint32_t pos, doc, want;
    } rows[] = {{0, 0, 0}, {0, 3, 0}, {0, 4, 1}, {1, 7, 1}, {2, 7, 2}, {0, 12, 2}, {0, 13, QV_NONE}, {3, 0, QV_NONE}};
    for (const row &r : rows)
        EXPECT_EQ(skip_doc_doc_list(p3.data(), 3, 3, r.pos, r.doc), r.want) << r.pos << " " << r.doc;
    EXPECT_EQ(skip_doc_doc_list(nullptr, 0, 2, 0, 0), QV_NONE);

    const uint32_t docs[] = {2, 5, 9, 14};
    EXPECT_EQ(skip_pos_accumulator(docs, 4, 0, 5), 1u);
    EXPECT_EQ(skip_pos_accumulator(docs, 4, 0, 2), 1u);   // strictly after pos
    EXPECT_EQ(skip_pos_accumulator(docs, 4, 1, 10), 3u);
    EXPECT_EQ(skip_pos_accumulator(docs, 3, 1, 10), 0u);  // bound cuts 14 off
    EXPECT_EQ(skip_pos_accumulator(docs, 4, 3, 0), 0u);
}

// With M = 2 the first word's documents 1, 5, 9 leave 1 and 5; a second word in 5 and 9
// raises 5 only.
TEST(QvIndexAccumulatorQuery, FullAccumulatorsOnlyRaise)
{
    const double w1 = word_weight_qv_index(9, 3), w2 = word_weight_qv_index(9, 2);
    const std::vector<uint32_t> first = {1, 1, 5, 1, 9, 1}, second = {5, 2, 9, 1};
    accumulator_run run(2);
    run.add(term_of(first, w1));
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{1, 5}));
    run.add(term_of(second, w2));
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{1, 5}));
    EXPECT_DOUBLE_EQ(run.score_of(1), w1);
    EXPECT_DOUBLE_EQ(run.score_of(5), w1 + 2 * w2);
}

// The merge pass in its cases: new documents before, between and after the current ones,
// equal documents summed, and an accumulation that fills in the middle of a term.
TEST(QvIndexAccumulatorQuery, MergePassTable)
{
    struct row {
        const char *name;
        uint32_t m;
        std::vector<uint32_t> first, second;
        std::vector<uint32_t> want_docs;
        std::vector<double> want_scores;   // weight 1 for both terms
    } rows[] = {
        {"interleaved", 10, {2, 1, 6, 1}, {1, 1, 2, 3, 4, 1, 8, 2}, {1, 2, 4, 6, 8}, {1, 4, 1, 1, 2}},
        {"second empty", 10, {2, 1}, {}, {2}, {1}},
        {"fills with both left", 3, {4, 1, 8, 1}, {1, 1, 4, 2, 6, 1, 8, 5}, {1, 4, 8}, {1, 3, 6}},
        {"fills after the current", 3, {1, 1}, {2, 1, 3, 1, 4, 1}, {1, 2, 3}, {1, 1, 1}},
        {"tf 2 of a rare word", 4, {7, 2}, {}, {7}, {2}},
    };
    for (const row &r : rows) {
        accumulator_run run(r.m);
        run.add(term_of(r.first, 1.0));
        run.add(term_of(r.second, 1.0));
        EXPECT_EQ(run.docs(), r.want_docs) << r.name;
        for (size_t i = 0; i < r.want_docs.size() && i < run.cur->n; ++i)
            EXPECT_DOUBLE_EQ(run.cur->scores[i], r.want_scores[i]) << r.name << " " << i;
    }
}

// A rejected document neither opens an entry nor takes room; documents already accumulated
// are raised without being asked again once the accumulators are full.
TEST(QvIndexAccumulatorQuery, FilterAndDocumentWordWeights)
{
    auto odd_only = [](void *, uint32_t d) { return (d & 1) != 0; };
    const std::vector<uint32_t> first = {1, 1, 2, 1, 3, 1, 4, 1, 5, 1};
    accumulator_run run(2);
    accumulation_term t = term_of(first, 1.0);
    t.accept = +odd_only;
    run.add(t);
    EXPECT_EQ(run.docs(), (std::vector<uint32_t>{1, 3}));

    // A group that accepts nothing rejects every document.
    accumulator_run none(5);
    accumulation_term r = term_of(first, 1.0);
    r.accept = [](void *, uint32_t) { return false; };
    none.add(r);
    EXPECT_EQ(none.cur->n, 0u);

    // tf x (1 + G(base + d)) x weight; beyond the table G is 0.
    const float g[] = {0.f, 0.f, 0.f, 0.5f, 0.f, 1.f};
    const std::vector<uint32_t> p = {1, 2, 3, 1, 9, 1};
    accumulator_run wr(5);
    accumulation_term wt = term_of(p, 2.0);
    wt.doc_word_weights = g;
    wt.doc_word_weights_size = 6;
    wt.base = 2;
    wr.add(wt);
    EXPECT_DOUBLE_EQ(wr.score_of(1), 2 * 1.5 * 2.0);   // G[3]
    EXPECT_DOUBLE_EQ(wr.score_of(3), 1 * 2.0 * 2.0);   // G[5]
    EXPECT_DOUBLE_EQ(wr.score_of(9), 1 * 1.0 * 2.0);   // G[11] is beyond the table
}

namespace {

constexpr int32_t END = static_cast<int32_t>(QV_INDEX_DOCS_END);

// Four documents, each its own group: Boolean terms 10 and 11 on 0, 11 on 1, none on 2,
// 12 on 3; types 0, 1, 2, 1; document 3 disabled.
struct filter_index {
    qv_index *index = init_qv_index();
    filter_index()
    {
        qv_index_docs *docs = init_qv_index_docs(4);
        const unsigned types[] = {0, 1, 2, 1};
        for (uint32_t d = 0; d < 4; ++d) {
            store_info_qv_index_docs(docs, d, "", 0, END);
            set_doc_type_qv_index_docs(docs, d, types[d]);
            set_at_dl_tab(docs->groups, d, static_cast<int32_t>(d));
        }
        const int32_t r0[] = {10, 11, END}, r1[] = {11, END}, r3[] = {12, END};
        add_bt_qv_index_docs(r0, 3, 0, docs);
        add_bt_qv_index_docs(r1, 2, 1, docs);
        add_bt_qv_index_docs(&END, 1, 2, docs);
        add_bt_qv_index_docs(r3, 2, 3, docs);
        set_disabled_qv_index_docs(3, docs);
        index->docs = docs;
    }
    ~filter_index()
    {
        rm_qv_index_docs(index->docs, index->docs->owner);
        index->docs = nullptr;
        rm_qv_index(index, 0);
    }
};

}  // namespace

TEST(QvIndexAccumulatorQuery, BooleanFiltersTable)
{
    filter_index fx;
    struct row {
        const char *name;
        std::vector<std::vector<uint32_t>> groups;   // groups 1 and up
        std::vector<uint32_t> types;
        uint32_t required_sets;
        std::vector<bool> want;                       // documents 0 .. 5
    } rows[] = {
        {"no filter", {}, {}, 0, {true, true, true, false, true, true}},
        {"one group", {{11}}, {}, 0, {true, true, false, false, false, false}},
        {"two groups", {{11}, {10, 12}}, {}, 0, {true, false, false, false, false, false}},
        {"empty group", {{}}, {}, 0, {false, false, false, false, false, false}},
        {"types 1 and 2", {}, {1, 2}, 0, {false, true, true, false, false, false}},
        {"type 0 past the table", {}, {0}, 0, {true, false, false, false, true, true}},
        {"sets without fast_sets", {}, {}, 1, {false, false, false, false, false, false}},
    };
    for (const row &r : rows) {
        // The record is filled by hand: only the fields the filters read.
        std::vector<uint32_t> sizes = {0};
        std::vector<uint32_t *> terms = {nullptr};
        std::vector<std::vector<uint32_t>> groups = r.groups;
        for (auto &g : groups) {
            sizes.push_back(static_cast<uint32_t>(g.size()));
            terms.push_back(g.empty() ? nullptr : g.data());
        }
        std::vector<uint32_t> types = r.types;
        internal_bool_query q{};
        q.group_count = static_cast<uint32_t>(groups.size());
        q.group_sizes = sizes.data();
        q.group_terms = terms.data();
        q.doc_types = types.data();
        q.nb_doc_types = static_cast<uint32_t>(types.size());
        dl_tab *sets = init_dl_tab(10);
        set_at_dl_tab(sets, 0, 7);
        q.required_sets = sets;
        q.nb_required_sets = r.required_sets;
        bool_doc_filter f;
        ASSERT_EQ(init_bool_doc_filter(&f, &q, fx.index, nullptr), 1);
        for (uint32_t d = 0; d < r.want.size(); ++d)
            EXPECT_EQ(accept_bool_doc_filter(&f, d), r.want[d]) << r.name << " document " << d;
        rm_bool_doc_filter(&f);
        free_dl_tab(sets);
    }
}

TEST(QvIndexAccumulatorQuery, RankTermsTable)
{
    struct row {
        const char *name;
        std::vector<uint32_t> freqs;
        uint32_t max_terms, divisor, nb_docs;
        std::vector<uint32_t> want;   // positions kept, in order
    } rows[] = {
        // The four rarest (sum 10) and 500, the first to bring the sum to T = 100.
        {"four and one frequent", {500, 3, 1, 50, 4, 2}, 4, 5, 1000, {2, 5, 1, 4, 0}},
        {"T raised to 20", {500, 3, 1, 50, 4, 2}, 4, 5, 40, {2, 5, 1, 4, 3}},
        {"sum reached", {60, 70, 80}, 2, 1, 1000, {0, 1}},
        {"no divisor", {500, 3, 1, 50, 4, 2}, 4, 0, 1000, {2, 5, 1, 4}},
        {"none reaches T: the last", {5, 1, 2, 3}, 2, 1, 1000, {1, 2, 0}},
        {"no limit", {7, 7, 1}, QV_NONE, 5, 1000, {2, 0, 1}},
        {"nothing", {}, 4, 5, 1000, {}},
    };
    for (const row &r : rows) {
        std::vector<uint32_t> order(r.freqs.size() + 1);
        uint32_t n = rank_terms_qv_index(order.data(), r.freqs.data(), static_cast<uint32_t>(r.freqs.size()),
                                         r.max_terms, r.divisor, r.nb_docs);
        order.resize(n);
        EXPECT_EQ(order, r.want) << r.name;
    }
}

// Of equal scores at the cut-off the lower document ids stay; a reused heap starts empty.
TEST(QvIndexAccumulatorQuery, HeapKeepsLowerDocumentsOnTies)
{
    qv_query_heap *heap = init_qv_query_heap(2);
    ASSERT_NE(heap, nullptr);
    uint32_t docs[] = {3, 5, 8, 9};
    double scores[] = {1.0, 1.0, 1.0, 0.5};
    for (int round = 0; round < 2; ++round) {
        accumulation a{docs, scores, 4};
        EXPECT_EQ(fill_heap_qv_index(heap, &a, nullptr), 4u);
        std::vector<int32_t> kept;
        int32_t id;
        double w;
        while (pop_qv_query_heap(heap, &id, &w))
            kept.push_back(id);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, (std::vector<int32_t>{3, 5})) << round;
        scores[3] = 0.25;
    }
    rm_qv_query_heap(heap, heap->owner);
}
