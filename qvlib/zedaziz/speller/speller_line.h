// speller_line: the speller over running text. A line is cut by the speller's tokenizer and
// the words it rejects are listed with their positions in a problem set; a word at a given
// place of a text gets its suggestions, and a context matcher may pick the one suggestion a
// pattern over the neighbouring words confirms. The pipe mode and the speller interface are
// the callers; neither operation keeps state between calls.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dp_tab;
struct speller;
struct token;

constexpr uint64_t PROB_WORD_ROOM = 20;          // a new record's word string
constexpr uint32_t PROB_SET_ROOM = 100;          // a new set's pointer table
constexpr uint32_t SPELLER_RIGHT_CONTEXT = 5;    // words after the corrected one that a pattern sees

// One rejected word.
struct prob {
    uint32_t count;    // use count
    int32_t owner;     // owner thread id
    int32_t set;       // 0 for a new record, 1 once filled
    int32_t start;     // first character of the word; QV_NONE in a new record
    int32_t end;       // last character (inclusive); QV_NONE in a new record
    d_string *word;    // as the tokenizer gave it
};

// The rejected words of one line, in text order; the set owns its records.
struct prob_set {
    uint32_t count;    // use count
    int32_t owner;
    uint32_t nb_probs; // records held
    dp_tab *probs;     // prob records 0 .. nb_probs - 1
};

// ---------------------------------------------------------------- problem records
prob *init_prob();                              // unset; null when no memory
// One use given back: while others hold it, the count drops only for the owner; the last
// use frees the record. Null passes.
void rm_prob(prob *p, int32_t owner);
int assert_struct_prob(const prob *p);          // 1 for a sound record, else 0
// Fills the record (set 1); 1, or 0 when the word could not be copied.
int update_incorrect_word_prob(prob *p, int32_t start, int32_t end, const char *word);
int cp_prob(prob *target, const prob *source);  // set, positions and word; 1, or 0 when no memory

// ---------------------------------------------------------------- problem sets
prob_set *init_prob_set();                      // empty, room for PROB_SET_ROOM; null when no memory
// As rm_prob; the last use releases every record (under the set's owner) and the set.
void rm_prob_set(prob_set *set, int32_t owner);
int assert_struct_prob_set(const prob_set *set);   // 1 for a sound set, else 0
// Appends a new copy of p (a use taken when the copy's owner is 0); the new count, the old
// one when memory ran out.
uint32_t add_prob_prob_set(prob_set *set, const prob *p);
prob *get_prob_from_prob_set(const prob_set *set, uint32_t i);   // borrowed; null when i >= count
void clear_prob_set(prob_set *set);             // every record released, count 0

// ---------------------------------------------------------------- text
// The words of line that the speller rejects, into set (cleared first), with token and
// scratch as the caller's working records; a word followed by '.' that the speller knows
// with its stop is accepted. tex chooses the TeX tokenizer. The line is changed in place
// by the speller's input byte map and changed back by its output map. The number of
// rejected words; 0 for a null argument.
uint32_t incorrect_words_in_line_speller(prob_set *set, char *line, speller *sp, token *t, prob *scratch, int tex);
// The suggestions for the word text[start..end] (end inclusive; a '.' right after it goes
// with the word) laid out in out and offsets as suggest_correction_speller lays them. With
// a context matcher, when there are several suggestions or the context-match switch is on,
// the first suggestion that a pattern over its neighbouring words confirms is made the
// only one; none confirmed leaves none when the switch is on. The text and the suggestions
// go through the speller's byte maps as a line does. The number of suggestions; 0, with
// out emptied and nothing written into text, unless 0 <= start <= end < strlen(text).
uint32_t correct_word_in_context_speller(d_string *out, dl_tab *offsets, char separator, char *text, int32_t start,
                                         int32_t end, speller *sp);
