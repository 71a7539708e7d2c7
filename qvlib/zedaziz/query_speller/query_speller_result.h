// query_speller_result: what one spelling run of the query speller finds: the incorrect
// words with their token and byte spans, their suggestions with weights, frequencies and
// edit distances, and the words left without suggestion. One per thread; cleared by every
// run and valid until the next. The thread spellers fill its tables, a dictionary speller's
// result is copied into it.
#pragma once

#include <cstdint>
#include <cstdio>

struct chmap;
struct d_string;
struct df2_tab;
struct dl2_tab;
struct dl_tab;
struct query_speller_engine;
struct rspeller_result;

constexpr uint32_t QUERY_SPELLER_RESULT_ROOM = 1000;        // first room of the span and suggestion tables
constexpr uint32_t QUERY_SPELLER_RESULT_TEXT_ROOM = 10000;  // of the suggestion text
constexpr uint32_t QUERY_SPELLER_RESULT_VALUE_ROWS = 100;   // of the weight, frequency and distance tables
constexpr uint32_t QUERY_SPELLER_RESULT_MAP_ROOM = 100;     // of the conversion's strings and maps

struct query_speller_result {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id
    uint32_t nb_incorrect;               // incorrect words
    dl_tab *token_spans;                 // 2w, 2w+1: first token, the token after the last
    dl_tab *char_spans;                  // 2w, 2w+1: first and last byte, end inclusive
    dl_tab *nb_suggestions;              // per word
    dl_tab *first_suggestion;            // per word: index of its first entry in offsets
    dl_tab *offsets;                     // per suggestion its offset in suggestions; runs end with 100000001
    d_string *suggestions;               // NUL-separated suggestion texts
    dl2_tab *weights;                    // [word][suggestion]
    dl2_tab *freqs;
    dl2_tab *user_freqs;
    df2_tab *edit_distances;             // [word][suggestion]: the spellers' costs
    d_string *query;                     // the text the spans refer to
    rspeller_result *rresult;            // the dictionary speller's result
    int32_t converted;                   // 1 when the query was converted before spelling
    d_string *converted_text;
    dl_tab *start_map;                   // per converted byte: first byte in the caller's query
    dl_tab *end_map;                     // per converted byte: last byte in the caller's query
    int32_t source_encoding;
    int32_t target_encoding;
    d_string *scratch;                   // a suggestion before its conversion back
    dl_tab *source_scratch;              // scratch maps of the conversion
    dl_tab *middle_scratch;
    const chmap *map;                    // the conversion's character map, or null
    int32_t preserve_case;               // suggestions take the case of the query word
};

// ---------------------------------------------------------------- life cycle
query_speller_result *init_query_speller_result();   // empty; null when memory ran out
// Nothing unless owner matches; from a use count of 2 one use less; else everything freed. Null passes.
void rm_query_speller_result(query_speller_result *result, int32_t owner);
// No words, the query text emptied, the dictionary speller's result cleared, not converted.
void clear_query_speller_result(query_speller_result *result);

// ---------------------------------------------------------------- access (w word, k suggestion)
uint32_t nb_incorrect_words_query_speller_result(const query_speller_result *result);
uint32_t nb_suggestions_for_word_query_speller_result(uint32_t w, const query_speller_result *result);   // 0 out of range
// Spans; w must be below the number of incorrect words.
int32_t get_word_start_query_speller_result(uint32_t w, const query_speller_result *result);
int32_t get_word_end_query_speller_result(uint32_t w, const query_speller_result *result);
int32_t get_char_start_query_speller_result(uint32_t w, const query_speller_result *result);
int32_t get_char_end_query_speller_result(uint32_t w, const query_speller_result *result);
// 0 (0.0) for an absent entry.
int32_t nth_weight_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result);
int32_t nth_freq_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result);
int32_t nth_user_freq_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result);
float nth_edit_distance_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result);
// The query bytes of word w into out and 1; 0 when w is out of range.
int get_word_string_query_speller_result(d_string *out, uint32_t w, const query_speller_result *result);
// Suggestion k of word w into out (converted back, and in the query word's case when the
// preserve-case flag is set) and 1; 0 when w or k is out of range. Uses the result's scratch.
int nth_suggestion_query_speller_result(d_string *out, uint32_t w, uint32_t k, query_speller_result *result);
// Incorrect words without suggestion, as the dictionary speller recorded them.
uint32_t nb_incorrect_nosugg_query_speller_result(const query_speller_result *result);
// Word j's text (borrowed) with its token and byte spans (each output may be null); null
// when j is out of range.
const char *get_incorrect_nosugg_query_speller_result(int32_t *token_start, int32_t *token_end, int32_t *char_start,
                                                      int32_t *char_end, uint32_t j,
                                                      const query_speller_result *result);
// "%s [%d-%d]: " then "%s |" per suggestion and "\n", for every word with a suggestion.
void display_query_speller_result(FILE *stream, query_speller_result *result);

// ---------------------------------------------------------------- filling
// The segments of a dictionary speller's result become this result's words; the user
// frequencies are left as they are. 1, or 0 when memory ran out.
int to_query_speller_result_rspeller_result(query_speller_result *result, const rspeller_result *rresult);
// Removes, from the last word down, every word whose first suggestion equals its own text;
// scratch strings come from the engine's pool.
void cleanup_equal_words_query_speller_result(query_speller_result *result, query_speller_engine *engine);
// Byte spans of the converted text become spans in the caller's query.
void map_back_positions_query_speller_result(query_speller_result *result);
// The preserve-case flag (set from the context by each run).
void set_preserve_case_query_speller_result(query_speller_result *result, int32_t value);
