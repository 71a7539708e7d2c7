/*
 * Checks how scored documents move from a query heap into a query result, and how that result is
 * formatted, merged with a second one, cleared and released. The objects are built by hand, so no
 * index is searched: a test pushes document and weight pairs or fills the result's tables, sets
 * the context, makes the call and reads the result back. The flush tests settle order and
 * normalisation. The merge tests join a result from a main index with one from an auxiliary index,
 * whose document numbers are shifted by 100. Alerts, the Boolean query and the transparency hang
 * off the result and are cleared or merged along with it.
 */
#include "qvidx/qv_index/qv_index_query_result.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_transparency.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

// Owns one result, heap, context and output string for a test. The destructor passes each object's
// own owner back, because rm_query_result keeps an object when the owner given does not match.
struct Fixture {
    query_result *r = init_query_result();
    qv_query_heap *heap = init_qv_query_heap(10);
    query_context *context = init_query_context();
    d_string *out = init_d_string(100);
    ~Fixture() {
        rm_query_result(r, r->owner);
        rm_qv_query_heap(heap, heap->owner);
        rm_query_context(context, context->owner);
        free_d_string(out);
    }
    // Reads just the first count entries, since the table behind them can be longer and hold
    // values that are not part of the result.
    std::vector<int32_t> docs() const {
        std::vector<int32_t> v;
        for (uint32_t i = 0; i < r->count; ++i)
            v.push_back(get_at_dl_tab(r->docs, i));
        return v;
    }
    // Goes through get_doc_cosine_query_result, not the weights table, so the accessor is checked
    // along with the stored values.
    std::vector<float> weights() const {
        std::vector<float> v;
        for (uint32_t i = 0; i < r->count; ++i) {
            float w = 0;
            get_doc_cosine_query_result(r, i, &w);
            v.push_back(w);
        }
        return v;
    }
};

TEST(QueryResult, FlushByWeightDescendingAndNormalised)
{
    // With normalisation each weight is divided by the largest weight plus one. Here the largest
    // is 2.0, so the divisor is 3 and 2.0, 1.0 and 0.5 become 2/3, 1/3 and 1/6.
    for (int normalise : {0, 1}) {
        Fixture f;
        f.context->normalise = normalise;
        push_qv_query_heap(f.heap, 7, 0.5);
        push_qv_query_heap(f.heap, 8, 2.0);
        push_qv_query_heap(f.heap, 9, 1.0);
        EXPECT_EQ(flush_tqheap_into_query_result(f.r, f.heap, f.context, 0), 3u);
        // The flush drains the heap, so the same heap can serve a further query without old
        // entries turning up in it.
        EXPECT_EQ(f.heap->count, 0u);
        EXPECT_EQ(f.docs(), (std::vector<int32_t>{8, 9, 7}));
        if (normalise)
            EXPECT_EQ(f.weights(), (std::vector<float>{2.0f / 3, 1.0f / 3, 1.0f / 6}));
        else
            EXPECT_EQ(f.weights(), (std::vector<float>{2.0f, 1.0f, 0.5f}));
    }
}

TEST(QueryResult, FlushByWeightNormalisesTheTransparency)
{
    Fixture f;
    f.context->normalise = 1;
    idx_transparency *t = get_transparency_query_result(f.r);
    t->nb_terms = 1;
    // Two documents contributed to term 0, so just the first two relevances set below belong to it
    // and may be rescaled.
    set_at_dl_tab(t->nb_docs_term_contributed, 0, 2);
    df_tab *rels = term_relevances_idx_transparency(t, 0);
    set_at_df_tab(rels, 0, 3.0f);
    set_at_df_tab(rels, 1, 1.5f);
    set_at_df_tab(rels, 2, 9.0f);   // beyond the count: untouched
    push_qv_query_heap(f.heap, 1, 2.0);
    push_qv_query_heap(f.heap, 2, 1.0);
    // The largest weight is again 2.0, so the divisor is 3 for the document weights and the term
    // relevances alike: 3.0 becomes 1.0 and 1.5 becomes 0.5. The flush also records its two
    // documents in the transparency.
    flush_tqheap_into_query_result(f.r, f.heap, f.context, 1);
    EXPECT_EQ(t->nb_docs, 2u);
    float v = 0;
    get_df_tab(t->relevances, 0, &v);
    EXPECT_FLOAT_EQ(v, 2.0f / 3);
    get_df_tab(rels, 0, &v);
    EXPECT_FLOAT_EQ(v, 1.0f);
    get_df_tab(rels, 1, &v);
    EXPECT_FLOAT_EQ(v, 0.5f);
    get_df_tab(rels, 2, &v);
    EXPECT_FLOAT_EQ(v, 9.0f);
}

TEST(QueryResult, FlushByDateOrders)
{
    // document: date, weight
    struct Doc { int32_t id; int32_t date; double weight; };
    // Documents 1 and 2 share date 20, which tests the order by weight within a date. Documents 0
    // and 3 share the integer weight 2, which tests the order by date within a weight.
    const std::vector<Doc> docs{{0, 10, 2.9}, {1, 20, 1.0}, {2, 20, 3.5}, {3, 5, 2.1}};
    // order 2 sorts by falling date, 1 by rising date, and 0 leaves the order in which the heap
    // gives its entries up. With relevance_first the integer part of the weight is compared before
    // the date, larger first in both date orders.
    struct Case { uint32_t order; int relevance_first; std::vector<int32_t> expected; };
    const std::vector<Case> cases{
        {2, 0, {2, 1, 0, 3}},   // newest first, larger weight first within a date
        {2, 1, {2, 0, 3, 1}},   // integer weight 3, then 2 (dates 10, 5 descending), then 1
        {1, 1, {2, 3, 0, 1}},   // 2.9 and 2.1 tie at 2: the older document first
        {1, 0, {3, 0, 1, 2}},   // oldest first, smaller weight first within a date
        {0, 0, {1, 3, 0, 2}},   // pop order: ascending weight
    };
    for (const Case &c : cases) {
        // A new fixture for each case keeps the result and the context settings of one case out of
        // the next.
        Fixture f;
        dl_tab *dates = init_dl_tab(4);
        for (const Doc &d : docs) {
            // The dates table is indexed by document number, not by position in the heap or in the
            // result.
            set_at_dl_tab(dates, static_cast<uint32_t>(d.id), d.date);
            push_qv_query_heap(f.heap, d.id, d.weight);
        }
        f.context->date_order = c.order;
        f.context->relevance_first_b = c.relevance_first;
        // This call passes 0 ahead of the context and is steered by relevance_first_b; the
        // normalisation test below passes 2 and sets relevance_first_a.
        EXPECT_EQ(flush_sortedbyDate_tqheap_into_query_result(f.r, f.heap, dates, nullptr, 0, f.context), 4u);
        EXPECT_EQ(f.docs(), c.expected) << "order " << c.order << " relevance first " << c.relevance_first;
        EXPECT_EQ(f.heap->count, 0u);
        free_dl_tab(dates);
    }
}

TEST(QueryResult, FlushByDateNormalisesOnlyWithoutSecondTableOrRelevanceFirst)
{
    struct Case { int relevance_first; bool second; float expected; };
    // A single document of weight 3.0 normalises to 3 / (3 + 1) = 0.75. Sorting by relevance
    // first, or giving a second dates table, leaves the raw 3.0 even though normalise is set.
    for (const Case &c : std::vector<Case>{{0, false, 0.75f}, {1, false, 3.0f}, {0, true, 3.0f}}) {
        Fixture f;
        dl_tab *dates = init_dl_tab(4);
        dl_tab *dates2 = init_dl_tab(4);
        f.context->normalise = 1;
        f.context->date_order = 2;
        f.context->relevance_first_a = c.relevance_first;
        push_qv_query_heap(f.heap, 0, 3.0);
        flush_sortedbyDate_tqheap_into_query_result(f.r, f.heap, dates, c.second ? dates2 : nullptr, 2, f.context);
        EXPECT_EQ(f.weights(), std::vector<float>{c.expected});
        free_dl_tab(dates);
        free_dl_tab(dates2);
    }
}

TEST(QueryResult, FlushByDateWithoutDatesTableSortsAsDateZero)
{
    Fixture f;
    f.context->date_order = 2;
    push_qv_query_heap(f.heap, 4, 1.0);
    push_qv_query_heap(f.heap, 5, 2.0);
    // A null dates table is accepted. Both documents then count as equally old, so the larger
    // weight decides and 5 comes before 4.
    EXPECT_EQ(flush_sortedbyDate_tqheap_into_query_result(f.r, f.heap, nullptr, nullptr, 0, f.context), 2u);
    EXPECT_EQ(f.docs(), (std::vector<int32_t>{5, 4}));
}

TEST(QueryResult, FormatText)
{
    Fixture f;
    // A null format is accepted, and an empty result gives the heading alone. The line break
    // stands before each document line, not after it, so the text never ends in one.
    format_query_result(f.out, f.r, nullptr, nullptr);
    EXPECT_STREQ(get_buff_d_string(f.out), "Number of documents: 0");
    f.r->count = 2;
    // The text shows external ids, so the internal docs table can stay unset here.
    set_at_dl_tab(f.r->extern_ids, 0, 41);
    set_at_df_tab(f.r->weights, 0, 0.5f);
    set_at_dl_tab(f.r->extern_ids, 1, 42);
    set_at_df_tab(f.r->weights, 1, 0.25f);
    query_result_format *format = init_query_result_format();
    // Writes into the string used above; the expected text shows that the earlier content is
    // replaced, not extended.
    format_query_result(f.out, f.r, nullptr, format);
    EXPECT_STREQ(get_buff_d_string(f.out), "Number of documents: 2\nDoc: 41\t0.500000\nDoc: 42\t0.250000");
    EXPECT_EQ(get_external_doc_id_query_result(f.r, 1), 42);
    rm_query_result_format(format, format->owner);
}

TEST(QueryResult, AlertsTextAndClear)
{
    Fixture f;
    query_alert_result *alerts = f.r->alerts;
    // Alerts are grouped by key in the order in which the keys first appear, so the second "a"
    // message joins the first although "b" came between them. Keys are compared with case, which
    // makes "A" a group of its own.
    EXPECT_EQ(add_query_alert_result(alerts, "a", "one"), 1);
    add_query_alert_result(alerts, "b", "three");
    add_query_alert_result(alerts, "a", "two");
    add_query_alert_result(alerts, "A", "case matters");
    to_string_query_alert_result(f.out, alerts);
    EXPECT_STREQ(get_buff_d_string(f.out),
                 "ALERT=a\none\ntwo\nEND_ALERT\nALERT=b\nthree\nEND_ALERT\nALERT=A\ncase matters\nEND_ALERT\n");
    // Clearing the result empties its alerts but keeps the alert object, so the pointer taken
    // above stays usable for the additions below.
    clear_query_result(f.r);
    to_string_query_alert_result(f.out, alerts);
    EXPECT_STREQ(get_buff_d_string(f.out), "");
    add_query_alert_result(alerts, "c", "x");
    to_string_query_alert_result(f.out, alerts);
    EXPECT_STREQ(get_buff_d_string(f.out), "ALERT=c\nx\nEND_ALERT\n");
}

TEST(QueryResult, NormBoolQueryCopyAndClear)
{
    norm_bool_query *src = init_norm_bool_query();
    norm_bool_query *dst = init_norm_bool_query();
    // A stale count in the target shows that copying an empty query resets it to 0 and does not
    // leave the old groups standing.
    dst->nb_groups = 5;
    copy_norm_bool_query(dst, src);
    EXPECT_EQ(dst->nb_groups, 0u);
    // Two groups of different length, {11, 12} and {13}, so that a copy mixing up group and
    // position would be noticed.
    src->nb_groups = 2;
    set_at_dl_tab(src->group_sizes, 0, 2);
    set_at_dl2_tab(src->terms, 0, 0, 11);
    set_at_dl2_tab(src->terms, 0, 1, 12);
    set_at_dl_tab(src->group_sizes, 1, 1);
    set_at_dl2_tab(src->terms, 1, 0, 13);
    copy_norm_bool_query(dst, src);
    EXPECT_EQ(dst->nb_groups, 2u);
    EXPECT_EQ(get_at_dl_tab(dst->group_sizes, 0), 2);
    EXPECT_EQ(get_at_dl2_tab(dst->terms, 0, 1), 12);
    EXPECT_EQ(get_at_dl2_tab(dst->terms, 1, 0), 13);
    // Clearing resets the group sizes as well as the count; otherwise a group added later could
    // start with an old size.
    clear_norm_bool_query(dst);
    EXPECT_EQ(dst->nb_groups, 0u);
    EXPECT_EQ(get_at_dl_tab(dst->group_sizes, 0), 0);
    free_norm_bool_query(src);
    free_norm_bool_query(dst);
}

// Hand-made document tables: the merges read only the external ids and dates.
struct TwoIndexes {
    // The empty braces set all members to zero or null. The destructor relies on this, as it hands
    // aux_docs.extern_ids to free_dl_tab even when the constructor made no such table.
    qv_index_docs main_docs{};
    qv_index_docs aux_docs{};
    qv_index main{};
    qv_index aux{};
    // Main document i has external id 1000 + i and date i. Auxiliary document i has date 200 + i,
    // newer than all main ones, and external id 5000 + i if aux_ids is set.
    TwoIndexes(bool aux_ids) {
        main_docs.extern_ids = init_dl_tab(100);
        main_docs.dates = init_dl_tab(100);
        for (uint32_t i = 0; i < 100; ++i) {
            set_at_dl_tab(main_docs.extern_ids, i, static_cast<int32_t>(1000 + i));
            set_at_dl_tab(main_docs.dates, i, static_cast<int32_t>(i));
        }
        if (aux_ids) {
            aux_docs.extern_ids = init_dl_tab(10);
            for (uint32_t i = 0; i < 10; ++i)
                set_at_dl_tab(aux_docs.extern_ids, i, static_cast<int32_t>(5000 + i));
        }
        aux_docs.dates = init_dl_tab(10);
        for (uint32_t i = 0; i < 10; ++i)
            set_at_dl_tab(aux_docs.dates, i, static_cast<int32_t>(200 + i));
        // The indexes point at sibling members of this object, and the destructor frees the
        // tables, so an instance must not be copied.
        main.docs = &main_docs;
        aux.docs = &aux_docs;
    }
    ~TwoIndexes() {
        free_dl_tab(main_docs.extern_ids);
        free_dl_tab(main_docs.dates);
        free_dl_tab(aux_docs.extern_ids);
        free_dl_tab(aux_docs.dates);
    }
};

// The weights must be at least as many as the documents. total is given apart from count because a
// result can list fewer documents than were found. Each value is ten times its document number,
// which lets a test follow it through a merge.
void fill(query_result *r, std::vector<int32_t> docs, std::vector<float> weights, uint32_t total) {
    r->count = static_cast<uint32_t>(docs.size());
    r->total = total;
    for (uint32_t i = 0; i < r->count; ++i) {
        set_at_dl_tab(r->docs, i, docs[i]);
        set_at_df_tab(r->weights, i, weights[i]);
        set_at_dl_tab(r->doc_values, i, docs[i] * 10);
    }
}

TEST(QueryResult, MergeByConcatenation)
{
    for (bool aux_ids : {true, false}) {
        TwoIndexes ix(aux_ids);
        Fixture f;
        query_result *a = init_query_result();
        query_result *b = init_query_result();
        fill(a, {5, 1, 9}, {3, 2, 1}, 30);
        fill(b, {2, 0}, {9, 8}, 4);
        // The second list is appended after the first without comparing weights, so 9 and 8 stay
        // behind 1. Its documents 2 and 0 are shifted by 100 to 102 and 100, and the totals add up
        // to 30 + 4 = 34.
        EXPECT_EQ(merge_query_result_qv_index(f.r, a, b, nullptr, 100, f.context, &ix.main, &ix.aux, 0), 5u);
        EXPECT_EQ(f.r->total, 34u);
        EXPECT_EQ(f.docs(), (std::vector<int32_t>{5, 1, 9, 102, 100}));
        EXPECT_EQ(f.weights(), (std::vector<float>{3, 2, 1, 9, 8}));
        // The value moves with its document but is not renumbered: 2 * 10 = 20, although the
        // document is now 102.
        EXPECT_EQ(get_at_dl_tab(f.r->doc_values, 3), 20);
        if (aux_ids) {
            EXPECT_EQ(get_external_doc_id_query_result(f.r, 0), 1005);
            EXPECT_EQ(get_external_doc_id_query_result(f.r, 4), 5000);
        } else {
            // When the auxiliary index has no external ids, even a document of the main index gets
            // 0.
            EXPECT_EQ(get_external_doc_id_query_result(f.r, 0), 0);
        }
        rm_query_result(a, 0);
        rm_query_result(b, 0);
    }
}

TEST(QueryResult, MergeIntoItsOwnFirstInput)
{
    TwoIndexes ix(true);
    Fixture f;
    query_result *b = init_query_result();
    fill(f.r, {5, 1}, {3, 2}, 2);
    fill(b, {2}, {9}, 1);
    // The target is also the first input, so the merge must keep the entries 5 and 1 and the total
    // 2 while it writes to the same result.
    EXPECT_EQ(merge_query_result_qv_index(f.r, f.r, b, nullptr, 100, f.context, &ix.main, &ix.aux, 0), 3u);
    EXPECT_EQ(f.docs(), (std::vector<int32_t>{5, 1, 102}));
    EXPECT_EQ(f.r->total, 3u);
    rm_query_result(b, 0);
}

TEST(QueryResult, MergeByReRankingKeepsMaximumAndMergesTransparency)
{
    TwoIndexes ix(true);
    Fixture f;
    query_engine *engine = init_query_engine();
    // The five documents are first cut to the three largest weights, 9, 8 and 3, and then sorted
    // by date. Document 9 has a later date than document 5 but is dropped for its weight of 1.
    f.context->max_results = 3;
    f.context->date_order = 2;   // newest first: aux dates (200+) above the main ones
    query_result *a = init_query_result();
    query_result *b = init_query_result();
    fill(a, {5, 1, 9}, {3, 2, 1}, 30);
    fill(b, {2, 0}, {9, 8}, 4);
    // Both inputs carry term 77, so the merged transparency must hold one term with the
    // contributions of both, those of the first input ahead.
    for (query_result *x : {a, b}) {
        idx_transparency *t = x->transparency;
        t->nb_terms = 1;
        set_at_dl_tab(t->term_ids, 0, 77);
        set_at_dd_string(t->term_tokens, 0, "cat");
        set_at_dl_tab(t->nb_docs_term_contributed, 0, 1);
        set_at_dl_tab(term_docs_idx_transparency(t, 0), 0, x == a ? 5 : 2);
        set_at_df_tab(term_relevances_idx_transparency(t, 0), 0, x == a ? 3.0f : 9.0f);
    }
    EXPECT_EQ(merge_query_result_qv_index_old(f.r, a, b, engine, 100, f.context, &ix.main, &ix.aux, 1), 3u);
    // The total still counts all documents found, not the three that were kept.
    EXPECT_EQ(f.r->total, 34u);
    EXPECT_EQ(f.docs(), (std::vector<int32_t>{102, 100, 5}));
    EXPECT_EQ(get_external_doc_id_query_result(f.r, 0), 5002);
    EXPECT_EQ(get_external_doc_id_query_result(f.r, 2), 1005);
    to_string_idx_transparency(f.out, f.r->transparency);
    EXPECT_STREQ(get_buff_d_string(f.out),
                 "nbdoc=3\ndoc=5002 rel=9.000000\ndoc=5000 rel=8.000000\ndoc=1005 rel=3.000000\n"
                 "nbterms=1\nterm=77 token=\"cat\" ft=0 wt=0.000000\n"
                 "nb_docs_term_contributed=2\ndoc=5 rel=3.000000\ndoc=2 rel=9.000000\n");
    rm_query_result(a, 0);
    rm_query_result(b, 0);
    rm_query_engine(engine, nullptr, engine->owner);
}

TEST(QueryResult, ClearEmptiesTablesAndSharingRuleHolds)
{
    Fixture f;
    fill(f.r, {3, 4}, {1, 2}, 9);
    f.r->bool_query->nb_groups = 2;
    strcpy_d_string(f.r->text, "x");
    clear_query_result(f.r);
    EXPECT_EQ(get_nb_doc_query_result(f.r), 0u);
    EXPECT_EQ(f.r->total, 0u);
    EXPECT_EQ(get_at_dl_tab(f.r->docs, 0), 0);
    EXPECT_EQ(f.r->bool_query->nb_groups, 0u);
    EXPECT_EQ(last_c_d_string(f.r->text), 0u);
    query_result *shared = init_query_result();
    // With two users the first matching removal just lowers the count, so reading use_count
    // afterwards is valid. The second one gives the result up.
    shared->use_count = 2;
    rm_query_result(shared, 5);   // wrong owner: kept
    rm_query_result(shared, 0);
    EXPECT_EQ(shared->use_count, 1u);
    rm_query_result(shared, 0);
}

TEST(QueryTransparency, TextForm)
{
    idx_transparency *t = init_idx_transparency();
    d_string *out = init_d_string(10);
    to_string_idx_transparency(out, t);
    // An empty transparency still writes both counts, so a reader finds the two headings in any
    // case.
    EXPECT_STREQ(get_buff_d_string(out), "nbdoc=0\nnbterms=0\n");
    t->nb_docs = 1;
    set_at_dl_tab(t->docs, 0, 12);
    set_at_df_tab(t->relevances, 0, 0.5f);
    t->nb_terms = 2;
    set_at_dl_tab(t->term_ids, 0, 3);
    set_at_dd_string(t->term_tokens, 0, "new");
    set_at_dl_tab(t->term_freqs, 0, 4);
    set_at_df_tab(t->term_weights, 0, 1.25f);
    // The second term gets an id and nothing else; its token, frequency, weight and contribution
    // count must read as empty or 0.
    set_at_dl_tab(t->term_ids, 1, 8);
    set_at_dl_tab(t->nb_docs_term_contributed, 0, 1);
    set_at_dl_tab(term_docs_idx_transparency(t, 0), 0, 12);
    set_at_df_tab(term_relevances_idx_transparency(t, 0), 0, 0.5f);
    to_string_idx_transparency(out, t);
    EXPECT_STREQ(get_buff_d_string(out),
                 "nbdoc=1\ndoc=12 rel=0.500000\nnbterms=2\n"
                 "term=3 token=\"new\" ft=4 wt=1.250000\nterm=8 token=\"\" ft=0 wt=0.000000\n"
                 "nb_docs_term_contributed=1\ndoc=12 rel=0.500000\nnb_docs_term_contributed=0\n");
    free_d_string(out);
    free_idx_transparency(t);
}

}  // namespace
