// The request of the categories and concepts server client: the projects to run, the
// document and the options of categorisation, concept and rule-language extraction. The
// caller fills it through setters; the exchanges (dorlin_categorize, dorlin_concepts,
// dorlin_kowa, dorlin_projects) only read it, so one query serves any number of requests.
// The wire lines each field produces belong to the exchanges, not to this module.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct d_string;
struct d_strings;
struct d2_strings;
struct dl_tab;
struct hash_string;

// Concept name to slot, and per slot the name and an int value (not 0 = active).
struct dorlin_concept_activations {
    hash_string *slots;   // name to slot number (1000 buckets)
    d_strings *names;     // per slot, the concept name
    dl_tab *values;       // per slot, the value
    uint32_t nb_slots;    // slots in use
};

// Concept name to slot, and per slot the name and its inline metadata values in order.
struct dorlin_inline_metadata {
    uint32_t nb_slots;    // slots in use
    hash_string *slots;   // name to slot number (1000 buckets)
    d_strings *names;     // per slot, the concept name
    d2_strings *values;   // row slot: its values in order of addition
    dl_tab *nb_values;    // per slot, the number of values
    int32_t set;          // 1 once a value was added, 0 after a clear
};

struct dorlin_client_query {
    d_strings *mcat_projects;             // categoriser project names to run, in order
    d_strings *concepts_projects;         // concept project names to run
    d_strings *kowa_projects;             // rule-language project names to run
    d_string *document;                   // sent byte for byte (1024 bytes reserved)
    int32_t document_format;              // 1 text, 0 XML; any other value fails every query
    int32_t retrieve_match_positions;     // ask for the positions of category matches
    int32_t mcat_longest_match;           // 1; no operation changes it
    uint32_t mcat_relevancy_type;         // 0, 1 or 2 (2 at creation)
    int32_t mcat_use_relevancy_cutoff;    // greater than 0 means yes
    float mcat_default_relevancy_cutoff;  // sent only when greater than 0
    int32_t mcat_skip_qualifier_match_positions;  // 0 or 1
    int32_t all_concepts_activated;       // value of the all-activated command (1 at creation)
    int32_t all_concepts_activated_set;   // 1 once activate_all_concepts_ was called
    dorlin_concept_activations activated;          // activated concepts
    dorlin_concept_activations activated_subtrees; // activated subtrees
    d_strings *concept_fields;            // document fields to analyse (XML documents)
    uint32_t nb_concept_fields;
    dorlin_inline_metadata inline_metadata;
    uint32_t concepts_match_type;         // 0, 1 or 2
    int32_t concepts_match_type_set;      // 1 once the match type was set
    int32_t concepts_use_relevancy_cutoff;    // 1 means yes
    float concepts_default_relevancy_cutoff;  // sent only when greater than 0
    uint32_t concepts_relevancy_type;     // 0, 1 or 2; sent only when not 0
    int32_t kowa_word_concordance;        // sent as a number
    int32_t kowa_char_concordance;        // sent as a number
    uint32_t kowa_match_type;             // 0, 1 or 2
    int32_t kowa_longest_match;           // 0 or 1
    int32_t kowa_remove_duplicates;       // 0 or 1
    int32_t kowa_with_concordance;        // 0 or 1
    int32_t kowa_output_canonical_label;  // 0 or 1
    d_string *doc_name;                   // sent when not empty
};

// Life cycle. init gives null only when memory ran out.
dorlin_client_query *init_dorlin_client_query();
int free_dorlin_client_query(dorlin_client_query *query);  // 0, -1 for an absent query

// Setters return 0, or -1 when the query or a required string is absent or the value is
// refused. Names and texts are copied.

// Projects to run. Names borrowed; null past the end.
int add_mcat_project_dorlin_client_query(dorlin_client_query *query, const char *name);
int add_concepts_project_dorlin_client_query(dorlin_client_query *query, const char *name);
int add_kowa_project_dorlin_client_query(dorlin_client_query *query, const char *name);
int clear_mcat_projects_dorlin_client_query(dorlin_client_query *query);
int clear_concepts_projects_dorlin_client_query(dorlin_client_query *query);
int clear_kowa_projects_dorlin_client_query(dorlin_client_query *query);
uint32_t get_number_of_mcat_projects_dorlin_client_query(const dorlin_client_query *query);      // QV_NONE when absent
uint32_t get_number_of_concepts_projects_dorlin_client_query(const dorlin_client_query *query);  // QV_NONE when absent
uint32_t get_number_of_kowa_projects_dorlin_client_query(const dorlin_client_query *query);      // QV_NONE when absent
const char *get_mcat_project_dorlin_client_query(const dorlin_client_query *query, uint32_t index);
const char *get_concepts_project_dorlin_client_query(const dorlin_client_query *query, uint32_t index);
const char *get_kowa_project_dorlin_client_query(const dorlin_client_query *query, uint32_t index);

// The document. length -1 takes text up to its first NUL; other lengths copy exactly
// that many bytes (NULs included).
int set_document_text_dorlin_client_query(dorlin_client_query *query, const char *text, int64_t length);
// The whole file with every CR removed; -1 when it does not open, cannot be examined or is
// empty (the text is then empty).
int set_document_file_dorlin_client_query(dorlin_client_query *query, const char *path);
const char *get_document_text_dorlin_client_query(const dorlin_client_query *query);  // borrowed; null when absent
uint64_t get_document_length_dorlin_client_query(const dorlin_client_query *query);   // bytes; 0 when absent
int set_document_format_dorlin_client_query(dorlin_client_query *query, int32_t format);  // -1 refused
int32_t get_document_format_dorlin_client_query(const dorlin_client_query *query);        // -1 when absent
int set_retrieve_match_positions_dorlin_client_query(dorlin_client_query *query, int32_t flag);
int32_t get_retrieve_match_positions_dorlin_client_query(const dorlin_client_query *query);  // 0 when absent
int set_doc_name_dorlin_client_query(dorlin_client_query *query, const char *name);
const char *get_doc_name_dorlin_client_query(const dorlin_client_query *query);  // borrowed; null when absent

// Categorisation options. Getters give QV_NONE (types, flags) or 0.0 for an absent query.
int set_mcat_relevancy_type_dorlin_client_query(dorlin_client_query *query, uint32_t type);  // above 2 refused
uint32_t get_mcat_relevancy_type_dorlin_client_query(const dorlin_client_query *query);
int set_mcat_use_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, int32_t flag);
int32_t get_mcat_use_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query);
int set_mcat_default_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, float cutoff);
float get_mcat_default_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query);
int set_mcat_skip_qualifier_match_positions_dorlin_client_query(dorlin_client_query *query, int32_t flag);  // non-zero stored as 1
int32_t get_mcat_skip_qualifier_match_positions_dorlin_client_query(const dorlin_client_query *query);
int32_t get_mcat_longest_match_dorlin_client_query(const dorlin_client_query *query);

// Concept activation. A known name keeps its slot and takes the new value; a new name
// takes the next slot. clear_concepts_ empties both tables but keeps the all-activated
// flag and value.
int activate_all_concepts_dorlin_client_query(dorlin_client_query *query, int32_t value);
int activate_concept_dorlin_client_query(dorlin_client_query *query, const char *name, int32_t value);
int activate_subtree_concept_dorlin_client_query(dorlin_client_query *query, const char *name, int32_t value);
int clear_concepts_dorlin_client_query(dorlin_client_query *query);
int32_t get_all_concepts_activated_dorlin_client_query(const dorlin_client_query *query);      // QV_NONE when absent
int32_t get_all_concepts_activated_set_dorlin_client_query(const dorlin_client_query *query);  // 0 when absent
// Slots in order: counts QV_NONE when absent; names null and values 0 past the end.
uint32_t get_number_of_activated_concepts_dorlin_client_query(const dorlin_client_query *query);
const char *get_activated_concept_dorlin_client_query(const dorlin_client_query *query, uint32_t slot);
int32_t get_activated_concept_value_dorlin_client_query(const dorlin_client_query *query, uint32_t slot);
uint32_t get_number_of_activated_subtrees_dorlin_client_query(const dorlin_client_query *query);
const char *get_activated_subtree_dorlin_client_query(const dorlin_client_query *query, uint32_t slot);
int32_t get_activated_subtree_value_dorlin_client_query(const dorlin_client_query *query, uint32_t slot);

// Document fields to analyse.
int add_concept_field_dorlin_client_query(dorlin_client_query *query, const char *field);
int clear_concept_fields_dorlin_client_query(dorlin_client_query *query);
uint32_t get_number_of_concept_fields_dorlin_client_query(const dorlin_client_query *query);  // QV_NONE when absent
const char *get_concept_field_dorlin_client_query(const dorlin_client_query *query, uint32_t index);

// Inline metadata: per concept the values to insert, in order of addition. The
// all-concepts form sends no restriction, which is what a clear leaves.
int set_insert_meta_inline_concepts_dorlin_client_query(dorlin_client_query *query, const char *name,
                                                        const char *value);
int clear_insert_meta_inline_concepts_dorlin_client_query(dorlin_client_query *query);
int set_insert_meta_inline_all_concepts_dorlin_client_query(dorlin_client_query *query);
int32_t get_insert_meta_inline_set_dorlin_client_query(const dorlin_client_query *query);  // the flag; 0 when absent
uint32_t get_number_of_inline_concepts_dorlin_client_query(const dorlin_client_query *query);  // QV_NONE when absent
const char *get_inline_concept_dorlin_client_query(const dorlin_client_query *query, uint32_t slot);
uint32_t get_number_of_inline_values_dorlin_client_query(const dorlin_client_query *query, uint32_t slot);  // QV_NONE past the end
const char *get_inline_value_dorlin_client_query(const dorlin_client_query *query, uint32_t slot, uint32_t index);

// Concept extraction options. Getters give QV_NONE (types, flags) or 0.0 for an absent query.
int set_match_type_dorlin_client_query(dorlin_client_query *query, uint32_t type);  // above 2 refused; marks it set
uint32_t get_match_type_dorlin_client_query(const dorlin_client_query *query);
int32_t get_match_type_set_dorlin_client_query(const dorlin_client_query *query);  // 0 when absent
int set_concepts_use_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, int32_t flag);
int32_t get_concepts_use_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query);
int set_concepts_default_relevancy_cutoff_dorlin_client_query(dorlin_client_query *query, float cutoff);
float get_concepts_default_relevancy_cutoff_dorlin_client_query(const dorlin_client_query *query);
// The names are the ones callers already use.
int set_conceps_relevancy_type_dorlin_client_query(dorlin_client_query *query, uint32_t type);  // above 2 refused
uint32_t get_concepts__relevancy_type_dorlin_client_query(const dorlin_client_query *query);

// Rule-language options. Getters give QV_NONE for an absent query. Flags: 0 and 1 kept,
// any larger value stored as 1.
int set_kowa_word_concordance_dorlin_client_query(dorlin_client_query *query, int32_t words);
int32_t get_kowa_word_concordance_dorlin_client_query(const dorlin_client_query *query);
int set_kowa_char_concordance_dorlin_client_query(dorlin_client_query *query, int32_t chars);
int32_t get_kowa_char_concordance_dorlin_client_query(const dorlin_client_query *query);
int set_kowa_match_type_dorlin_client_query(dorlin_client_query *query, uint32_t type);  // above 2 refused
uint32_t get_kowa_match_type_dorlin_client_query(const dorlin_client_query *query);
int set_kowa_longest_match_dorlin_client_query(dorlin_client_query *query, uint32_t flag);
int set_kowa_remove_duplicates_dorlin_client_query(dorlin_client_query *query, uint32_t flag);
int set_kowa_use_concordance_dorlin_client_query(dorlin_client_query *query, uint32_t flag);
int set_kowa_output_canonical_label_dorlin_client_query(dorlin_client_query *query, uint32_t flag);
int32_t get_kowa_longest_match_dorlin_client_query(const dorlin_client_query *query);
int32_t get_kowa_remove_duplicates_dorlin_client_query(const dorlin_client_query *query);
int32_t get_kowa_with_concordance_dorlin_client_query(const dorlin_client_query *query);
int32_t get_kowa_output_canonical_label_dorlin_client_query(const dorlin_client_query *query);
