// Options of one concept extraction: which concepts are active and with which priority, the
// match type and input format, the fields (zones) read, the inline and top tags written back
// and their callbacks, relevancy and its cut-offs, the string mapping applied before
// matching, the tags inside which nothing is tagged, and the pattern-matching options handed
// to the matcher. One record serves one extraction at a time: it also holds per-document
// state (the disable-ticker regions and their cursor).
#pragma once

#include <cstdint>
#include <cstdio>

struct clmatcher;
struct concepts;
struct concepts_engine;
struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct tx_context;

constexpr int32_t CONCEPTS_CONTEXT_TYPE = 2005030724;   // binary form of the options

// Callbacks. The first argument receives the text; argument names and values are packed
// lists (NUL-ended entries one after another); user_data is the options' own.
using concepts_inline_tag_callback = void (*)(d_string *out, const char *type, const char *text, const char *info,
                                              uint32_t relevancy, uint32_t start, uint32_t end, int is_relation,
                                              uint32_t nb_args, const char *arg_names, const char *arg_values,
                                              const char *document, uint64_t user_data);
using concepts_top_tag_callback = void (*)(d_string *out, const char *type, const char *string, const char *info,
                                           uint32_t relevancy, int is_relation, uint32_t nb_args,
                                           const char *arg_names, const char *arg_values, const char *document,
                                           uint64_t user_data);
// Nonzero: the condition holds and out is the information to use.
using concepts_condition_callback = int (*)(d_string *out, const char *type, const char *string, const char *info,
                                            uint32_t relevancy, uint32_t start, uint32_t end, const char *document,
                                            uint64_t user_data);

// Fields in this order. "hash": a hash_string of 251 buckets (string key to a 32-bit info).
struct concepts_context {
    uint32_t ref_count;                 // 1 when new
    int32_t owner;
    uint32_t match_type;                // 0, 1 (new), 2
    uint32_t format;                    // 0 text, 1 HTML, 2 XML
    d_string *reserved_string;          // optional; carried by the binary form only
    uint32_t compute_frequency;
    int32_t sort_by_relevancy;          // 1 when new
    hash_string *active_concepts;       // name to activity
    uint32_t default_active;            // 1 when new
    hash_string *meta_body_concepts;    // type to nonzero: inline tags allowed in the body range
    int32_t meta_inline_all;            // 1 when new
    hash_string *meta_top_concepts;     // type to 1: yields top tags
    int32_t meta_top_all;               // 1 when new
    uint32_t map_meta_top;
    hash_string *meta_top_map;          // with string values: type to top-tag name
    uint32_t default_priority;
    hash_string *priorities;            // name to priority
    hash_string *hierarchy_nodes;       // node name to node number, or the leaf mark
    d_string *hierarchy_children;       // NUL-ended children names of every node
    dl_tab *hierarchy_child_counts;     // node number to its number of children
    dl_tab *hierarchy_child_offsets;    // node number to its first child's offset
    int32_t all_fields;                 // 1 when new: every field read
    uint32_t nb_fields;
    hash_string *fields;                // with id mapping: field name to zone number
    uint32_t nb_inline_concepts;
    hash_string *inline_concepts;       // type to index in inline_zones
    dp_tab *inline_zones;               // index to a d_strings of zone names
    hash_string *tagging_types;         // types whose tags carry the matched string
    int32_t use_meta_inline;            // 1 when new; consulted by nothing
    uint32_t nb_callback_names;
    hash_string *callback_names;        // type to callback slot
    dp_tab *inline_callbacks;           // slot to concepts_inline_tag_callback (borrowed)
    dp_tab *top_callbacks;              // slot to concepts_top_tag_callback (borrowed)
    concepts_inline_tag_callback default_inline_callback;
    concepts_top_tag_callback default_top_callback;
    concepts_condition_callback conditional_callback;
    uint64_t user_data;
    tx_context *tx_options;             // owned pattern-matching options
    clmatcher *string_mapping;          // owned, optional
    uint32_t ignore_html;
    uint32_t omit_concept;
    d_string *omitted_concept;
    uint32_t relevancy_type;            // 0 none, 1 frequency, 2 zone relevancy
    uint32_t use_relevancy_cutoff;
    uint32_t has_relevancy_cutoffs;     // the three fields below exist from then on
    float default_relevancy_cutoff;
    hash_string *relevancy_cutoff_ids;  // name to index in relevancy_cutoffs
    df_tab *relevancy_cutoffs;
    uint32_t use_formatting_tags;
    hash_string *formatting_tags;       // optional
    uint32_t use_disable_ticker_tags;
    hash_string *disable_ticker_tags;   // optional
    dl_tab *disable_ticker_positions;   // optional: (start, end) pairs, per document
    uint32_t nb_disable_ticker_positions;
    uint32_t disable_ticker_cursor;     // first pair still to examine
    uint32_t compute_original_terms;
};

// Life cycle, copies and saved options. init_ gives null when no memory. copy_ goes
// through the binary form (what it does not hold is not copied); a new record when that
// fails. get_saved_ hands out such a copy of the extractor's saved options (the caller
// owns it), or a new record when there are none.
concepts_context *init_concepts_context();
void rm_concepts_context(concepts_context *options, int32_t owner);
concepts_context *get_default_concepts_context(concepts_context *options);
concepts_context *copy_concepts_context(const concepts_context *options);
int set_saved_concepts_context(concepts *extractor, concepts_context *options);
concepts_context *get_saved_concepts_context(const concepts *extractor);
void restore_concepts_context(concepts_context *destination, const concepts_context *source);

// Binary form: version 1, 2 or 3 by the compatibility date. read_ raises "Incorrect file
// type (%u)\n" or "Unknown version (%u)\n" and gives null.
int write_concepts_context(FILE *file, const concepts_context *options);
concepts_context *read_concepts_context(FILE *file);

// Setters and getters. Those that raise leave the record as it was; 1 done, 0 not.
int set_match_type_concepts_context(concepts_context *options, uint32_t type);
uint32_t get_match_type_concepts_context(const concepts_context *options);
int set_format_concepts_context(concepts_context *options, const char *format);
void set_case_insensitive_concepts_context(concepts_context *options, int32_t flag);
void set_encoding_concepts_context(concepts_context *options, const char *encoding);
void set_pps_info_concepts_context(concepts_context *options, int32_t flag);
void set_tagging_concepts_context(concepts_context *options, int32_t flag);
void set_compute_frequency_concepts_context(concepts_context *options, int32_t value);
void set_relevancy_type_concepts_context(concepts_context *options, int32_t value);
void set_sort_by_relevancy_concepts_context(concepts_context *options, int32_t flag);
int activate_all_concepts_context(concepts_context *options, int32_t value);
int clear_all_individual_concepts_context(concepts_context *options);
int activate_individual_concepts_context(concepts_context *options, const char *name, int32_t value);
int activate_concepts_context(concepts_context *options, const char *name, int32_t value);
uint32_t is_concept_active_concepts_context(const concepts_context *options, const char *name);
int set_priority_concepts_context(concepts_context *options, const char *name, uint32_t priority);
void set_default_priority_concepts_context(concepts_context *options, uint32_t priority);
int set_meta_body_concepts_context(concepts_context *options, const char *type, uint32_t value);
void set_meta_body_all_concepts_context(concepts_context *options, int32_t value);
int set_meta_inline_concepts_context(concepts_context *options, const char *type, const char *zone);
void set_meta_inline_all_concepts_context(concepts_context *options, int32_t value);
void use_meta_inline_concepts_context(concepts_context *options, int32_t flag);
int set_meta_top_concepts_context(concepts_context *options, const char *type, uint32_t value);
void set_meta_top_all_concepts_context(concepts_context *options, int32_t value);
int map_meta_top_concepts_context(concepts_context *options, const char *type, const char *top_tag);
void clear_meta_top_map_concepts_context(concepts_context *options);
int set_tagging_type_concepts_context(concepts_context *options, const char *type, uint32_t value);
void clear_tagging_type_concepts_context(concepts_context *options);
int set_inline_callback_concepts_context(concepts_context *options, const char *type,
                                         concepts_inline_tag_callback callback);
int set_top_callback_concepts_context(concepts_context *options, const char *type, concepts_top_tag_callback callback);
void set_inline_default_callback_concepts_context(concepts_context *options, concepts_inline_tag_callback callback);
void set_top_default_callback_concepts_context(concepts_context *options, concepts_top_tag_callback callback);
void set_condition_callback_concepts_context(concepts_context *options, concepts_condition_callback callback);
void set_user_data_concepts_context(concepts_context *options, uint64_t user_data);
void clear_fields_concepts_context(concepts_context *options);
int set_field_concepts_context(concepts_context *options, const char *field);
int set_config_concepts_context(concepts_context *options, const char *path);
int set_hierarchy_concepts_context(concepts_context *options, const char *path);
int activate_branch_concepts_context(concepts_context *options, const char *name, int32_t value);
int set_string_mapping_concepts_context(concepts_context *options, const char *path);
// The string mapping over text: out the mapped text, positions (per output byte) the input
// offset it comes from. The number of matches (0: out a copy, positions untouched).
uint32_t map_string_concepts_context(d_string *out, dl_tab *positions, const char *text,
                                     const concepts_context *options, concepts_engine *engine);
void set_ignore_html_concepts_context(concepts_context *options, int32_t flag);
int set_omit_concept_concepts_context(concepts_context *options, const char *name);
void clear_omit_concept_concepts_context(concepts_context *options);
int set_relevancy_cutoff_concepts_context(concepts_context *options, const char *name, float cutoff);
int set_default_relevancy_cutoff_concepts_context(concepts_context *options, float cutoff);
void use_relevancy_cutoff_concepts_context(concepts_context *options, int32_t flag);
int add_formatting_tag_concepts_context(concepts_context *options, const char *tag);
void clear_formatting_tag_concepts_context(concepts_context *options);
int add_disable_ticker_tag_concepts_context(concepts_context *options, const char *tag);
void clear_disable_ticker_tag_concepts_context(concepts_context *options);
void set_compute_original_terms_concepts_context(concepts_context *options, uint32_t value);
uint32_t get_compute_original_terms_concepts_context(const concepts_context *options);
