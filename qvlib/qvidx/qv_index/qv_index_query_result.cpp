/*
 * Turns the heap of a ranked query into a result that callers can read, and joins a result over an
 * index with one over its aux index. A flush pops the heap, places ids and weights in the result's
 * parallel tables, and sets the count last. The re-ranking merge pushes both results back through
 * the engine's heap and the date flush, then looks up external ids and joins the transparency
 * records, in that order, since each step reads what the one before wrote. Aux documents are told
 * apart by an offset added to their ids. Both merges accept one of their sources as the
 * destination, so they gather their input before writing.
 */
#include "qvidx/qv_index/qv_index_query_result.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_transparency.h"
#include "qvidx/qv_index/qv_index_release.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

// Starting sizes, not limits: flushes and merges resize the document and weight tables to the
// number of documents they hold.
constexpr uint32_t RESULT_ROOM = 1000;
constexpr uint32_t SMALL_ROOM = 100;

// A table a document table may lack, or that a missing index has not.
const dl_tab *extern_ids_of(const qv_index *index) {
    // Null tells the caller that there is no table to read, so the index, its document table and
    // the id table need no separate checks there.
    if (index == nullptr || index->docs == nullptr)
        return nullptr;
    return index->docs->extern_ids;
}

const dl_tab *dates_of(const qv_index *index) {
    if (index == nullptr || index->docs == nullptr)
        return nullptr;
    return index->docs->dates;
}

// A missing dates table reads as date 0 for every document rather than faulting.
uint32_t date_at(const dl_tab *dates, uint32_t i) {
    // The cast makes dates compare as unsigned numbers in the sort, so the 0 of a missing table is
    // the oldest possible date.
    return dates != nullptr ? static_cast<uint32_t>(get_at_dl_tab(dates, i)) : 0;
}

// Weights come back through a pointer; starting from 0 keeps the returned value defined even if
// nothing is stored there.
float weight_at(const df_tab *weights, uint32_t i) {
    float w = 0;
    get_df_tab(weights, i, &w);
    return w;
}

// External ids of a merged result: below offset from index's table, else from aux's.
void set_merged_extern_ids(query_result *r, const qv_index *index, const qv_index *aux, uint32_t offset) {
    // Needs r->docs and r->count in their final state, because entry i is looked up through
    // document i. With offset 1000, document 7 reads entry 7 of the index's table and document
    // 1003 reads entry 3 of the aux table.
    const dl_tab *x = extern_ids_of(index);
    const dl_tab *y = extern_ids_of(aux);
    // With either table missing nothing is written, and r->extern_ids keeps what it held.
    if (x == nullptr || y == nullptr)
        return;
    for (uint32_t i = 0; i < r->count; ++i) {
        auto d = static_cast<uint32_t>(get_at_dl_tab(r->docs, i));
        set_at_dl_tab(r->extern_ids, i, d < offset ? get_at_dl_tab(x, d) : get_at_dl_tab(y, d - offset));
    }
}

// Declared ahead because the public date flush below calls it before its definition.
uint32_t flush_by_date(query_result *r, qv_query_heap *heap, const dl_tab *dates, const dl_tab *dates2, bool second,
                       uint32_t offset, const query_context *context);

// Compares instead of subtracting, because an unsigned difference wraps: 1 - 3 would come out as a
// huge positive number. Callers swap the arguments to get descending order.
int by_key(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The transparency of a re-ranked merge: first's terms, the per-term lists of both.
void merge_transparency(idx_transparency *t, const query_result *r, const idx_transparency *a,
                        const idx_transparency *b) {
    // Term i of a and term i of b must be the same term: the lists are joined by position, and
    // ids, tokens, frequencies and weights are taken from a alone. The external ids of r must
    // already be set, as they become the record's document ids.
    t->nb_docs = r->count;
    for (uint32_t i = 0; i < r->count; ++i) {
        set_at_dl_tab(t->docs, i, get_at_dl_tab(r->extern_ids, i));
        set_at_df_tab(t->relevances, i, weight_at(r->weights, i));
    }
    t->nb_terms = a->nb_terms;
    for (uint32_t i = 0; i < a->nb_terms; ++i) {
        set_at_dl_tab(t->term_ids, i, get_at_dl_tab(a->term_ids, i));
        const char *token = get_at_dd_string(a->term_tokens, i);
        set_at_dd_string(t->term_tokens, i, token != nullptr ? token : "");
        set_at_dl_tab(t->term_freqs, i, get_at_dl_tab(a->term_freqs, i));
        set_at_df_tab(t->term_weights, i, weight_at(a->term_weights, i));
        // Both counts are read before the sum is stored, since t may be a or b. Counts 3 and 2
        // give 5: entries 0 to 2 come from a, entries 3 and 4 from b.
        auto na = static_cast<uint32_t>(get_at_dl_tab(a->nb_docs_term_contributed, i));
        auto nb = static_cast<uint32_t>(get_at_dl_tab(b->nb_docs_term_contributed, i));
        set_at_dl_tab(t->nb_docs_term_contributed, i, static_cast<int32_t>(na + nb));
        dl_tab *docs = term_docs_idx_transparency(t, i);
        df_tab *rels = term_relevances_idx_transparency(t, i);
        if (docs == nullptr || rels == nullptr)
            continue;
        const auto *a_docs = static_cast<const dl_tab *>(get_at_dp_tab(a->term_docs, i));
        const auto *b_docs = static_cast<const dl_tab *>(get_at_dp_tab(b->term_docs, i));
        const auto *a_rels = static_cast<const df_tab *>(get_at_dp_tab(a->term_relevances, i));
        const auto *b_rels = static_cast<const df_tab *>(get_at_dp_tab(b->term_relevances, i));
        // Read the sources before writing: the destination may be one of them.
        std::vector<int32_t> d(na + nb);
        std::vector<float> w(na + nb);
        for (uint32_t j = 0; j < na; ++j) {
            // A missing source list still fills its share of positions, with document 0 and weight
            // 0, so that b's part starts at na as the summed count implies.
            d[j] = a_docs != nullptr ? get_at_dl_tab(a_docs, j) : 0;
            w[j] = a_rels != nullptr ? weight_at(a_rels, j) : 0.0f;
        }
        for (uint32_t j = 0; j < nb; ++j) {
            d[na + j] = b_docs != nullptr ? get_at_dl_tab(b_docs, j) : 0;
            w[na + j] = b_rels != nullptr ? weight_at(b_rels, j) : 0.0f;
        }
        for (uint32_t j = 0; j < na + nb; ++j) {
            set_at_dl_tab(docs, j, d[j]);
            set_at_df_tab(rels, j, w[j]);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Result.

query_result *init_query_result() {
    // The zeroed allocation leaves members not yet made as null, which the failure path below
    // depends on.
    auto *r = static_cast<query_result *>(qv_alloc0(sizeof(query_result)));
    if (r == nullptr)
        return nullptr;
    r->docs = init_dl_tab(RESULT_ROOM);
    r->extern_ids = init_dl_tab(RESULT_ROOM);
    r->weights = init_df_tab(RESULT_ROOM);
    r->doc_values = init_dl_tab(SMALL_ROOM);
    r->bool_query = init_norm_bool_query();
    r->text = init_d_string(SMALL_ROOM);
    r->transparency = init_idx_transparency();
    r->infos = init_dd_string(SMALL_ROOM);
    r->concordances = init_dd_string(SMALL_ROOM);
    r->alerts = init_query_alert_result();
    if (r->docs == nullptr || r->extern_ids == nullptr || r->weights == nullptr || r->doc_values == nullptr ||
        r->bool_query == nullptr || r->text == nullptr || r->transparency == nullptr || r->infos == nullptr ||
        r->concordances == nullptr || r->alerts == nullptr) {
        // The zeroed use count is raised to 1 so that rm_query_result has one use to release and
        // goes on to free whatever was made.
        r->use_count = 1;
        rm_query_result(r, r->owner);
        return nullptr;
    }
    return r;
}

// Prepares a result for reuse without freeing its tables. The transparency record, the information
// strings, the concordances and syntax_error are not touched, so a reused result still carries
// their former contents.
void clear_query_result(query_result *r) {
    clear_dl_tab(r->docs);
    clear_df_tab(r->weights);
    clear_dl_tab(r->extern_ids);
    clear_dl_tab(r->doc_values);
    r->total = 0;
    r->count = 0;
    clear_query_alert_result(r->alerts);
    clear_norm_bool_query(r->bool_query);
    clear_d_string(r->text);
}

void rm_query_result(query_result *r, int32_t owner) {
    // While other users remain, this gives back one use and the members stay; the frees below run
    // for the last one.
    if (!last_release_qv_index(r, owner))
        return;
    free_dl_tab(r->docs);
    free_dl_tab(r->extern_ids);
    free_df_tab(r->weights);
    free_dl_tab(r->doc_values);
    free_norm_bool_query(r->bool_query);
    free_d_string(r->text);
    free_idx_transparency(r->transparency);
    // Tested here because the owner is read from the table itself, and a result whose construction
    // failed may have none.
    if (r->infos != nullptr)
        rm_dd_string(r->infos, r->infos->owner);
    if (r->concordances != nullptr)
        rm_dd_string(r->concordances, r->concordances->owner);
    free_query_alert_result(r->alerts);
    qv_free(r);
}

uint32_t get_nb_doc_query_result(const query_result *r) { return r->count; }

int32_t get_external_doc_id_query_result(const query_result *r, uint32_t i) { return get_at_dl_tab(r->extern_ids, i); }

void get_doc_cosine_query_result(const query_result *r, uint32_t i, float *weight) { get_df_tab(r->weights, i, weight); }

idx_transparency *get_transparency_query_result(const query_result *r) { return r->transparency; }

query_result_format *init_query_result_format() {
    return static_cast<query_result_format *>(qv_alloc0(sizeof(query_result_format)));
}

void rm_query_result_format(query_result_format *format, int32_t owner) {
    if (!last_release_qv_index(format, owner))
        return;
    qv_free(format);
}

int format_query_result(d_string *out, const query_result *r, const qv_index *, const query_result_format *) {
    clear_d_string(out);
    // After a failed append the && chain skips the remaining ones, so the text ends where growth
    // stopped. A document with external id 12 and weight 0.75 gives the line "Doc: 12", a tab and
    // "0.750000".
    bool ok = append_sprintf_d_string(out, "Number of documents: %d", static_cast<int>(r->count)) != 0;
    for (uint32_t i = 0; i < r->count; ++i)
        ok = ok && append_sprintf_d_string(out, "\nDoc: %d\t%f", get_at_dl_tab(r->extern_ids, i),
                                           static_cast<double>(weight_at(r->weights, i))) != 0;
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Flushes.

uint32_t flush_tqheap_into_query_result(query_result *r, qv_query_heap *heap, const query_context *context,
                                        int transparency) {
    // Taken before the loop, because popping lowers heap->count.
    uint32_t c = heap->count;
    dl_tab_adjust_size(r->docs, c);
    df_tab_adjust_size(r->weights, c);
    for (uint32_t i = 0; i < c; ++i) {
        int32_t id = 0;
        double w = 0;
        pop_qv_query_heap(heap, &id, &w);
        // A heap that keeps the largest weights pops the smallest first, so the tables are filled
        // from the back. Pops of 2, 5 and 9 go to positions 2, 1 and 0, which leaves 9, 5, 2.
        set_at_dl_tab(r->docs, c - 1 - i, id);
        set_at_df_tab(r->weights, c - 1 - i, static_cast<float>(w));
    }
    if (context->normalise) {
        // Position 0 holds the top weight after the reversed fill. The divisor is fixed before the
        // loop, which overwrites that position. Weights 3 and 1 give b = 4 and become 0.75 and
        // 0.25; the added 1 keeps the top below 1 and avoids dividing by zero when it is 0.
        float b = 1.0f + weight_at(r->weights, 0);
        for (uint32_t i = 0; i < c; ++i)
            set_at_df_tab(r->weights, i, weight_at(r->weights, i) / b);
        if (transparency) {
            // The record must show the same scale as the result: document relevances are copied
            // from the normalised weights, and the per-term contributions are divided by the same
            // b, so their proportions to the document weight hold.
            idx_transparency *t = r->transparency;
            t->nb_docs = c;
            for (uint32_t i = 0; i < c; ++i)
                set_at_df_tab(t->relevances, i, weight_at(r->weights, i));
            for (uint32_t k = 0; k < t->nb_terms; ++k) {
                auto *rels = static_cast<df_tab *>(get_at_dp_tab(t->term_relevances, k));
                auto n = static_cast<uint32_t>(get_at_dl_tab(t->nb_docs_term_contributed, k));
                for (uint32_t j = 0; rels != nullptr && j < n; ++j)
                    set_at_df_tab(rels, j, weight_at(rels, j) / b);
            }
        }
    }
    r->count = c;
    return c;
}

uint32_t flush_sortedbyDate_tqheap_into_query_result(query_result *r, qv_query_heap *heap, const dl_tab *dates,
                                                     const dl_tab *dates2, uint32_t offset,
                                                     const query_context *context) {
    // The presence of dates2 is what marks the heap as a merge here; the re-ranking merge calls
    // flush_by_date directly and decides by the aux index instead.
    return flush_by_date(r, heap, dates, dates2, dates2 != nullptr, offset, context);
}

namespace {

// second: the heap holds a merge over an aux index, whose weights were normalised once already
// (its dates table may still be missing).
uint32_t flush_by_date(query_result *r, qv_query_heap *heap, const dl_tab *dates, const dl_tab *dates2, bool second,
                       uint32_t offset, const query_context *context) {
    // Only the triples are sorted. The ids and exact weights stay in pop order, and a triple's pop
    // number leads back to them after the sort.
    std::vector<query_date_triple> triples;
    std::vector<int32_t> ids;
    std::vector<double> weights;
    triples.reserve(heap->count);
    ids.reserve(heap->count);
    weights.reserve(heap->count);
    double largest = 0;
    int32_t id = 0;
    double w = 0;
    while (pop_qv_query_heap(heap, &id, &w)) {
        auto d = static_cast<uint32_t>(id);
        // Documents from offset on belong to the aux index and are numbered from 0 in its table:
        // with offset 1000, document 1003 takes entry 3 of dates2.
        uint32_t date = dates2 != nullptr && d >= offset ? date_at(dates2, d - offset) : date_at(dates, d);
        auto pop = static_cast<uint32_t>(ids.size());
        // The sort key keeps just the integer part, so 5.9 and 5.1 both count as 5 and the date
        // decides between them. The exact weights are kept separately and are the ones written to
        // the result.
        triples.push_back({date, pop, static_cast<uint32_t>(static_cast<int64_t>(w))});
        ids.push_back(id);
        weights.push_back(w);
        largest = std::max(largest, w);
    }
    // Either flag is enough to put relevance before date.
    bool relevance_first = context->relevance_first_a != 0 || context->relevance_first_b != 0;
    int (*order)(const void *, const void *) = nullptr;
    if (context->date_order == 2)
        order = relevance_first ? compare1 : compare2;
    else if (context->date_order == 1)
        order = relevance_first ? compare3 : compare4;
    // Any other date_order leaves the documents in pop order. The comparison must be a strict
    // ordering for std::sort, hence the test for less than 0 and not for at most 0.
    if (order != nullptr)
        std::sort(triples.begin(), triples.end(),
                  [order](const query_date_triple &a, const query_date_triple &b) { return order(&a, &b) < 0; });
    auto n = static_cast<uint32_t>(triples.size());
    dl_tab_adjust_size(r->docs, n);
    df_tab_adjust_size(r->weights, n);
    // A merge must not normalise twice: a top weight of 3 is already 0.75, and a second pass would
    // make it 0.75 / 1.75, about 0.43. With relevance first the raw weights are kept, so their
    // integer parts still tell documents apart if this result is merged later.
    bool normalise = !relevance_first && context->normalise && !second;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t p = triples[i].pop;
        // The top weight is tracked during the pops because, after sorting by date, it may stand
        // at any position.
        double x = normalise ? weights[p] / (largest + 1) : weights[p];
        set_at_dl_tab(r->docs, i, ids[p]);
        set_at_df_tab(r->weights, i, static_cast<float>(x));
    }
    r->count = n;
    return n;
}

}  // namespace

// Equal integer weight and equal date compare as 0, and std::sort gives no fixed order to such
// documents. Weights 5.9 and 5.1 tie on 5, so the later date goes first.
int compare1(const void *a, const void *b) {
    const auto *x = static_cast<const query_date_triple *>(a);
    const auto *y = static_cast<const query_date_triple *>(b);
    int c = by_key(y->weight, x->weight);
    return c != 0 ? c : by_key(y->date, x->date);
}

// Pop numbers are unique, so no two documents of one flush tie. For a heap that pops its smallest
// weight first, the heavier of two documents with the same date comes first.
int compare2(const void *a, const void *b) {
    const auto *x = static_cast<const query_date_triple *>(a);
    const auto *y = static_cast<const query_date_triple *>(b);
    int c = by_key(y->date, x->date);
    return c != 0 ? c : by_key(y->pop, x->pop);
}

// Differs from compare1 in the date key alone: among equal integer weights the earlier date goes
// first. Equal dates again leave a tie.
int compare3(const void *a, const void *b) {
    const auto *x = static_cast<const query_date_triple *>(a);
    const auto *y = static_cast<const query_date_triple *>(b);
    int c = by_key(y->weight, x->weight);
    return c != 0 ? c : by_key(x->date, y->date);
}

// The exact reverse of compare2, including the tie rule: on the same date the document popped
// earlier goes first.
int compare4(const void *a, const void *b) {
    const auto *x = static_cast<const query_date_triple *>(a);
    const auto *y = static_cast<const query_date_triple *>(b);
    int c = by_key(x->date, y->date);
    return c != 0 ? c : by_key(x->pop, y->pop);
}

// ---------------------------------------------------------------------------------------
// Merges.

uint32_t merge_query_result_qv_index(query_result *r, const query_result *a, const query_result *b, query_engine *,
                                     uint32_t offset, const query_context *, const qv_index *index,
                                     const qv_index *aux, int32_t) {
    // The counts are kept in locals because r->count is overwritten below while a or b may be r.
    uint32_t na = a->count;
    uint32_t nb = b->count;
    // Read both sources whole before writing: r may be one of them.
    std::vector<int32_t> docs(na + nb), values(na + nb);
    std::vector<float> weights(na + nb);
    for (uint32_t i = 0; i < na; ++i) {
        docs[i] = get_at_dl_tab(a->docs, i);
        weights[i] = weight_at(a->weights, i);
        values[i] = get_at_dl_tab(a->doc_values, i);
    }
    for (uint32_t i = 0; i < nb; ++i) {
        // Moves the aux ids past those of the index. Documents 4 and 9 followed by aux document 3
        // with offset 100 give 4, 9, 103; the offset must be the one used for the external ids
        // below.
        docs[na + i] = static_cast<int32_t>(static_cast<uint32_t>(get_at_dl_tab(b->docs, i)) + offset);
        weights[na + i] = weight_at(b->weights, i);
        values[na + i] = get_at_dl_tab(b->doc_values, i);
    }
    // The totals count matches, which may exceed the documents returned, so they are added
    // separately from the counts.
    r->total = a->total + b->total;
    r->count = na + nb;
    dl_tab_adjust_size(r->docs, r->count);
    df_tab_adjust_size(r->weights, r->count);
    for (uint32_t i = 0; i < r->count; ++i) {
        set_at_dl_tab(r->docs, i, docs[i]);
        set_at_df_tab(r->weights, i, weights[i]);
        set_at_dl_tab(r->doc_values, i, values[i]);
    }
    set_merged_extern_ids(r, index, aux, offset);
    return r->count;
}

uint32_t merge_query_result_qv_index_old(query_result *r, const query_result *a, const query_result *b,
                                         query_engine *engine, uint32_t offset, const query_context *context,
                                         const qv_index *index, const qv_index *aux, int transparency) {
    // The heap's capacity bounds the merged result: once it is full, lighter documents give way to
    // heavier ones. A failure here returns 0 before r has been changed.
    qv_query_heap *heap = get_tqheap_query_engine(engine, context->max_results);
    if (heap == nullptr)
        return 0;
    clear_qv_query_heap(heap);
    // Clearing zeroes the slots but leaves the count, and the engine may hand back a heap used
    // before; without this line its zeroed slots would count as documents.
    heap->count = 0;
    uint32_t total = a->total + b->total;
    // Weights of both results are compared directly, so they must be on the same scale. Once both
    // loops are done the heap holds all that is needed for ranking, and the flush may overwrite a
    // source.
    for (uint32_t i = 0; i < b->count; ++i)
        push_qv_query_heap(heap, static_cast<int32_t>(static_cast<uint32_t>(get_at_dl_tab(b->docs, i)) + offset),
                           weight_at(b->weights, i));
    for (uint32_t i = 0; i < a->count; ++i)
        push_qv_query_heap(heap, get_at_dl_tab(a->docs, i), weight_at(a->weights, i));
    // The test is on aux and not on its dates table, so a merge whose aux index has no dates is
    // still not normalised a second time.
    flush_by_date(r, heap, dates_of(index), dates_of(aux), aux != nullptr, offset, context);
    release_tqheap_query_engine(engine, heap);
    r->count = std::min(r->count, context->max_results);
    r->total = total;
    // Must follow the flush, which sets the documents and their order, and precede the
    // transparency merge, which copies these external ids.
    set_merged_extern_ids(r, index, aux, offset);
    if (transparency && r->transparency != nullptr && a->transparency != nullptr && b->transparency != nullptr)
        merge_transparency(r->transparency, r, a->transparency, b->transparency);
    return r->count;
}

// ---------------------------------------------------------------------------------------
// Normalised Boolean query.

norm_bool_query *init_norm_bool_query() {
    auto *q = static_cast<norm_bool_query *>(qv_alloc0(sizeof(norm_bool_query)));
    if (q == nullptr)
        return nullptr;
    q->group_sizes = init_dl_tab(SMALL_ROOM);
    q->terms = init_dl2_tab(SMALL_ROOM);
    if (q->group_sizes == nullptr || q->terms == nullptr) {
        free_norm_bool_query(q);
        return nullptr;
    }
    return q;
}

// The term table keeps its old entries. They are out of reach while nb_groups is 0 and are
// overwritten when groups are stored again.
void clear_norm_bool_query(norm_bool_query *q) {
    q->nb_groups = 0;
    set_at_dl_tab(q->group_sizes, 0, 0);
}

// Copies just the used part of each row. Groups of sizes 2 and 1 with terms 7, 9 and 4 stand for
// (7 or 9) and 4; older terms left in dest lie beyond the copied sizes and are not read.
void copy_norm_bool_query(norm_bool_query *dest, const norm_bool_query *source) {
    uint32_t n = source->nb_groups;
    dest->nb_groups = n;
    // One entry more than the groups, so the table has an entry 0 even for an empty query, the one
    // clear_norm_bool_query writes.
    dl_tab_adjust_size(dest->group_sizes, n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t size = get_at_dl_tab(source->group_sizes, i);
        set_at_dl_tab(dest->group_sizes, i, size);
        for (int32_t j = 0; j < size; ++j)
            set_at_dl2_tab(dest->terms, i, static_cast<uint32_t>(j),
                           get_at_dl2_tab(source->terms, i, static_cast<uint32_t>(j)));
    }
}

void free_norm_bool_query(norm_bool_query *q) {
    if (q == nullptr)
        return;
    free_dl_tab(q->group_sizes);
    free_dl2_tab(q->terms);
    qv_free(q);
}

// ---------------------------------------------------------------------------------------
// Alerts.

query_alert_result *init_query_alert_result() {
    auto *l = static_cast<query_alert_result *>(qv_alloc0(sizeof(query_alert_result)));
    if (l == nullptr)
        return nullptr;
    l->names = init_d_strings(SMALL_ROOM);
    l->line_counts = init_dl_tab(SMALL_ROOM);
    l->lines = init_d2_strings(10);
    if (l->names == nullptr || l->line_counts == nullptr || l->lines == nullptr) {
        // The members are null from the zeroed allocation until made, so a half-built object can
        // go through the normal release.
        free_query_alert_result(l);
        return nullptr;
    }
    return l;
}

// Resetting the count is enough: names and lines stay in their stores, and add_query_alert_result
// sets the line count back to 0 when it takes a position again.
void clear_query_alert_result(query_alert_result *l) { l->nb_alerts = 0; }

void free_query_alert_result(query_alert_result *l) {
    if (l == nullptr)
        return;
    if (l->names != nullptr)
        rm_d_strings(l->names, l->names->owner);
    free_dl_tab(l->line_counts);
    free_d2_strings(l->lines);
    qv_free(l);
}

int add_query_alert_result(query_alert_result *l, const char *name, const char *line) {
    uint32_t a = 0;
    while (a < l->nb_alerts) {
        // A name whose store ran out of memory is missing, not a match.
        const char *known = get_at_d_strings(nullptr, l->names, a);
        if (known != nullptr && std::strcmp(known, name) == 0)
            break;
        ++a;
    }
    if (a == l->nb_alerts) {
        // The zero count cuts off lines left at this position from before a clear. nb_alerts grows
        // after both stores succeed, so a failed one leaves no visible alert.
        if (set_at_d_strings(l->names, a, name) == 0 || set_at_dl_tab(l->line_counts, a, 0) == nullptr)
            return 0;
        ++l->nb_alerts;
    }
    auto j = static_cast<uint32_t>(get_at_dl_tab(l->line_counts, a));
    // The line is stored before its count, so a line that could not be stored is not counted. An
    // alert added just above remains in that case, with no lines.
    if (set_at_d2_strings(l->lines, a, j, line) == 0 ||
        set_at_dl_tab(l->line_counts, a, static_cast<int32_t>(j + 1)) == nullptr)
        return 0;
    return 1;
}

int to_string_query_alert_result(d_string *out, const query_alert_result *l) {
    clear_d_string(out);
    bool ok = true;
    for (uint32_t a = 0; a < l->nb_alerts; ++a) {
        const char *name = get_at_d_strings(nullptr, l->names, a);
        // An alert without a usable name is left out whole, with its lines and its end mark, so
        // the ALERT and END_ALERT marks stay paired.
        if (name == nullptr || name[0] == '\0')
            continue;
        ok = ok && append_sprintf_d_string(out, "ALERT=%s\n", name) != 0;
        auto n = static_cast<uint32_t>(get_at_dl_tab(l->line_counts, a));
        for (uint32_t j = 0; j < n; ++j) {
            const char *line = get_at_d2_strings(l->lines, a, j);
            // Empty lines are dropped from the text though they count in line_counts. An alert
            // with no lines to print still gets its two marks.
            if (line != nullptr && line[0] != '\0')
                ok = ok && append_sprintf_d_string(out, "%s\n", line) != 0;
        }
        ok = ok && append_sprintf_d_string(out, "END_ALERT\n") != 0;
    }
    return ok ? 1 : 0;
}
