// Side results under the query's and the result set's names. See rux_result_side.h.
#include "qvix/rux_result_side.h"

#include <vector>

#include "qvix/rux.h"
#include "qvix/rux_boolean_return.h"
#include "qvix/rux_concept_counts.h"
#include "qvix/rux_docs.h"
#include "qvix/rux_global_info.h"
#include "qvix/rux_query_alert.h"
#include "qvix/rux_result.h"
#include "qvix/rux_search_query.h"
#include "qvix/rux_time_sampling.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// The cores work on their own small records; these views lend them the result set's
// tables and hand the counts back, so no table is copied.
rux_time_samples time_view(const rux_result *result)
{
    return {result->time_sampling_unit, result->nb_time_samples, result->time_samples};
}

// The counts are copied and the tables lent, so a change in the number of types or terms stays in
// the view until take_concepts writes it back.
rux_concept_counts concept_view(const rux_result *result)
{
    return {result->nb_concept_types, result->concept_type_counts, result->nb_concept_terms,
            result->concept_term_counts};
}

// Must follow a core call even when that call failed, so that the result's counts match what the
// core left in the tables. The table pointers are not written back.
void take_concepts(rux_result *result, const rux_concept_counts &view)
{
    result->nb_concept_types = view.nb_types;
    result->nb_concept_terms = view.nb_terms;
}

rux_boolean_return bln_view(const rux_result *result)
{
    return {result->nb_blnrtns, result->blnrtn, result->blnrtn_count};
}

// Null for an empty slot; both loops over the parts skip such a slot.
rux_result *part_of(const rux_result *result, uint32_t p)
{
    return static_cast<rux_result *>(get_at_dp_tab(result->parts, p));
}

}   // namespace

int add_time_sample_rux_result(rux_result *result, uint32_t vdoc, const rux *index)
{
    const rux_docs *docs = index != nullptr ? index->docs : nullptr;
    // A missing index, document table or date table, or a vdoc past the end, gives date 0: with
    // nb_vdocs 12, vdoc 11 reads its date and vdoc 12 counts as 0.
    const uint32_t date = docs != nullptr && docs->dates != nullptr && vdoc < docs->nb_vdocs ? docs->dates[vdoc] : 0;
    rux_time_samples view = time_view(result);
    const int ok = add_time_sample(&view, date);
    // The cell count goes back even when ok is 0, so it stays in step with the table.
    result->nb_time_samples = view.nb_cells;
    return ok;
}

int finish_time_sampling_rux_result(rux_result *result)
{
    // Views and states grow together, so entry i of both belongs to the same part even where null
    // parts were skipped: with parts A, null, C, entry 1 is C in both.
    std::vector<rux_time_samples> views;
    std::vector<int32_t> states;
    for (uint32_t p = 0; p < result->nb_parts; ++p) {
        const rux_result *part = part_of(result, p);
        if (part == nullptr)
            continue;
        views.push_back(time_view(part));
        states.push_back(part->state);
    }
    // The pointers are taken in a second pass because a push_back on views may move its elements;
    // here the vector has reached its final size and the addresses hold through the core call.
    std::vector<const rux_time_samples *> parts;
    for (const rux_time_samples &view : views)
        parts.push_back(&view);
    rux_time_samples target = time_view(result);
    const int ok = finish_time_sampling(&target, parts.data(), states.data(), static_cast<uint32_t>(parts.size()));
    // The unit goes back as well as the count, since the core may have taken it from a part.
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

void count_concept_type_rux_result(rux_result *result, const rux_concept_types *types, uint32_t type_id)
{
    rux_concept_counts view = concept_view(result);
    count_concept_type(&view, types, type_id);
    take_concepts(result, view);
}

int finish_query_alert_rux_result(rux_result *result, const rux_search_query *query, const rux *, rux_engine *)
{
    // A record made here stays with the result, also when the merge below fails, and a later call
    // uses it again.
    if (result->alerts == nullptr && (result->alerts = init_rux_query_alert_result()) == nullptr)
        return 0;
    std::vector<rux_boolean_return> blns;
    std::vector<rux_result_part> parts;
    // Each part record keeps a pointer to its element of blns, so the vector must not move while
    // it fills. Null parts only lower the number of elements, so nb_parts is enough room.
    blns.reserve(result->nb_parts);
    for (uint32_t p = 0; p < result->nb_parts; ++p) {
        const rux_result *part = part_of(result, p);
        if (part == nullptr)
            continue;
        blns.push_back(bln_view(part));
        parts.push_back({part->state, part->alerts, &blns.back()});
    }
    rux_boolean_return target = bln_view(result);
    // A negative MAXBLN becomes 0; cast directly, -1 would turn into 4294967295.
    const uint32_t max_bln = query->maxbln < 0 ? 0 : static_cast<uint32_t>(query->maxbln);
    const int ok = merge_query_alerts(result->alerts, &target, parts.data(), static_cast<uint32_t>(parts.size()), max_bln);
    result->nb_blnrtns = target.nb_terms;
    return ok;
}

int update_global_information_rux_search_query(rux_search_query *query, const rux_global_info_result *info)
{
    query->global_nb_docs = static_cast<uint32_t>(info->nb_docs);
    // The count restarts at 0 and rises after each stored frequency, so when the table cannot grow
    // it covers just the entries written: a failure at i = 3 leaves it at 3.
    query->nb_global_ft = 0;
    for (uint32_t i = 0; i < info->nb_ft; ++i) {
        if (set_at_dl_tab(query->global_ft, i, get_at_dl_tab(info->ft, i)) == nullptr)
            return 0;
        query->nb_global_ft = i + 1;
    }
    // The text is rewritten last; if that fails, the query's numbers have already been replaced.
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
