// The result of a rule-set match: the reported rules with their weights, the positions of
// their hits (for the whole document and per rule), the matched terms of each rule, the
// concept numbers, output strings and original texts of the hits, read through getters.
// Owned by one thread and reused from match to match.
#pragma once

#include <cstdint>
#include <array>
#include <cstdio>
#include <string>
#include <vector>


struct d_string;
struct mcatrules;
struct mcatrules_context;

using mcat_rows = std::vector<std::vector<int32_t>>;

struct mcat_result {
  int32_t ref_count;
  int32_t owner;
  int32_t nb_rules;
  std::vector<int32_t> rule_ids;
  std::vector<float> rule_weights;
  int32_t nb_positions;
  std::vector<int32_t> positions;        // pairs (start, end) of character offsets
  std::vector<int32_t> word_positions;   // pairs (first word, last word), beside positions
  std::vector<int32_t> rule_nb_matches;  // per rule position
  mcat_rows rule_positions;
  mcat_rows rule_word_positions;
  std::vector<int32_t> rule_nb_matches_out;
  mcat_rows rule_positions_out;
  int32_t nb_phrases;
  std::string phrases;
  std::vector<int32_t> rule_concepts_out;
  std::vector<int32_t> rule_concepts;
  mcat_rows term_concepts_out;
  mcat_rows term_concepts;
  mcat_rows term_outputs_out;
  mcat_rows term_outputs;
  std::string outputs;                   // output strings, each ended by NUL
  int32_t outputs_length;
  std::vector<int32_t> rule_nb_terms;    // per internal rule number
  mcat_rows rule_term_ids;
  std::string synonym_expansions;
  mcat_rows original_term_index;
  mcat_rows original_term_index_out;
  std::vector<std::string> original_terms;  // by position-list index
  std::vector<std::array<int32_t, 4>> sort_scratch;  // (start, end, first, last); keeps its room
};

// The prepared text a hit's positions are read from: two character offsets per word, by
// word position, and optionally the original text at a character offset.
struct mcat_hit_text {
  const int32_t *word_chars;
  uint32_t word_count;
  const int32_t *original_at_char;       // character offset -> index in original_strings, or -1
  uint32_t char_count;
  const char *const *original_strings;
  uint32_t nb_original_strings;
};

mcat_result *init_mcat_result();
void rm_mcat_result(mcat_result *result, int32_t owner);
void clear_mcat_result(mcat_result *result);

// Records the hits of one rule evaluated at position i: records (ten integers each), taken
// as groups of the given sizes when group_sizes is not null, else as one list. A hit counts
// when its term reports positions and is not a qualifier term left out by the options.
// Null rules: every term reports, none is a qualifier, no concepts or outputs.
void add_match_pos_result(mcat_result *result, uint32_t i, int32_t rule, int keep_per_rule, const int32_t *records,
                          uint32_t nb_records, const int32_t *group_sizes, uint32_t nb_groups,
                          const mcatrules_context *options, const mcatrules *rules,
                          const mcat_hit_text *text);
// One hit, as hit number k of the rule at position i. 0 when a word lies outside the text
// (nothing recorded), else 1.
int add_match_pos_result_internal(mcat_result *result, uint32_t i, uint32_t k, int keep_per_rule,
                                  const int32_t *record, const mcatrules_context *options,
                                  const mcatrules *rules, const mcat_hit_text *text);
// Pairs ascending by start, then end; equal pairs kept once. The word pairs move with them.
void sort_u_matches_mcat_result(mcat_result *result);
int compare_matches_mcat_result(const void *a, const void *b);

// Getters; i counts reported rules from 0.
int32_t get_nb_rules_mcat_result(const mcat_result *result);
int32_t get_internal_id_mcat_result(const mcat_result *result, int32_t i);
void display_mcat_result(FILE *stream, const mcat_result *result);
void get_matchpos_mcat_result(int32_t *start, int32_t *end, int32_t k, const mcat_result *result);
void get_match_word_mcat_result(int32_t *first, int32_t *last, int32_t k, const mcat_result *result);
int32_t get_nb_matches_in_rule_mcatrules_result(const mcat_result *result, int32_t i);
void get_rule_matchpos_mcatrules_result(int32_t *start, int32_t *end, int32_t i, int32_t k, const mcat_result *result);
void get_rule_match_word_mcatrules_result(int32_t *first, int32_t *last, int32_t i, int32_t k,
                                          const mcat_result *result);
int32_t get_nb_matching_rule_terms_mcat_result(const mcat_result *result, int32_t i);
int32_t get_matching_rule_term_pos_mcat_result(const mcat_result *result, int32_t i, int32_t k);
int32_t nb_matched_phrases_mcatrules_result(const mcat_result *result);
const char *get_matched_phrases_mcatrules_result(const mcat_result *result);
int32_t get_rule_concept_id_mcatrules_result(const mcat_result *result, int32_t i);
int32_t get_term_concept_id_mcatrules_result(const mcat_result *result, int32_t i, int32_t k);
int term_has_output_mcatrules_result(const mcat_result *result, int32_t i, int32_t k);
void get_term_output_mcatrules_result(d_string *out, const mcat_result *result, int32_t i, int32_t k);
const char *get_synonym_expansions_mcatrules_result(const mcat_result *result);   // null for none
const char *get_original_term_mcatrules_result(const mcat_result *result, int32_t i, int32_t k);  // null for none
