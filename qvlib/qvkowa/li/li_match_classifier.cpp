/*
 * Turns the matches of a rule set's classifiers and concept extractors into items of the engine's
 * lattice, before any trigger automaton is walked. The classifier step flattens the chunk once
 * into the engine's field store, runs each classifier over that copy and hands the results to a
 * shared helper, which maps each match to a word span and makes its items. Exports of an entry go
 * further, as word sequences added to the dynamic trigger set of the engine's first match result.
 * The concept step does the same for extractors, with a result and a context that live for one
 * extractor. Both steps need a lattice whose words and sentences are already filled, and they
 * share the engine's pool, store and results, so one engine serves one call at a time.
 */
#include "qvkowa/li/li_match_classifier.h"

#include <cstring>
#include <string>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_field_store.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/static_hash_long.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_match";
constexpr const char *kMismatch = "info id does not match with classifier id \n";
// Used when a classifier gives a concept a negative priority, and as the lowest value an
// extractor's context can set.
constexpr uint32_t kDefaultPriority = 10;

// A string borrowed from the engine's pool for one call.
struct pooled_string {
    // The pool must outlive this holder, since the destructor gives the string back to it.
    dt_engine *pool;
    d_string *s;
    // The pool may have no string to give; s is then null and the users of this type return 0
    // before touching it.
    explicit pooled_string(dt_engine *p) : pool(p), s(get_ds_dt_engine(p)) {}
    ~pooled_string()
    {
        if (s != nullptr)
            release_ds_dt_engine(pool, s);
    }
    // A copy would release the same string to the pool a second time, so copying is ruled out.
    pooled_string(const pooled_string &) = delete;
    pooled_string &operator=(const pooled_string &) = delete;
};

// The word span [start, end) of a match: token numbers over the chunk, or through the field's
// positions and the lattice's reverse XML map.
bool span_of(uint32_t *start, uint32_t *end, uint32_t first_token, uint32_t last_token, uint32_t first_char,
             uint32_t last_char, const li_field_span_map *map, const ti *lattice)
{
    // Without a map the token numbers are the word numbers. The last token is inclusive and the
    // item end exclusive: tokens 2 to 4 in a lattice of 5 words give the span [2, 5), while a last
    // token of 5 is refused.
    if (map == nullptr) {
        if (first_token > last_token || last_token >= lattice->nb_words)
            return false;
        *start = first_token;
        *end = last_token + 1;
        return true;
    }
    if (first_char > last_char || last_char >= map->nb_chars)
        return false;
    // Both ends go through the field's positions and then the lattice's reverse map. The second
    // result is still the number of the last word, inclusive, so it is checked against nb_words
    // before one is added.
    uint32_t s = get_word_pos_from_field_char_pos_ti(first_char, map->positions, lattice);
    uint32_t e = get_word_pos_from_field_char_pos_ti(last_char, map->positions, lattice);
    if (s == TI_NONE || e == TI_NONE || s > e || e >= lattice->nb_words)
        return false;
    *start = s;
    *end = e + 1;
    return true;
}

// Fills the fields that the items made here have in common. The item is not yet part of the
// lattice's matches: the caller may still set its info, and then adds it.
ti_item *new_item(ti *lattice, uint32_t label, uint32_t start, uint32_t end, uint32_t priority, uint32_t rule_id)
{
    ti_item *item = get_ti_item(lattice);
    item->label = label;
    item->start = start;
    item->end = end;
    // A word without an entry in the sentence table counts as part of sentence 0.
    item->sentence = start < lattice->word_sentence.size() ? lattice->word_sentence[start] : 0;
    item->origin = 1;
    item->priority = priority;
    item->rule_id = rule_id;
    return item;
}

// Keeps a stored priority of 0 or more as it is; a negative answer stands for no priority and
// becomes the default.
uint32_t priority_of(const li_classifier *classifier, uint32_t concept_id)
{
    int32_t p = get_concept_priority_li_classifier(classifier, concept_id);
    return p < 0 ? kDefaultPriority : static_cast<uint32_t>(p);
}

// The export's word sequences as labels of the lattice alphabet; a sequence with an unknown
// word is skipped, each other becomes a dynamic trigger of A.
void add_export_triggers(li_engine *engine, const li *set, const li_classifier *classifier, uint32_t entry,
                         uint32_t item_id, li_field_store *store, d_string *word)
{
    ti *lattice = engine->lattice;
    trigset_match_result *a = engine->match_a;
    const uint32_t nb = nb_exports_li_classifier(classifier, entry);
    const char *flags = get_is_coref_export_li_classifier(classifier, entry);
    // One character per export. Exports past the end of a short or absent string count as not
    // flagged, which the length test below relies on.
    const size_t nb_flags = flags == nullptr ? 0 : strlen(flags);
    dl_tab *record = get_dl_dt_engine(engine->pool);
    dl_tab *path = get_dl_dt_engine(engine->pool);
    const char *marker = get_cis_marker_buff_li(set);
    for (uint32_t m = 0; m < nb; m++) {
        // This call also fills record for export m: slot 2 holds the number of sequences and slot
        // 3 + q the number of words of sequence q. The words themselves lie one after another from
        // text, each closed by a NUL.
        const uint32_t target = get_export_concept_id_li_classifier(classifier, entry, m, record);
        const char *text = get_export_string_li_classifier(classifier, entry, m);
        const char *name = get_concept_name_li_classifier(classifier, target);
        if (target == QV_NONE || text == nullptr || name == nullptr || a == nullptr || a->dyn_trigset == nullptr)
            continue;
        const uint32_t label = label_of_string_ti(lattice, name);
        const uint32_t priority = priority_of(classifier, target);
        // For such a target the words are looked up in lower case with the set's marker appended;
        // otherwise they are looked up as written.
        const bool cis = is_cis_concept_match_li(set, target) == 1;
        const uint32_t nb_sequences = static_cast<uint32_t>(get_at_dl_tab(record, 2));
        const char *end = classifier->export_strings + classifier->export_strings_length;
        for (uint32_t q = 0; q < nb_sequences; q++) {
            // With slots 2, 3 and 4 holding 2, 2 and 1, the first sequence takes the first two
            // words at text and the second takes the third word.
            const uint32_t nb_words = static_cast<uint32_t>(get_at_dl_tab(record, 3 + q));
            store->words.clear();
            bool known = true;
            // Every word is read, known or not, so the next sequence starts at its own words.
            for (uint32_t w = 0; w < nb_words; w++) {
                // Counts that run past the stored words mark a damaged record: nothing more of it.
                if (text >= end) {
                    known = false;
                    // Ends the outer loop as well, while the cleared flag drops the sequence that
                    // was only partly read.
                    q = nb_sequences;
                    break;
                }
                const char *form = text;
                if (cis) {
                    tolower_match_string_li(word, text, set);
                    if (marker != nullptr)
                        strcat_d_string(word, marker);
                    // The form points into the pooled string, which the next word rewrites, so the
                    // letter must be looked up before then.
                    form = get_buff_d_string(word);
                }
                // The search for the NUL stops at the end of the export strings. A last word
                // without one leaves text past that end, and the check at the top of the loop
                // stops the reading.
                text += strnlen(text, static_cast<size_t>(end - text)) + 1;
                const uint32_t letter = lattice->alphabet == nullptr
                                            ? QV_NONE
                                            : inString_alph_o(lattice->alphabet, form, nullptr);
                if (letter == QV_NONE)
                    known = false;
                // An unknown letter is stored too, but the whole sequence is dropped after the
                // loop, so it does not reach the trigger set.
                store->words.push_back(letter);
            }
            if (!known || nb_words == 0)
                continue;
            // The codes that follow a trigger's words come in pairs, both optional: the item the
            // export refers back to, then the rule id. With both present there are four values,
            // with neither the list is empty.
            store->trailing.clear();
            if (m < nb_flags && flags[m] == '1')
                store->trailing.insert(store->trailing.end(), {LI_TOP_CANONICAL_ITEM, item_id});
            if (set->nb_rule_texts != 0)
                store->trailing.insert(store->trailing.end(), {LI_TOP_RULEID, LI_CLASSIFIER_EXPORT_RULE});
            a->rerun = 1;
            add_match_to_dynamic_li_trigset(a->dyn_trigset, store->words.data(), nb_words, store->trailing.data(),
                                            static_cast<uint32_t>(store->trailing.size()), priority, label, path);
        }
    }
    // Skipped exports and sequences only continue their loops, so both tables are given back on
    // every way out of them.
    release_dl_dt_engine(engine->pool, record);
    release_dl_dt_engine(engine->pool, path);
}

}  // namespace

// Cuts one "number:text" entry off a comma-separated list and moves the cursor past it. For
// "12:red\cblue,15:x" and id 12 the cursor goes from 0 to 13 and the text becomes "red,blue"; the
// next call, with id 15, reads "x" and leaves the cursor at 17, the end.
uint32_t next_info_id_li(ti *lattice, const char *info, uint32_t *cursor, uint32_t id, int replace_comma,
                         const char *module, const char *function, const char *error)
{
    if (info == nullptr)
        return TI_NONE;
    const size_t length = strlen(info);
    if (*cursor >= length)
        return TI_NONE;
    const char *entry = info + *cursor;
    // A comma always ends an entry, which is why a comma inside a text is written "\c" in the
    // list.
    const char *comma = strchr(entry, ',');
    const size_t size = comma == nullptr ? strlen(entry) : static_cast<size_t>(comma - entry);
    *cursor += static_cast<uint32_t>(size) + (comma == nullptr ? 0 : 1);
    if (comma == nullptr)
        *cursor = static_cast<uint32_t>(length);
    const char *colon = static_cast<const char *>(memchr(entry, ':', size));
    // The number before the colon names the concept (entry) the text belongs to.
    uint64_t number = 0;
    // An entry with no colon, or with nothing before it, has no number and is treated like a wrong
    // id.
    bool digits = colon != nullptr && colon > entry;
    for (const char *p = entry; digits && p < colon; p++) {
        // The bound is tested before each multiplication, so the 64-bit number cannot wrap round
        // to a value that happens to equal id.
        if (*p < '0' || *p > '9' || number > 0xFFFFFFFFull)
            digits = false;
        else
            number = number * 10 + static_cast<uint64_t>(*p - '0');
    }
    // Past this check colon is known to be set, which the text's start depends on.
    if (!digits || number != id) {
        QV_RAISE_AT(module, __LINE__, function, "%s", error);
        return TI_NONE;
    }
    std::string text(colon + 1, entry + size);
    if (text.empty())
        return TI_NONE;
    // Each pass resumes one place after the comma just put in, so replaced text is not looked at
    // again.
    if (replace_comma != 0)
        for (size_t at = text.find("\\c"); at != std::string::npos; at = text.find("\\c", at + 1))
            text.replace(at, 2, ",");
    // The id handed back is the text's index in info_strings, so entries must stay in place while
    // items refer to them.
    lattice->info_strings.push_back(std::move(text));
    return static_cast<uint32_t>(lattice->info_strings.size() - 1);
}

// Works in two passes, concept sets first and entry sets second. In both, a match without a valid
// word span is skipped, and the info text is read by one cursor in step with the set's members, so
// its entries must stand in the members' order.
int add_classifier_items_li(li_engine *engine, const li *set, const li_classifier *classifier,
                            const li_classifier_results *results, const li_field_span_map *map,
                            const li_info_errors *errors)
{
    ti *lattice = engine->lattice;
    li_field_store *store = field_store_li(engine);
    if (store == nullptr)
        return 0;
    pooled_string word(engine->pool);
    if (word.s == nullptr)
        return 0;
    // Concept sets: plain entries.
    const uint32_t nb_concepts = get_nb_concept_matches_li_classifier_result(results);
    for (uint32_t i = 0; i < nb_concepts; i++) {
        uint32_t first = 0, last = 0, first_char = 0, last_char = 0, field = 0, start = 0, end = 0;
        get_concept_match_li_classifier_result(&first, &last, &first_char, &last_char, &field, results, i);
        if (!span_of(&start, &end, first, last, first_char, last_char, map, lattice))
            continue;
        const uint32_t concept_set = get_concept_set_id_li_classifier_result(results, i);
        const char *info = get_concept_set_info_li_classifier_result(nullptr, results, i);
        uint32_t cursor = 0;
        const uint32_t n = get_nb_concepts_for_concept_set_li_classifier(classifier, concept_set);
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t concept_id = get_concept_in_concept_set_li_classifier(classifier, concept_set, k);
            const char *name = get_concept_name_li_classifier(classifier, concept_id);
            if (name == nullptr)
                continue;
            const uint32_t label = label_of_string_ti(lattice, name);
            // A label found among the set's expanded concepts gets a rule id of its own, so that
            // such items can be told from direct matches.
            const bool expanded = set->expanded_concepts != nullptr &&
                                  get_info_static_hash_long(static_cast<int32_t>(label), set->expanded_concepts) !=
                                      QV_NONE;
            ti_item *item = new_item(lattice, label, start, end, priority_of(classifier, concept_id),
                                     expanded ? LI_MORPHOLOGY_EXPNASION_RULE : LI_CLASSIFIER_RULE);
            // The item starts as its own coreference target. Resolving a chain stops at an id that
            // maps to itself, so without this entry a chain leading here would end as none.
            add_elt_hash_long(engine->coref, static_cast<int32_t>(item->id), item->id);
            if (info != nullptr && *info != '\0')
                item->info = next_info_id_li(lattice, info, &cursor, concept_id, errors->replace_concept_comma,
                                             errors->module, errors->function, errors->concept_error);
            add_item_if_missing_ti(lattice, item);
        }
    }
    // Entry sets: entries with exports or coreference, and REGEX entries.
    const uint32_t nb_exports = get_nb_export_matches_li_classifier_result(results);
    for (uint32_t i = 0; i < nb_exports; i++) {
        uint32_t first = 0, last = 0, first_char = 0, last_char = 0, field = 0, start = 0, end = 0;
        int32_t origin = 0;
        get_export_match_li_classifier_result(&first, &last, &first_char, &last_char, &field, &origin, results, i);
        if (!span_of(&start, &end, first, last, first_char, last_char, map, lattice))
            continue;
        const uint32_t entry_set = get_entry_set_id_li_classifier_result(results, i);
        const char *info = get_entry_set_info_li_classifier_result(nullptr, results, i);
        uint32_t cursor = 0;
        const uint32_t n = get_nb_entries_for_entry_set_li_classifier(classifier, entry_set);
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t entry = get_entry_in_entry_set_li_classifier(classifier, entry_set, k);
            const uint32_t concept_id = get_concept_id_li_classifier(classifier, entry);
            const char *name = get_concept_name_li_classifier(classifier, concept_id);
            if (name == nullptr)
                continue;
            const uint32_t label = label_of_string_ti(lattice, name);
            // A REGEX match gives a plain item: it gets no coreference entry and its exports are
            // not read.
            const bool regex = origin == LI_CLASSIFIER_ORIGIN_REGEX;
            ti_item *item = new_item(lattice, label, start, end, priority_of(classifier, concept_id),
                                     regex ? LI_REGEX_RULE : LI_CLASSIFIER_RULE);
            // Here the number in the info text is the entry, not its concept, and "\c" is replaced
            // whatever the caller's option says.
            if (info != nullptr && *info != '\0')
                item->info = next_info_id_li(lattice, info, &cursor, entry, 1, errors->module, errors->function,
                                             errors->entry_error);
            if (regex) {
                add_item_if_missing_ti(lattice, item);
                continue;
            }
            add_elt_hash_long(engine->coref, static_cast<int32_t>(item->id), item->id);
            // The exports refer to the id the lattice returns for the item, not to the one it was
            // created with.
            const uint32_t id = add_item_if_missing_ti(lattice, item);
            add_export_triggers(engine, set, classifier, entry, id, store, word.s);
        }
    }
    return 1;
}

int match_li_classifier_li(li_engine *engine, const li *set, const li_context *)
{
    if (engine == nullptr || set == nullptr || engine->lattice == nullptr)
        return 0;
    const li_classifier *order[3] = {set->main_classifier, set->secondary_classifier, nullptr};
    // With no classifier at all the step succeeds before the cost of flattening the chunk.
    if (order[0] == nullptr && order[1] == nullptr && set->nb_extension_classifiers == 0)
        return 1;
    ti *lattice = engine->lattice;
    li_field_store *store = field_store_li(engine);
    if (store == nullptr || engine->classifier_results == nullptr || engine->classifier_engine == nullptr)
        return 0;
    // Flattened forms of the chunk: tokens joined by "/", their token maps and the byte map.
    std::string &flat = store->flat, &lower_flat = store->lower_flat;
    std::vector<uint32_t> &word_map = store->word_of_char, &flat_map = store->word_of_flat,
                          &lower_flat_map = store->word_of_lower_flat;
    tokenized_ti_to_flat_string_map(lattice, set, &flat, &lower_flat, &word_map, &flat_map, &lower_flat_map);
    // The framed string's closing "/" maps past the last token.
    flat_map.push_back(lattice->nb_words);
    lower_flat_map.push_back(lattice->nb_words);
    // Copied only after the closing entries were added, so the maps given to the classifier cover
    // the final "/" too.
    store->flat_map.assign(flat_map.begin(), flat_map.end());
    store->lower_flat_map.assign(lower_flat_map.begin(), lower_flat_map.end());
    const uint32_t nb_words = lattice->nb_words;
    // Every byte starts out on the last token, and the map then overwrites those it covers. In a
    // text of 5 bytes and 2 words there are six entries, all 1 at first, so the position after the
    // text still has a valid token.
    store->char_to_token.assign(lattice->text.size() + 1, nb_words == 0 ? 0 : static_cast<int32_t>(nb_words - 1));
    for (size_t c = 0; c < word_map.size() && c < store->char_to_token.size(); c++)
        store->char_to_token[c] = static_cast<int32_t>(word_map[c]);
    store->starts.resize(nb_words);
    store->ends.resize(nb_words);
    store->sentences.resize(nb_words);
    for (uint32_t w = 0; w < nb_words; w++) {
        store->starts[w] = static_cast<int32_t>(lattice->word_start[w]);
        store->ends[w] = static_cast<int32_t>(lattice->word_end[w]);
        store->sentences[w] = static_cast<int32_t>(w < lattice->word_sentence.size() ? lattice->word_sentence[w] : 0);
    }
    const li_info_errors errors{kModule, "match_li_classifier_li", kMismatch, kMismatch, 1};
    // All classifiers share one result object, so it is cleared before a run and turned into items
    // before the next one starts.
    auto run = [&](const li_classifier *classifier) {
        if (classifier == nullptr)
            return 1;
        li_classifier_results *results = engine->classifier_results;
        clear_li_classifier_results(results);
        extract_li_classifier(results, lattice->text.c_str(), lattice->lower_text.c_str(), flat.c_str(),
                              store->flat_map.data(), store->char_to_token.data(), lower_flat.c_str(),
                              store->lower_flat_map.data(), store->starts.data(), store->ends.data(),
                              store->sentences.data(), nb_words, classifier, engine->classifier_engine->pool);
        // No map is passed: the flattened text was built from the lattice's own tokens, so token
        // numbers are word numbers.
        return add_classifier_items_li(engine, set, classifier, results, nullptr, &errors);
    };
    // The plain & evaluates both sides, so a failure in one classifier does not keep the others
    // from adding their items; it only makes the final value 0.
    int ok = run(order[0]) & run(order[1]);
    for (uint32_t i = 0; i < set->nb_extension_classifiers; i++)
        ok &= run(set->extension_classifiers[i]);
    return ok;
}

int add_concept_items_li(li_engine *engine, const li *, const li_context *options, const concepts_result *found,
                         const li_field_span_map *map, const concepts *extractor, const concepts_context *context)
{
    ti *lattice = engine->lattice;
    pooled_string type(engine->pool);
    if (type.s == nullptr)
        return 0;
    // The extractor's own context comes first; the options' one counts only when the caller passes
    // none.
    const concepts_context *priorities = context != nullptr ? context
                                         : options != nullptr ? options->concepts_options
                                                              : nullptr;
    const uint32_t n = nb_concepts_result(found);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t start = 0, end = 0;
        if (map == nullptr) {
            uint32_t s = 0, e = 0;
            // The last word is inclusive here as well: words 1 to 3 become [1, 4) and need a
            // lattice of at least four words.
            if (get_word_pos_concepts_result(&s, &e, i, found) == 0 || s > e || e + 1 > lattice->nb_words)
                continue;
            start = s;
            end = e + 1;
        } else {
            uint32_t s = 0, e = 0;
            if (get_pos_concepts_result(&s, &e, i, found) == 0 ||
                !span_of(&start, &end, 0, 0, s, e, map, lattice))
                continue;
        }
        // One pooled string serves all concepts, so the previous type is removed before the next
        // is written.
        clear_d_string(type.s);
        if (get_type_concepts_result(type.s, i, extractor, found) == 0)
            continue;
        const char *name = get_buff_d_string(type.s);
        uint32_t priority = kDefaultPriority;
        if (priorities != nullptr && priorities->priorities != nullptr) {
            const uint32_t p = get_info_hash_string(name, priorities->priorities);
            if (p != QV_NONE && p >= kDefaultPriority)
                priority = p;
        }
        ti_item *item = new_item(lattice, label_of_string_ti(lattice, name), start, end, priority, CCS_CONCEPTS_RULE);
        // Added without looking for an equal item, unlike the classifier matches.
        add_item_ti(lattice, item);
    }
    return 1;
}

int match_li_concepts_li(li_engine *engine, const li *set, const li_context *options)
{
    if (engine == nullptr || set == nullptr || engine->lattice == nullptr)
        return 0;
    if (set->extractor == nullptr && set->nb_extension_extractors == 0)
        return 1;
    if (engine->concepts_eng == nullptr)
        return 0;
    auto run = [&](const concepts *extractor) {
        if (extractor == nullptr)
            return 1;
        // The result is created for one extractor and removed after its items are made, so the
        // next extractor gets one created for itself.
        if (engine->concepts == nullptr && (engine->concepts = init_concepts_result(extractor)) == nullptr)
            return 0;
        concepts_context *context = extractor->saved_context != nullptr ? get_saved_concepts_context(extractor)
                                                                        : init_concepts_context();
        if (context == nullptr)
            return 0;
        extract_concepts(engine->concepts, engine->lattice->text.c_str(), extractor, context, engine->concepts_eng);
        // The context is never null here, so priorities come from it and the options' context is
        // not consulted. The items must be made before the two removals below, since they read
        // both objects.
        int ok = add_concept_items_li(engine, set, options, engine->concepts, nullptr, extractor, context);
        rm_concepts_context(context, context->owner);
        rm_concepts_result(engine->concepts, engine->concepts->owner);
        engine->concepts = nullptr;
        return ok;
    };
    int ok = run(set->extractor);
    for (uint32_t i = 0; i < set->nb_extension_extractors; i++)
        ok &= run(set->extension_extractors[i]);
    return ok;
}
