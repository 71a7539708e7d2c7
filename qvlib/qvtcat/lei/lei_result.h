// lei_result: the facts found in one text: per fact its predicate, where it was found (word
// numbers, byte offsets, matched text) and its arguments (string and positions), each typed
// by the concept the semantic database gives for that position. Reused across extractions.
// lei_ref: the expected facts of a text in fact XML, read from a file and compared with a result.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct d2_strings;
struct dl_tab;
struct dl2_tab;
struct dt_engine;
struct lei;
struct lei_context;
struct lei_engine;
struct tei;

struct lei_result {
    uint32_t count;
    int32_t owner;
    uint32_t nb_facts;
    dl_tab *predicates;        // predicate id per fact
    dl_tab *members;           // engine-set member per fact (selects the semantic database)
    dl_tab *nb_args;           // argument count of the predicate
    dl_tab *first_words;       // text-wide word numbers
    dl_tab *last_words;
    dl_tab *first_bytes;       // byte offsets in the text
    dl_tab *last_bytes;
    d_strings *matched_texts;  // text from first to last byte
    dl2_tab *arg_set;          // per fact and position: 1 when the argument was given
    dl2_tab *arg_first_words;
    dl2_tab *arg_last_words;
    dl2_tab *arg_first_bytes;
    dl2_tab *arg_last_bytes;
    d2_strings *arg_texts;
    d_string *scratch;
};

struct lei_ref {
    uint32_t count;
    int32_t owner;
    uint32_t nb_facts;
    d_strings *predicates;   // predicate names
    dl_tab *arg_counts;
    d2_strings *args;        // argument strings by fact and position
    dl2_tab *arg_set;        // per fact and position: 1 when an ARG element gave the string
};

// ---------------------------------------------------------------- result: life cycle and filling
lei_result *init_lei_result();   // null when memory ran out
void rm_lei_result(lei_result *result, int32_t owner);
void clear_lei_result(lei_result *result);
// The new fact's index.
uint32_t add_fact_lei_result(lei_result *result, uint32_t predicate, int32_t member, uint32_t first_word,
                             uint32_t last_word, const lei *engine, const tei *lattice);
int add_fact_arg_lei_result(lei_result *result, uint32_t fact, uint32_t position, uint32_t first_word,
                            uint32_t last_word, const char *string, int ignored, const tei *lattice);   // 1
void update_fact_arg_matching_string_lei_result(lei_result *result, uint32_t fact, uint32_t position,
                                                const char *string);
void fill_default_concepts_lei_result(lei_result *result, uint32_t fact, const lei *engine,
                                      const lei_context *options, lei_engine *scratch);

// ---------------------------------------------------------------- result: getters
// Out-of-range indices give the values stated per getter; "engine" selects the semantic database.
uint32_t get_nb_facts_lei_result(const lei_result *result);
uint32_t get_fact_nb_args_lei_result(uint32_t fact, const lei_result *result);   // QV_NONE out of range
int get_fact_predicate_lei_result(d_string *out, uint32_t fact, const lei_result *result, const lei *engine);
int get_fact_matching_string_lei_result(d_string *out, uint32_t fact, const lei_result *result, const lei *engine);
int get_fact_pos_lei_result(uint32_t *first_byte, uint32_t *last_byte, uint32_t *first_word, uint32_t *last_word,
                            uint32_t fact, const lei_result *result, const lei *engine);
// 0 out of range; otherwise the position's concept name is written, and 0 with an empty string
// when the argument was not found, else 1 and its string.
int get_fact_arg_lei_result(d_string *concept_name, d_string *string, uint32_t fact, uint32_t position,
                            const lei_result *result, const lei *engine);
void get_fact_arg_pos_lei_result(uint32_t *first_word, uint32_t *last_word, uint32_t fact, uint32_t position,
                                 const lei_result *result);
int get_fact_arg_char_pos_lei_result(uint32_t *first_byte, uint32_t *last_byte, uint32_t fact, uint32_t position,
                                     const lei_result *result);
int get_fact_t2_lei_result();   // 0

// ---------------------------------------------------------------- result: text forms
void display_facts_lei_result(FILE *stream, const lei_result *result, const char *input, const lei *engine);
void display_facts_lei_result_std(const lei_result *result, const char *input, const lei *engine);
// The fact as XML, its names and strings escaped; 0 with an empty out for a fact out of range.
int get_fact_xml_lei_result(d_string *out, uint32_t fact, const lei_result *result, const lei *engine,
                            lei_engine *scratch);
void display_facts_xml_lei_result(FILE *stream, const lei_result *result, int ignored, const lei *engine,
                                  lei_engine *scratch);
// Copies text into out with each "$NAME" (upper-case letters, digits, "-", "_") replaced by the
// string of the fact's first argument of concept NAME; a missing concept raises a warning and
// inserts nothing. 1.
int substitute_args_in_string_lei(d_string *out, const char *text, uint32_t fact, const lei_result *result,
                                  const lei *engine, dt_engine *pools);
// The same, each value written as a double-quoted query phrase with its metacharacters
// escaped, so that no value changes the structure of the query it goes into. An argument
// not set gives the empty phrase, which the query parser refuses rather than dropping the term.
int substitute_quoted_args_in_string_lei(d_string *out, const char *text, uint32_t fact,
                                         const lei_result *result, const lei *engine, dt_engine *pools);

