// li: the compiled rule set, the read-only product of the rule compiler that every matcher
// of rules loads and shares between threads. Names, trigger automata per dependency level,
// classifiers, optional tokenizer, tagger, concept extractor, programs and field tables.
// Per-match state lives in the match options (li_context.h) and the per-thread engine; the
// file (type 2093840, versions 1-15) is read and written by li_file.h.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct alph_o;
struct clmatcher;
struct concepts;
struct d_string;
struct dl_tab;
struct hash_long;
struct hntagger;
struct htagger;
struct light_concepts;
struct li_classifier;
struct li_trigset;
struct pli_prog;
struct sentence_tkzo;
struct static_d_strings;
struct static_hash_long;
struct static_hash_string;
struct tokenizer_o;
struct u_htagger;
struct case_mapping;
struct case_semantic;

constexpr uint32_t LI_FILE_TYPE = 2093840;
constexpr uint32_t LI_MORPHOLOGY_EXPNASION_RULE = 10;   // rule id of classifier items of expanded concepts

struct li {
    uint32_t owner;                        // owner tag: rm_li acts only for it
    uint32_t count;                        // use count
    uint32_t debug;                        // nonzero: the matcher prints lattice and trigger sets; never stored
    alph_o *alphabet;                      // concept, predicate and label names; shared
    light_concepts *light_extractor;       // only from version 1 and 2 files; unused
    li_classifier *main_classifier;        // optional; older files and holders fill it
    li_classifier *secondary_classifier;   // optional
    uint32_t nb_extension_classifiers;
    li_classifier **extension_classifiers;   // the project's own first, then those it was built on
    uint32_t nb_extension_extractors;
    concepts **extension_extractors;       // the project's own first
    uint32_t nb_levels;
    li_trigset **levels;                   // one per dependency level; entries may be null
    li_trigset *late_trigset;              // REMOVE_ITEM triggers, of no level; optional
    li_trigset *every_level_trigset;       // matched after each level; optional
    uint32_t nb_second_levels;
    li_trigset **second_levels;            // UNLESS triggers per level; entries may be null
    tokenizer_o *tokenizer;                // optional, shared
    hntagger *tagger;                      // part-of-speech tagger; optional, shared
    concepts *extractor;                   // concept extractor; optional
    uint32_t nb_programs;
    static_d_strings *program_names;
    static_hash_string *program_index;     // name to index
    pli_prog **programs;
    hash_long *enabled_concepts;           // ENABLE directives; reported only when nb_enabled is nonzero
    uint32_t nb_enabled;
    uint32_t nb_token_types;
    dl_tab *token_type_labels;             // EXPORT_TOKEN_TYPE directives: label ids ...
    dl_tab *token_type_codes;              // ... and token-type codes, pairwise
    uint32_t own_sentence_tokenizer;       // 1: the project configured its own
    sentence_tkzo *sentence_tokenizer;     // attached by a holder; never stored
    static_hash_long *expanded_concepts;   // concepts made by morphological expansion
    uint32_t nb_field_names;
    char *field_names;                     // every name NUL-terminated
    uint32_t *field_name_offsets;
    uint32_t field_names_length;
    uint32_t default_fields_index;         // "default_fields:a,b" entry, or QV_NONE
    uint32_t ignore_fields_index;          // "a,b" entry of ignored fields, or QV_NONE
    li_classifier **field_classifiers;
    uint32_t *field_classifier_ids;        // field id of each
    uint32_t nb_field_classifiers;
    uint32_t nb_predicates;
    uint32_t *predicate_offsets;
    char *predicate_names;
    uint32_t predicate_names_length;
    uint32_t nb_concepts;
    uint32_t *concept_ids;                 // alphabet id of the i-th concept
    uint32_t nb_chains;                    // full-path entries
    uint32_t chains_length;
    uint32_t *chains;                      // ids from the root concept down, each chain ended by QV_NONE
    uint32_t *chain_starts;
    static_hash_long *chain_index;         // concept id to entry
    static_hash_long *mapped_concepts;     // internal concept id to reported id
    uint32_t nb_rule_texts;
    static_d_strings *rule_texts;          // debug builds only
    clmatcher *synonyms;                   // rewrites the input before matching; optional
};

// Life cycle.
li *init_li();                          // empty set, field-name entry indexes QV_NONE; null when no memory
void rm_li(li *set, uint32_t owner);    // nothing unless owner matches; drops a count above 1, else frees

// Accessors: borrowed results, null when nothing is found.
alph_o *get_alph_li(const li *set);
tokenizer_o *get_tkzo_li(const li *set);              // own, else main classifier's, else first extension's
sentence_tkzo *get_sentence_stkzo_li(const li *set);  // same order
htagger *get_tagger_li(const li *set);                // the main classifier's part-of-speech tagger
// The main classifier's (even when it lacks one), else the first extension classifier's that has one.
htagger *get_htagger_from_li(const li *set);
u_htagger *get_uhtagger_li(const li *set);
sentence_tkzo *get_para_stkzo_li(const li *set);
case_mapping *get_case_mapping_li(const li *set);
case_semantic *get_case_semantic_li(const li *set);
int is_cis_concept_match_li(const li *set, uint32_t concept_id);   // 1 when a classifier matches it case-insensitively
uint32_t get_nb_cis_match_concepts_li(const li *set);
const char *get_cis_marker_buff_li(const li *set);   // main classifier's, else first extension's
// Lower-cases text into out by the case mapping, else the case semantics, else bytes; out's text.
const char *tolower_match_string_li(d_string *out, const char *text, const li *set);
int is_first_char_upper_li(const char *text, const li *set);
uint32_t get_nb_concepts_li(const li *set);     // 0 for null
uint32_t get_nb_predicates_li(const li *set);   // 0 for null
// Writes the i-th concept's name into out; out's text, or null for a null argument or i out of range.
const char *get_ith_concept_name_li(d_string *out, uint32_t i, const li *set);
// The i-th predicate name (into the set), copied into out when given; null when out of range.
const char *get_ith_predicate_name_li(d_string *out, uint32_t i, const li *set);
const char *get_ith_fieldname_li(uint32_t i, const li *set);
// The "/"-joined chain from the root concept to name into out (left empty when unknown); out's text.
const char *get_fullpath_name_li(d_string *out, const char *name, const li *set);
uint32_t get_mapped_concept_id_li(uint32_t concept_id, const li *set);   // the id itself when unmapped
// Gives the synonym matcher the set's tokenizer (one more use); nothing when either is absent.
void set_synonym_list_tokenizer_li(li *set);
