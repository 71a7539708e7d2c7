// Side results under the query's and the result set's names. See rux_result_side.h.
#include "qvix/query/rux_result_side.h"

#include <vector>

#include "qvix/query/accumulator.h"
#include "qvix/query/boolean_return_score.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_boolean_return.h"
#include "qvix/query/rux_concept_counts.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/rux_time_sampling.h"
#include "qvix/query/vterm.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The cores work on their own small records; these views lend them the result set's
// tables and hand the counts back, so no table is copied.
rux_time_samples time_view(const rux_result *result)
{
    // The view holds copies of the unit and the cell count but borrows the table, so a caller
    // whose core may change either number has to store it back in the result afterwards.
    return {result->time_sampling_unit, result->nb_time_samples, result->time_samples};
}

rux_concept_counts concept_view(const rux_result *result)
{
    return {result->nb_concept_types, result->concept_type_counts, result->nb_concept_terms,
            result->concept_term_counts};
}

void take_concepts(rux_result *result, const rux_concept_counts &view)
{
    // The callers run this before they return, on failure too, so the result's counts stay in step
    // with what the core did to the shared tables.
    result->nb_concept_types = view.nb_types;
    result->nb_concept_terms = view.nb_terms;
}

rux_boolean_return bln_view(const rux_result *result)
{
    return {result->nb_blnrtns, result->blnrtn, result->blnrtn_count};
}

// Gives the glued part at place p, possibly null; the merging functions skip a null place instead
// of stopping there.
rux_result *part_of(const rux_result *result, uint32_t p)
{
    return static_cast<rux_result *>(get_at_dp_tab(result->parts, p));
}

}   // namespace

int add_time_sample_rux_result(rux_result *result, uint32_t vdoc, const rux *index)
{
    const uint32_t *dates = index != nullptr ? get_date_rux(index) : nullptr;   // a live builder's too
    // The null test comes first, so a null index is not asked for its size, and the bound keeps
    // the read inside the table: vdoc 12 in an index of 10 virtual documents is counted under date
    // 0.
    const uint32_t date = dates != nullptr && vdoc < get_nb_vdocs_rux(index) ? dates[vdoc] : 0;
    rux_time_samples view = time_view(result);
    const int ok = add_time_sample(&view, date);
    result->nb_time_samples = view.nb_cells;
    return ok;
}

int finish_time_sampling_rux_result(rux_result *result)
{
    // Views and states grow together, so entry i of both describes the same part. With three parts
    // and the middle one null, both end with two entries, and the merge gets that size, not
    // nb_parts.
    std::vector<rux_time_samples> views;
    std::vector<int32_t> states;
    for (uint32_t p = 0; p < result->nb_parts; ++p) {
        const rux_result *part = part_of(result, p);
        if (part == nullptr)
            continue;
        views.push_back(time_view(part));
        states.push_back(part->state);
    }
    // The pointers are gathered in a second loop because push_back may move the views while the
    // vector still grows, which would leave earlier addresses dangling.
    std::vector<const rux_time_samples *> parts;
    for (const rux_time_samples &view : views)
        parts.push_back(&view);
    rux_time_samples target = time_view(result);
    const int ok = finish_time_sampling(&target, parts.data(), states.data(), static_cast<uint32_t>(parts.size()));
    // Unlike the adding of a single sample, the merge has its unit stored back as well as the cell
    // count, since it can take the unit from the parts.
    result->time_sampling_unit = target.unit;
    result->nb_time_samples = target.nb_cells;
    return ok;
}

int populate_concept_type_mask_rux_result(rux_result *result, const rux_concept_types *types, uint32_t type_id)
{
    rux_concept_counts view = concept_view(result);
    const int ok = populate_concept_type_mask(&view, types, type_id);
    take_concepts(result, view);
    return ok;
}

int count_concept_boolean_term_rux_result(rux_result *result, const rux_concept_types *types, uint32_t word_id)
{
    rux_concept_counts view = concept_view(result);
    const int ok = count_concept_boolean_term(&view, types, word_id);
    take_concepts(result, view);
    return ok;
}

// Works through a view like its two neighbours, but has no status to return.
void count_concept_type_rux_result(rux_result *result, const rux_concept_types *types, uint32_t type_id)
{
    rux_concept_counts view = concept_view(result);
    count_concept_type(&view, types, type_id);
    take_concepts(result, view);
}

int finish_query_alert_rux_result(rux_result *result, const rux_search_query *query, const rux *, rux_engine *)
{
    // A record made here stays with the result; when it cannot be made, the function leaves before
    // any part is merged.
    if (result->alerts == nullptr && (result->alerts = init_rux_query_alert_result()) == nullptr)
        return 0;
    std::vector<rux_boolean_return> blns;
    std::vector<rux_result_part> parts;
    // Each entry of parts keeps the address of an element of blns, so blns must not reallocate
    // during the loop. Reserving nb_parts is enough because a part adds at most one element.
    blns.reserve(result->nb_parts);
    for (uint32_t p = 0; p < result->nb_parts; ++p) {
        const rux_result *part = part_of(result, p);
        if (part == nullptr)
            continue;
        blns.push_back(bln_view(part));
        parts.push_back({part->state, part->alerts, &blns.back()});
    }
    rux_boolean_return target = bln_view(result);
    // The sign is tested before the cast: a maxbln of -1 becomes 0, where a bare cast would give
    // 4294967295 and in effect no limit.
    const uint32_t max_bln = query->maxbln < 0 ? 0 : static_cast<uint32_t>(query->maxbln);
    const int ok = merge_query_alerts(result->alerts, &target, parts.data(), static_cast<uint32_t>(parts.size()), max_bln);
    result->nb_blnrtns = target.nb_terms;
    return ok;
}

int update_global_information_rux_search_query(rux_search_query *query, const rux_global_info_result *info)
{
    query->global_nb_docs = static_cast<uint32_t>(info->nb_docs);
    // The count restarts at 0 and rises only after a frequency is stored, so it covers valid
    // entries even on failure: if the third store fails, it stays at 2. The search loops use a
    // global frequency only for term numbers below this count and otherwise pass 0, meaning the
    // index's own statistics.
    query->nb_global_ft = 0;
    for (uint32_t i = 0; i < info->nb_ft; ++i) {
        if (set_at_dl_tab(query->global_ft, i, get_at_dl_tab(info->ft, i)) == nullptr)
            return 0;
        query->nb_global_ft = i + 1;
    }
    // The request text is changed last, so a failure here leaves the query's global values already
    // replaced.
    return update_global_information_request_text(query->request, info);
}

int global_information_to_string_rux_search_query(d_string *out, const rux_search_query *query)
{
    return global_information_to_string(out, query->global_nb_docs, query->global_ft, query->nb_global_ft);
}

int set_index_path_rux_search_query(rux_search_query *query, const char *prefix)
{
    return set_index_path_request_text(query->request, prefix);
}

// ---- Boolean return over the loaded index ----

namespace {

// Documents of the standard form of term (its first two characters replaced by "st"). A
// live builder that does not hold that form answers -1 (the term then scores 0); a loaded
// index without it answers 0.
int64_t std_df_of(const rux *index, uint32_t term, rux_engine *engine)
{
    const uint32_t std_id = index->alph != nullptr ? boolean_term_to_std_boolean_term(index->alph, term, engine) : QV_NONE;
    if (index->docs == nullptr && index->source != nullptr) {   // a source with no table of its own
        // A frequency of 0 is turned into -1 here, which lets boolean_term_count_to_relevancy tell
        // this case from the plain 0 of a loaded index.
        const uint32_t df = std_id == QV_NONE ? 0 : get_ft_rux(index, std_id);
        return df == 0 ? -1 : df;
    }
    if (std_id == QV_NONE || index->term_df == nullptr || std_id >= index->nb_terms)
        return 0;
    return index->term_df[std_id];
}

uint32_t terms_of_index(void *context, uint32_t vdoc, const uint32_t **ids)
{
    auto *t = static_cast<index_boolean_terms *>(context);
    if (t->index->patch == nullptr)
        return general_get_bool_terms_rux(ids, t->index, vdoc);
    // The same scratch table serves every document, so the ids handed out must be used before the
    // next document's terms are requested.
    const uint32_t n = get_bool_terms_rux(t->patched, t->index, vdoc);
    *ids = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(t->patched));
    return n;
}

const char *term_string_of_index(void *context, uint32_t id)
{
    const auto *t = static_cast<const index_boolean_terms *>(context);
    return t->index->alph != nullptr ? get_string_rux_alph(t->index->alph, id) : nullptr;
}

int64_t std_df_of_index(void *context, uint32_t id)
{
    const auto *t = static_cast<const index_boolean_terms *>(context);
    return std_df_of(t->index, id, t->engine);
}

void count_concept_of_index(void *context, uint32_t id)
{
    auto *t = static_cast<index_boolean_terms *>(context);
    count_concept_boolean_term_rux_result(t->concepts, t->index->concept_types, id);
}

}   // namespace

boolean_term_source boolean_term_source_of_index(index_boolean_terms *terms)
{
    boolean_term_source source{};
    // The source keeps this pointer rather than a copy, so terms must outlive every use of the
    // source.
    source.context = terms;
    source.terms_of = terms_of_index;
    source.term_string = term_string_of_index;
    source.std_df = std_df_of_index;
    // The callback is set only when there is a result to count for, which is why
    // count_concept_of_index uses concepts without a null test.
    source.count_concept = terms->concepts != nullptr ? count_concept_of_index : nullptr;
    source.nb_docs = get_nb_docs_rux(terms->index);
    return source;
}

boolean_return_request boolean_return_request_of(const rux_search_query *query)
{
    // A negative MAXBLN keeps none, as 0 does.
    return {query->blnrtn, query->nb_blnrtn, query->blnsort, query->blnfbal,
            query->maxbln < 0 ? 0 : static_cast<uint32_t>(query->maxbln), query->nb_blnsort, query->nb_blnfbal};
}

int compute_boolean_return_rux_search_query(rux_result *result, const accumulator *acc,
                                            const rux_search_query *query, const rux *index, rux_engine *engine)
{
    const bool concepts = query->concept_return != QV_NONE && index->concept_types != nullptr;
    index_boolean_terms terms{index, engine, concepts ? result : nullptr, nullptr};
    if (index->patch != nullptr && (terms.patched = init_dl_tab(100)) == nullptr)
        return 0;
    const boolean_term_source source = boolean_term_source_of_index(&terms);
    const boolean_return_request request = boolean_return_request_of(query);
    rux_boolean_return list = bln_view(result);
    // The counts are scaled by result->nb_doc, so the hit estimate must be stored in the result
    // before this call.
    const int ok = compute_boolean_return(&list, acc->vdocs, acc->count, result->nb_doc, request, source);
    // Only the list's length goes back. Concept counts were written straight to the result by the
    // callback and are not part of this view.
    result->nb_blnrtns = list.nb_terms;
    free_dl_tab(terms.patched);
    return ok;
}

uint32_t boolean_term_count_to_relevancy(uint32_t term, uint32_t count, uint32_t entry, boolean_term_counts *stats,
                                         const rux *index, const rux_search_query *query, rux_engine *engine)
{
    const int64_t df = std_df_of(index, term, engine);
    // Leaves before stats is touched, so its df, fbal, count and nb_docs keep the caller's values
    // when the score is 0.
    if (df < 0)
        return 0;
    float fbal = 0;
    // Entries count from 1 and the tables from 0. An entry past the end falls back to 0: with two
    // BLNFBAL values, entry 3 gets fbal 0, and the BLNSORT measure below follows the same rule.
    if (entry <= query->nb_blnfbal)
        get_df_tab(query->blnfbal, entry - 1, &fbal);
    stats->count = count;
    stats->fbal = fbal;
    // The frequency is held in 64 bits and capped, not wrapped: 5000000000 becomes 4294967295.
    stats->df = df > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(df);
    stats->nb_docs = get_nb_docs_rux(index);
    return boolean_term_score(entry <= query->nb_blnsort ? get_at_dl_tab(query->blnsort, entry - 1) : 0, *stats);
}

// ---- Global information of one component ----

int do_global_information_request_search_query_rux(rux_global_info_result *info, const rux_search_query *query,
                                                   rux *index, rux_engine *engine)
{
    if (index == nullptr || index->kind != RUX_LOCAL) {
        QV_RAISE(QV_ERR_ERROR, "global information needs a single index");
        return 0;
    }
    for (uint32_t i = 0; i < query->nb_terms; ++i) {
        vterm *v = get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i)));
        // A term without an iterator still writes a 0 at its own place i, so the frequencies stay
        // aligned with the query's term numbers, by which the receiving query reads them.
        uint32_t frequency = 0;
        if (v != nullptr) {
            // The iterator is initiated over this index before its frequency is read, the same
            // order the search loops follow.
            initiate_vterm(v, index, engine);
            frequency = get_ft_vterm(v, index);
        }
        if (set_ft_rux_global_info_result(info, static_cast<int32_t>(frequency), i) == 0)
            return 0;
    }
    // Set after all the frequencies, so a failed store above returns without the document count
    // being set.
    set_nb_docs_rux_global_info_result(info, static_cast<int32_t>(get_nb_docs_rux(index)));
    return 1;
}
