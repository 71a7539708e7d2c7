// language_id_identify: deciding the language of a text, a sentence or a word with a
// word-list identifier (language_id.h): the languages of one word, per-language counts of a
// sentence, the best of given candidates, the fast text identification with its margins,
// short-text rules, bilingual windows and segments, and a ranked list with confidences.
// Every operation allocates its own scratch, sized from the identifier's largest language
// set, and keeps nothing between calls: threads may share one identifier freely.
#pragma once

#include <cstdint>
#include <cstdio>

struct df_tab;
struct dl_tab;
struct hash_long;
struct language_id;
struct long_info_heap;
struct sent_info;
struct tokenizer_o;

constexpr uint32_t LID_MAX_WORDS = 1000;           // words examined without do-bilingual
constexpr int32_t LID_WORD_LIST_END = 100000001;   // ends a recorded per-word language list

// Reason codes beside a result.
constexpr int32_t LID_REASON_VALID = 0;            // valid language and character encoding
constexpr int32_t LID_REASON_NOTHING = 1;          // nothing recognized
constexpr int32_t LID_REASON_TOO_SHORT = 2;        // text too short
constexpr int32_t LID_REASON_NOT_ENOUGH = 3;       // not enough text recognized
constexpr int32_t LID_REASON_MIXED = 4;            // mixed language text

// ---------------------------------------------------------------- words and sentences
// The word's languages (with admitted: only those it holds) into out, which holds at least
// lid->longest_set entries; their number, 0 when the word is not accepted.
uint32_t identify_word_language_id(int32_t *out, const char *word, const language_id *lid, const hash_long *admitted);
// counters[308] set to 0, then 1 added per language of every token as it stands; the
// number of languages of the last word looked up.
uint32_t nb_word_in_each_lang_language_id(uint32_t *counters, const sent_info *si, const language_id *lid);
// The first non-zero candidate whose count equals the largest count (scratch grown to 308
// counters); 0 for a sentence without tokens or when no candidate has it.
int32_t which_lang_sent_info_language_id(const sent_info *si, const int32_t *candidates, uint32_t nb_candidates,
                                         const language_id *lid, dl_tab *scratch);
// The same choice over candidates ended by 1, for a text lowered and cut by the
// identifier's short_text_tokenizer; 0 after "No tokenizer defined for the language
// identifier\n" (code 0) or for a text without tokens.
int32_t get_lang_short_text_language_id(const char *text, const int32_t *candidates, const language_id *lid);

// ---------------------------------------------------------------- fast text identification
struct lid_fast_request {
    tokenizer_o *tokenizer;        // single-byte pass, or null
    tokenizer_o *utf8_tokenizer;   // UTF-8 pass, or null
    const unsigned char *lower;    // 256-byte lower-case table; null: bytes as they are
    uint32_t max_languages;        // per word (doubled with a UTF-8 tokenizer)
    float confidence;
    uint32_t max_words;            // QV_NONE means 1000
    int do_bilingual;
    uint32_t window_length;        // bilingual window, in words + 1
    uint32_t boundary_window;      // 0: no segments
    const hash_long *admitted;     // languages allowed, or null
    dl_tab *top_languages;         // filled when given: count, words, then (language, count) pairs
    dl_tab *segment_offsets;       // with boundary_window: start, end per segment
    dl_tab *segment_flags;         // with boundary_window: 0 best language, 1 second
};
struct lid_fast_result {
    int32_t language;              // the result, also returned
    int32_t script_flag;           // always written
    int32_t reason;                // always written
    int32_t bilingual_found;       // written only when bilingual
    int32_t second_language;       // written only when bilingual
    uint32_t nb_segments;          // written when boundary_window is not 0
};
// The language of the text, or 0 with a reason; out as above.
int32_t which_lang_fast_text_language_id(const char *text, const language_id *lid, const lid_fast_request *request,
                                         lid_fast_result *out);

// Helpers of the decision, exposed for their callers and tests.
uint32_t get_max_ratio(int32_t best, int32_t second);   // a percentage
// Among the first three of n entries, two encodings of one language become one (n lowered).
void keep_one_encoding_per_lg_language_id(uint32_t *counts, int32_t *languages, uint32_t *n, uint32_t words_first,
                                          uint32_t words_second);
int32_t short_text_test_chlangid(int32_t *reason, uint32_t words, uint32_t recognised, int32_t best,
                                 uint32_t best_count, int32_t second, uint32_t second_count, float confidence);
int is_short_margin_language_id(int32_t language);   // 1 for the languages decided with a short margin

// ---------------------------------------------------------------- ranking
// Up to 1000 tokens looked up as they stand; languages by descending count into languages,
// confidences word_ration_to_percent_language_id(tokens, count), charset id 12 each. heap is
// the caller's scratch max-heap. The number listed; 0 when none.
uint32_t rank_language_fast_language_id(df_tab *confidences, dl_tab *languages, dl_tab *charsets, const char *text,
                                        const language_id *lid, tokenizer_o *tk, long_info_heap *heap);
float word_ration_to_percent_language_id(uint32_t words, uint32_t count);   // r + (1 - r) / 4, r = count / words

// ---------------------------------------------------------------- listings
void identify_word_file_language_id(FILE *out, FILE *in, const language_id *lid);
void count_words_line_language_id(FILE *out, FILE *in, const language_id *lid);
void show_words_language_id(FILE *out, const char *path, const language_id *lid, tokenizer_o *tk,
                            const unsigned char *table, const unsigned char *lower);
void count_words_language_id(FILE *out, const char *path, const language_id *lid, tokenizer_o *tk,
                             const unsigned char *table, const unsigned char *lower);
