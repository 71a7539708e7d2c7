// The answer of the categories and concepts server client: per project of each kind the
// categories, concepts and rule-language concepts and facts that matched the document, or
// after a listing the names and metadata of a project's categories or concepts. The
// exchanges clear and fill it through the adders below; callers read it through getters
// acting on the current project of each kind. Records live in six pools inside the result,
// so a result reused for many documents stops allocating once it has seen its largest
// answer. A result belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;

// The eight metadata values carried by a category or concept, in wire order.
enum dorlin_metadata_field : uint32_t {
    DORLIN_METADATA = 0,
    DORLIN_METADATA_UNIQUEID = 1,
    DORLIN_METADATA_COMMENTS = 2,
    DORLIN_METADATA_LINKS = 3,
    DORLIN_METADATA_AUTHOR = 4,
    DORLIN_METADATA_CDATE = 5,
    DORLIN_METADATA_MDATE = 6,
    DORLIN_METADATA_RULESTATUS = 7,
};
constexpr uint32_t DORLIN_NB_METADATA = 8;

// The six pools, by number.
constexpr uint32_t DORLIN_POOL_MCAT = 0;
constexpr uint32_t DORLIN_POOL_CONCEPTS = 1;
constexpr uint32_t DORLIN_POOL_KOWA = 2;
constexpr uint32_t DORLIN_POOL_CATEGORIES = 3;
constexpr uint32_t DORLIN_POOL_MATCHING_CONCEPTS = 4;
constexpr uint32_t DORLIN_POOL_MATCHING_KOWA = 5;

struct dorlin_matching_category {
    d_string *name;
    d_string *values[DORLIN_NB_METADATA];  // by dorlin_metadata_field
    float relevancy;
    uint32_t nb_matches;                   // pairs in starts / ends
    uint32_t count;                        // the number after the relevancy in the reply; not exposed
    dl_tab *starts;                        // inclusive byte offsets into the document text
    dl_tab *ends;
};

struct dorlin_matching_concept {
    d_string *type;
    d_string *phrase;
    d_string *info;
    d_string *values[DORLIN_NB_METADATA];  // by dorlin_metadata_field, as received (escaped)
    float relevancy;
    uint32_t start;                        // inclusive byte offsets into the document text
    uint32_t end;
};

// One rule-language concept or fact.
struct dorlin_matching_kowa {
    d_string *type;
    d_string *type_path;
    d_string *match;            // as received (escaped)
    d_string *info;             // as received (escaped)
    d_string *context;          // as received (escaped)
    d_string *canonical_label;  // as received (escaped)
    uint32_t char_start;
    uint32_t char_end;
    uint32_t word_start;
    uint32_t word_end;
    uint32_t canonical_char_start;
    uint32_t canonical_char_end;
    uint32_t canonical_word_start;  // stored, not exposed
    uint32_t canonical_word_end;    // stored, not exposed
    uint32_t nb_args;
    d_strings *arg_types;       // parallel, as received (escaped)
    d_strings *arg_strings;
};

struct dorlin_mcat_project {
    d_string *name;
    d_strings *category_names;                // listed or matched categories, by index
    d_strings *values[DORLIN_NB_METADATA];    // parallel to category_names
    uint32_t nb_matching;                     // records in matching
    dp_tab *matching;                         // dorlin_matching_category
};

struct dorlin_concepts_project {
    d_string *name;
    d_strings *concept_names;                 // listed concepts, by index
    d_strings *values[DORLIN_NB_METADATA];    // parallel to concept_names, as received (escaped)
    d_string *unescaped;                      // what the last unescaping getter returned
    uint32_t nb_matching;
    dp_tab *matching;                         // dorlin_matching_concept
};

struct dorlin_kowa_project {
    d_string *name;
    d_string *unescaped;                      // what the last unescaping getter returned
    uint32_t nb_concepts;
    uint32_t nb_facts;
    dp_tab *concepts;                         // dorlin_matching_kowa
    dp_tab *facts;                            // dorlin_matching_kowa
};

// A table of records with the number in use.
struct dorlin_record_list {
    dp_tab *records;
    uint32_t count;
};

struct dorlin_client_result {
    d_string *document;        // copy of the query's document; positions are offsets into it
    d_string *phrase;          // the last get_category_match_phrase_ answer
    dorlin_record_list mcat;       // dorlin_mcat_project
    uint32_t current_mcat;
    dorlin_record_list concepts;   // dorlin_concepts_project
    uint32_t current_concepts;
    dorlin_record_list kowa;       // dorlin_kowa_project
    uint32_t current_kowa;
    // Free records, kept with their capacity.
    dorlin_record_list free_mcat;
    dorlin_record_list free_concepts;
    dorlin_record_list free_kowa;
    dorlin_record_list free_categories;
    dorlin_record_list free_matching_concepts;
    dorlin_record_list free_matching_kowa;
    uint32_t made[6];          // records ever made, by pool number (DORLIN_POOL_)
};

// Life cycle. init gives null only when memory ran out.
dorlin_client_result *init_dorlin_client_result();
// Every record goes back to its pool emptied; counts and current indexes 0; document and
// phrase emptied. 0, -1 for an absent result.
int clear_dorlin_client_result(dorlin_client_result *result);
int free_dorlin_client_result(dorlin_client_result *result);  // clears, then frees pools and record

// Filling, for the exchanges. Adders take a record from its pool (or make one), append it
// and return it (borrowed: the result owns it), or null for an absent argument or when
// memory ran out.
int set_document_text_dorlin_client_result(dorlin_client_result *result, const char *bytes, uint64_t length);
dorlin_mcat_project *add_mcat_project_dorlin_client_result(dorlin_client_result *result, const char *name);
dorlin_concepts_project *add_concepts_project_dorlin_client_result(dorlin_client_result *result, const char *name);
dorlin_kowa_project *add_kowa_project_dorlin_client_result(dorlin_client_result *result, const char *name);
// One record per name of the list, in its order (a client's project list): 0, or -1 for an
// absent argument or when memory ran out (the records made so far stay).
int add_mcat_projects_dorlin_client_result(dorlin_client_result *result, const d_strings *names);
int add_concepts_projects_dorlin_client_result(dorlin_client_result *result, const d_strings *names);
int add_kowa_projects_dorlin_client_result(dorlin_client_result *result, const d_strings *names);
// The current record of a kind, or null when there is none.
dorlin_mcat_project *current_mcat_project_dorlin_client_result(const dorlin_client_result *result);
dorlin_concepts_project *current_concepts_project_dorlin_client_result(const dorlin_client_result *result);
dorlin_kowa_project *current_kowa_project_dorlin_client_result(const dorlin_client_result *result);
// Position of the current record of a kind (its wire number minus one); QV_NONE when none.
uint32_t get_current_mcat_index_dorlin_client_result(const dorlin_client_result *result);
uint32_t get_current_concepts_index_dorlin_client_result(const dorlin_client_result *result);
uint32_t get_current_kowa_index_dorlin_client_result(const dorlin_client_result *result);
// Empties a listed project's names and value lists before a new listing fills them.
int clear_listing_mcat_project_dorlin_client_result(dorlin_mcat_project *project);
int clear_listing_concepts_project_dorlin_client_result(dorlin_concepts_project *project);

// Match records. acquire_ gives an empty record from its pool or a new one, owned by the
// caller until it is appended (the project then owns it) or released back (emptied).
dorlin_matching_category *acquire_matching_category_dorlin_client_result(dorlin_client_result *result);
dorlin_matching_concept *acquire_matching_concept_dorlin_client_result(dorlin_client_result *result);
dorlin_matching_kowa *acquire_matching_kowa_dorlin_client_result(dorlin_client_result *result);
int release_matching_category_dorlin_client_result(dorlin_client_result *result, dorlin_matching_category *record);
int release_matching_concept_dorlin_client_result(dorlin_client_result *result, dorlin_matching_concept *record);
int release_matching_kowa_dorlin_client_result(dorlin_client_result *result, dorlin_matching_kowa *record);
int append_matching_category_dorlin_client_result(dorlin_mcat_project *project, dorlin_matching_category *record);
int append_matching_concept_dorlin_client_result(dorlin_concepts_project *project, dorlin_matching_concept *record);
int append_kowa_concept_dorlin_client_result(dorlin_kowa_project *project, dorlin_matching_kowa *record);
int append_kowa_fact_dorlin_client_result(dorlin_kowa_project *project, dorlin_matching_kowa *record);
// One more match position pair (no check here: the exchange checks against the document).
int add_match_position_dorlin_matching_category(dorlin_matching_category *record, uint32_t start, uint32_t end);
// One more argument of a fact (type and string as received).
int add_argument_dorlin_matching_kowa(dorlin_matching_kowa *record, const char *type, const char *text);
// Writes a listed or matched entry at index: its name and its eight values (null values
// are stored empty).
int set_category_entry_dorlin_mcat_project(dorlin_mcat_project *project, uint32_t index, const char *name,
                                           const char *const values[DORLIN_NB_METADATA]);
int set_concept_entry_dorlin_concepts_project(dorlin_concepts_project *project, uint32_t index,
                                              const char *name, const char *const values[DORLIN_NB_METADATA]);

// Pool sizes: free records of each kind (the pool-reuse checks read them).
uint32_t get_number_of_free_records_dorlin_client_result(const dorlin_client_result *result, uint32_t pool);
// Records ever made in a pool's kind (in use plus free): constant once the result has seen
// its largest answer.
uint32_t get_number_of_made_records_dorlin_client_result(const dorlin_client_result *result, uint32_t pool);

// Current projects. 0, or -1 when no record of that kind has exactly that name; the first
// record with the name becomes current.
int set_current_mcat_project_dorlin_client_result(dorlin_client_result *result, const char *name);
int set_current_concepts_project_dorlin_client_result(dorlin_client_result *result, const char *name);
int set_current_kowa_project_dorlin_client_result(dorlin_client_result *result, const char *name);
const char *get_document_text_dorlin_client_result(const dorlin_client_result *result);  // null when absent

// Getters. Each reads the current project of its kind. Out of range (absent result, no
// current record, an index past the end): null for a text, QV_NONE for a count or
// position, 0.0 for a relevancy. Texts are borrowed; "unescaped" texts live in the
// project's scratch string until the next unescaping getter on that project.

// Categoriser projects.
uint32_t get_number_of_mcat_projects_dorlin_client_result(const dorlin_client_result *result);
const char *get_mcat_project_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_current_mcat_project_dorlin_client_result(const dorlin_client_result *result);
// Listed categories (value indexes checked against the name list).
uint32_t get_number_of_categories_dorlin_client_result(const dorlin_client_result *result);
const char *get_category_name_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_uniqueid_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_comments_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_links_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_author_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_cdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_mdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_category_metadata_rulestatus_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
// Matching categories.
uint32_t get_number_of_matching_categories_dorlin_client_result(const dorlin_client_result *result);
const char *get_matching_category_name_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_uniqueid_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_comments_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_links_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_author_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_cdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_mdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_category_metadata_rulestatus_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
float get_matching_category_relevance_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_number_of_matches_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_match_start_position_dorlin_client_result(const dorlin_client_result *result, uint32_t i, uint32_t j);
uint32_t get_match_end_position_dorlin_client_result(const dorlin_client_result *result, uint32_t i, uint32_t j);
// The document bytes of match j inclusive, copied into the phrase buffer; null when the
// pair is out of range or lies outside the document.
const char *get_category_match_phrase_dorlin_client_result(dorlin_client_result *result, uint32_t i, uint32_t j);

// Concept projects.
uint32_t get_number_of_concepts_projects_dorlin_client_result(const dorlin_client_result *result);
const char *get_concepts_project_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_current_concepts_project_dorlin_client_result(const dorlin_client_result *result);
// Listed concepts; values unescaped.
uint32_t get_number_of_concepts_dorlin_client_result(const dorlin_client_result *result);
const char *get_concepts_name_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_uniqueid_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_comments_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_links_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_author_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_cdate_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_mdate_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_concepts_metadata_rulestatus_dorlin_client_result(dorlin_client_result *result, uint32_t i);
// Matching concepts: type, phrase and info as received; metadata unescaped.
uint32_t get_number_of_matching_concepts_dorlin_client_result(const dorlin_client_result *result);
const char *get_concept_type_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_phrase_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_info_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_concept_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_concept_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
float get_concept_relevancy_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_uniqueid_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_comments_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_links_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_author_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_cdate_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_mdate_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_matching_concept_metadata_rulestatus_dorlin_client_result(dorlin_client_result *result, uint32_t i);

// Rule-language projects.
uint32_t get_number_of_kowa_projects_dorlin_client_result(const dorlin_client_result *result);
const char *get_kowa_project_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_current_kowa_project_dorlin_client_result(const dorlin_client_result *result);
// Rule-language concepts: type and path as received; match, info and canonical label unescaped.
uint32_t get_nb_kowa_concepts_dorlin_client_result(const dorlin_client_result *result);
const char *get_kowa_concept_type_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_kowa_concept_type_path_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_kowa_concept_match_string_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_kowa_concept_info_string_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_kowa_concept_canonical_string_dorlin_client_result(dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_concept_char_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_concept_char_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_concept_word_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_concept_word_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_concept_canonical_char_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_concept_canonical_char_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
// Rule-language facts: type and path as received; match, context and arguments unescaped.
uint32_t get_nb_kowa_facts_dorlin_client_result(const dorlin_client_result *result);
const char *get_kowa_fact_type_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_kowa_fact_type_path_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_kowa_fact_match_string_dorlin_client_result(dorlin_client_result *result, uint32_t i);
const char *get_kowa_fact_context_dorlin_client_result(dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_fact_char_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_fact_char_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_fact_word_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_fact_word_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
uint32_t get_kowa_fact_nb_args_dorlin_client_result(const dorlin_client_result *result, uint32_t i);
const char *get_kowa_fact_arg_type_dorlin_client_result(dorlin_client_result *result, uint32_t i, uint32_t j);
const char *get_kowa_fact_arg_str_dorlin_client_result(dorlin_client_result *result, uint32_t i, uint32_t j);
