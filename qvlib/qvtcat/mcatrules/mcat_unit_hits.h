// From a field text's units to term-match records: the field-existence terms of a field,
// and the unit step, which runs the field's term matcher over one unit, records where each
// matched word lies, collects matched phrases, and turns every term hit and every concept-
// pass hit inside the unit into records of the document's hit store. The driver of a
// rule-set match calls these per field text and per unit; nothing here is an error.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct case_mapping;
struct mcat_engine;
struct mcat_input;
struct mcat_internal;
struct mcat_matcher;
struct mcatrules;
struct mcatrules_context;
struct static_hash_string;
struct uni_punc_mapping;

// A term with a term link number met in the current field text: its distinct texts so far
// and the records held until it has come with enough of them.
struct mcat_linked_term {
    int32_t term;
    int32_t nb_distinct;
    std::vector<int32_t> held;   // ten cells per held record, in the order held
};

// The unit step's part of the engine (mcat_engine::unit). The driver fills the position
// tables and the concept-pass hits; the rest is the step's own scratch, reused across calls.
struct mcat_unit_scratch {
    std::vector<int32_t> field_char_positions;    // XML: byte of the field text -> document offset
    std::vector<int32_t> concept_hit_offsets;     // per concept-pass hit: first, last character
    std::string concept_infos;                    // per hit: its concept action in decimal, NUL-ended
    std::vector<int32_t> concept_char_positions;  // XML: byte of the concept-pass text -> document offset
    std::vector<int32_t> unit_positions;          // XML: document offset -> position in the unit
    std::unordered_set<std::string> linked_keys;  // "%s#%d" texts met by linked terms in this field text
    std::vector<mcat_linked_term> linked_terms;   // rows past nb_linked_terms are spare
    uint32_t nb_linked_terms;
    std::vector<uint32_t> linked_row_of_term;     // term -> its row + 1 in this field text, 0 for none
    std::string key;                              // the key being built
    std::string lowered;                          // a hit text lowered for the normalisation table
};

// The term matcher of a field slot (borrowed), or null when the slot has none or the number
// is not below the named fields plus one for the default fields.
const mcat_matcher *get_matcher_mcatrules(const mcatrules *rules, uint32_t field);

// Stores, for each term of the field's FIELDEXIST set (exists set) or FIELDNOTEXIST set,
// the record [t, 0, 0, 0, 0, slot, 1, t, 100000000, 0]. A field without such a set stores
// nothing. Always 1.
int add_actions_for_field_mcatrules(mcat_internal *store, uint32_t slot, int exists, const mcatrules *rules,
                                    const mcatrules_context *options, mcat_engine *engine);

// Empties the linked-term tables for the next field text: the terms met, their held records
// (dropped unstored) and the texts remembered, so a text counts as new in every field text.
void start_field_text_mcatrules(mcat_engine *engine);

// The unit step. field_words: words of the current field text matched so far (in/out: the
// unit's token count N is added); earlier_words: words of the field texts before it. text
// is the prepared unit, raw_text what the literal member reads. unit_offset is the unit's
// character offset in the field text. The concept cursor (next hit, offset of its number in
// the concept infos) moves forward over the hits it uses or passes. paragraph_token_offset
// and unused are not read. The store's is_xml says how offsets map. Returns N; with no
// matcher 0 and nothing changes.
uint32_t add_cm_actions_from_text_mcatrules(
    mcat_internal *store, int32_t *field_words, int32_t earlier_words, const char *text, const char *raw_text,
    int first_unit, int last_unit, int32_t unit_offset, int32_t sentence, int32_t paragraph_id,
    int32_t paragraph_number, int32_t field, const mcat_matcher *matcher, const mcatrules *rules,
    const mcatrules_context *options, mcat_engine *engine, const case_mapping *cases, int concept_flag,
    int32_t paragraph_token_offset, const uni_punc_mapping *punctuation, const static_hash_string *term_normalization,
    void *unused, int32_t field_weight, int default_field, int concept_pass, uint32_t nb_concept_hits,
    uint32_t *concept_cursor, uint32_t *concept_info_offset, const mcat_input *input);
