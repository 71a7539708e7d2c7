// Word checking: whether one word is correct for a speller: the core's outright list, its
// automata as the word is written, Roman numbers, the ignore list and user dictionaries,
// then case and accent variants. Walks are bounded by the context's state cap and reuse
// the word engine's queue and work automaton; no edit costs are involved.
#pragma once

#include <cstdint>

struct accentuated_char;
struct heap;
struct speller;
struct speller_word_engine;

int is_word_correct_speller(char *word, speller *sp);           // 1 correct, 0 not
int is_word_correct_as_is_speller(const char *word, speller *sp);
int internal_is_word_correct_as_is_speller(const char *word, const speller *sp, speller_word_engine *engine);
int is_word_correct_modulo_acc_char(const char *word, speller *sp, int mode);   // mode 1: first letter only
int internal_is_word_correct_modulo_acc_char(const char *word, const speller *sp, int mode,
                                             speller_word_engine *engine);

// Case classes through the accent table, or the POSIX locale when it is null.
int is_upper(unsigned char c, const accentuated_char *table);
int all_upper(const char *word, const accentuated_char *table);
int all_lower(const char *word, const accentuated_char *table);
void tolower_all_brute(char *buffer, const char *word, const accentuated_char *table);
void tolower_after_first(char *buffer, const char *word, const accentuated_char *table);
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
int add_state_heap(heap *h, int32_t sequence, uint32_t position, int32_t state, uint8_t flag, float cost);
