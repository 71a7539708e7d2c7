// rspeller_result: what one spelling run of the dictionary speller finds in a text. During
// the run it gathers candidates (a span of words, replacement words, a priority); at the end
// map_to_words_rspeller_result turns them into segments (runs of words to replace, each with
// ranked suggestions) and sort_rspeller_result puts the segments in text order. Also the
// incorrect words without suggestion. The query speller result copies it; one per thread.
#pragma once

#include <cstdint>

struct d2_strings;
struct d_string;
struct d_strings;
struct df2_tab;
struct df_tab;
struct dl2_tab;
struct dl_tab;
struct hash_string;
struct rspeller_engine;

constexpr uint32_t RSPELLER_RESULT_ROOM = 100;        // first room of every table and string
constexpr uint32_t RSPELLER_RESULT_BUCKETS = 100;     // of the two hash tables
constexpr int32_t RSPELLER_RESULT_COMPOUND_FACTOR = 100;   // compound priorities are multiplied by it
constexpr int RSPELLER_MAP_SPELL = 0;                 // a candidate meeting a segment must match its span
constexpr int RSPELLER_MAP_SUGGEST = 1;               // it may overlap segments

// Word positions are token character positions, end inclusive. Segment accessors take an
// index into the segment order.
struct rspeller_result {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id
    d_string *text;                      // a copy of the spelled text
    uint32_t nb_words;                   // N
    d_strings *words;                    // word i at index i
    dl_tab *word_pos;                    // 2i, 2i+1: start and end of word i
    uint32_t nb_segments;                // after sorting: the segments the order holds
    dl_tab *segment_order;               // segment numbers in text order
    dl_tab *segment_words;               // 2g, 2g+1: first and last word of segment g
    dl_tab *segment_chars;               // 2g, 2g+1: start of its first word, end of its last
    dl_tab *nb_suggestions;              // per segment
    dl2_tab *weights;                    // [segment][suggestion]
    dl2_tab *freqs;
    dl2_tab *user_freqs;
    df2_tab *costs;                      // the edit distances
    d2_strings *suggestions;             // [segment][suggestion]: the replacement text
    hash_string *seen;                   // "first last text" of the suggestions stored
    d_string *in_segment;                // one byte per word: 1 inside a segment
    dl_tab *word_segment;                // per word: its segment
    dl_tab *word_segment_first;          // per word: its segment's first word
    dl_tab *word_segment_last;           // per word: its segment's last word
    uint32_t nb_nosugg;                  // incorrect words without suggestion
    d_strings *nosugg_words;
    dl_tab *nosugg_chars;                // 2j, 2j+1: start and end
    dl_tab *nosugg_range;                // 2j, 2j+1: first word and the word after the last
    uint32_t nb_candidates;
    dl_tab *cand_span;                   // 2c, 2c+1: first and last word
    d2_strings *cand_words;              // [candidate][j]: the word replacing first + j
    dl_tab *cand_priority;
    dl_tab *cand_freq;
    dl_tab *cand_user_freq;
    dl_tab *cand_nb_words;
    df_tab *cand_cost;
    d_string *cand_output;               // one byte per candidate: 1 for a single word shown alone
    hash_string *word_set;               // word -> its positions "3,12" (with values)
};

// ---------------------------------------------------------------- life cycle
rspeller_result *init_rspeller_result();   // empty; null when memory ran out
// Nothing unless owner matches; from a use count of 2 one use less; else everything freed. Null passes.
void rm_rspeller_result(rspeller_result *result, int32_t owner);
// Words, segments, candidates and words without suggestion to 0; the word list, the word
// and seen tables, the suggestions, the candidate words and the marks emptied.
void clear_rspeller_result(rspeller_result *result);

// ---------------------------------------------------------------- access
// None checks its indexes; i is an index into the segment order, k a suggestion number.
// Texts are borrowed until the next change.
const char *get_text_rspeller_result(const rspeller_result *result);
uint32_t get_nb_words_rspeller_result(const rspeller_result *result);
const char *get_word_rspeller_result(const rspeller_result *result, uint32_t i);   // word i of the text
uint32_t get_nb_incorrect_rspeller_result(const rspeller_result *result);          // the segment count
uint32_t nb_suggestions_rspeller_result(uint32_t i, const rspeller_result *result);
// The segment's character span (either output may be null); 1.
int get_pos_rspeller_result(int32_t *start, int32_t *end, uint32_t i, const rspeller_result *result);
// The segment's word span (either output may be null); 1.
int get_word_pos_rspeller_result(int32_t *first, int32_t *last, uint32_t i, const rspeller_result *result);
const char *nth_suggestion_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *result);
int32_t nth_weight_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *result);
int32_t nth_freq_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *result);
int32_t nth_user_freq_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *result);
float nth_edit_distance_rspeller_result(uint32_t i, uint32_t k, const rspeller_result *result);   // the cost
int remove_disabled_rspeller_result(rspeller_result *result);   // nothing to remove: 1
uint64_t get_size_rspeller_result(const rspeller_result *result);   // 0
// Incorrect words without suggestion, in the order recorded.
uint32_t nb_incorrect_nosugg_rspeller_result(const rspeller_result *result);
// Word j's text, its character span and word range (each output may be null); null when j
// is out of range.
const char *get_incorrect_nosugg_rspeller_result(int32_t *start, int32_t *end, int32_t *first, int32_t *after_last,
                                                 uint32_t j, const rspeller_result *result);

// ---------------------------------------------------------------- recording (the spelling run)
// Each gives 1, or 0 when memory ran out. scratch is a caller's string for the keys.
int set_text_rspeller_result(rspeller_result *result, const char *text);   // the copy of the spelled text
// Word nb_words (which grows by one): its text, character span, a cleared segment mark,
// and its position in the word table.
int add_word_rspeller_result(rspeller_result *result, const char *word, int32_t start, int32_t end,
                             d_string *scratch);
// A candidate on word i alone replaced by text, with the values as given; text is entered at
// position i in the word table.
int add_simple_correction_rspeller_result(rspeller_result *result, uint32_t i, const char *text, int32_t priority,
                                          int32_t freq, int32_t user_freq, float cost, int output,
                                          d_string *scratch);
// A candidate on words first to last replaced by words 0 .. last - first (a missing one
// reads as ""), its priority multiplied by 100, output flag 0; word j is entered at
// position first + j in the word table.
int add_compound_correction_rspeller_result(rspeller_result *result, uint32_t first, uint32_t last,
                                            const d_strings *words, int32_t priority, int32_t freq, float cost,
                                            int32_t user_freq, d_string *scratch);
int add_incorrect_nosugg_word_rspeller_result(rspeller_result *result, const char *word, int32_t start, int32_t end,
                                              int32_t first, int32_t after_last);
// The word with its decimal position: added, or ",position" appended to its positions.
int add_word_set_rspeller_result(rspeller_result *result, const char *word, uint32_t position, d_string *scratch);
// 1 when one of the word's recorded positions is exactly position, else 0.
int word_is_at_rspeller_result(const char *word, uint32_t position, const rspeller_result *result,
                               d_string *scratch);

// ---------------------------------------------------------------- segments
// The candidates, highest priority first through the engine's queue, into segments: those
// spanning several words or marked for output; mode RSPELLER_MAP_SPELL drops one that meets
// a segment of another span, RSPELLER_MAP_SUGGEST stores it all the same (into the segment
// of its first word, or a new one). A text proposed twice for one span is stored once. 1, or 0 when memory ran out.
int map_to_words_rspeller_result(rspeller_result *result, rspeller_engine *engine, int mode);
// The segment order: segments by their first word. A segment whose every word a later one
// took over (suggest mode) has no place in it and is no longer counted. 1, or 0 when
// memory ran out.
int sort_rspeller_result(rspeller_result *result);
