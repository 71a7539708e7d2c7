// Collecting the name history: the person mentions of each sentence, and the analysis of
// each name with the engine's named-human rules for its first name and second attribute.
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/tei/tei.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"

namespace {

// Turns the person mentions of a sentence into entries of the name history. The sentence is cut
// into words and matched against concepts, and each concept item of an accepted type is handed on
// with its text and text-wide word positions. Pronouns are stored as they stand, while a name goes
// through a second extraction with the named-human rules, which supplies its first name and second
// attribute. That nested run reuses one rules record, lattice and result in the scratch engine, so
// its facts must be read before the next name is analysed.
bool is_pronoun(const char *type, const char *text)
{
    if (std::strcmp(type, "PRO") == 0)
        return true;
    // The comparison is exact, so "HE" under another type than PRO does not count as a pronoun.
    for (const char *p : {"he", "He", "she", "She"})
        if (std::strcmp(text, p) == 0)
            return true;
    return false;
}

const lei_nh_history *nh_resources(const lei *engine)
{
    return engine != nullptr && engine->history != nullptr ? engine->history->nh_history : nullptr;
}

// The name as one sentence through the named-human rules; the history engine record only
// borrows the engine's objects for this call. False when nothing could be analysed.
bool analyse_name(const char *text, const lei *engine, lei_context *options, lei_engine *scratch)
{
    // These three objects are overwritten for each name, so nothing may be kept in them from one
    // call to the next.
    lei *rules = scratch->history_lei;
    tei *lattice = scratch->history_lattice;
    lei_result *found = scratch->history_result;
    if (rules == nullptr || lattice == nullptr || found == nullptr)
        return false;
    *rules = lei{};
    rules->count = 1;
    rules->alphabet = get_alph_lei(engine);
    rules->concepts = engine->concepts;
    rules->hntagger = engine->hntagger;
    rules->ssem_db = engine->ssem_db;
    // The result is dereferenced untested: callers must already know that the engine has name
    // history resources.
    rules->fst_rules = nh_resources(engine)->nh_rules;
    // Tested on the filled record, because the tagger may come from either of the fields borrowed
    // above.
    if (has_taggger_lei(rules) == 0 || rules->fst_rules == nullptr)
        return false;
    lei_context *context = options->history_context != nullptr ? options->history_context : options;
    set_string_tei(lattice, text);
    lattice->sentence_mode = 0;
    // The name counts as a text of its own, so its positions start at 0 and not at those of the
    // sentence it came from.
    lattice->word_base = 0;
    lattice->char_base = 0;
    // Facts left by the previous name would otherwise be counted below and read as this name's.
    clear_lei_result(found);
    extract_insent_lei(found, lattice, rules, context, scratch);
    return get_nb_facts_lei_result(found) > 0;
}

}  // namespace

// The result is 1 on every path, so it does not tell whether an entry was added. A name that
// yields no fact leaves none; a name whose fact lacks both attributes still gets one.
int add_concept_tei_nh_history(tei_nh_history *nh, const char *type, uint32_t first_word, uint32_t last_word,
                               const char *text, const lei *engine, lei_context *options, lei_engine *scratch)
{
    if (nh == nullptr || type == nullptr || text == nullptr || scratch == nullptr)
        return 1;
    alph_o *working = scratch->lattice != nullptr ? scratch->lattice->alphabet : nullptr;
    // Comes before the type test, so "She" typed NHUM is stored as a pronoun and never analysed.
    if (is_pronoun(type, text)) {
        add_elt_tei_nh_history(nh, first_word, last_word, text, text, nullptr, nullptr, working);
        return 1;
    }
    if (std::strcmp(type, "NHUM") != 0 && std::strcmp(type, "PERSON") != 0 && std::strcmp(type, "MYNHUM") != 0)
        return 1;
    if (engine == nullptr || nh_resources(engine) == nullptr)
        return 1;
    if (analyse_name(text, engine, options, scratch)) {
        dt_lent_ds concept_name(scratch->dt_engine);
        dt_lent_ds first_name(scratch->dt_engine);
        dt_lent_ds second(scratch->dt_engine);
        if (concept_name.item != nullptr && first_name.item != nullptr && second.item != nullptr) {
            const lei_result *found = scratch->history_result;
            // Only fact 0 is consulted: argument 1 is the first name, argument 3 the second
            // attribute.
            const bool has_first = get_fact_arg_lei_result(concept_name.item, first_name.item, 0, 1, found,
                                                           scratch->history_lei) == 1;
            const bool has_second = get_fact_arg_lei_result(concept_name.item, second.item, 0, 3, found,
                                                            scratch->history_lei) == 1;
            add_elt_tei_nh_history(nh, first_word, last_word, text, nullptr,
                                   has_first ? get_buff_d_string(first_name.item) : nullptr,
                                   has_second ? get_buff_d_string(second.item) : nullptr, working);
        }
    }
    // Done after a failed analysis too, since the lattice may already hold the name's text by
    // then.
    release_tei(scratch->history_lattice, scratch);
    return 1;
}

int add_concept_occurrence_tei_history(tei_history *history, const char *type, uint32_t first_word,
                                       uint32_t last_word, const char *text, const lei *engine,
                                       lei_context *options, lei_engine *scratch)
{
    if (history == nullptr || nh_resources(engine) == nullptr || is_input_concept_lei_nh_history(type) == 0)
        return 1;
    return add_concept_tei_nh_history(history->nh, type, first_word, last_word, text, engine, options, scratch);
}

int extract_history_concepts_lei(tei_history *history, tei *lattice, const lei *engine, lei_context *options,
                                 lei_engine *scratch)
{
    if (history == nullptr || lattice == nullptr || engine == nullptr || scratch == nullptr)
        return 1;
    clear_tei(lattice);
    // Concepts are matched over words, so the words have to be built first; a sentence without
    // words ends here.
    build_words_lei(lattice, engine, scratch);
    if (lattice->nb_words == 0)
        return 1;
    if (engine->concepts != nullptr)
        apply_concepts_lei(lattice, engine, options, scratch);
    dt_lent_ds type(scratch->dt_engine);
    dt_lent_ds text(scratch->dt_engine);
    if (type.item == nullptr || text.item == nullptr)
        return 1;
    // Name analysis adds items to other scratch; this lattice's items stay as they are.
    const uint32_t nb_items = lattice->nb_items;
    for (uint32_t i = 0; i < nb_items; i++) {
        const tei_item *item = get_item_tei(lattice, i);
        // The range's end is exclusive. An empty range is skipped because its last word would fall
        // before its first.
        if (item == nullptr || item->kind != TEI_ITEM_CONCEPT || item->range == nullptr ||
            item->range->end.low <= item->range->start.low)
            continue;
        if (getDString_alph_o(lattice->alphabet, type.item, item->letter) != 1 ||
            is_history_concept_lei_context(get_buff_d_string(type.item), options) == 0)
            continue;
        const uint32_t base = static_cast<uint32_t>(lattice->word_base);
        // With word_base 40 and a range from 2 to 4, first is 42 and last is 43, both inclusive.
        const uint32_t first = base + item->range->start.low;
        const uint32_t last = base + item->range->end.low - 1;
        get_string_atpos_tei(text.item, get_word_start_tei(first, lattice), get_word_end_tei(last, lattice), lattice);
        add_concept_occurrence_tei_history(history, get_buff_d_string(type.item), first, last,
                                           get_buff_d_string(text.item), engine, options, scratch);
    }
    return 1;
}
