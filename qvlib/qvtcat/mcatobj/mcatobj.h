// The categoriser object: a compiled rule set seen as named categories, each with its
// external id, name, optional metadata, weights, cut-off, rule text and term list, plus an
// optional thesaurus and the mappings handed to the rule-set matcher. Built elsewhere or
// read from its file (mcatobj_file.h), then read-only and shared between threads; matching
// lives with the categoriser's options, engine and result.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_mapping;
struct d_string;
struct d_strings;
struct df_tab;
struct hash_long;
struct mcatobj_engine;
struct mcatobj_thsrs;
struct mcatrules;
struct plmr;
struct static_d_strings;
struct static_hash_string;
struct uni_punc_mapping;

struct mcatobj {
    uint32_t count;                        // reference count, 0 at creation
    int32_t owner;                         // owner tag, 0 at creation; -1 over an image
    uint32_t nb_categories;                // N
    int32_t *category_ids;                 // N external ids
    hash_long *id_map;                     // optional integer map; never stored
    uint32_t *name_offsets;                // N offsets into names
    uint32_t names_length;                 // L
    char *names;                           // L bytes, each name ended by a NUL
    static_hash_string *name_index;        // optional: name -> category index
    int32_t has_rule_texts;                // 1: rule_texts and rule_expansions present
    d_strings *rule_texts;                 // per category, its configuration line
    d_strings *rule_expansions;            // per category, its quoted terms joined by ','
    uint8_t *custom_expansion_flags;       // optional, M bytes: 1 where a custom expansion applies
    d_strings *custom_expansions;          // optional, by category index
    uint32_t nb_rules;                     // M
    uint32_t *rule_to_category;            // M category indexes, by internal rule id
    mcatrules *rules;                      // the compiled rule set
    mcatobj_thsrs *category_thesaurus;     // optional
    ::case_mapping *case_mapping;          // optional
    int32_t has_weights;                   // 1: the three weighting fields are present
    float bias_factor;                     // global factor of the category bias
    df_tab *category_bias;                 // per category, default 0
    df_tab *relevancy_factor;              // per category, default 1.0
    int32_t has_cutoffs;                   // 1: category_cutoff is present
    float default_cutoff;                  // where a category has none
    df_tab *category_cutoff;               // per category, 0: none of its own
    uni_punc_mapping *punctuation_mapping; // optional
    static_d_strings *description;         // optional metadata "Description"
    static_hash_string *term_normalization;// optional term normalisation factors
    static_d_strings *unique_ids;          // optional metadata "UniqueCategoryID"
    static_d_strings *comments;            // optional metadata "Comments"
    static_d_strings *related_links;       // optional metadata "RelatedLinks"
    static_d_strings *authors;             // optional metadata "Author"
    static_d_strings *creation_dates;      // optional metadata "CreationDate"
    static_d_strings *modification_dates;  // optional metadata "ModificationDate"
    static_d_strings *rule_statuses;       // optional metadata "RuleStatus"
    uint32_t *threshold_flags;             // optional, M: 1 for a rule with the threshold marker
    int32_t *suppressed;                   // optional, M: non-zero for a category never reported
    uint32_t encoding;                     // id from str_to_id_qv_encoding
    plmr *image_pool;                      // over an image: the region its relocation made, or null
};

// Life cycle.
mcatobj *init_mcatobj();   // all zero; null when memory ran out
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else frees every
// array and releases every sub-object (rule set and thesaurus with owner, the rest with 0)
// and the record. Null and a record over an image (owner -1, see rm_offset_mcatobj) pass.
void rm_mcatobj(mcatobj *obj, int32_t owner);
void inc_refcount_mcatobj(uint32_t *count);   // a null pointer is ignored

// Access. Text results are copied into out; an index past the categories gives "".
uint32_t get_nb_cats_mcatobj(const mcatobj *obj);   // N; 0 for null
int get_catname_mcatobj(d_string *out, uint32_t index, const mcatobj *obj);   // 1
// The name itself, borrowed from the categoriser; "" past the categories or for null.
const char *get_name_at_mcatobj(const mcatobj *obj, uint32_t index);
// The rule text; "" without rule texts. 1.
int get_rule_mcatobj(d_string *out, uint32_t index, const mcatobj *obj);
// The custom expansion where its flag is set, else the rule expansion; "" without rule
// texts. 1.
int get_expansion_mcatobj(d_string *out, uint32_t index, const mcatobj *obj);
// The whole term list of the named category: its custom expansion where its flag is set
// (1), its expansion as stored when the rule set has fewer than two macro levels (1), else
// the terms of its expansion and of every category it refers to ("@name"), transitively,
// each once, in the order met, joined by ',' (0). out is emptied first; 0 for a name the
// name index lacks, or without one. The engine may be null.
int get_rule_expansion_str_mcatobj(d_string *out, const char *name, const mcatobj *obj, mcatobj_engine *engine);
// The same over a list of names: exactly one name as above; otherwise the references of
// every name resolved together (0; out stays empty without a name index).
int get_rules_expansion_str_mcatobj(d_string *out, const mcatobj *obj, const d_strings *names,
                                    mcatobj_engine *engine);
// The category names at indexes 0 to N-1 of names; N, or 0 when memory ran out.
uint32_t get_all_rulenames_mcatobj(d_strings *names, const mcatobj *obj);
// "MCATOBJ: %d categories\n", then "[%d,%s]: %s --- %s\n" per category.
void display_mcatobj(FILE *file, const mcatobj *obj);

// Settings, for the time before the categoriser is shared.
// The field manager's longest-match field file; its loader's result (0 without a manager).
int set_longest_match_config_file_mcatobj(mcatobj *obj, const char *path, int flag);
uint32_t get_anchor_individual_field_instances_mcatobj(const mcatobj *obj);   // 0 without a manager
// Releases the present factors (owner 0) and keeps table without raising its count.
void set_term_normalization_factors_mcatobj(mcatobj *obj, static_hash_string *table);
void set_encoding_mcatobj(mcatobj *obj, const char *encoding_name);
uint32_t get_encoding_mcatobj(const mcatobj *obj);
