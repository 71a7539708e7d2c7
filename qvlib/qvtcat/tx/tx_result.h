// tx_result: the matches of one matching call, read by match index through getters. Reused
// from call to call: cleared at the start of each, its tables and buffers keep their
// capacity, so a warm call allocates nothing here.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct sent_info;
struct sent_info_tags;
struct tokenizer_o;
struct tx_context;
struct tx_data;

// A match with no pattern.
constexpr uint32_t TX_NO_PATTERN = 100000000;

struct tx_result {
    int32_t ref_count;
    int32_t owner;
    d_string *text;                   // copy of the analysed text
    sent_info *sentence;              // words of the text, when the call built a text automaton
    int32_t tagged;                   // 1: sentence came from tagging, 0: from tokenizing
    int32_t nb_words;
    tokenizer_o *tokenizer;           // not owned: made sentence
    sent_info_tags *sentence_tags;
    uint32_t nb_matches;
    dl_tab *word_positions;           // per match: first word, last word
    dl_tab *char_positions;           // per match: first byte, last byte in text
    int32_t strings_size;             // bytes used in strings
    dl_tab *string_offsets;           // per match
    d_string *strings;                // NUL-terminated matched texts
    dl_tab *pattern_lists;            // runs of pattern ids ended by TX_LIST_END
    int32_t pattern_lists_size;
    dl_tab *pattern_list_starts;      // per match: start of its run, or TX_NO_PATTERN
    uint32_t analyses_size;
    dl_tab *analysis_offsets;         // per match
    d_string *analyses;               // NUL-terminated analyses
    uint32_t infos_size;
    dl_tab *info_offsets;             // per match
    d_string *infos;                  // NUL-terminated information strings
    uint32_t pps_count;               // (root, tag) pairs
    d_strings *pps;                   // root and tag of each tagged word, two strings a word
    uint32_t has_conditional;         // the engine's has_conditional after the last call
};

tx_result *init_tx_result();   // null when memory ran out
void rm_tx_result(tx_result *result, int32_t owner);
// Every count 0; the next match gets index 0. Capacities stay.
void clear_tx_result(tx_result *result);

// Getters by match index i (not checked: i is below nb_matches).
uint32_t get_nb_matches_tx_result(const tx_result *result);
int32_t get_word_start_tx_result(uint32_t i, const tx_result *result);
int32_t get_word_end_tx_result(uint32_t i, const tx_result *result);
int32_t get_char_start_tx_result(uint32_t i, const tx_result *result);
int32_t get_char_end_tx_result(uint32_t i, const tx_result *result);
// The three string getters: 1, or 0 when out could not grow (out is then as it was).
int get_match_string_tx_result(d_string *out, uint32_t i, const tx_result *result);
int get_string_analysis_tx_result(d_string *out, uint32_t i, const tx_result *result);
int get_string_info_tx_result(d_string *out, uint32_t i, const tx_result *result);
// The short names of match i's patterns one after the other, each NUL-terminated (the first
// reads as a C string); the number of names, 0 with an empty string for no pattern. When out
// could not grow, the number of names it holds in full.
uint32_t get_pattern_names_tx_result(d_string *out, uint32_t i, const tx_result *result, const tx_data *data);
uint32_t get_full_pattern_names_tx_result(d_string *out, uint32_t i, const tx_result *result, const tx_data *data);
// Root and tag of the k-th tagged word: 1, or 0 when k is not below pps_count or when root
// or tag could not grow.
int get_pps_info_tx_result(d_string *root, d_string *tag, const tx_result *result, uint32_t k);
// The matched text, or the dictionary root of a one-word match under stemming; ASCII
// capitals lower-cased. 1, or 0 when out could not grow.
int get_normalized_string_tx_result(d_string *out, uint32_t i, const tx_result *result, const tx_context *context,
                                    const tx_data *data);

// Writers used by the matchers. add_ appends match nb_matches and returns its index, or
// QV_NONE when memory ran out (the result is then as before the call). text, analysis and
// info are NUL-terminated; analysis may be null; backslash "c" in info reads as a comma.
uint32_t add_match_tx_result(tx_result *result, int32_t first_word, int32_t last_word, int32_t first_byte,
                             int32_t last_byte, uint32_t pattern_id, const char *text, const char *analysis,
                             const char *info, const tx_data *data);
// The same with the matched text given as bytes (no NUL needed), as the reporter has it.
uint32_t add_match_span_tx_result(tx_result *result, int32_t first_word, int32_t last_word, int32_t first_byte,
                                  int32_t last_byte, uint32_t pattern_id, const char *text, uint64_t text_length,
                                  const char *analysis, uint64_t analysis_length, const char *info,
                                  uint64_t info_length, const tx_data *data);
int set_string_analysis_tx_result(tx_result *result, uint32_t i, const char *text);
// ids: a run ended by TX_LIST_END.
int set_pattern_types_tx_result(tx_result *result, uint32_t i, const uint32_t *ids);
int add_pps_info_tx_result(tx_result *result, const char *root, const char *tag);
// The tokenizer that makes the sentence (see the record): utf8 data take the htagger's, else
// the data's own, else the first tagger's; unchanged when none.
void set_tx_result_tkzo(tx_result *result, const tx_data *data);
void display_graph_tx_result(const tx_result *result);   // does nothing

// The printer: text, then "RESULT: %d matches.\n" and one line per match as the context's
// show_ options ask. To the caller's stream only: there is no standard-output form.
void display_tx_result(FILE *out, const tx_result *result, const tx_context *context, const tx_data *data);
