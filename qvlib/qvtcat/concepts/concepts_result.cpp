// Getters of a concept result by concept index. A concept index reaches its match number
// through concept_matches, an omitted index through omitted_matches; from the match number
// on both kinds share one reader per field. A result holding tagger results is in tagger
// mode: its concepts are then the tagger's noun phrases.
#include "qvtcat/concepts/concepts_result.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/static_hash_string.h"

namespace {

bool tagger_mode(const concepts_result *result) { return result->tagger_result != nullptr; }

// The first of the NUL-separated names a pattern-name getter wrote, as out's whole text.
void keep_first_name(d_string *out)
{
    // For "A", NUL, "B" the length becomes 1, so later appends and copies see only "A".
    const char *text = get_buff_d_string(out);
    set_last_char_pos_d_string(out, text == nullptr ? 0 : strlen(text));
}

// What stands for concept i when mapped positions are read: its match number, or in tagger
// mode the index itself; CONCEPTS_NONE out of range.
uint32_t mapped_key(const concepts_result *result, uint32_t i)
{
    // The index is bounded here because no match lookup does it in tagger mode.
    if (tagger_mode(result))
        return i < result->tagger_result->concept_count ? i : CONCEPTS_NONE;
    return concept_match_concepts_result(result, i);
}

uint32_t omitted_match(const concepts_result *result, uint32_t j)
{
    // Bounded before the table is read; the readers below take CONCEPTS_NONE to mean that nothing
    // is there.
    if (j >= result->nb_omitted)
        return CONCEPTS_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(result->omitted_matches, j));
}

// Pairs are stored flat: item 2 has its start in entry 4 and its end in entry 5.
uint32_t pair_at(const dl_tab *pairs, uint32_t item, uint32_t side)
{
    return static_cast<uint32_t>(get_at_dl_tab(pairs, 2 * item + side));
}

}  // namespace

// Takes a match number, not a concept index, so selected and omitted concepts can share it. It
// does not empty out itself on failure; the getters that call it do that first.
int get_match_type_concepts_result(d_string *out, uint32_t m, const concepts *extractor,
                                   const concepts_result *result, int full)
{
    if (m == CONCEPTS_NONE || extractor == nullptr)
        return 0;
    if (m < result->nb_pattern_matches) {
        // A pattern name can only be read with the grammar that made the match, while a rule match
        // needs just the concept tables.
        if (extractor->tx == nullptr)
            return 0;
        if (full)
            get_full_pattern_names_tx_result(out, m, result->tx_result, extractor->tx);
        else
            get_pattern_names_tx_result(out, m, result->tx_result, extractor->tx);
        // A match can bear several names and only the first serves as its type; without this cut
        // the others would stay in out's length.
        keep_first_name(out);
        return 1;
    }
    const uint32_t k = m - result->nb_pattern_matches;
    if (k >= result->nb_rule_matches)
        return 0;
    // A rule match stores its concept number, from which both the short and the full name are
    // looked up.
    const auto id = static_cast<uint32_t>(get_at_dl_tab(result->rule_match_concepts, k));
    return full ? get_full_str_concepts(out, id, extractor) : get_str_concepts(out, id, extractor);
}

namespace {

// Bytes start to end (inclusive) of the analysed text, cut at its end.
int copy_text_span(d_string *out, uint32_t start, uint32_t end, const concepts_result *result)
{
    // Unknown ends are refused here, so callers may pass a stored pair on without testing it.
    if (end < start || start == CONCEPTS_NONE || end == CONCEPTS_NONE)
        return 0;
    const d_string *text = result->tx_result->text;
    const uint64_t length = text == nullptr ? 0 : last_c_d_string(text);
    // Also ends the case of an empty text, where length - 1 below would wrap.
    if (start >= length)
        return 0;
    // The end is inclusive: 2 to 4 copies 3 bytes. In a text of 5 bytes, 3 to 9 is cut to end at 4
    // and copies 2.
    const uint64_t last = end < length ? end : length - 1;
    return ncpy_d_string(out, get_buff_d_string(text) + start, last - start + 1);
}

// index: the concept or omitted index whose mapped pair is in mapped.
int string_of_match(d_string *out, uint32_t m, const dl_tab *mapped, uint32_t index, const concepts_result *result)
{
    if (m == CONCEPTS_NONE)
        return 0;
    // Mapped pairs come before both kinds of match and are found by index, not by m. Reading them
    // by match number would give another concept's text once the two numberings differ.
    if (result->positions_mapped)
        return copy_text_span(out, pair_at(mapped, index, 0), pair_at(mapped, index, 1), result);
    // The grammar result gives a pattern match's string itself; a rule match has only its stored
    // span to copy from.
    if (m < result->nb_pattern_matches)
        return get_match_string_tx_result(out, m, result->tx_result);
    const uint32_t k = m - result->nb_pattern_matches;
    if (k >= result->nb_rule_matches)
        return 0;
    return copy_text_span(out, pair_at(result->rule_match_positions, k, 0),
                          pair_at(result->rule_match_positions, k, 1), result);
}

// Both ends are set to unknown first, so a match number beyond both kinds falls through the
// branches and gives 0.
int pos_of_match(uint32_t *start, uint32_t *end, uint32_t m, const dl_tab *mapped, uint32_t index,
                 const concepts_result *result)
{
    *start = CONCEPTS_NONE;
    *end = CONCEPTS_NONE;
    if (m == CONCEPTS_NONE)
        return 0;
    if (result->positions_mapped) {
        *start = pair_at(mapped, index, 0);
        *end = pair_at(mapped, index, 1);
    } else if (m < result->nb_pattern_matches) {
        *start = static_cast<uint32_t>(get_char_start_tx_result(m, result->tx_result));
        *end = static_cast<uint32_t>(get_char_end_tx_result(m, result->tx_result));
    } else if (m - result->nb_pattern_matches < result->nb_rule_matches) {
        *start = pair_at(result->rule_match_positions, m - result->nb_pattern_matches, 0);
        *end = pair_at(result->rule_match_positions, m - result->nb_pattern_matches, 1);
    }
    // One unknown end is enough for 0, though the other may then already hold a position.
    return *start != CONCEPTS_NONE && *end != CONCEPTS_NONE;
}

// Every concept of the tagger has this one type, so no extractor is needed to name it.
bool set_tagger_type(d_string *out) { return strcpy_d_string(out, "NP") != 0; }

// column picks which metadata table of the extractor is read. The concept's full name is looked up
// in concept_ids, and the number found there is the row in that table.
const char *metadata_of(uint32_t i, const concepts *extractor, const concepts_result *result,
                        static_d_strings *concepts::*column)
{
    // The null tests stand before tagger_mode, which reads result. Tagger concepts are phrases and
    // not entries of the extractor, so they have no metadata.
    if (result == nullptr || extractor == nullptr || tagger_mode(result) || extractor->*column == nullptr)
        return nullptr;
    // A string of its own, since no engine pool is at hand here; it must be freed on each path
    // after this point.
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return nullptr;
    uint32_t id = CONCEPTS_NONE;
    // The full name is needed, because the short one would be a different key. An empty name is
    // not looked up, and id then stays unknown.
    if (get_type_hierarchy_concepts_result(name, i, extractor, result) && last_c_d_string(name) > 0)
        id = get_info_static_hash_string(get_buff_d_string(name), extractor->concept_ids);
    // May go before the table is read, since from here on only the number is used.
    free_d_string(name);
    return id == CONCEPTS_NONE ? nullptr : get_at_static_d_strings(id, extractor->*column);
}

}  // namespace

// Gives other files the span reader kept private above; like that reader, it does not empty out
// when the span is refused.
int get_text_span_concepts_result(d_string *out, uint32_t start, uint32_t end, const concepts_result *result)
{
    return copy_text_span(out, start, end, result);
}

// The bound for loops over concept indexes in both modes; a null result counts as empty, so such a
// loop does nothing.
uint32_t nb_concepts_result(const concepts_result *result)
{
    if (result == nullptr)
        return 0;
    return tagger_mode(result) ? result->tagger_result->concept_count : result->nb_concepts;
}

int get_type_concepts_result(d_string *out, uint32_t i, const concepts *extractor, const concepts_result *result)
{
    clear_d_string(out);
    // Without this range test the fixed type would be given to phrases that do not exist.
    if (tagger_mode(result))
        return i < result->tagger_result->concept_count && set_tagger_type(out);
    // The final 0 asks for the short name; the hierarchy getter below differs only in asking for
    // the full one.
    return get_match_type_concepts_result(out, concept_match_concepts_result(result, i), extractor, result, 0);
}

int get_type_hierarchy_concepts_result(d_string *out, uint32_t i, const concepts *extractor,
                                       const concepts_result *result)
{
    clear_d_string(out);
    if (tagger_mode(result))
        return i < result->tagger_result->concept_count && set_tagger_type(out);
    return get_match_type_concepts_result(out, concept_match_concepts_result(result, i), extractor, result, 1);
}

int get_string_concepts_result(d_string *out, uint32_t i, const concepts_result *result)
{
    clear_d_string(out);
    // Once positions are mapped, the tagger's own string gives way to the bytes of the analysed
    // text at the mapped span.
    if (tagger_mode(result) && !result->positions_mapped)
        return get_concept_string_hntagger_result(out, i, result->tagger_result);
    const uint32_t m = mapped_key(result, i);
    // The index goes along with m because the mapped table is laid out by concept index.
    return string_of_match(out, m, result->mapped_positions, i, result);
}

int get_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, const concepts_result *result)
{
    if (tagger_mode(result) && !result->positions_mapped) {
        // The tagger writes signed positions, so they are read into locals and converted only when
        // found.
        int32_t s = 0, e = 0;
        const int found = get_concept_pos_hntagger_result(&s, &e, i, result->tagger_result);
        *start = found ? static_cast<uint32_t>(s) : CONCEPTS_NONE;
        *end = found ? static_cast<uint32_t>(e) : CONCEPTS_NONE;
        return found && *start != CONCEPTS_NONE && *end != CONCEPTS_NONE;
    }
    // In tagger mode this is only a range test in effect: mapped positions are set there, so the
    // pair is read by i alone.
    const uint32_t m = mapped_key(result, i);
    return pos_of_match(start, end, m, result->mapped_positions, i, result);
}

// Word positions are not mapped: even when character positions are, these stay the word numbers of
// the tagger or of the match.
int get_word_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, const concepts_result *result)
{
    *start = CONCEPTS_NONE;
    *end = CONCEPTS_NONE;
    if (tagger_mode(result)) {
        int32_t s = 0, e = 0;
        if (get_concept_word_pos_hntagger_result(&s, &e, i, result->tagger_result) == 0)
            return 0;
        *start = static_cast<uint32_t>(s);
        *end = static_cast<uint32_t>(e);
    } else {
        const uint32_t m = concept_match_concepts_result(result, i);
        if (m == CONCEPTS_NONE)
            return 0;
        // Pattern matches take their words from the grammar result, rule matches from the stored
        // pairs, counted from the first rule match.
        if (m < result->nb_pattern_matches) {
            *start = static_cast<uint32_t>(get_word_start_tx_result(m, result->tx_result));
            *end = static_cast<uint32_t>(get_word_end_tx_result(m, result->tx_result));
        } else {
            *start = pair_at(result->rule_match_word_positions, m - result->nb_pattern_matches, 0);
            *end = pair_at(result->rule_match_word_positions, m - result->nb_pattern_matches, 1);
        }
    }
    return *start != CONCEPTS_NONE && *end != CONCEPTS_NONE;
}

// Returns 1 even when there is no information, so an empty out is the only sign of that; the
// relevancy keys rely on it to fall back on the matched string.
int get_info_concepts_result(d_string *out, uint32_t i, const concepts_result *result)
{
    clear_d_string(out);
    if (tagger_mode(result))
        return 1;
    const uint32_t m = concept_match_concepts_result(result, i);
    if (m == CONCEPTS_NONE)
        return 1;
    if (result->has_infos) {
        // info_indexes is read by match number and gives a place in infos. Stored information wins
        // over what the grammar holds for the same match.
        const auto k = static_cast<uint32_t>(get_at_dl_tab(result->info_indexes, m));
        if (k != CONCEPTS_NONE && k < get_nb_strings_d_strings(result->infos)) {
            strcpy_d_string(out, get_at_d_strings(nullptr, result->infos, k));
            return 1;
        }
    }
    // Only a pattern match has this second source; a rule match without stored information leaves
    // out empty.
    if (m < result->nb_pattern_matches)
        get_string_info_tx_result(out, m, result->tx_result);
    return 1;
}

float get_relevancy_concepts_result(uint32_t i, const concepts_result *result)
{
    const uint32_t m = concept_match_concepts_result(result, i);
    if (m == CONCEPTS_NONE)
        return 0;
    // Relevancies are kept by match number and not by concept index. An entry that is not there
    // reads as 0, the same as no relevancy.
    const float *slot = get_at_df_tab(result->relevancies, m);
    return slot == nullptr ? 0 : *slot;
}

int get_is_above_relevancy_cutoff_concepts_result(uint32_t i, const concepts_result *result)
{
    const uint32_t m = concept_match_concepts_result(result, i);
    // A concept without a match passes, so a caller filtering by the cut-off does not drop it on
    // that ground.
    if (m == CONCEPTS_NONE)
        return 1;
    return get_at_dl_tab(result->above_cutoff, m);
}

uint32_t nb_omitted_concept_concepts_result(const concepts_result *result)
{
    // The tagger leaves nothing in the omitted list, so loops over omitted concepts end at once in
    // that mode.
    if (result == nullptr || tagger_mode(result))
        return 0;
    return result->nb_omitted;
}

int get_omitted_concept_type_concepts_result(d_string *out, uint32_t j, const concepts *extractor,
                                             const concepts_result *result)
{
    clear_d_string(out);
    if (tagger_mode(result))
        return set_tagger_type(out);
    // Same reader as for selected concepts; only the table that leads to the match number differs.
    return get_match_type_concepts_result(out, omitted_match(result, j), extractor, result, 0);
}

int get_omitted_concept_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t j, const concepts_result *result)
{
    if (tagger_mode(result)) {
        *start = 0;
        *end = 0;
        // Unlike the other position getters this writes 0 and not CONCEPTS_NONE, so callers must
        // go by the return value.
        return 0;
    }
    // Omitted concepts have a mapped table of their own, laid out by omitted index. Passing
    // mapped_positions here would give the span of a selected concept.
    return pos_of_match(start, end, omitted_match(result, j), result->mapped_omitted_positions, j, result);
}

int get_omitted_concept_string_concepts_result(d_string *out, uint32_t j, const concepts_result *result)
{
    clear_d_string(out);
    if (tagger_mode(result))
        return get_concept_string_hntagger_result(out, j, result->tagger_result);
    return string_of_match(out, omitted_match(result, j), result->mapped_omitted_positions, j, result);
}

uint32_t get_omitted_concept_overlap_match_concepts_result(const concepts_result *result, uint32_t j)
{
    if (result == nullptr || j >= result->nb_omitted)
        return CONCEPTS_NONE;
    // The table is laid out by omitted index, so the concept's own match number is not needed to
    // read it.
    return static_cast<uint32_t>(get_at_dl_tab(result->omitted_overlaps, j));
}

int get_pps_concepts_result(d_string *tag, d_string *root, uint32_t i, const concepts_result *result)
{
    clear_d_string(tag);
    clear_d_string(root);
    if (tagger_mode(result)) {
        const char *tag_name = get_tagname_hntagger_result(result->tagger_result, i);
        const char *root_text = get_root_hntagger_result(result->tagger_result, i);
        // Both must be present before either is written, so a missing root does not leave a tag
        // standing alone.
        if (tag_name == nullptr || root_text == nullptr)
            return 0;
        return strcpy_d_string(tag, tag_name) && strcpy_d_string(root, root_text);
    }
    // i goes to the grammar result as it is, without a match lookup. That getter takes root before
    // tag, the reverse of this one, and both are strings, so a swap would compile unnoticed.
    return get_pps_info_tx_result(root, tag, result->tx_result, i);
}

sent_info *get_sent_info_concepts_result(const concepts_result *result)
{
    return result == nullptr || result->tx_result == nullptr ? nullptr : result->tx_result->sentence;
}

htagger_result *get_htagger_result_concepts_result(const concepts_result *result)
{
    return result == nullptr ? nullptr : result->htagger_result;
}

const char *get_synonym_expansions_concepts_result(const concepts_result *result)
{
    // An empty string is turned into null, so callers need only one test. The text otherwise
    // returned belongs to the result and changes with it.
    if (result == nullptr || result->synonym_expansions == nullptr || last_c_d_string(result->synonym_expansions) == 0)
        return nullptr;
    return get_buff_d_string(result->synonym_expansions);
}

const char *get_original_term_concepts_result(const concepts_result *result, uint32_t i)
{
    if (result == nullptr)
        return nullptr;
    const uint32_t m = concept_match_concepts_result(result, i);
    // find_original_terms_concepts_result stores the terms by match number, so the concept index
    // must be translated first. The bound covers matches beyond the last term stored.
    if (m == CONCEPTS_NONE || m >= get_nb_strings_d_strings(result->original_terms))
        return nullptr;
    return get_at_d_strings(nullptr, result->original_terms, m);
}

// The metadata getters from here on differ only in the column they pass. Another field needs a
// table in concepts, with rows by concept number, and one more getter like these.
const char *get_external_metadata_concepts_result(uint32_t i, const concepts *extractor, const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_description);
}
const char *get_external_uniqueid_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                           const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_unique_concept_id);
}
const char *get_external_comments_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                           const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_comments);
}
const char *get_external_related_links_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_related_links);
}
const char *get_external_author_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                         const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_author);
}
const char *get_external_creation_date_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_creation_date);
}
const char *get_external_modification_date_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                    const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_modification_date);
}
const char *get_external_concept_status_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                 const concepts_result *result)
{
    // The status is read from the column of rule statuses; there is no separate one for concepts
    // here.
    return metadata_of(i, extractor, result, &concepts::meta_rule_status);
}
const char *get_external_query_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                        const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_query);
}
const char *get_external_thesaurus_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                            const concepts_result *result)
{
    return metadata_of(i, extractor, result, &concepts::meta_thesaurus);
}
