// The ranked queries themselves: the accumulation of qv_index_accumulator_query over the
// engine's accumulators, the result heap, the result and the run over an aux index.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvidx/qv_index/qv_index_transparency.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

// Why each document scored: per term its F(w), W(w) and, for every accumulated document
// holding it, tf x W(w) and the document's external id.
void explain_terms(idx_transparency *record, const uint32_t *terms, uint32_t count, const double *weights,
                   const uint32_t *fts, const accumulation &acc, const qv_index *index, dl_tab *postings)
{
    // Explains by replaying instead of recording during scoring: each term's postings are read
    // again and intersected with the final accumulation, so acc must be complete and its arrays
    // still held when this runs.
    record->nb_terms = count;
    const dl_tab *ext = index->docs ? index->docs->extern_ids : nullptr;
    const uint32_t width = index->td_width < 2 ? 2 : index->td_width;
    for (uint32_t v = 0; v < count; ++v) {
        // F(w) may come from the other index alone, so a term can have a frequency and still no
        // postings here; its row then stays unwritten. A term with F(w) 0 is not looked up at all.
        uint32_t l = fts[v] ? term_doc_list_qv_index(postings, index, terms[v], 0) : 0;
        if (l == 0)
            continue;
        dl_tab *docs = term_docs_idx_transparency(record, v);
        df_tab *rel = term_relevances_idx_transparency(record, v);
        if (!docs || !rel)
            continue;
        set_at_dl_tab(record->term_freqs, v, static_cast<int32_t>(fts[v]));
        set_at_df_tab(record->term_weights, v, static_cast<float>(weights[v]));
        const auto *p = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(postings));
        // Bounds the walk by the whole postings really present in the table, whatever count the
        // lookup gave.
        l = std::min(l, postings->size / width);
        uint32_t n = 0;
        // Both lists ascend by document, so one forward pass finds the common documents: the side
        // with the smaller id advances. Postings 3, 7, 9 against entries 7, 8, 9 meet at 7 and 9,
        // leaving n at 2.
        for (uint32_t f = 0, k = 0; f < l && k < acc.n;) {
            uint32_t d = p[uint64_t(f) * width];
            if (d < acc.docs[k]) {
                ++f;
            } else if (acc.docs[k] < d) {
                ++k;
            } else {
                // The same product the accumulation added for this posting without document-word
                // weights: a tf of 3 and a weight of 2.5 give 7.5. The divisor is the constant
                // document weight that fill_heap_qv_index also applies.
                set_at_df_tab(rel, n, static_cast<float>(p[uint64_t(f) * width + 1] * weights[v] / 1.0));
                set_at_dl_tab(docs, n, ext ? get_at_dl_tab(ext, d) : static_cast<int32_t>(QV_NONE));
                ++n;
                ++f;
                ++k;
            }
        }
        set_at_dl_tab(record->nb_docs_term_contributed, v, static_cast<int32_t>(n));
    }
}

// Runs the terms over index with the engine's two accumulators and fills result.
uint32_t run_accumulation(query_result *result, const uint32_t *terms, uint32_t count, qv_index *index,
                          query_context *context, query_engine *engine, qv_index *other,
                          accumulation_options *options, int transparency, idx_transparency *record = nullptr)
{
    // Cleared before anything can fail, so that the early return below leaves no results of a
    // previous query behind.
    clear_query_result(result);
    const uint32_t m = context->max_accumulators;
    query_accumulator *a1 = get_accumulator_query_engine(engine, 1, m);
    query_accumulator *a2 = get_accumulator_query_engine(engine, 2, m);
    dl_tab *postings = init_dl_tab(1024);
    if (!a1 || !a2 || !postings) {
        free_dl_tab(postings);
        release_accumulators_query_engine(engine);
        return 0;
    }
    // Only a view: the arrays belong to the engine and the postings table to this function. It
    // must therefore be given back through the engine and free_dl_tab, not through
    // rm_accumulator_buffers.
    accumulator_buffers view{m, {a1->docs, a2->docs}, {a1->scores, a2->scores}, postings};
    // Set here for every variant, so the context's relevance test runs before whatever accept
    // filter the caller installed.
    options->context = context;
    std::vector<double> weights(count);
    std::vector<uint32_t> fts(count);
    accumulation acc = accumulate_terms_qv_index(&view, terms, count, index, other, options, weights.data(), fts.data());
    // The postings table is free for reuse as scratch once the accumulation has returned; the
    // weights and frequencies handed over are those the scoring used, including what the other
    // index added.
    if (record)
        explain_terms(record, terms, count, weights.data(), fts.data(), acc, index, postings);
    qv_query_heap *heap = get_tqheap_query_engine(engine, context->max_results);
    if (heap) {
        // acc points into the engine's accumulators, so the heap has to be filled before they are
        // released further down.
        fill_heap_qv_index(heap, &acc, index);
        // Ordering by date needs the document table's dates; an index without that table falls
        // back to the order by score. Transparency is passed on only in the score branch.
        if (context->sort_by_date && index->docs)
            flush_sortedbyDate_tqheap_into_query_result(result, heap, index->docs->dates, nullptr, 0, context);
        else
            flush_tqheap_into_query_result(result, heap, context, transparency);
        release_tqheap_query_engine(engine, heap);
    }
    release_accumulators_query_engine(engine);
    free_dl_tab(postings);
    const dl_tab *ext = index->docs ? index->docs->extern_ids : nullptr;
    // The result holds internal document numbers up to here. They index the external id table, and
    // the record gets the same ids at the same positions, so that its rows line up with the
    // result.
    if (ext)
        for (uint32_t i = 0; i < result->count; ++i) {
            int32_t e = get_at_dl_tab(ext, static_cast<uint32_t>(get_at_dl_tab(result->docs, i)));
            set_at_dl_tab(result->extern_ids, i, e);
            if (record)
                set_at_dl_tab(record->docs, i, e);
        }
    return result->count;
}

// Keeps the query's own term order, which is the order of accumulation: the earlier terms fill the
// accumulators and the later ones may only raise entries, so reordering here would change the
// results.
std::vector<uint32_t> terms_of(const internal_query *query)
{
    std::vector<uint32_t> terms(query->nb_terms);
    for (uint32_t i = 0; i < query->nb_terms; ++i)
        terms[i] = static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i));
    return terms;
}

// Differs from the simple query only in its options: the caller's word weights replace W(w), and
// the document-word weights scale each posting by 1 + G.
int weighted(query_result *result, internal_query *query, qv_index *index, query_context *context,
             query_engine *engine, const float *word_weights, const float *doc_word_weights, const int32_t *bases,
             qv_index *other)
{
    std::vector<uint32_t> terms = terms_of(query);
    accumulation_options opt{};
    opt.limit_first = 1;
    // Word ids run up to max_term inclusive, hence the + 1, and the larger of the two indexes
    // decides: with max_term 9 here and 12 in other, both per-word tables must have 13 entries.
    const uint32_t words = std::max(index->max_term, other ? other->max_term : 0) + 1;
    opt.word_weights = word_weights;
    opt.word_weights_size = words;
    opt.doc_word_weights = doc_word_weights;
    opt.doc_word_weights_size = UINT64_MAX;   // the caller's table covers every base + document
    opt.bases = bases;
    opt.bases_size = words;
    return static_cast<int>(run_accumulation(result, terms.data(), static_cast<uint32_t>(terms.size()), index, context,
                                             engine, other, &opt, 0));
}

// The run over an index and its aux index, merged with the aux documents numbered after.
template <typename Run>
int over_aux(query_result *result, qv_index *index, query_context *context, query_engine *engine, Run run)
{
    // Without an aux index the caller's result is filled directly and no merge is needed.
    if (!index->has_aux || !index->aux)
        return run(result, index, nullptr);
    // The two partial results live for this call: the engine does not release results.
    query_result *own = init_query_result(), *in_aux = init_query_result();
    if (own && in_aux) {
        // Each run gets the opposite index as other, so N and F(w) cover both collections in both
        // runs. A word then weighs the same on either side, which is what makes the two score
        // lists comparable when they are merged.
        run(own, index, index->aux);
        run(in_aux, index->aux, index);
        // The main index's document count is the offset of the aux documents: with 1000 documents
        // in the main index, aux document 5 becomes 1005.
        merge_query_result_qv_index(result, own, in_aux, engine, get_nb_doc_qv_index(index), context, index,
                                    index->aux, 0);
    }
    rm_query_result(own, 0);
    rm_query_result(in_aux, 0);
    return static_cast<int>(result->count);
}

}  // namespace

// One index only: other adds to the statistics, but its documents are not searched. The run over
// both is internal_query_qv_index.
int accumulator_query_simple_qv_index(query_result *result, internal_query *query, qv_index *index,
                                      query_context *context, query_engine *engine, qv_index *other)
{
    std::vector<uint32_t> terms = terms_of(query);
    accumulation_options opt{};
    opt.limit_first = 1;
    return static_cast<int>(run_accumulation(result, terms.data(), static_cast<uint32_t>(terms.size()), index, context,
                                             engine, other, &opt, 0));
}

int internal_query_qv_index(query_result *result, internal_query *query, qv_index *index, query_context *context,
                            query_engine *engine)
{
    return over_aux(result, index, context, engine, [&](query_result *r, qv_index *i, qv_index *o) {
        return accumulator_query_simple_qv_index(r, query, i, context, engine, o);
    });
}

int accumulator_weighted_query_qv_index(query_result *result, internal_query *query, qv_index *index,
                                        query_context *context, query_engine *engine, const float *word_weights,
                                        const float *doc_word_weights, const int32_t *bases, qv_index *other)
{
    return weighted(result, query, index, context, engine, word_weights, doc_word_weights, bases, other);
}

int internal_weighted_query_qv_index(query_result *result, internal_query *query, qv_index *index,
                                     query_context *context, query_engine *engine, const float *word_weights,
                                     const float *doc_word_weights, const int32_t *bases)
{
    return over_aux(result, index, context, engine, [&](query_result *r, qv_index *i, qv_index *o) {
        return weighted(r, query, i, context, engine, word_weights, doc_word_weights, bases, o);
    });
}

int query_qv_index(query_result *result, const char *text, qv_index *index, query_context *context,
                   query_engine *engine)
{
    // The parsed query lives in the engine and is overwritten by each call, so one engine cannot
    // serve two text queries at the same time.
    preprocess_query_qv_index(engine->query, text, index, context, engine);
    return internal_query_qv_index(result, engine->query, index, context, engine);
}

int query_standard_qv_index(d_string *out, const char *text, qv_index *index)
{
    // Everything is made for this one call and removed at its end. If one piece cannot be made,
    // out is left as it was and the count is 0.
    query_result *result = init_query_result();
    query_context *context = init_query_context();
    query_result_format *format = init_query_result_format();
    query_engine *engine = init_query_engine();
    int n = 0;
    if (result && context && format && engine) {
        n = query_qv_index(result, text, index, context, engine);
        format_query_result(out, result, index, format);
    }
    rm_query_engine(engine, 0, 0);
    rm_query_result_format(format, 0);
    rm_query_context(context, 0);
    rm_query_result(result, 0);
    return n;
}

int accumulator_bool_query_qv_index(query_result *result, internal_bool_query *query, qv_index *index,
                                    query_context *context, query_engine *engine, qv_index *other, int transparency)
{
    // Group 0 holds the terms that score; groups 1 and up only filter, through bool_doc_filter. An
    // empty group 0 gives no terms to accumulate.
    const uint32_t count = query->group_sizes ? query->group_sizes[0] : 0;
    std::vector<uint32_t> terms;
    if (count && query->group_terms && query->group_terms[0])
        terms.assign(query->group_terms[0], query->group_terms[0] + count);
    bool_doc_filter filter;
    if (!init_bool_doc_filter(&filter, query, index, other))
        return 0;
    // The callback below is a plain function pointer and cannot capture, so its two arguments
    // travel in this struct. Like the filter, it is a local that must outlive run_accumulation.
    struct clear_data {
        internal_bool_query *q;
        const qv_index *i;
    } cd{query, index};
    // limit_first stays 0, unlike in the other queries: the filter may reject many postings, and
    // stopping the first term after M of them could leave accumulators empty although later
    // documents pass.
    accumulation_options opt{};
    opt.accept = accept_bool_doc_filter;
    opt.data = &filter;
    // Each term's postings start again at the lowest documents, so the positions kept in the
    // Boolean query are reset before each term.
    opt.before_term = [](void *d) {
        auto *c = static_cast<clear_data *>(d);
        clear_pos_bool_query(c->q, c->i);
    };
    opt.before_term_data = &cd;
    idx_transparency *record = nullptr;
    if (transparency) {
        // An existing record is reused. Should none be made, record stays null and the query runs
        // without the explanation.
        if (!result->transparency)
            result->transparency = init_idx_transparency();
        record = result->transparency;
    }
    run_accumulation(result, terms.data(), static_cast<uint32_t>(terms.size()), index, context, engine, other, &opt,
                     transparency, record);
    rm_bool_doc_filter(&filter);
    return 0;
}
