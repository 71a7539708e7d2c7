// ts_speller: a small handle-based interface over one finite-state speller for programs
// built on the library: open a stored speller, check words and buffers and walk their
// misspelled words, compute suggestions with or without context, feed the user dictionary
// and the ignore list, and keep a change dictionary (word -> replacement). One thread uses
// a handle at a time; the speller shell is its only caller inside the system.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct hash_string;
struct prob;
struct prob_set;
struct speller;
struct token;

constexpr uint32_t TS_SPELLER_ROOM = 100;           // suggestion text, offsets and scratch string
constexpr uint32_t TS_CHANGE_DICT_BUCKETS = 1000;

struct ts_speller {
    speller *sp;                 // owned; null before a successful ts_read and after ts_remove
    int32_t file_type;           // header of the last file read
    int32_t header_word;         // the word before the type (the version)
    dl_tab *suggestion_offsets;  // start of each suggestion in suggestion_text
    prob *scratch;               // problem record of the buffer check
    prob_set *probs;             // misspelled words of the last buffer check
    prob *current;               // the problem last returned (borrowed from probs), or null
    token *tok;                  // token of the buffer check
    uint32_t nb_misspelled;      // of the last buffer check
    uint32_t nb_suggestions;     // of the last suggestion computation
    int32_t period;              // 1 when a '.' followed the word of the last context computation
    int32_t word_start;          // positions of that word (end inclusive)
    int32_t word_end;
    d_string *suggestion_text;   // the suggestions, each followed by a NUL
    hash_string *change_dict;    // word -> replacement (value texts), or null
    int32_t change_dict_value;   // the value given at its creation
    d_string *change_scratch;    // the replacement last looked up
};

// ---------------------------------------------------------------- life cycle
ts_speller *ts_new();   // no speller, counts 0, no change dictionary; null when no memory
// Opens path ("rb") and reads its header; a speller file (type SPELLER_TYPE) gives the
// handle its speller, releasing the one it had. 1; 0 when the file does not open, is of
// another type, or its speller cannot be read (the handle's speller is then unchanged).
int ts_read(ts_speller *h, const char *path);
speller *ts_get_speller(const ts_speller *h);   // borrowed; null when none
// Releases the speller (owner 0); the handle stays usable and answers as one without speller.
void ts_remove(ts_speller *h);
void ts_free(ts_speller *h);   // the speller, every result and the change dictionary; null passes

// ---------------------------------------------------------------- checks
// Words and texts are NUL-terminated and changed during a call, then put back. Without a
// speller every check gives 0 or null.
int ts_check_word(ts_speller *h, char *word);   // non-zero when the speller accepts the word
uint32_t ts_check_buf(ts_speller *h, char *text);   // the number of misspelled words, kept
// Word n of the last buffer check (borrowed until the next ts_check_buf), made the current
// problem, with its positions (end inclusive); null with both positions 0 when n is not
// below the count.
const char *ts_nth_misspelled_word(ts_speller *h, uint32_t n, int32_t *start, int32_t *end);
// The same; *change is 1 when the word has a replacement in the change dictionary, else 0
// (also without a change dictionary or a word).
const char *ts_nth_misspelled_word_or_change(ts_speller *h, uint32_t n, int32_t *start, int32_t *end,
                                             int32_t *change);

// ---------------------------------------------------------------- suggestions
// Results stay valid until the next computation.
uint32_t ts_compute_suggestions(ts_speller *h, const char *word);   // their number, kept
const char *ts_nth_suggestion(const ts_speller *h, uint32_t k);     // null when k is not below it
// The word at text[start..end] (end inclusive) corrected in its context; their number, 0
// unless 0 <= start <= end < strlen(text).
uint32_t ts_compute_suggestions_in_context(ts_speller *h, char *text, int32_t start, int32_t end);
// Suggestion k of the last context computation, or null; *start and *end always receive the
// word's positions, *end one more when the suggestion ends in '.' and a '.' followed the
// word (the suggestion then replaces the stop as well).
const char *ts_nth_suggestion_in_context(const ts_speller *h, uint32_t k, int32_t *start, int32_t *end);

// ---------------------------------------------------------------- user dictionary
void ts_add_word_to_current_user_dict(ts_speller *h, char *word);
void ts_ignore_word(ts_speller *h, char *word);

// ---------------------------------------------------------------- change dictionary
// A new empty change dictionary (the previous one released) keeping value; 1, or 0 when no memory.
int ts_create_change_dict(ts_speller *h, int32_t value);
// 1 when word -> replacement was added; 0 when the word is present already (its first
// replacement kept), empty, or there is no change dictionary.
int ts_add_word_to_change_dict(ts_speller *h, const char *word, const char *replacement);
// The replacement (borrowed until the next look-up), or null when it has none or there is
// no change dictionary.
const char *ts_change_word(ts_speller *h, const char *word);
