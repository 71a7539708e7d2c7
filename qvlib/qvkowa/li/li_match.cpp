// li_match: the match driver: chunks, lattice filling, the trigger-set schedule, coreference
// chains and the flush of each chunk into the caller's result.
#include "qvkowa/li/li_match.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_flush.h"
#include "qvkowa/li/li_match_classifier.h"
#include "qvkowa/li/li_match_trigset.h"
#include "qvkowa/li/li_prog_exec.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_merge.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li/li_xmlparse.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kChunkStringRoom = 1000;
constexpr uint32_t kSynonymBuckets = 100;
constexpr uint32_t kSynonymTerms = 100;
constexpr const char *kWordLabel = "_w";
constexpr const char *kCapLabel = "_cap";

// Tests ASCII values only. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so
// none of them passes for a blank, and a cut made just after a blank falls between two characters.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_sentence_end(unsigned char c) { return c == '.' || c == '!' || c == '?' || c == ';'; }
// True for 0x80 to 0xBF, the second and later bytes of a UTF-8 character. For the pair C3 A9, C3
// masks to C0 and gives false, A9 masks to 80 and gives true, so a cut before C3 is allowed and
// one before A9 is not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

FILE *debug_stream() { return qv_diag_stream(QV_DIAG_PROGRESS); }

void walk_into(trigset_match_result *into, const li_trigset *trigset, li *rules, li_context *options,
               li_engine *engine)
{
    if (rules->debug != 0)
        display_li_trigset_std(debug_stream(), trigset, rules->alphabet);
    match_trigset_li(into, engine->lattice, rules, trigset, options, engine);
    // Matches left pending are executed after the walk has returned, so the items their programs
    // add are met by later walks, not by this one.
    if (into->nb_pending > 0)
        execute_all_trigset_matches_li(into, engine->lattice, rules, options, engine);
}

// The dynamic triggers A's programs left: walked once into B.
void walk_dynamic(li *rules, li_context *options, li_engine *engine)
{
    trigset_match_result *a = engine->match_a;
    trigset_match_result *b = engine->match_b;
    if (a->dyn_trigset == nullptr)
        return;
    // B is cleared and filled while A stays untouched, because the trigger set being walked
    // belongs to A. Walking it into A would mean clearing the set first.
    clear_trigset_match_result(b);
    walk_into(b, a->dyn_trigset, rules, options, engine);
}

bool has_items(const li_engine *engine) { return engine->lattice->nb_items > 0; }

// The late set runs only when items were added since its last run in this chunk.
void run_late(li *rules, li_context *options, li_engine *engine)
{
    ti *lattice = engine->lattice;
    if (rules->late_trigset == nullptr || lattice->nb_items <= lattice->last_level_mark)
        return;
    run_trigset_li(rules->late_trigset, rules, options, engine);
    // The mark is taken after the run, so items the late set added itself do not call for another
    // one. With 12 items before and 15 after, the mark is 15, and the next level must bring the
    // count to 16 or more.
    lattice->last_level_mark = lattice->nb_items;
}

// The field text of a parsed document becomes the text to match; its characters keep their
// document positions for the results.
bool take_xml_text(std::string *out, const char *text, li *rules, li_context *options, li_engine *engine)
{
    ti *lattice = engine->lattice;
    // On a failed parse neither out nor the lattice's XML flag is touched, and match_li goes on
    // with the text as plain input.
    if (parse_xmldoc_li(text, options, engine, rules) != 1)
        return false;
    set_xml_input_li(lattice, 1);
    get_xml_text_to_match_li(out, engine, options, rules);
    compute_offsets_xml_fields_li(engine, options, rules);
    match_field_based_li_classifiers_li(engine, options, rules);
    return true;
}

// The lattice is made at first use and stays in the engine for later texts, which is why match_li
// clears what an earlier text left in it. Null when it could not be made.
ti *engine_lattice(li_engine *engine)
{
    if (engine->lattice == nullptr) {
        engine->lattice = init_ti();
        if (engine->lattice != nullptr)
            set_threadid_ti(engine->lattice, static_cast<int32_t>(engine->owner));
    }
    return engine->lattice;
}

}  // namespace

// Returns the offset just past the chunk. For start < length the result is greater than start,
// which is what ends the loop in match_li. Cuts are tried from best to worst: after a sentence,
// after a blank, between two characters. "Hi all. Go on" with size 10 gives 8: the blank at 7
// follows the stop at 6, so the next chunk begins at "Go on".
uint32_t chunk_end_li(const char *text, uint32_t start, uint32_t length, uint32_t chunk_size)
{
    if (start >= length)
        return length;
    if (chunk_size == 0 || length - start <= chunk_size)
        return length;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    // The test above leaves more than chunk_size bytes after start, so limit is below length: the
    // sum cannot overflow and bytes[limit] is readable, which the character loop below needs.
    const uint32_t limit = start + chunk_size;   // the chunk is [start, end) with end <= limit
    // A sentence end followed by a blank, in the window's second half so chunks stay full.
    for (uint32_t p = limit; p > start + chunk_size / 2; --p)
        if (is_blank(bytes[p - 1]) && p >= start + 2 && is_sentence_end(bytes[p - 2]))
            return p;
    // The blank stays with the chunk it ends, so chunks joined together give back the whole text.
    // "alpha beta gamma" with size 12 is cut at 11, just after the second blank.
    for (uint32_t p = limit; p > start; --p)
        if (is_blank(bytes[p - 1]))
            return p;
    // Here bytes[p] is the first byte of the next chunk, so it must begin a character. With two
    // 2-byte characters and size 3, p = 3 is inside the second one and p = 2 is returned.
    for (uint32_t p = limit; p > start; --p)
        if (!is_continuation(bytes[p]))
            return p;
    // One character wider than the window: it is kept whole.
    uint32_t p = start + 1;
    while (p < length && is_continuation(bytes[p]))
        ++p;
    return p;
}

// Puts one item on every word and a second one on words with an upper-case first character. For
// the words "Paris is", word 0 gets both labels and word 1 only the first. The items span from w
// to w + 1, and they give the trigger sets something to start from even when no concept matched.
int add_word_cap_items_li(ti *lattice, const li *rules)
{
    if (lattice == nullptr || lattice->nb_words == 0)
        return 1;
    const uint32_t word_label = label_of_string_ti(lattice, kWordLabel);
    uint32_t cap_label = TI_NONE;
    for (uint32_t w = 0; w < lattice->nb_words; ++w) {
        const uint32_t sentence = w < lattice->word_sentence.size() ? lattice->word_sentence[w] : 0;
        ti_item *item = get_ti_item(lattice);
        item->label = word_label;
        item->start = w;
        item->end = w + 1;
        item->sentence = sentence;
        item->rule_id = TI_TAG_CAP_W_RULE;
        add_item_ti(lattice, item);
        if (is_first_char_upper_li(lattice->words[w].c_str(), rules) == 0)
            continue;
        // The label is looked up at the first capitalised word and reused after that, so text
        // without capitals does not ask the lattice for it.
        if (cap_label == TI_NONE)
            cap_label = label_of_string_ti(lattice, kCapLabel);
        item = get_ti_item(lattice);
        item->label = cap_label;
        item->start = w;
        item->end = w + 1;
        item->sentence = sentence;
        item->rule_id = TI_TAG_CAP_W_RULE;
        add_item_ti(lattice, item);
    }
    return 1;
}

// Walks one trigger set into match_a, executes what matched, then walks the dynamic triggers once
// if a rerun was asked for. What that second walk leaves in match_b is not followed further. A
// null set counts as done, so the schedule can pass optional sets without testing them.
int run_trigset_li(const li_trigset *trigset, li *rules, li_context *options, li_engine *engine)
{
    if (trigset == nullptr || rules == nullptr || engine == nullptr || engine->lattice == nullptr)
        return 1;
    trigset_match_result *a = engine->match_a;
    clear_trigset_match_result(a);
    walk_into(a, trigset, rules, options, engine);
    if (a->rerun != 0) {
        // The request is reset before it is served, so that a later look at match_a does not find
        // it still standing.
        a->rerun = 0;
        walk_dynamic(rules, options, engine);
    }
    return 1;
}

int run_trigset_schedule_li(li *rules, li_context *options, li_engine *engine)
{
    if (rules == nullptr || engine == nullptr || engine->lattice == nullptr)
        return 1;
    // The mark counts items of one chunk. A value kept from a longer previous chunk would hold the
    // late set back here.
    engine->lattice->last_level_mark = 0;
    // A rerun can already be waiting from the steps before the schedule. It has to be served now,
    // since the first run_trigset_li clears match_a.
    if (engine->match_a->rerun != 0) {
        if (!has_items(engine))
            return 1;
        walk_dynamic(rules, options, engine);
    }
    // With levels, the every-level and late sets follow each level, so a level can build on what
    // they added after the one before. Without levels, the second-level sets run in order and
    // those two sets follow once.
    if (rules->nb_levels > 0) {
        for (uint32_t l = 0; l < rules->nb_levels && has_items(engine); ++l) {
            run_trigset_li(rules->levels[l], rules, options, engine);
            if (l < rules->nb_second_levels)
                run_trigset_li(rules->second_levels[l], rules, options, engine);
            run_trigset_li(rules->every_level_trigset, rules, options, engine);
            run_late(rules, options, engine);
        }
        return 1;
    }
    if (!has_items(engine))
        return 1;
    for (uint32_t l = 0; l < rules->nb_second_levels; ++l)
        run_trigset_li(rules->second_levels[l], rules, options, engine);
    run_trigset_li(rules->every_level_trigset, rules, options, engine);
    run_late(rules, options, engine);
    return 1;
}

// Rewrites each entry to point straight at the end of its chain, an id that maps to itself. With 5
// to 7, 7 to 9 and 9 to 9, both 5 and 7 end at 9. With 3 to 4 and 4 to 3 there is no such end, and
// both entries are removed.
int resolve_coref_chains_li(li_engine *engine)
{
    if (engine == nullptr || engine->coref == nullptr || nb_elt_hash_long(engine->coref) == 0)
        return 1;
    hash_long *map = engine->coref;
    dt_lent_dl keys(engine->pool);
    dt_lent<hash_long, get_hash_long_dt_engine, release_hash_long_dt_engine> seen(engine->pool);
    if (keys.item == nullptr || seen.item == nullptr)
        return 1;
    // The keys are copied out first because the loop below changes and removes entries of the map
    // it would otherwise be iterating over.
    const uint32_t nb = get_all_keys_hash_long(keys.item, map);
    for (uint32_t k = 0; k < nb; ++k) {
        const auto key = static_cast<uint32_t>(get_at_dl_tab(keys.item, k));
        clear_hash_long(seen.item);
        // A chain that leaves the map, or comes back to an id it passed (a cycle the choice
        // between competing items can build), resolves to none.
        uint32_t at = key;
        uint32_t end = QV_NONE;
        for (;;) {
            const uint32_t next = get_info_hash_long(static_cast<int32_t>(at), map);
            if (next == QV_NONE)
                break;
            if (next == at) {
                end = at;
                break;
            }
            // Meeting an id already passed proves a cycle. Without this test the walk would not
            // end.
            if (get_info_hash_long(static_cast<int32_t>(at), seen.item) != QV_NONE)
                break;
            add_elt_hash_long(seen.item, static_cast<int32_t>(at), 1);
            at = next;
        }
        // An id without entry reads as none, so none is stored by removing the key.
        if (end == QV_NONE)
            rm_key_hash_long(map, static_cast<int32_t>(key));
        else
            chg_info_hash_long(map, static_cast<int32_t>(key), end);
    }
    return 1;
}

int match_li_chunk(li_result *result, const char *chunk, li *rules, li_context *options, li_engine *engine)
{
    if (result == nullptr || chunk == nullptr || rules == nullptr || options == nullptr || engine == nullptr ||
        engine->lattice == nullptr)
        return 0;
    ti *lattice = engine->lattice;
    lattice->field_id = rules->default_fields_index;
    clear_li_engine(engine);
    // Dynamic triggers and a rerun request of the previous chunk must not reach this one's
    // schedule.
    clear_trigset_match_result(engine->match_a);
    set_input_string_ti(lattice, chunk);

    // One source of words is chosen: the first tagger if the set has it, else the second, else
    // plain tokenizing. The steps that follow rely on the words this leaves in the lattice.
    if (get_htagger_from_li(rules) != nullptr) {
        if (lattice->tagger_result == nullptr)
            init_htagger_result_ti(lattice, rules);
        apply_tagging_ti(lattice, rules, options, engine->tagger);
    } else if (get_uhtagger_li(rules) != nullptr) {
        apply_utagging_ti(lattice, rules, options, &engine->u_tagger);
    } else {
        tokenize_ti(lattice, rules, options);
    }
    update_to_char_word_pos_ti(lattice);
    result->nb_words = lattice->nb_words;
    result->nb_sentences = lattice->nb_sentences;
    result->nb_paragraphs = lattice->nb_paragraphs;

    if (lattice->nb_words > 0) {
        // With XML input and a default field, only the field classifier results are applied.
        // Without a default field, the set's classifier and concepts run on the chunk as well,
        // with the field results added after them.
        if (is_xml_input_li(lattice) != 0 && rules->default_fields_index != QV_NONE) {
            apply_field_based_li_classifier_results_li(lattice, rules, options, engine);
        } else {
            match_li_classifier_li(engine, rules, options);
            match_li_concepts_li(engine, rules, options);
            if (is_xml_input_li(lattice) != 0)
                apply_field_based_li_classifier_results_li(lattice, rules, options, engine);
        }
    }
    add_word_cap_items_li(lattice, rules);
    if (rules->debug != 0)
        display_ti_graph(debug_stream(), lattice);

    run_trigset_schedule_li(rules, options, engine);
    if (options->compute_coref_chains != 0)
        resolve_coref_chains_li(engine);
    flush_results_li(result, lattice, rules, options, engine);
    return 1;
}

int match_li(li_result *result, const char *text, li *rules, li_context *options, li_engine *engine)
{
    if (result == nullptr || text == nullptr || rules == nullptr || options == nullptr || engine == nullptr)
        return 0;
    ti *lattice = engine_lattice(engine);
    if (lattice == nullptr)
        return 0;
    clear_li_engine(engine);
    if (engine->append != nullptr)
        clear_hash_string(engine->append);
    // These are cleared once per text and not in match_li_chunk, since take_xml_text fills them
    // before the first chunk and the chunks then read them.
    clear_xml_field_info_li_ti(lattice);
    clear_fld_classifier_matches_li_engine(engine);
    sync_alph_ti(lattice, rules->alphabet);

    li_result *chunk_result = init_li_result();
    d_string *chunk = init_d_string(kChunkStringRoom);
    if (chunk_result == nullptr || chunk == nullptr) {
        rm_li_result(chunk_result, 0);
        free_d_string(chunk);
        return 0;
    }

    const char *matched = text;
    hash_long *replaced_at = nullptr;
    d_strings *replaced = nullptr;
    d_string *rewritten = nullptr;
    if (rules->synonyms != nullptr) {
        replaced_at = init_hash_long(kSynonymBuckets);
        replaced = init_d_strings(kSynonymTerms);
        rewritten = init_d_string(kChunkStringRoom);
        if (replaced_at != nullptr && replaced != nullptr && rewritten != nullptr &&
            replace_synonyms_in_text(rules->synonyms, text, rewritten, nullptr, 0, replaced_at, replaced) > 0) {
            // From here matched points into the buffer of rewritten, which therefore has to live
            // until the last use of matched. The result outlives this call, so it gets a copy.
            matched = get_buff_d_string(rewritten);
            if (result->synonym_text == nullptr)
                result->synonym_text = init_d_string(kChunkStringRoom);
            if (result->synonym_text != nullptr)
                strcpy_d_string(result->synonym_text, matched);
        }
    }

    // The set's ignore-fields entry is read where the XML text is taken; filling the options'
    // table here would write options other threads may be matching with.
    std::string xml_text;   // the flush uses the lattice's scratch, so the text has its own
    if (options->input_type != 1 && take_xml_text(&xml_text, matched, rules, options, engine))
        matched = xml_text.c_str();

    const auto length = static_cast<uint32_t>(strlen(matched));
    // Zero and negative sizes both become 0, which chunk_end_li takes as one chunk for the whole
    // text. Casting a negative size directly would give a huge number instead.
    const uint32_t size = options->chunk_size > 0 ? static_cast<uint32_t>(options->chunk_size) : 0;
    int value = 1;
    uint32_t start = 0;
    // The body runs at least once, so an empty text still passes through match_li_chunk, as an
    // empty chunk.
    do {
        const uint32_t end = chunk_end_li(matched, start, length, size);
        clear_li_result(chunk_result);
        lattice->chunk_start = start;
        // chunk_end is the last byte, not the one past it: a chunk from 8 up to 13 is stored as 8
        // and 12. An empty chunk stores start twice.
        lattice->chunk_end = end > start ? end - 1 : start;
        // Rule-tree nodes are named by item id plus this, so items of two chunks never share one.
        engine->item_offset = engine->item_total;
        memcpy_d_string(chunk, matched + start, end - start);
        value = match_li_chunk(chunk_result, get_buff_d_string(chunk), rules, options, engine);
        // Must come before the next round, which refills both the lattice and chunk_result that
        // are read here.
        append_li_result(result, matched, lattice, chunk_result, options, rules, engine, 0);
        engine->item_total += lattice->nb_items;
        start = end;
    } while (start < length);

    if (options->sort_result_type == 1)
        sort_by_offset_li_result(result);
    if (options->compute_original_terms != 0 && matched != text && replaced_at != nullptr)
        find_original_terms_li_result(result, rules, replaced_at, replaced);

    rm_hash_long(replaced_at, 0);
    rm_d_strings(replaced, 0);
    free_d_string(rewritten);
    rm_li_result(chunk_result, 0);
    free_d_string(chunk);
    return value;
}

int match_li_list(li_result *result, const char *text, li **sets, uint32_t nb_sets, li_context *options,
                  li_engine *engine)
{
    if (result == nullptr || text == nullptr || (sets == nullptr && nb_sets > 0) || options == nullptr ||
        engine == nullptr)
        return 0;
    li_result *scratch = init_li_result();
    if (scratch == nullptr)
        return 0;
    // Each set gets a lattice of its own, so its labels and run-time alphabet are the set's.
    if (engine->lattice != nullptr) {
        // A lattice left by earlier match_li calls is removed with the owner it was given, while
        // those made below use the list's own owner value for both setting and removal.
        rm_ti(engine->lattice, nullptr, engine->lattice->owner);
        engine->lattice = nullptr;
    }
    constexpr int32_t kListLatticeOwner = 1;
    for (uint32_t i = 0; i < nb_sets; ++i) {
        clear_li_result(scratch);
        // When no lattice can be made the loop stops, and the results merged so far stay in
        // result.
        if ((engine->lattice = init_ti()) == nullptr)
            break;
        set_threadid_ti(engine->lattice, kListLatticeOwner);
        // Set after the clear so that it is not wiped. It is the position in sets, and a null set
        // still uses up its number, so the ids match the caller's array.
        scratch->project_id = i;
        if (sets[i] != nullptr) {
            match_li(scratch, text, sets[i], options, engine);
            append_li_result_by_filter_type(result, text, engine->lattice, scratch, options, sets[i], engine);
        }
        // The lattice goes after the merge, which still reads it. Setting the pointer to null
        // afterwards lets a later match_li make a fresh one.
        rm_ti(engine->lattice, sets[i], kListLatticeOwner);
        engine->lattice = nullptr;
    }
    rm_li_result(scratch, 0);
    return 1;
}
