// dtagger_result: the result record that every per-language dictionary tagger fills (one
// tagged unit per result: a word, or a morpheme or segment of one), with the noun phrases
// found over it. Phrase positions live in tables of their own, so the getters of result i
// always give the positions of result i, also after phrases were added. Reused across calls
// by one thread; never written to files.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;

// Kinds of the dictionary taggers; a result carries its tagger's.
constexpr int32_t DTAGGER_DEF = 0;
constexpr int32_t DTAGGER_ARABIC = 1;
constexpr int32_t DTAGGER_KOREAN = 2;
constexpr int32_t DTAGGER_THAI = 3;
constexpr int32_t DTAGGER_KR = 4;
constexpr int32_t DTAGGER_AR = 5;
constexpr int32_t DTAGGER_FA = 6;

struct dtagger_result {
    int32_t kind;            // the tagger's kind
    d_string *input_text;    // copy of the last tagged text
    uint32_t nb_results;
    uint32_t nb_nps;
    dl_tab *starts;          // per result, offset in input_text of its first byte
    dl_tab *ends;            // per result, offset of its last byte (inclusive)
    dl_tab *np_starts;       // per phrase, offset of its first byte
    dl_tab *np_ends;         // per phrase, offset of its last byte (inclusive)
    dl_tab *np_first;        // per phrase, index of its first result
    dl_tab *np_last;         // per phrase, index of its last result
    d_strings *nps;          // per phrase, its text
    d_strings *np_roots;     // per phrase, its results' roots joined by "#"
    d_strings *tags;         // per result
    d_strings *roots;
    d_strings *words;
    int32_t tag_mode;        // kept for the Korean grammar tagger's callers; read by nobody here
};

// Life cycle. init_: a new empty result of kind, or null when memory ran out. clear_: counts
// to 0, every table emptied and, but for the arabic and thai kinds, the text too. Null passes.
dtagger_result *init_dtagger_result(int32_t kind);
void free_dtagger_result(dtagger_result *result);
void clear_dtagger_result(dtagger_result *result);

// The tagged text. set_: copies text in; 1, or 0 when memory ran out. get_: borrowed.
int set_original_string_dtagger_result(dtagger_result *result, const char *text);
d_string *get_original_string_dtagger_result(const dtagger_result *result);

// Appends one result. The ar, fa and kr kinds store the tag cut before its first ".". 1, or 0
// when memory ran out (nothing counted).
int add_dtagger_result(dtagger_result *result, int32_t start, int32_t end, const char *tag, const char *root,
                       const char *word);
uint32_t get_nb_results_dtagger_result(const dtagger_result *result);
int32_t get_char_start_pos_dtagger_result(const dtagger_result *result, uint32_t i);   // 0 past the end
int32_t get_char_end_pos_dtagger_result(const dtagger_result *result, uint32_t i);     // 0 past the end
// Strings of result i, borrowed until the result changes; "" past the end.
const char *get_tag_name_dtagger_result(const dtagger_result *result, uint32_t i);
const char *get_root_dtagger_result(const dtagger_result *result, uint32_t i);
const char *get_word_dtagger_result(const dtagger_result *result, uint32_t i);

// Appends one phrase: its text, roots, first and last byte offsets and first and last
// result index. 1, or 0 when memory ran out (nothing counted).
int add_np_dtagger_result(dtagger_result *result, const char *text, const char *roots, int32_t start, int32_t end,
                          uint32_t first, uint32_t last);
uint32_t get_nb_np_results_dtagger_result(const dtagger_result *result);
const char *get_np_dtagger_result(const dtagger_result *result, uint32_t i);        // "" past the end
const char *get_root_np_dtagger_result(const dtagger_result *result, uint32_t i);   // "" past the end
int32_t get_np_start_pos_dtagger_result(const dtagger_result *result, uint32_t i);  // byte offsets, 0 past the end
int32_t get_np_end_pos_dtagger_result(const dtagger_result *result, uint32_t i);
uint32_t get_word_pos_start_dtagger_result(const dtagger_result *result, uint32_t i);   // first result of phrase i
uint32_t get_word_pos_end_dtagger_result(const dtagger_result *result, uint32_t i);     // last result of phrase i
d_strings *get_nps_dtagger_result(const dtagger_result *result);        // borrowed
d_strings *get_np_roots_dtagger_result(const dtagger_result *result);   // borrowed
