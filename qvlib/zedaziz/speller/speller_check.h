// Word checking: whether one word is correct for a speller: the core's outright list, its
// automata as the word is written, Roman numbers, the ignore list and user dictionaries,
// then case and accent variants. Walks are bounded by the context's state cap and reuse
// the word engine's queue and work automaton; no edit costs are involved.
#pragma once

#include <cstdint>

struct accentuated_char;
struct d_string;
struct heap;
struct speller;
struct speller_word_engine;

// The checks take a non-empty NUL-terminated word; the public forms borrow the speller's word
// engine (0 after the lending error when it is lent), the internal forms use the caller's.
// is_word_correct_speller may change the word's first byte during the check and puts it back.
int is_word_correct_speller(char *word, speller *sp);           // 1 correct, 0 not
int internal_is_word_correct_speller(char *word, const speller *sp, speller_word_engine *engine);
// The same with the caller's scratch for the case conversions in place of the speller's
// own, so that threads sharing one speller each bring theirs.
int internal_is_word_correct_speller_buff(char *word, const speller *sp, speller_word_engine *engine, d_string *text);
int is_word_correct_as_is_speller(const char *word, speller *sp);   // the core's automata only
int internal_is_word_correct_as_is_speller(const char *word, const speller *sp, speller_word_engine *engine);
int is_word_correct_modulo_acc_char(const char *word, speller *sp, int mode);   // mode 1: first letter only
int internal_is_word_correct_modulo_acc_char(const char *word, const speller *sp, int mode,
                                             speller_word_engine *engine);

// Case classes through the accent table, or the POSIX locale when it is null.
int is_upper(unsigned char c, const accentuated_char *table);
int all_upper(const char *word, const accentuated_char *table);
int all_lower(const char *word, const accentuated_char *table);
// The word in plain lower case into buffer (emptied first, grown to fit), every byte or all
// but the first.
void tolower_all_brute(d_string *buffer, const char *word, const accentuated_char *table);
void tolower_after_first(d_string *buffer, const char *word, const accentuated_char *table);
int is_roman_number(const char *word);

// One pending (position, state) pair of a walk: 20-byte records of the engine's queue.
struct speller_heap_entry {
    int32_t sequence;
    uint16_t position;
    int32_t state;
    float cost;
    uint8_t flag;
};
static_assert(sizeof(speller_heap_entry) == 20);
// 1, or 0 when the heap is full.
int add_state_heap(heap *h, int32_t sequence, uint32_t position, int32_t state, uint8_t flag, float cost);
