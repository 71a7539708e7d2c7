// The speller's user dictionaries and ignore list: adding, activating and deactivating
// dictionaries (which rebuilds the search automaton so suggestions come from them too),
// the current dictionary, adding and saving words, the user-dictionary check of word
// checking, and the ignore list. Meant for the speller's owner between runs.
#pragma once

#include <cstdint>
#include <cstdio>

struct fso;
struct speller;
struct speller_word_engine;
struct user_dic;

uint32_t add_user_dic_speller(speller *sp, user_dic *dic);   // its index (inactive)
uint32_t new_user_dic_speller(speller *sp);
uint32_t load_user_dic_speller(speller *sp, FILE *file);
// 0 out of range or an empty slot, else 1. The lazy union is for a speller one thread owns;
// a speller that threads share (read from its stored form or its initialisation file) is
// activated with the eager union, which searches only read.
int activate_user_dic_speller(speller *sp, uint32_t index);            // lazy union
int hardwire_activate_user_dic_speller(speller *sp, uint32_t index);   // eager union
// Every inactive dictionary of the indexes first to end - 1 activated, with one eager union
// made after the last; their number.
uint32_t hardwire_activate_user_dics_speller(speller *sp, uint32_t first, uint32_t end);
// 0 out of range or an empty slot, else 1; an eager union stays eager.
int deactivate_user_dic_speller(speller *sp, uint32_t index);
int rm_user_dic_speller(speller *sp, uint32_t index);
int set_current_user_dic_speller(speller *sp, uint32_t index);
uint32_t current_user_dic_speller(const speller *sp);                  // QV_NONE when none
void activate_current_user_dic_speller(speller *sp);
uint32_t nb_user_dic_speller(const speller *sp);
int is_user_dic_active_speller(uint32_t index, const speller *sp);     // 1, 0, or -1
// A word added to an active dictionary reaches the search automaton too, an eager union
// being made again for it.
int add_word_user_dic_speller(uint32_t index, speller *sp, char *word);   // 1 added; 0 no such dictionary or refused
// Into the current dictionary, else the first there is (made, activated and current when
// there is none); the dictionary's new count, or 0 when refused (no word engine of its own).
uint32_t add_word_current_user_dic_speller(speller *sp, char *word);
// The same with the caller's word engine (a thread speller's), for a speller without one of
// its own; a dictionary it activates gets the eager union, as the speller is shared.
uint32_t add_word_current_user_dic_speller_with_engine(speller *sp, char *word, speller_word_engine *engine);
int add_words_in_file_to_current_user_dic(speller *sp, FILE *file);
int add_words_in_file_to_user_dic(uint32_t index, speller *sp, FILE *file);
void save_user_dic_words_in_file(FILE *file, speller *sp);
int save_user_dic_in_file(FILE *file, uint32_t index, speller *sp);   // 1; 0 no such dictionary or a write error
int isin_global_user_dic_speller(const char *word, speller *sp);
// The same walk with the caller's word engine (a thread's own scratch).
int isin_global_user_dic_speller_with_engine(const char *word, const speller *sp, speller_word_engine *engine);
void ignore_word_speller(speller *sp, char *word);

// The non-deterministic walk of a word over an automaton as it is written: from state start
// at position 0, following the word's bytes and the empty letter of band 0 (0 when the
// band has none), with the engine's queue (grown as the pairs need), pushing at most cap pairs.
// 1 when the word ends in a final state, else 0 (also for a word too long for the queue's
// positions, or when the queue could not grow).
int walk_word_nondet_speller(const char *word, fso *automaton, uint32_t start, speller_word_engine *engine,
                             uint32_t cap);
// The same walk seeded with every state of starts (ended by QV_NONE) at position, as the
// first-letter lists of a core give them.
int walk_word_nondet_from_speller(const char *word, fso *automaton, const int32_t *starts, uint32_t position,
                                  speller_word_engine *engine, uint32_t cap);
