/*
 * Creates, shares and releases the two working records of an extraction: the engine, holding
 * reusable tools and scratch memory, and the result, holding the tables of matches. Both are built
 * the same way: zeroed memory, every part allocated in turn, then one check that hands an
 * incomplete record to the same routine that frees a finished one. Releases go through a shared
 * owner and use-count test, so the parts are freed only when the last use is given back. A small
 * accessor reads one matched concept out of a result.
 */
#include "qvtcat/concepts/concepts_engine.h"

#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/html_text.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvzp/xml_doc.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// Owner first; true when the caller holds the last use and must free the record.
template <typename Record> bool release_last_use(Record *r, int32_t owner)
{
    // A call with the wrong owner tag changes nothing, not even the count, so the record stays
    // alive until its real owner releases it.
    if (r == nullptr || r->owner != owner)
        return false;
    // Counts 0 and 1 both mean last use, because the init functions here leave the count at zero.
    // With a count of 2, the first release lowers it to 1 and returns false; the second returns
    // true and the caller frees.
    if (r->ref_count >= 2) {
        r->ref_count--;
        return false;
    }
    return true;
}

// Also serves an engine that is only partly built, so any slot may still be null here. Slots whose
// owner field is read need their own null test first.
void free_parts_concepts_engine(concepts_engine *engine)
{
    // Held uses go back under their own owner tag: one set later must not leak them.
    if (engine->tagger_engine != nullptr)
        rm_hntagger_engine(engine->tagger_engine, engine->tagger_engine->owner);
    rm_tx_engine(engine->tx_engine, 0);
    rm_dt_engine(engine->pool, 0);
    rm_dd_string(engine->names_table, 0);
    qv_free(engine->control_chars);
    free_doc_xml(engine->xml_document);
    free_dl_tab(engine->zone_positions);
    rm_pheap(engine->heap, 0);
    // Init does not create the tagger input or the three categoriser parts below; they are null
    // unless something filled them during use.
    rm_tx_input(engine->tx_input, 0);
    if (engine->categoriser_result != nullptr)
        rm_mcatobj_result(engine->categoriser_result, engine->categoriser_result->owner);
    if (engine->categoriser_options != nullptr)
        rm_mcatobj_context(engine->categoriser_options, 0);
    if (engine->categoriser_engine != nullptr)
        rm_mcatobj_engine(engine->categoriser_engine, 0);
    qv_free(engine);
}

// Takes finished and half-built results alike. The record itself must go last, since every release
// before it reads a slot from it.
void free_parts_concepts_result(concepts_result *result)
{
    // The view first: it holds one use of the tagger result. Held uses go back under their
    // own owner tag, so that an owner set on the result later does not leak them.
    if (result->htagger_result != nullptr)
        rm_htagger_result(result->htagger_result, result->htagger_result->owner);
    if (result->tagger_result != nullptr)
        rm_hntagger_result(result->tagger_result, result->tagger_result->owner);
    rm_tx_result(result->tx_result, 0);
    free_hash_string(result->match_frequencies);
    // A new long table in the result has to be added to this list as well as to init and its
    // check, otherwise it leaks.
    for (dl_tab *table : {result->concept_matches, result->rule_match_concepts, result->rule_match_nb_args,
                          result->rule_match_lengths, result->arg_word_positions, result->arg_positions,
                          result->rule_match_word_positions, result->rule_match_positions, result->arg_info_offsets,
                          result->arg_concepts, result->mapped_positions, result->omitted_matches,
                          result->mapped_omitted_positions, result->omitted_overlaps, result->above_cutoff,
                          result->info_indexes})
        free_dl_tab(table);
    free_dl2_tab(result->rule_match_args);
    free_df_tab(result->relevancies);
    free_d_string(result->arg_infos);
    free_d_string(result->synonym_expansions);
    rm_d_strings(result->infos, 0);
    rm_d_strings(result->original_terms, 0);
    qv_free(result);
}

}  // namespace

concepts_engine *init_concepts_engine()
{
    // Zeroed memory matters twice: owner 0 and count 0 make a fresh engine releasable by a single
    // call with owner 0, and unfilled slots read as null if building stops early.
    auto *engine = static_cast<concepts_engine *>(qv_alloc0(sizeof(concepts_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->tagger_engine = init_hntagger_engine();
    if (engine->tagger_engine != nullptr)
        engine->tagger_engine->count++;
    engine->tx_engine = init_tx_engine();
    engine->pool = init_dt_engine();
    engine->names_table = init_dd_string(100);
    engine->control_chars = create_control_char();
    engine->xml_document = init_doc_xml();
    engine->zone_positions = init_dl_tab(20);
    // hsort installs its own order; this one only fills the slot.
    engine->heap = init_max_pheap(1000, default_long_comp_hsort);
    // Tested once, after all the allocations, so a failure at any point takes the same exit and
    // gives back whatever was made.
    if (engine->tagger_engine == nullptr || engine->tx_engine == nullptr || engine->pool == nullptr ||
        engine->names_table == nullptr || engine->control_chars == nullptr || engine->xml_document == nullptr ||
        engine->zone_positions == nullptr || engine->heap == nullptr) {
        free_parts_concepts_engine(engine);
        return nullptr;
    }
    return engine;
}

void rm_concepts_engine(concepts_engine *engine, int32_t owner)
{
    if (release_last_use(engine, owner))
        free_parts_concepts_engine(engine);
}

// The extractor decides only whether tagger parts are made; the match tables are allocated in
// every case.
concepts_result *init_concepts_result(const concepts *extractor)
{
    auto *result = static_cast<concepts_result *>(qv_alloc0(sizeof(concepts_result)));
    if (result == nullptr)
        return nullptr;
    // Stays true when there is no extractor or it has no tagger: the result is then valid with
    // both tagger slots null.
    bool made = true;
    if (extractor != nullptr && extractor->hntagger != nullptr) {
        result->tagger_result = init_hntagger_result(extractor->hntagger);
        if (result->tagger_result != nullptr) {
            // The result counts its own use before the view is built, keeping it separate from the
            // use the view holds.
            result->tagger_result->count++;
            result->htagger_result = init_from_hntagger_result_htagger_result(result->tagger_result);
            if (result->htagger_result != nullptr)
                result->htagger_result->count++;
        }
        // Testing the view covers both parts, as it is only attempted once the tagger result
        // exists and stays null otherwise.
        made = result->htagger_result != nullptr;
    }
    result->tx_result = init_tx_result();
    result->concept_matches = init_dl_tab(100);
    result->match_frequencies = init_hash_string(251, 0);
    result->rule_match_concepts = init_dl_tab(100);
    result->rule_match_nb_args = init_dl_tab(100);
    result->rule_match_lengths = init_dl_tab(100);
    result->rule_match_args = init_dl2_tab(100);
    result->arg_word_positions = init_dl_tab(200);
    result->arg_positions = init_dl_tab(200);
    result->rule_match_word_positions = init_dl_tab(200);
    result->rule_match_positions = init_dl_tab(200);
    result->arg_info_offsets = init_dl_tab(100);
    result->arg_infos = init_d_string(1000);
    result->arg_concepts = init_dl_tab(100);
    result->mapped_positions = init_dl_tab(100);
    result->omitted_matches = init_dl_tab(100);
    result->mapped_omitted_positions = init_dl_tab(100);
    result->omitted_overlaps = init_dl_tab(100);
    result->relevancies = init_df_tab(100);
    result->above_cutoff = init_dl_tab(100);
    result->info_indexes = init_dl_tab(10);
    result->infos = init_d_strings(10);
    result->synonym_expansions = init_d_string(100);
    result->original_terms = init_d_strings(100);
    made = made && result->tx_result != nullptr && result->concept_matches != nullptr &&
           result->match_frequencies != nullptr && result->rule_match_concepts != nullptr &&
           result->rule_match_nb_args != nullptr && result->rule_match_lengths != nullptr &&
           result->rule_match_args != nullptr && result->arg_word_positions != nullptr &&
           result->arg_positions != nullptr && result->rule_match_word_positions != nullptr &&
           result->rule_match_positions != nullptr && result->arg_info_offsets != nullptr &&
           result->arg_infos != nullptr && result->arg_concepts != nullptr && result->mapped_positions != nullptr &&
           result->omitted_matches != nullptr && result->mapped_omitted_positions != nullptr &&
           result->omitted_overlaps != nullptr && result->relevancies != nullptr &&
           result->above_cutoff != nullptr && result->info_indexes != nullptr && result->infos != nullptr &&
           result->synonym_expansions != nullptr && result->original_terms != nullptr;
    if (!made) {
        // The held uses are single, so the releases free them; the view's release gives back
        // its own use of the tagger result first.
        free_parts_concepts_result(result);
        return nullptr;
    }
    return result;
}

void rm_concepts_result(concepts_result *result, int32_t owner)
{
    if (release_last_use(result, owner))
        free_parts_concepts_result(result);
}

// Gives the concept number stored for match i, or CONCEPTS_NONE when there is no such match.
uint32_t concept_match_concepts_result(const concepts_result *result, uint32_t i)
{
    // The limit is the match count, not the table's allocated size: with 3 matches, indexes 0 to 2
    // are read and 3 gives CONCEPTS_NONE. A new result has a count of 0, so every index does.
    if (result == nullptr || i >= result->nb_concepts)
        return CONCEPTS_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(result->concept_matches, i));
}
