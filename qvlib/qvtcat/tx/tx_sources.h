// tx_sources: the three kinds of source that fill a matching call's match table: classifier
// entries found in the flat string of words, phrase and regular-expression matchers over the
// flat string or the raw text, and the level automata over the text automaton. Each match
// is one five-number record; when a text automaton exists, a match is also written back
// into it under its pattern's letter so that higher levels can build on lower ones.
#pragma once

#include <cstdint>

struct at_l44;
struct classifier;
struct d_string;
struct dl_tab;
struct fpat;
struct fso;
struct hash_string;
struct sent_info;
struct tag_engine;
struct tx_context;
struct tx_data;
struct tx_engine;

// A match record: TX_MATCH_FIELDS uint32 in the call's match table, in this order.
constexpr uint32_t TX_MATCH_FIELDS = 5;
constexpr uint32_t TX_MATCH_FIRST_WORD = 0;
constexpr uint32_t TX_MATCH_LAST_WORD = 1;
constexpr uint32_t TX_MATCH_PATTERN = 2;
constexpr uint32_t TX_MATCH_WEIGHT = 3;   // always 1 from these sources
constexpr uint32_t TX_MATCH_NUMBER = 4;   // index into the information / analysis offsets
// How a classifier's entry keys name their pattern.
constexpr int TX_KEY_IDS = 1;     // decimal pattern ids (the data's own classifiers)
constexpr int TX_KEY_NAMES = 2;   // pattern names in pattern_ids (the precompiled classifier)
// What a phrase matcher runs over.
constexpr int TX_FPAT_FLAT = 1;   // the flat string, enclosed in "/"
constexpr int TX_FPAT_TEXT = 2;   // the text itself (regular expressions)

// The call's match table and its side buffers. count is the number of records, which is
// also the next match number; the information of match m is infos[info_offsets[m] ..
// info_offsets[m + 1]), the analysis of level match m is analyses[analysis_offsets[m - k] ..
// analysis_offsets[m - k + 1]) with k the number of non-level matches.
struct tx_match_table {
    dl_tab *records;            // TX_MATCH_FIELDS per match
    uint32_t count;
    d_string *infos;
    dl_tab *info_offsets;
    d_string *analyses;
    dl_tab *analysis_offsets;
    dl_tab *regex_positions;    // first and last byte of each regular-expression match
    uint32_t regex_count;
};

// Classifier entries found in flat (words joined by separator). text_fso null: no letters
// written. categories null: no category set (see the source for conditions). The number of
// matches appended.
uint32_t match_w_classifier_and_add_to_fso(fso *text_fso, tx_match_table *table, const char *flat, char separator,
                                           const classifier *cl, int key_kind, const hash_string *categories,
                                           const dl_tab *state_of_word, const tx_data *data, tx_engine *engine);
// A phrase matcher over text (mode TX_FPAT_FLAT: the flat string; TX_FPAT_TEXT: the raw
// text, positions recorded in regex_positions). word_of_byte maps each byte of text to its
// word; word_offsets (first and last byte per word) may be null. The number appended.
uint32_t match_w_fpat_and_add_to_fso(fso *text_fso, tx_match_table *table, const char *text,
                                     const dl_tab *word_of_byte, const dl_tab *word_offsets, fpat *matcher, int mode,
                                     const hash_string *categories, const dl_tab *state_of_word, const tx_data *data,
                                     tx_engine *engine);
// Expands the matches of a matcher that carries a set table: one match per member of the
// row its information selects, information member + 1, same span. The new count.
uint32_t update_matches_with_fso_sets(dl_tab *out_pairs, dl_tab *out_infos, const dl_tab *pairs, const dl_tab *infos,
                                      uint32_t count, const fpat *matcher);
// The level matches, level 0 up. word_of_state: each text automaton state's word;
// state_of_word: the state where word w begins (w + 1: after word w). With priorities (one
// per pattern) a record's weight is the largest priority among the patterns of the final
// state it came from, else 1. The number appended.
uint32_t match_w_tx_fso(tx_match_table *table, fso *text_fso, const dl_tab *state_of_word, const sent_info *sentence,
                        const dl_tab *word_of_state, const tx_data *data, const tx_context *context,
                        tx_engine *engine, const int32_t *priorities = nullptr);
// One transition from -> to labelled pattern_letters[pattern]. 1, or 0 when refused.
int insert_level_marker(fso *text_fso, uint32_t pattern, uint32_t from, uint32_t to, const tx_data *data);
// Reduces the parse of a grammar match to an automaton over the matched words and the
// pattern's bracket letters. 1, or 0 ("Inconsisten state type\n" or a memory error).
int parse_aut_cleaning_tx(at_l44 *out, at_l44 *parse, uint32_t pattern, const dl_tab *parse_to_text,
                          const dl_tab *text_to_parse, const dl_tab *word_of_state, const sent_info *sentence,
                          const tx_data *data, tx_engine *engine);
// The labels of out's first path separated by single blanks.
int write_cleaned_first_path_tx(d_string *out, fso *automaton, tag_engine *engine);
