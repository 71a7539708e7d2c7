// Fact extraction over the sentences of a text, and the selection of the facts found.
#include "qvtcat/lei/lei_extract.h"

#include <algorithm>
#include <vector>

#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tei/tei.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"

namespace {

// The set must exist: a plain engine has a null set, so callers test engine->set before asking for
// a member.
const lei *member_of(const lei *engine, uint32_t i)
{
    return static_cast<const lei *>(get_at_dp_tab(engine->set->members, i));
}

// A concept item over words first to last (inclusive); adding it lays its transition.
void add_concept_item(tei *lattice, const char *type, uint32_t first, uint32_t last)
{
    // The numbers are unsigned, so a position that was negative arrives as a huge value and is
    // dropped here too. In a sentence of 5 words, 4 is the highest last word accepted.
    if (lattice->alphabet == nullptr || first > last || last >= lattice->nb_words)
        return;
    tei_item *item = get_new_item_tei(lattice);
    if (item == nullptr)
        return;
    item->kind = TEI_ITEM_CONCEPT;
    item->weight = 1;
    item->letter = inAddString_alph_o(lattice->alphabet, type);
    // The extractors give an inclusive last word while item ranges end one past it: words 2 to 4
    // become the range 2 to 5.
    set_simple_range_tei_item_range(item->range, first, last + 1);
    add_item_tei(lattice, item);
}

// Turns an exclusive end inside the sentence into an inclusive word number of the whole text: base
// 10 and end 4 give 13. An end of 0 gives the base itself, since subtracting 1 would wrap around.
uint32_t last_word_of(int32_t word_base, uint32_t end)
{
    return static_cast<uint32_t>(word_base) + (end == 0 ? 0 : end - 1);
}

// Follows the relations that apply_fso_rules_lei laid from the fact item to its argument items,
// and copies each argument into the result with its text.
void add_arguments(lei_result *result, uint32_t fact, const tei_item *fact_item, tei *lattice, lei_engine *scratch)
{
    dt_lent_dl relations(scratch->dt_engine);
    dt_lent_ds text(scratch->dt_engine);
    // Without the working table or string the fact stays in the result, only without arguments.
    if (relations.item == nullptr || text.item == nullptr)
        return;
    const uint32_t count = get_rel_start_at_tei(relations.item, fact_item->index, lattice);
    for (uint32_t r = 0; r < count; r++) {
        uint32_t source = 0;
        uint32_t target = 0;
        int32_t type = 0;
        get_rel_info_tei(&source, &target, &type, static_cast<uint32_t>(get_at_dl_tab(relations.item, r)), lattice);
        const tei_item *argument = get_item_tei(lattice, target);
        if (type != TEI_REL_FACT || argument == nullptr || argument->kind != TEI_ITEM_ARGUMENT)
            continue;
        // Item ranges count words from the start of the sentence, the result from the start of the
        // text. With word_base 10, the range 2 to 4 becomes words 12 to 13.
        const uint32_t first = static_cast<uint32_t>(lattice->word_base) + argument->range->start.low;
        const uint32_t last = last_word_of(lattice->word_base, argument->range->end.low);
        get_string_atpos_tei(text.item, get_word_start_tei(first, lattice), get_word_end_tei(last, lattice), lattice);
        add_fact_arg_lei_result(result, fact, static_cast<uint32_t>(argument->arg_position), first, last,
                                get_buff_d_string(text.item), 0, lattice);
    }
}

}  // namespace

// Works in two steps: every fact item becomes a small entry that can be sorted without touching
// the lattice, then the entries that survive the selection are written out in sorted order.
int flush_relations_tei(lei_result *result, tei *lattice, const lei *engine, const lei_context *options,
                        lei_engine *scratch)
{
    std::vector<lei_top_item> entries;
    for (uint32_t i = 0; i < lattice->nb_items; i++) {
        const tei_item *item = get_item_tei(lattice, i);
        if (item == nullptr || item->kind != TEI_ITEM_FACT)
            continue;
        // The member index stored on the item picks the database that ranks the predicate, as
        // facts of several engines may share the lattice. A fact without a predicate is not looked
        // up and ranks as 0.
        const int32_t priority = item->predicate == QV_NONE
                                     ? 0
                                     : get_predicate_priority_ssem_db(get_ssemdb_lei(engine, item->member),
                                                                      item->predicate);
        entries.push_back({i, item->range->start.low, item->range->end.low, priority});
    }
    // With no facts the entry pointer may be null; select_top_items returns 0 before reading it.
    const uint32_t kept =
        select_top_items(entries.data(), static_cast<uint32_t>(entries.size()), options->all_facts);
    for (uint32_t k = 0; k < kept; k++) {
        // Sorting has moved the entries, so the stored index is the only way back to the item.
        const tei_item *item = get_item_tei(lattice, entries[k].index);
        const uint32_t fact = add_fact_lei_result(
            result, item->predicate, item->member, static_cast<uint32_t>(lattice->word_base) + entries[k].start,
            last_word_of(lattice->word_base, entries[k].end), engine, lattice);
        add_arguments(result, fact, item, lattice, scratch);
        // Runs after add_arguments, when the arguments found by the match are already on the fact.
        fill_default_concepts_lei_result(result, fact, engine, options, scratch);
    }
    return 1;
}

int apply_concepts_lei(tei *lattice, const lei *engine, lei_context *options, lei_engine *scratch)
{
    // An engine without a concept extractor is an ordinary case, not a failure: in a set, one
    // member may bring concepts and another only rules.
    if (engine == nullptr || engine->concepts == nullptr || options->concepts_context == nullptr)
        return 1;
    // The encoding is written into the caller's context and is not set back here, so it still
    // holds when the next member uses the same options.
    if (get_uhtagger_lei(engine) != nullptr)
        set_encoding_concepts_context(options->concepts_context, "utf8");
    concepts_result *found = scratch->concepts_result;
    extract_concepts(found, get_current_string_tei(lattice), engine->concepts, options->concepts_context,
                     scratch->concepts_engine);
    dt_lent_ds type(scratch->dt_engine);
    if (type.item == nullptr)
        return 1;
    for (uint32_t i = 0; i < nb_concepts_result(found); i++) {
        uint32_t first = 0;
        uint32_t last = 0;
        // A concept that lacks its type or its word position is skipped alone; the others are
        // still added.
        if (get_type_concepts_result(type.item, i, engine->concepts, found) == 1 &&
            get_word_pos_concepts_result(&first, &last, i, found) == 1)
            add_concept_item(lattice, get_buff_d_string(type.item), first, last);
    }
    return 1;
}

// The context is not used; the parameter keeps the call in line with apply_concepts_lei.
int apply_light_concepts_lei(tei *lattice, const lei *engine, lei_context *, lei_engine *scratch)
{
    if (engine == nullptr || engine->light_concepts == nullptr)
        return 1;
    light_concepts_results *found = scratch->light_concepts_results;
    // The table belongs to the scratch engine and serves every member and sentence in turn, so
    // matches of the previous call must go first.
    clear_light_concepts_results(found);
    extract_light_concepts(found, get_current_string_tei(lattice), engine->light_concepts,
                           scratch->light_concepts_engine, 0);
    dt_lent_ds type(scratch->dt_engine);
    if (type.item == nullptr)
        return 1;
    for (uint32_t i = 0; i < found->nb_matches; i++) {
        get_at_d_strings(type.item, found->names, i);
        add_concept_item(lattice, get_buff_d_string(type.item), static_cast<uint32_t>(get_at_dl_tab(found->first_token, i)),
                         static_cast<uint32_t>(get_at_dl_tab(found->last_token, i)));
    }
    return 1;
}

// The choice is made once per sentence on the engine passed in, also when that engine holds a set;
// its members then share one word layer.
int build_words_lei(tei *lattice, const lei *engine, lei_engine *scratch)
{
    if (has_taggger_lei(engine) != 0)
        return tagging_lei(lattice, engine, scratch);
    return morpho_lei(lattice, engine, scratch);
}

// The steps build on each other: words first, then concepts over the words, then rules over the
// concepts, then the selection. The lattice is left filled on return because callers still read
// nb_words from it.
int extract_insent_lei(lei_result *result, tei *lattice, const lei *engine, lei_context *options,
                       lei_engine *scratch)
{
    clear_tei(lattice);
    sync_tei_lei(lattice, engine, scratch);
    build_words_lei(lattice, engine, scratch);
    if (lattice->nb_words == 0)
        return 1;
    if (engine->set == nullptr) {
        apply_concepts_lei(lattice, engine, options, scratch);
        apply_light_concepts_lei(lattice, engine, options, scratch);
        apply_fso_rules_lei(lattice, engine, 0, scratch);
    } else {
        // All members lay their concepts before any rules run, so a rule of member 0 can match a
        // concept that member 1 found. Merging the two loops would lose such matches.
        const uint32_t n = engine->set->nb_members;
        for (uint32_t i = 0; i < n; i++) {
            apply_concepts_lei(lattice, member_of(engine, i), options, scratch);
            apply_light_concepts_lei(lattice, member_of(engine, i), options, scratch);
        }
        for (uint32_t i = 0; i < n; i++)
            apply_fso_rules_lei(lattice, member_of(engine, i), static_cast<int32_t>(i), scratch);
    }
    // One selection covers the facts of all members, so facts of different members compete for the
    // same words unless all_facts is set.
    flush_relations_tei(result, lattice, engine, options, scratch);
    return 1;
}

int extract_lei(lei_result *result, const char *text, const lei *engine, lei_context *options, lei_engine *scratch)
{
    // Cleared before the checks, so that an empty text gives an empty result and not the facts of
    // the previous one.
    clear_lei_result(result);
    if (text == nullptr || *text == '\0' || engine == nullptr)
        return 1;
    tei *lattice = scratch->lattice;
    set_string_tei(lattice, text);
    // The scratch lattice is reused from text to text, so the mode and both offsets must start
    // afresh.
    lattice->sentence_mode = 0;
    lattice->word_base = 0;
    lattice->char_base = 0;
    const sentence_tkzo *splitter = get_sentence_tokenizer_lei(engine);
    // The whole text is taken as one sentence here, with both offsets at 0 and no use of the
    // history.
    if (options->no_sentence_tk != 0 || splitter == nullptr) {
        extract_insent_lei(result, lattice, engine, options, scratch);
        release_tei(lattice, scratch);
        return 1;
    }
    // The token stays on the lattice and is reused for later texts.
    if (lattice->sentence_token == nullptr)
        lattice->sentence_token = get_token_sentence_tkzo(splitter);
    if (lattice->sentence_token == nullptr) {
        release_tei(lattice, scratch);
        return 1;
    }
    lattice->sentence_mode = 1;
    // Emptied for every text, so that no mention of an earlier text is linked or consulted.
    clear_tei_history(lattice->history);
    // A first pass over all sentences gathers the history, so that it covers the whole text before
    // the first fact is extracted.
    if (options->do_history != 0 && engine->history != nullptr && engine->history->nh_history != nullptr) {
        for (sentence_token *t = first_token_sentence_tkzo(lattice->sentence_token, text, splitter, scratch->ltk_engine);
             t != nullptr; t = next_token_sentence_tkzo(t, text, splitter, scratch->ltk_engine)) {
            lattice->char_base = static_cast<int32_t>(t->start);
            extract_history_concepts_lei(lattice->history, lattice, engine, options, scratch);
            // Keeps word numbers running through the text: sentences of 4, 6 and 3 words start at
            // 0, 4 and 10.
            lattice->word_base += static_cast<int32_t>(lattice->nb_words);
        }
    }
    fusion_tei_history(lattice->history, engine, lattice->alphabet, scratch);
    // The second pass numbers the same words again and must start at 0, or its facts would lie
    // beyond the end of the text.
    lattice->word_base = 0;
    for (sentence_token *t = first_token_sentence_tkzo(lattice->sentence_token, text, splitter, scratch->ltk_engine);
         t != nullptr; t = next_token_sentence_tkzo(t, text, splitter, scratch->ltk_engine)) {
        lattice->char_base = static_cast<int32_t>(t->start);
        extract_insent_lei(result, lattice, engine, options, scratch);
        lattice->word_base += static_cast<int32_t>(lattice->nb_words);
    }
    // Needs the facts of all sentences in the result, so it stays after the loop.
    fusion_on_results_tei_history(result, lattice->history, engine, options, scratch);
    lattice->sentence_mode = 0;
    release_tei(lattice, scratch);
    return 1;
}
