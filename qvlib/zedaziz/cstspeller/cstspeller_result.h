// cstspeller_result: the suggestions of one context-sensitive match: per suggestion its
// token and character span, the input word, the suggested word and a confidence. Owned by
// one thread; cleared by every match.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;

struct cstspeller_result {
    uint32_t count;               // use count
    int32_t owner;                // owner thread id
    uint32_t nb_suggestions;
    dl_tab *token_spans;          // per suggestion: first token, next token
    dl_tab *char_spans;           // per suggestion: character start, end
    d_strings *input_words;
    d_strings *suggested_words;
    df_tab *confidences;
    d_string *scratch;
};

cstspeller_result *init_cstspeller_result();   // null when memory ran out
void rm_cstspeller_result(cstspeller_result *result, int32_t owner);   // nothing unless owner matches
// No suggestion; a scratch string longer than 999999 bytes (off any pooled region) shrinks.
void clear_cstspeller_result(cstspeller_result *result);
// Appends a suggestion; its index, or QV_NONE when memory ran out.
uint32_t add_suggestion_cstspeller_result(cstspeller_result *result, uint32_t first_token, uint32_t next_token,
                                          int32_t char_start, int32_t char_end, const char *input_word,
                                          const char *suggested_word, float confidence);
uint32_t get_nb_suggestions_cstspeller_result(const cstspeller_result *result);
// The four spans of suggestion n; 1, or 0 (outputs untouched) when n is out of range.
int get_pos_cstspeller_result(const cstspeller_result *result, uint32_t n, int32_t *char_start, int32_t *char_end,
                              int32_t *first_token, int32_t *next_token);
int get_char_pos_cstspeller_result(const cstspeller_result *result, uint32_t n, int32_t *char_start,
                                   int32_t *char_end);   // 1, or 0 out of range
// Borrowed texts, or null out of range.
const char *get_input_word_cstspeller_result(const cstspeller_result *result, uint32_t n);
const char *get_suggested_word_cstspeller_result(const cstspeller_result *result, uint32_t n);
float get_confidence_suggestion_cstspeller_result(const cstspeller_result *result, uint32_t n);   // 0 out of range
// "nb suggesstions: %d\n", then a line "INPUT:%d[%d-%d]:%s [SUGGESSTION:%s (SCORE:%8.3f)]\n"
// per suggestion. 1, or 0 on a write error.
int display_cstspeller_result(FILE *out, const cstspeller_result *result);
// The same on the program's console (its standard output, which the library never names).
int display_cstspeller_result_std(const cstspeller_result *result, FILE *console);
