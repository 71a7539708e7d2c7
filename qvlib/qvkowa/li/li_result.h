// li_result: what matching a text with a compiled rule set found. Concepts (a name over a
// word span with its characters, matched text, info string, root, export span, rule,
// sentence, paragraph and project) and facts (a predicate over a span with arguments and a
// context text). Entries are stored in insertion order under a storage index; the order
// tables map the i-th entry, the index every getter takes, to a storage index. A result is
// reused: cleared before each text, its tables are overwritten in place. One caller at a
// time; nothing is locked.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct d2_strings;
struct dl_tab;
struct dl2_tab;
struct dt_tree;
struct hash_long;
struct htagger_result;
struct li;
struct ti;

constexpr uint32_t LI_RESULT_NONE = 100000000;

struct li_result {
    int32_t owner;                 // owner tag: rm_li_result acts only for it
    uint32_t count;                // use count
    uint32_t nb_facts;
    dl_tab *fact_order;            // i-th fact -> storage index
    dl_tab *fact_nb_args;
    dl_tab *fact_start;            // start word
    dl_tab *fact_end;              // end word, exclusive
    dl_tab *fact_start_char;
    dl_tab *fact_end_char;         // inclusive
    d_strings *fact_text;
    d_strings *fact_context;
    dl2_tab *arg_start;            // by fact storage index and argument
    dl2_tab *arg_end;
    dl2_tab *arg_start_char;
    dl2_tab *arg_end_char;
    d2_strings *arg_text;
    dl_tab *fact_rule;
    dl_tab *fact_sentence;
    dl_tab *fact_paragraph;
    uint32_t nb_concepts;
    dl_tab *concept_order;         // i-th concept -> storage index
    dl_tab *concept_start;
    dl_tab *concept_end;
    dl_tab *concept_start_char;
    dl_tab *concept_end_char;
    d_strings *concept_text;
    d_strings *concept_info;
    dl_tab *concept_root;          // index into roots, LI_RESULT_NONE when none
    d_strings *roots;              // appended; emptied on clear
    dl_tab *concept_export;        // index into the export table, LI_RESULT_NONE when none
    d_strings *exports;            // appended; emptied on clear so a reused result stays bounded
    dl_tab *export_start;
    dl_tab *export_end;
    dl_tab *export_start_char;
    dl_tab *export_end_char;
    dl_tab *concept_rule;
    dl_tab *concept_sentence;
    dl_tab *concept_paragraph;
    htagger_result *tagger_result; // owned, made on first use by the append
    d_string *scratch;
    uint32_t nb_words;             // of the text appended so far: offsets for the append
    uint32_t nb_sentences;
    uint32_t nb_paragraphs;
    d_string *synonym_text;        // the text after synonym replacement
    d_strings *original_terms;     // by concept index i
    dt_tree *rules_tree;           // top node "Top"
    hash_long *item_nodes;         // item -> tree node
    hash_long *concept_nodes;      // concept storage index -> tree node
    hash_long *fact_nodes;         // fact storage index -> tree node
    d_strings *fact_predicate;
    d_strings *concept_name;
    d2_strings *arg_label;         // by fact storage index and argument
    dl_tab *concept_project;
    dl_tab *fact_project;
    uint32_t project_id;           // copied to every entry appended from this result
};

// Life cycle.
li_result *init_li_result();
void clear_li_result(li_result *result);
void rm_li_result(li_result *result, int32_t owner);

// Adding entries; positions and texts are read from the lattice. Each gives the storage index.
uint32_t add_concept_with_root_li_result(li_result *result, uint32_t label, uint32_t start, uint32_t end,
                                         uint32_t info, uint32_t rule, const char *root, uint32_t export_start,
                                         uint32_t export_end, const ti *lattice);
uint32_t add_concept_li_result(li_result *result, uint32_t label, uint32_t start, uint32_t end, uint32_t info,
                               uint32_t rule, const ti *lattice);
uint32_t add_concept_li_result_with_export_labels(li_result *result, uint32_t label, uint32_t start, uint32_t end,
                                                  uint32_t info, uint32_t rule, uint32_t export_start,
                                                  uint32_t export_end, const ti *lattice);
uint32_t add_fact_li_result(li_result *result, uint32_t label, uint32_t start, uint32_t end, uint32_t rule,
                            uint32_t word_context, uint32_t char_context, const ti *lattice);
void add_fact_arg_li_result(li_result *result, uint32_t fact, uint32_t arg_label, uint32_t start, uint32_t end,
                            const li *set, const ti *lattice);

// Concept getters: i is the entry's place; out of range gives 0 and leaves outputs alone.
uint32_t get_nb_concepts_li_result(const li_result *result);
int get_concept_li_result(d_string *out, uint32_t i, const li_result *result);
int get_concept_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end, uint32_t i,
                              const li_result *result, const li *set);
int get_concept_matching_string_li_result(d_string *out, uint32_t i, const li_result *result);
int get_concept_info_string_li_result(d_string *out, uint32_t i, const li_result *result);
int get_concept_match_root_li_result(d_string *out, uint32_t i, const li_result *result, const li *set);
int get_concept_export_li_result(d_string *out, uint32_t i, const li_result *result, const li *set);
int get_concept_export_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end,
                                     uint32_t i, const li_result *result, const li *set);
uint32_t get_concept_matched_ruleid_li_result(uint32_t i, const li_result *result);
uint32_t get_concept_matched_sent_id_li_result(uint32_t i, const li_result *result);
uint32_t get_concept_matched_para_id_li_result(uint32_t i, const li_result *result);
uint32_t get_concept_project_id_li_result(const li_result *result, uint32_t i);
const char *get_concept_matched_rule_string_li_result(d_string *out, uint32_t i, const li_result *result,
                                                      const li *set);
void set_concept_matched_ruleid_li_result(li_result *result, uint32_t i, uint32_t id);
void set_concept_project_id_li_result(li_result *result, uint32_t i, uint32_t id);

// Fact getters.
uint32_t get_nb_facts_li_result(const li_result *result);
int get_fact_predicate_li_result(d_string *out, uint32_t i, const li_result *result);
int get_fact_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end, uint32_t i,
                           const li_result *result, const li *set);
int get_fact_matching_string_li_result(d_string *out, uint32_t i, const li_result *result);
int get_fact_matching_string_with_concordance_li_result(d_string *out, uint32_t i, const li_result *result);
uint32_t get_fact_nb_args_li_result(uint32_t i, const li_result *result);   // LI_RESULT_NONE out of range
int get_fact_arg_li_result(d_string *label, d_string *text, uint32_t i, uint32_t j, const li_result *result,
                           const li *set);
// Checks j as well: an argument index at or past the fact's count gives 0.
int get_fact_arg_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end, uint32_t i,
                               uint32_t j, const li_result *result, const li *set);
uint32_t get_fact_matched_ruleid_li_result(uint32_t i, const li_result *result);
uint32_t get_fact_matched_sent_id_li_result(uint32_t i, const li_result *result);
uint32_t get_fact_matched_para_id_li_result(uint32_t i, const li_result *result);
uint32_t get_fact_project_id_li_result(const li_result *result, uint32_t i);
const char *get_fact_matched_rule_string_li_result(d_string *out, uint32_t i, const li_result *result,
                                                   const li *set);
void set_fact_project_id_li_result(li_result *result, uint32_t i, uint32_t id);
void set_fact_predicate_li_result(li_result *result, uint32_t i, const char *text);

// Whole result.
htagger_result *get_htagger_result_li_result(const li_result *result);
d_string *get_synonym_expansions_li_result(const li_result *result);
const char *get_original_term_li_result(const li_result *result, uint32_t i);
void find_original_terms_li_result(li_result *result, const li *set, const hash_long *start_map,
                                   const d_strings *terms);
// Sorts the concept order by start then end character when there are concepts, else the
// fact order; only the order tables move.
void sort_by_offset_li_result(li_result *result);
