/*
 * Checks the scratch objects behind query evaluation: the bounded heap of weighted ids, the engine
 * that lends heaps and accumulators, the accumulators themselves, the query context with its type
 * filter, and the internal query. Each test builds its objects with an init call, drives them
 * through the public functions, reads the fields directly, and releases them with the matching rm
 * call. The rm calls take an owner: 0 where a test never set one, otherwise the value stored in
 * the object. Several expectations about freeing are carried by the release calls themselves and
 * show up only under a leak checker.
 */
#include "qvidx/qv_index/qv_index_query_engine.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tx/tx_context.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"

namespace {

// Pops until the heap reports something other than 1, so the pairs come back in pop order and the
// heap is left empty. Callers rely on that when they check for a count of 0 afterwards.
std::vector<std::pair<int32_t, double>> drain(qv_query_heap *heap)
{
    std::vector<std::pair<int32_t, double>> out;
    int32_t id = 0;
    double w = 0;
    while (pop_qv_query_heap(heap, &id, &w) == 1)
        out.emplace_back(id, w);
    return out;
}

TEST(QueryHeap, FullHeapKeepsFirstPushedOnTiesAtTheCutOff)
{
    qv_query_heap *heap = init_qv_query_heap(3);
    EXPECT_EQ(push_qv_query_heap(heap, 1, 2.0), 1);
    EXPECT_EQ(push_qv_query_heap(heap, 2, 1.0), 1);
    EXPECT_EQ(push_qv_query_heap(heap, 3, 1.0), 1);
    // With 2.0, 1.0 and 1.0 kept, a newcomer has to be strictly greater than the smallest weight
    // to get in. Return value 0 tells the caller that the pair was not stored.
    EXPECT_EQ(push_qv_query_heap(heap, 4, 1.0), 0);   // equal to the smallest kept: refused
    EXPECT_EQ(push_qv_query_heap(heap, 5, 0.5), 0);
    EXPECT_EQ(push_qv_query_heap(heap, 6, 3.0), 1);   // evicts one of the 1.0 pair
    auto got = drain(heap);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0].second, 1.0);
    // Which of the two equal pairs was evicted is left open, so a change in the sift order does
    // not break this test.
    EXPECT_TRUE(got[0].first == 2 || got[0].first == 3);
    EXPECT_EQ(got[1], std::make_pair(1, 2.0));
    EXPECT_EQ(got[2], std::make_pair(6, 3.0));
    EXPECT_EQ(heap->count, 0u);
    // Null outputs are passed here on an empty heap, where there is no pair to write.
    EXPECT_EQ(pop_qv_query_heap(heap, nullptr, nullptr), 0);
    rm_qv_query_heap(heap, 0);
}

TEST(QueryHeap, OverfullPushesPopCapacityPairsAscendingForEveryOrderOfInput)
{
    // Ten weights per input exceed the largest capacity of 5, so every run has to refuse or evict.
    // Descending, ascending and duplicate-laden orders exercise different mixes of the two.
    const std::vector<std::vector<double>> inputs = {
        {5, 4, 3, 2, 1, 0, 9, 8, 7, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 3, 3, 9, 1, 7, 7, 2, 8, 0}};
    for (uint32_t cap : {1u, 2u, 4u, 5u}) {
        for (const auto &in : inputs) {
            qv_query_heap *heap = init_qv_query_heap(cap);
            for (size_t i = 0; i < in.size(); ++i)
                push_qv_query_heap(heap, int32_t(i), in[i]);
            std::vector<double> want(in);
            std::sort(want.begin(), want.end());
            // Leaves the cap largest weights in ascending order, which is the expected pop order.
            // For the third input and cap 4 that is 7, 7, 8, 9. The iterator arithmetic needs cap
            // to be no larger than the input.
            want.erase(want.begin(), want.end() - cap);
            auto got = drain(heap);
            ASSERT_EQ(got.size(), cap);
            for (size_t i = 0; i < cap; ++i) {
                EXPECT_DOUBLE_EQ(got[i].second, want[i]) << "cap " << cap;
                // The id pushed is the index into the input, so looking the weight up again proves
                // the pairing without fixing which of several equal weights survived.
                EXPECT_DOUBLE_EQ(in[size_t(got[i].first)], got[i].second);   // ids travel with weights
            }
            EXPECT_EQ(heap->count, 0u);
            rm_qv_query_heap(heap, 0);
        }
    }
}

TEST(QueryHeap, OrderOneKeepsTheSmallestAndPopsDescending)
{
    qv_query_heap *heap = init_qv_query_heap(3);
    // The order is switched while the heap is still empty, so all pushes are compared the same
    // way. Tracing the input: 5, 1, 4 fill it, 2 replaces 5, 3 replaces 4, and the last 1 replaces
    // 3, leaving 2, 1, 1.
    heap->order = 1;
    for (double w : {5.0, 1.0, 4.0, 2.0, 3.0, 1.0})
        push_qv_query_heap(heap, int32_t(w), w);
    auto got = drain(heap);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0].second, 2.0);
    EXPECT_DOUBLE_EQ(got[1].second, 1.0);
    EXPECT_DOUBLE_EQ(got[2].second, 1.0);
    rm_qv_query_heap(heap, 0);
}

TEST(QueryHeap, ClearEmptiesTheHeapAndZeroCapacityRefuses)
{
    qv_query_heap *heap = init_qv_query_heap(2);
    push_qv_query_heap(heap, 7, 1.5);
    clear_qv_query_heap(heap);
    EXPECT_EQ(heap->count, 0u);
    EXPECT_EQ(heap->ids[1], 0);
    EXPECT_EQ(heap->weights[1], 0.0);
    EXPECT_EQ(pop_qv_query_heap(heap, nullptr, nullptr), 0);
    // A reused heap gives back only what the new query pushed.
    push_qv_query_heap(heap, 7, 1.5);
    // The pair with id 7 must not resurface: after this clear, the single push of id 3 has to be
    // the only thing that pops.
    clear_qv_query_heap(heap);
    push_qv_query_heap(heap, 3, 2.0);
    int32_t id = 0;
    double weight = 0;
    EXPECT_EQ(pop_qv_query_heap(heap, &id, &weight), 1);
    EXPECT_EQ(id, 3);
    EXPECT_DOUBLE_EQ(weight, 2.0);
    EXPECT_EQ(pop_qv_query_heap(heap, nullptr, nullptr), 0);
    rm_qv_query_heap(heap, 0);
    // A heap of capacity 0 is still a valid object: pushes are refused, pops find nothing, and it
    // is released like any other.
    qv_query_heap *none = init_qv_query_heap(0);
    EXPECT_EQ(push_qv_query_heap(none, 1, 1.0), 0);
    EXPECT_EQ(pop_qv_query_heap(none, nullptr, nullptr), 0);
    rm_qv_query_heap(none, 0);
}

TEST(QueryEngine, HeapIsReusedForTheSameCapacityAndRemadeForAnother)
{
    query_engine *engine = init_query_engine();
    qv_query_heap *a = get_tqheap_query_engine(engine, 4);
    push_qv_query_heap(a, 1, 1.0);
    release_tqheap_query_engine(engine, a);
    // Getting the same capacity hands back the same object with its old contents, so a caller that
    // wants an empty heap has to clear it first.
    EXPECT_EQ(get_tqheap_query_engine(engine, 4), a);
    EXPECT_EQ(a->count, 1u);   // not cleared
    // A different capacity yields an empty heap even though the previous one was not released
    // again. The old pointer is not used past this point.
    qv_query_heap *b = get_tqheap_query_engine(engine, 5);
    EXPECT_EQ(b->capacity, 5u);
    EXPECT_EQ(b->count, 0u);
    rm_query_engine(engine, nullptr, 0);
}

TEST(QueryEngine, AccumulatorsAreTakenOnceUntilReleasedAndGrowOnly)
{
    query_engine *engine = init_query_engine();
    query_accumulator *first = get_accumulator_query_engine(engine, 1, 10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->capacity, 10u);
    // The first accumulator is still taken, so a second request for it gives null rather than
    // sharing it between two users.
    EXPECT_EQ(get_accumulator_query_engine(engine, 1, 10), nullptr);
    query_accumulator *second = get_accumulator_query_engine(engine, 2, 10);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(get_accumulator_query_engine(engine, 7, 10), nullptr);   // any other value: the second
    set_at_query_accumulator(first, 3, 42, 2.5);
    release_accumulators_query_engine(engine);
    // A request for 5 entries is met by the existing 10, so the pointer stays the same and
    // document 42 is still in slot 3.
    EXPECT_EQ(get_accumulator_query_engine(engine, 1, 5), first);      // smaller: kept, not cleared
    EXPECT_EQ(first->docs[3], 42u);
    release_accumulators_query_engine(engine);
    // Both accumulators grow together, although only the first is asked for. Pointers obtained
    // before a growth must be fetched again, which is why first and second are not read below.
    query_accumulator *bigger = get_accumulator_query_engine(engine, 1, 20);
    EXPECT_EQ(bigger->capacity, 20u);
    EXPECT_EQ(engine->acc2->capacity, 20u);
    // Growing while the other one is held would free it under its caller: none instead.
    release_accumulators_query_engine(engine);
    query_accumulator *held = get_accumulator_query_engine(engine, 2, 20);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(get_accumulator_query_engine(engine, 1, 40), nullptr);
    // Writing through the held pointer after the refused growth shows that its memory is still
    // valid.
    set_at_query_accumulator(held, 0, 5, 1.0);
    EXPECT_EQ(held->docs[0], 5u);
    release_accumulators_query_engine(engine);
    EXPECT_EQ(get_accumulator_query_engine(engine, 1, 40)->capacity, 40u);
    rm_query_engine(engine, nullptr, 0);
}

TEST(QueryEngine, SharedEngineIsFreedOnlyByItsOwnerOnTheLastRelease)
{
    query_engine *engine = init_query_engine();
    engine->owner = 9;
    engine->use_count = 2;
    // A heap and an accumulator are created so that the final release has lent objects to free as
    // well.
    get_tqheap_query_engine(engine, 3);
    get_accumulator_query_engine(engine, 1, 4);
    rm_query_engine(engine, nullptr, 1);   // wrong owner: nothing
    // The count can be read here and after the next call because the engine is still alive; after
    // the last release it must not be touched.
    EXPECT_EQ(engine->use_count, 2u);
    rm_query_engine(engine, nullptr, 9);
    EXPECT_EQ(engine->use_count, 1u);
    rm_query_engine(engine, nullptr, 9);   // frees everything (ASan reports any leak)
}

TEST(QueryEngine, HoldsSpellerAndTextAnalysisObjectsForItsUsers)
{
    query_engine *engine = init_query_engine();
    // The scratch results of the runs over an index and its aux index are the engine's.
    EXPECT_NE(engine->result, nullptr);
    EXPECT_NE(engine->aux_result, nullptr);
    ASSERT_NE(engine->speller_engine, nullptr);
    ASSERT_NE(engine->speller_result, nullptr);
    EXPECT_EQ(engine->speller_engine->count, 1u);
    EXPECT_EQ(engine->speller_result->count, 1u);
    EXPECT_EQ(engine->speller_context, nullptr);
    ASSERT_NE(engine->analysis_context, nullptr);
    EXPECT_EQ(engine->analysis_context->tagging, 0);
    EXPECT_EQ(engine->analysis_context->analysis, 0);
    EXPECT_NE(engine->analysis_engine, nullptr);
    EXPECT_NE(engine->analysis_result, nullptr);
    // The context starts out null and is supplied by the user of the engine; once stored in this
    // field it is released along with the engine.
    engine->speller_context = init_query_speller_context();
    rm_query_engine(engine, nullptr, 0);   // all of them freed (ASan reports any leak)
}

TEST(QueryAccumulator, ClearAdjustAndBounds)
{
    query_accumulator *acc = init_query_accumulator(4);
    clear_query_accumulator(acc);
    set_at_query_accumulator(acc, 1, 5, 0.75);
    // Valid slots for capacity 4 are 0 to 3, so index 4 is the first one outside.
    set_at_query_accumulator(acc, 4, 9, 1.0);   // past the capacity: dropped
    EXPECT_EQ(acc->docs[1], 5u);
    EXPECT_DOUBLE_EQ(acc->scores[1], 0.75);
    acc->bytes_buff[3] = 'x';
    adjust_size_query_accumulator(acc, 8, 0);
    EXPECT_EQ(acc->capacity, 8u);
    // The accumulator keeps a direct pointer to the byte area's buffer. Growth may move that
    // buffer, so the pointer has to be refreshed with it.
    EXPECT_EQ(acc->bytes_buff, acc->bytes->buff);
    EXPECT_EQ(acc->bytes_buff[3], 'x');          // the byte area keeps its bytes
    EXPECT_GE(acc->bytes->capacity, 80u);
    clear_query_accumulator(acc);
    EXPECT_EQ(acc->bytes_buff[3], 0);
    // Covers all 8 slots, including the four added by growth, so clearing has to follow the new
    // capacity.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(acc->docs[i] + acc->unsigned_col[i] + uint32_t(acc->signed_col[i]), 0u);
    rm_query_accumulator(acc, 0);
}

TEST(QueryContext, DefaultsLongQueriesAndClear)
{
    query_context *c = init_query_context();
    EXPECT_EQ(c->max_accumulators, 1000u);
    EXPECT_EQ(c->max_results, 200u);
    EXPECT_EQ(c->fsearch_b, QUERY_NO_LIMIT);
    struct Case { int strict, on; uint32_t rank, max, divisor; };
    // The cases share one context and run in order, with the "on" cases first, so the "off" cases
    // prove that limits of 15 and 4 are really lifted. Strictness changes the limit only while the
    // feature is on.
    for (Case k : {Case{1, 1, 1, 15, 5}, Case{0, 1, 1, 4, 5}, Case{1, 0, 0, QUERY_NO_LIMIT, 5},
                   Case{0, 0, 0, QUERY_NO_LIMIT, 5}}) {
        set_long_queries_query_context(c, k.strict, k.on);
        EXPECT_EQ(c->rank_terms, k.rank);
        EXPECT_EQ(c->max_rank_terms, k.max);
        EXPECT_EQ(c->freq_divisor, k.divisor);   // "off" keeps the divisor
    }
    c->type_bitmap = static_cast<uint8_t *>(qv_alloc0(4));
    c->max_results = 3;
    c->use_count = 4;
    clear_query_context(c);
    EXPECT_EQ(c->type_bitmap, nullptr);
    EXPECT_EQ(c->max_results, 200u);
    EXPECT_EQ(c->use_count, 0u);
    rm_query_context(c, 0);
}

// Documents with families of 3 and 2 sets: one type byte each.
struct TypedIndex {
    qv_index index{};
    // Replaces the set table and bit string made by the init call with ones sized for the test,
    // freeing the old ones first so they do not leak. One type byte per document puts document d's
    // bits at offset d and allows at most 8 sets over all families.
    TypedIndex(const std::vector<uint8_t> &doc_bits, std::vector<int32_t> sets)
    {
        index.docs = init_qv_index_docs(uint32_t(doc_bits.size()));
        qv_index_docs *d = index.docs;
        d->nb_types = uint32_t(sets.size());
        free_dl_tab(d->sets_per_type);
        d->sets_per_type = init_dl_tab(uint32_t(sets.size()));
        for (size_t i = 0; i < sets.size(); ++i)
            set_at_dl_tab(d->sets_per_type, uint32_t(i), sets[i]);
        d->type_bytes = 1;
        free_d_string(d->type_bits);
        d->type_bits = init_d_string(doc_bits.size() + 1);
        std::memcpy(d->type_bits->buff, doc_bits.data(), doc_bits.size());
        // The bytes were copied straight into the buffer, so the length has to be set by hand.
        d->type_bits->length = doc_bits.size();
    }
    // Passing the table's own owner makes the release match whatever value it holds.
    ~TypedIndex() { rm_qv_index_docs(index.docs, index.docs->owner); }
};

TEST(QueryContext, SearchTypesSelectBitsPerFamily)
{
    // bit 0 is the top bit: bits 0-2 family 0, bits 3-4 family 1.
    TypedIndex t({0b01010000, 0b01000000, 0b00010000, 0b11111000, 0b10100000, 0b01001000}, {3, 2});
    query_context *c = init_query_context();
    const int32_t families[] = {0, 1};
    // One terminated list per family, in the order of the families array: set 1 of family 0 is bit
    // 1, and set 0 of family 1 is bit 3 + 0, giving 0b01010000.
    const int32_t lists[] = {1, int32_t(QUERY_SET_LIST_END), 0, int32_t(QUERY_SET_LIST_END)};
    set_search_types_query_context(c, &t.index, 2, families, lists);
    EXPECT_EQ(c->restrict_types, 1u);
    EXPECT_EQ(c->type_bitmap[0], 0b01010000);
    uint8_t scratch[1];
    // A document has to match in both families. Document 1 has only bit 1 and document 2 only bit
    // 3, so both fail; document 5 has bit 1 but the wrong set of family 1. Document 3 carries
    // extra sets, which do no harm.
    const int want[] = {1, 0, 0, 1, 0, 0};
    for (uint32_t d = 0; d < 6; ++d)
        EXPECT_EQ(is_doc_relevant_qv_index(c, &t.index, d, scratch), want[d]) << "document " << d;
    EXPECT_EQ(is_doc_relevant_qv_index(c, &t.index, 6, scratch), 0);   // past the table
    // A set beyond the vector or negative sets nothing.
    const int32_t wild[] = {40, -3, int32_t(QUERY_SET_LIST_END)};
    const int32_t one[] = {1};
    set_search_types_query_context(c, &t.index, 1, one, wild);
    // Zero also shows that the selection from the first call was replaced and not added to.
    EXPECT_EQ(c->type_bitmap[0], 0);
    rm_query_context(c, 0);
}

TEST(QueryContext, RestrictionOffOrNoFamiliesFindsEveryDocumentRelevant)
{
    TypedIndex t({0, 0}, {});
    query_context *c = init_query_context();
    uint8_t scratch[1];
    EXPECT_EQ(is_doc_relevant_qv_index(c, &t.index, 0, scratch), 1);
    // The filter is switched on without any type selection; with zero families there is nothing to
    // fail on, so the document still passes.
    c->restrict_types = 1;
    EXPECT_EQ(is_doc_relevant_qv_index(c, &t.index, 1, scratch), 1);
    rm_query_context(c, 0);
}

TEST(InternalQuery, ClearKeepsRoom)
{
    internal_query *q = init_internal_query();
    q->nb_terms = 3;
    q->nb_compounds = 1;
    q->count_a = 2;
    q->count_b = 2;
    clear_internal_query(q);
    EXPECT_EQ(q->nb_terms + q->nb_compounds + q->count_a + q->count_b, 0u);
    // Clearing resets the counters but keeps the term array's allocation, so a reused query need
    // not allocate it again.
    EXPECT_GE(q->term_ids->size, 1000u);
    q->owner = 3;
    rm_internal_query(q, 1);   // wrong owner: kept
    rm_internal_query(q, 3);
}

} // namespace
