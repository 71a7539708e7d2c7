// Categoriser matching: rule hits of the rule-set result turned into category rows.
#include "qvtcat/mcatobj/mcatobj_match.h"

#include <cstring>
#include <new>
#include <vector>

#include "qvltk/fpat_match.h"
#include "qvltk/fpat_info.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "zade/callback_heaps.h"

namespace {

// Marks a rule hit that leads to no category. Both ways of building rows, fill_rows for one
// categoriser and match_multiple_mcatobj for several, test for it before they index category_ids
// or look up a name, because those lookups rely on a category number already checked.
constexpr uint32_t NO_CATEGORY = MCAT_NONE;

// The categoriser's metadata tables in the row order of the result's kinds.
static_d_strings *mcatobj::*const METADATA_TABLES[MCATOBJ_NB_METADATA] = {
    &mcatobj::description,   &mcatobj::unique_ids,         &mcatobj::comments,      &mcatobj::related_links,
    &mcatobj::authors,       &mcatobj::creation_dates,     &mcatobj::modification_dates,
    &mcatobj::rule_statuses,
};

// The category of an internal rule id, or NO_CATEGORY for an id the categoriser does not
// map: a rule set may hold more rules than the categoriser names.
uint32_t category_of_rule(const mcatobj *obj, int32_t rule)
{
    // The sign is tested before the cast, since -1 would turn into 4,294,967,295. The cast then
    // lets the rule be compared with the unsigned count.
    if (rule < 0 || static_cast<uint32_t>(rule) >= obj->nb_rules || obj->rule_to_category == nullptr)
        return NO_CATEGORY;
    const uint32_t c = obj->rule_to_category[rule];
    // category_ids is tested here because the callers index it with the returned number without a
    // test of their own. With 10 categories, 9 is returned as it is and 10 gives NO_CATEGORY.
    return c < obj->nb_categories && obj->category_ids != nullptr ? c : NO_CATEGORY;
}

// The suppression flags have one entry per rule and are read at the category index.
bool is_suppressed(const mcatobj *obj, uint32_t c)
{
    return obj->suppressed != nullptr && c < obj->nb_rules && obj->suppressed[c] != 0;
}

// A per-category weight, or its default where the table has none.
float weight_at(const df_tab *table, uint32_t c, float fallback)
{
    // The caller chooses the default so that a missing entry changes nothing: 0 for the added
    // bias, 1 for the multiplying factor.
    if (table == nullptr)
        return fallback;
    const float *slot = get_at_df_tab(table, c);
    return slot != nullptr ? *slot : fallback;
}

// Without weights the rule's own relevancy passes through. With them the result is a scaled bias
// plus a scaled relevancy: bias factor 2, category bias 3, rule relevancy 0.5 and relevancy factor
// 4 give 2 * 3 + 0.5 * 4 = 8. A category missing from both tables gets 0 + 0.5 * 1, its rule
// relevancy again.
float relevancy_of_category(const mcatobj *obj, uint32_t c, float rule_relevancy)
{
    if (obj->has_weights != 1)
        return rule_relevancy;
    return obj->bias_factor * weight_at(obj->category_bias, c, 0.0f) +
           rule_relevancy * weight_at(obj->relevancy_factor, c, 1.0f);
}

// Returns 1 for a row that may be reported. A categoriser without cut-offs passes every row, and a
// relevancy equal to the cut-off passes too: at a cut-off of 50, 50 gives 1 and 49.9 gives 0.
int32_t is_above_cutoff(const mcatobj *obj, const mcatobj_context *context, uint32_t c, float relevancy)
{
    if (obj->has_cutoffs != 1)
        return 1;
    // The context settles the cut-off from the category's own value, 0 where the table has none,
    // and the categoriser's default.
    const float cutoff = get_relevancy_cutoff_mcatobj_context(context, weight_at(obj->category_cutoff, c, 0.0f),
                                                              obj->default_cutoff);
    return relevancy < cutoff ? 0 : 1;
}

// Copies the metadata of category c into the row, with kinds numbered as in METADATA_TABLES. That
// order must match the kinds of the result, or texts would land under the wrong kind.
void set_row_metadata(mcatobj_result *result, uint32_t row, const mcatobj *obj, uint32_t c)
{
    for (uint32_t kind = 0; kind < MCATOBJ_NB_METADATA; kind++) {
        const static_d_strings *table = obj->*METADATA_TABLES[kind];
        if (table == nullptr)
            continue;   // the row keeps the kind absent
        const char *text = get_at_static_d_strings(c, table);
        // A table that exists but has no text for this category gives an empty string, so a reader
        // of the row can tell it from a kind the categoriser lacks.
        set_row_metadata_mcatobj_result(result, row, kind, text != nullptr ? text : "");
    }
}

// Rows by decreasing relevancy; with the cut-off switch on, rows below their cut-off stay
// out of the report. Equal relevancies keep their hit order.
void report_by_relevancy(mcatobj_result *result, const mcatobj_context *context, mcatobj_engine *engine)
{
    // Both lists live in the engine and are only cleared, so their storage is reused from match to
    // match. An engine therefore serves one match at a time.
    std::vector<mcatobj_ranked_row> &ranked = engine->ranked_rows;
    std::vector<uint32_t> &report = engine->report_rows;
    ranked.clear();
    report.clear();
    for (uint32_t row = 0; row < result->nb_filled_rows; row++)
        ranked.push_back(mcatobj_ranked_row{result->row_relevancy[row], static_cast<int32_t>(row)});
    // Without memory for the sort the rows are reported in hit order.
    hsort(ranked.data(), static_cast<uint32_t>(ranked.size()), sizeof(mcatobj_ranked_row), compare_by_first,
          engine->rules_engine->record_sort_heap);
    for (const mcatobj_ranked_row &r : ranked)
        if (context->use_cutoff == 0 || result->row_above_cutoff[static_cast<size_t>(r.row)] == 1)
            report.push_back(static_cast<uint32_t>(r.row));
    // The rows stay where they were filled; the report is a list of row numbers. With relevancies
    // 0.2, 0.9 and 0.5 in rows 0, 1 and 2 it is 1, 2, 0.
    set_report_mcatobj_result(result, report.data(), static_cast<uint32_t>(report.size()));
}

// One row per hit of the rule-set result whose category is not suppressed.
int fill_rows(mcatobj_result *result, const mcatobj *obj, const mcatobj_context *context, mcatobj_engine *engine,
              bool with_metadata)
{
    const mcat_result *hits = result->rules_result;
    const int32_t mode = context->rules_options->weight_mode;
    start_rows_mcatobj_result(result);
    const int32_t nb_hits = get_nb_rules_mcat_result(hits);
    for (int32_t j = 0; j < nb_hits; j++) {
        // The hit carries the rule set's internal rule id, which is what rule_to_category is
        // indexed by.
        const uint32_t c = category_of_rule(obj, get_internal_id_mcat_result(hits, j));
        if (c == NO_CATEGORY || is_suppressed(obj, c))
            continue;
        // The hit index j is kept with the row, so the row leads back to the rule that made it.
        // Skipped hits make j and row drift apart: if hit 0 is suppressed, hit 1 fills row 0.
        const uint32_t row = add_row_mcatobj_result(result, obj->category_ids[c], get_name_at_mcatobj(obj, c), j);
        if (with_metadata)
            set_row_metadata(result, row, obj, c);
        // In mode 0 no weights were asked for, so neither a relevancy nor a cut-off flag is worked
        // out.
        if (mode != 0) {
            const float relevancy = relevancy_of_category(obj, c, get_rule_weight_mcatobj_result(result, j));
            set_row_relevancy_mcatobj_result(result, row, relevancy, is_above_cutoff(obj, context, c, relevancy));
        }
    }
    // Sorting needs both a categoriser with weights and a mode that computed relevancies.
    // Otherwise the rows stay in hit order and the cut-off switch is not consulted.
    if (obj->has_weights == 1 && mode != 0)
        report_by_relevancy(result, context, engine);
    return static_cast<int>(result->nb_rows);
}

// Without memory for a further row, the rows written so far are reported.
int fill_rows_or_fewer(mcatobj_result *result, const mcatobj *obj, const mcatobj_context *context,
                       mcatobj_engine *engine, bool with_metadata)
{
    try {
        return fill_rows(result, obj, context, engine, with_metadata);
    } catch (const std::bad_alloc &) {
        return static_cast<int>(result->nb_rows);
    }
}

// The checks shared by the matching calls for a single categoriser. A missing rule set is not
// refused here: the callers send that case to match_nothing, which also empties the result,
// whereas a refusal leaves the result untouched.
bool can_match(const mcatobj_result *result, const mcatobj *obj, const mcatobj_context *context,
               const mcatobj_engine *engine)
{
    return result != nullptr && obj != nullptr && context != nullptr && context->rules_options != nullptr &&
           engine != nullptr && engine->rules_engine != nullptr && result->rules_result != nullptr;
}

// A categoriser without a rule set finds nothing; the rows of an earlier match go.
int match_nothing(mcatobj_result *result)
{
    // The rule hits are cleared along with the rows, because rows refer to hits by index and the
    // two must describe the same match.
    clear_mcat_result(result->rules_result);
    start_rows_mcatobj_result(result);
    return 0;
}

// The category-set row of a thesaurus phrase. A class-list matcher keeps the number its
// phrase line gave (the row) in its information table and reports the entry; a matcher of
// the standard form reports the number plus one itself.
uint32_t thesaurus_row(const fpat *matcher, int32_t info)
{
    // Both forms lead to the same row: a class-list entry whose stored number is 4 gives row 4,
    // and a standard matcher reporting 5 gives 5 - 1 = 4. A negative number or a report below 1
    // gives QV_NONE.
    if (has_num_info_fpat(matcher) != 0) {
        const int32_t number = get_num_info_fpat(static_cast<uint32_t>(info), matcher);
        return number >= 0 ? static_cast<uint32_t>(number) : QV_NONE;
    }
    return info >= 1 ? static_cast<uint32_t>(info - 1) : QV_NONE;
}

// The larger key first.
int compare_keys(float a, float b)
{
    // The keys are compared, not subtracted: 0.7 - 0.2 turned into an int would be 0 and make the
    // two look equal.
    if (a > b)
        return -1;
    if (a < b)
        return 1;
    return 0;
}

}  // namespace

// Runs the rule set over a prepared input, leaving the hits in result->rules_result, then turns
// those hits into category rows with metadata. Returns the number of rows, or 0 when an argument
// is missing.
int match_mcatobj(mcatobj_result *result, mcatobj_input *input, const mcatobj *obj, mcatobj_context *context,
                  mcatobj_engine *engine)
{
    if (!can_match(result, obj, context, engine) || input == nullptr || input->rules_input == nullptr)
        return 0;
    if (obj->rules == nullptr)
        return match_nothing(result);
    // A weight mode given by the caller wins; otherwise the rule set's own match mode is used.
    // This has to come before the match, because the rule engine and later fill_rows both read the
    // mode from the same options.
    if (context->rules_options->weight_mode_given == 0)
        set_compute_weight_mcatobj_context(context, static_cast<int32_t>(obj->rules->match_mode));
    // The categoriser supplies its own case mapping, punctuation mapping and term factors, so its
    // texts are compared the way it was set up.
    match_mcatrules_2(result->rules_result, input->rules_input, obj->rules, context->rules_options,
                      engine->rules_engine, obj->case_mapping, 0, obj->punctuation_mapping, obj->term_normalization);
    return fill_rows_or_fewer(result, obj, context, engine, true);
}

// Matches a plain text and takes part in the same row building as match_mcatobj, but the rows
// carry no metadata.
int matchpos_mcatobj(mcatobj_result *result, const char *text, const mcatobj *obj, mcatobj_context *context,
                     mcatobj_engine *engine)
{
    return matchpos_mcatobj_real(result, text, obj, context, engine, 0);
}

int matchpos_mcatobj_ignore_mcat(mcatobj_result *result, const char *text, const mcatobj *obj,
                                 mcatobj_context *context, mcatobj_engine *engine)
{
    return matchpos_mcatobj_real(result, text, obj, context, engine, 1);
}

// Common body of the two text calls; ignore_mcat picks the rule-set routine. No weight mode is
// taken from the rule set here: the one already in the context's options applies.
int matchpos_mcatobj_real(mcatobj_result *result, const char *text, const mcatobj *obj, mcatobj_context *context,
                          mcatobj_engine *engine, int ignore_mcat)
{
    if (!can_match(result, obj, context, engine) || text == nullptr)
        return 0;
    if (obj->rules == nullptr)
        return match_nothing(result);
    if (ignore_mcat != 0)
        matchpos_mcatrules_ignore_mcat(result->rules_result, text, obj->rules, context->rules_options,
                                       engine->rules_engine, obj->term_normalization, obj->case_mapping);
    else
        matchpos_mcatrules(result->rules_result, text, obj->rules, context->rules_options, engine->rules_engine,
                           obj->term_normalization, obj->case_mapping);
    // The flag false leaves out the metadata, so set_row_metadata is not called for these rows.
    return fill_rows_or_fewer(result, obj, context, engine, false);
}

// Matches one document against several categorisers and merges the hits into one list by
// decreasing relevancy. It works in two passes: first the hits of all categorisers are gathered
// and sorted, then rows are made from them. Null categorisers and those without rules are passed
// over.
int match_multiple_mcatobj(mcatobj_result *result, nxml_doc *xml_document, int32_t compute_weight, int32_t count,
                           const mcatobj *const *objects, mcatobj_engine *engine)
{
    if (result == nullptr || result->rules_result == nullptr || engine == nullptr || engine->rules_engine == nullptr ||
        engine->rules_engine->input == nullptr || engine->context == nullptr ||
        engine->context->rules_options == nullptr)
        return 0;
    mcatrules_context *options = engine->context->rules_options;
    options->weight_mode = compute_weight;
    // The rule-set engine's scratch input carries the caller's document for this call only;
    // its own document and type come back afterwards.
    mcat_input *input = engine->rules_engine->input;
    // These values are saved before the first change below; the input belongs to the engine, and
    // later calls expect to find them as they were.
    const int32_t was_xml = input->is_xml, was_html = input->is_html;
    nxml_doc *own_document = input->parsed;
    input->is_xml = xml_document != nullptr ? 1 : 0;
    input->is_html = 0;
    // With no document given, the input keeps its own parsed document but is marked as not XML.
    if (xml_document != nullptr)
        input->parsed = xml_document;
    // Text left in the scratch input by earlier work is dropped before the document is matched.
    input->text.clear();
    std::vector<mcatobj_ranked_hit> &ranked = engine->ranked_hits;
    ranked.clear();
    // Without memory for a further hit or row, what was gathered so far is reported.
    try {
        // A null objects array leaves the list of hits empty, so the second pass does not index it
        // either.
        for (int32_t k = 0; objects != nullptr && k < count; k++) {
            const mcatobj *obj = objects[k];
            if (obj == nullptr || obj->rules == nullptr)
                continue;
            // Each match replaces the hits in the shared rules_result, so they are copied into
            // ranked before the next categoriser runs. The case and punctuation mappings are
            // passed as null here; the term factors remain each categoriser's own.
            match_mcatrules_2(result->rules_result, input, obj->rules, options, engine->rules_engine, nullptr, 0, nullptr,
                              obj->term_normalization);
            const int32_t nb_hits = get_nb_rules_mcat_result(result->rules_result);
            // The position k is stored with the rule id because ids from different categorisers
            // can be equal; the pair is needed to find the category again.
            for (int32_t j = 0; j < nb_hits; j++)
                ranked.push_back(mcatobj_ranked_hit{k, get_internal_id_mcat_result(result->rules_result, j),
                                                    compute_weight != 0 ? get_rule_weight_mcatobj_result(result, j)
                                                                        : 0.0f});
        }
    } catch (const std::bad_alloc &) {
    }
    // Placed after the handler so that the input is restored when memory ran out during gathering
    // as well.
    input->parsed = own_document;
    input->is_xml = was_xml;
    input->is_html = was_html;
    // Without memory for the sort the hits are reported in categoriser order.
    hsort(ranked.data(), static_cast<uint32_t>(ranked.size()), sizeof(mcatobj_ranked_hit), compare_mcat,
          engine->rules_engine->record_sort_heap);
    start_rows_mcatobj_result(result);
    try {
        for (const mcatobj_ranked_hit &hit : ranked) {
            // Hits were recorded only for categorisers that passed the null test above, so this
            // pointer can be used directly.
            const mcatobj *obj = objects[hit.categoriser];
            const uint32_t c = category_of_rule(obj, hit.rule);
            if (c == NO_CATEGORY)
                continue;
            // The hit index is MCAT_NONE because rules_result now holds the hits of the last
            // categoriser matched; an index from an earlier one would point at a wrong rule.
            const uint32_t row = add_row_mcatobj_result(result, obj->category_ids[c], get_name_at_mcatobj(obj, c),
                                                        MCAT_NONE);
            // The relevancy is the rule's own, without category bias or factor, and each row is
            // marked as above its cut-off.
            set_row_relevancy_mcatobj_result(result, row, hit.relevancy, 1);
        }
    } catch (const std::bad_alloc &) {
    }
    return static_cast<int>(result->nb_rows);
}

// Finds the categories of a text that is, as a whole, a thesaurus phrase. Each category found adds
// a start and end pair to positions and a name to names, in step with each other; the return value
// is the number of pairs.
int match_thesaurus_mcatobj(dl_tab *positions, d_string *names, const char *text, const mcatobj *obj,
                            mcatobj_engine *engine)
{
    if (positions == nullptr || names == nullptr || text == nullptr || obj == nullptr || engine == nullptr ||
        engine->rules_engine == nullptr || engine->phrase_engine == nullptr)
        return 0;
    // Cleared before the thesaurus is looked at, so a categoriser without one leaves no names from
    // an earlier call. Positions is not cleared: only the returned number of pairs counts in it.
    clear_d_string(names);
    const mcatobj_thsrs *thesaurus = obj->category_thesaurus;
    if (thesaurus == nullptr || thesaurus->phrase_matcher == nullptr || thesaurus->category_sets == nullptr)
        return 0;
    mcat_engine *scratch = engine->rules_engine;
    // The matcher fills the rule engine's scratch tables: phrase k has its offsets at 2k and 2k +
    // 1 in hit_offsets and its information at k in fpat_infos.
    const uint32_t found = match_word_string_fpat(scratch->hit_words, scratch->hit_offsets, nullptr,
                                                  scratch->fpat_infos, text, FPAT_MATCH_ALL,
                                                  thesaurus->phrase_matcher, engine->phrase_engine);
    const auto length = static_cast<int64_t>(strlen(text));
    uint32_t pairs = 0;
    for (uint32_t k = 0; k < found; k++) {
        const int32_t start = get_at_dl_tab(scratch->hit_offsets, 2 * k);
        const int32_t end = get_at_dl_tab(scratch->hit_offsets, 2 * k + 1);
        // The end offset is that of the last byte, not one past it: for "cars", of length 4, the
        // whole text is start 0 and end 3, and 3 + 1 equals 4. A phrase ending at 2 is skipped.
        if (start != 0 || static_cast<int64_t>(end) + 1 != length)
            continue;   // a phrase inside the text, not the text itself
        const uint32_t row = thesaurus_row(thesaurus->phrase_matcher, get_at_dl_tab(scratch->fpat_infos, k));
        const uint32_t nb_categories = get_row_size_static_dl2_tab(thesaurus->category_sets, row);
        for (uint32_t j = 0; j < nb_categories; j++) {
            const int32_t c = get_at_static_dl2_tab(thesaurus->category_sets, row, j);
            // Set entries are tested against this categoriser's table before a name is looked up;
            // a number outside it is left out without ending the search.
            if (c < 0 || static_cast<uint32_t>(c) >= obj->nb_categories)
                continue;
            const char *name = get_name_at_mcatobj(obj, static_cast<uint32_t>(c));
            // Pair n goes to places 2n and 2n + 1, so the second pair fills 2 and 3. The name is
            // added with its terminating zero, which is what separates it from the next one.
            if (set_at_dl_tab(positions, 2 * pairs, start) == nullptr ||
                set_at_dl_tab(positions, 2 * pairs + 1, end) == nullptr ||
                memcat_d_string(names, name, strlen(name) + 1) == 0)
                return static_cast<int>(pairs);   // without memory: the pairs stored so far
            // Counted only after both offsets and the name are stored, so a failure halfway
            // through does not show in the returned number.
            pairs++;
        }
    }
    return static_cast<int>(pairs);
}

// The order of report_by_relevancy: it reads nothing but the relevancy, so rows of equal relevancy
// compare as 0.
int compare_by_first(const void *a, const void *b)
{
    return compare_keys(static_cast<const mcatobj_ranked_row *>(a)->relevancy,
                        static_cast<const mcatobj_ranked_row *>(b)->relevancy);
}

// The same order for hits gathered from several categorisers. The categoriser's position and the
// rule id play no part, so hits of different categorisers mix freely by relevancy.
int compare_mcat(const void *a, const void *b)
{
    return compare_keys(static_cast<const mcatobj_ranked_hit *>(a)->relevancy,
                        static_cast<const mcatobj_ranked_hit *>(b)->relevancy);
}
