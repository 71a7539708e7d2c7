// speller_word_state and speller_word_engine: the scratch of correcting one word. The word
// state holds the word, its case flags, its progress through the phases and its three
// suggestion lists; the word engine holds the input and exploration automata, the search
// queue, transition buffers and strings. A speller lends one pair to one word at a time; a
// thread speller keeps one pair per thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/keyed_heaps.h"

struct at_lt12;
struct d_string;
struct dl_tab;
struct fso;
struct path_at_lt12;
struct plmr;
struct slp;
struct speller_suggestions;
struct speller_word_engine;

constexpr uint32_t WORD_STATE_NO_SUGGESTIONS = 0;
constexpr uint32_t WORD_STATE_SEARCHED = 1;          // this phase searched, nothing merged before
constexpr uint32_t WORD_STATE_MERGED = 2;            // suggestions merged
constexpr uint32_t WORD_STATE_MERGED_SEARCHED = 3;   // merged ones exist and this phase searched

constexpr uint8_t SPELLER_EXPLORATION_EPSILON = 249; // empty label of the exploration automaton
constexpr uint32_t SPELLER_QUEUE_RECORD_BYTES = 20;
constexpr uint32_t SPELLER_DICT_TRANSITION_BYTES = 4096;   // 340 dictionary transitions at first

struct speller_word_state {
    uint32_t count;                      // use count
    int32_t owner;
    int32_t progress;                    // WORD_STATE_*
    d_string *word;                      // the word being corrected (100 bytes at first)
    fso *input;                          // the word's input automaton (a reference): letter, phonetic letter, weight
    int32_t ends_with_stop;              // the word ends with '.'
    int32_t first_capital;
    int32_t all_capitals;
    int32_t accented_capitals;           // its capitals carry accents
    speller_suggestions *accumulated;    // all phases so far
    speller_suggestions *phase_list;     // the current phase
    speller_suggestions *spare;          // swapped in by a merge
    speller_word_engine *engine;         // the scratch in use (a reference), or null
};

struct speller_word_engine {
    uint32_t count;                      // use count
    int32_t owner;
    int32_t mark;                        // QV_NONE at creation
    slp *pairs;                          // cleared per phase (room for 100)
    fso *input;                          // three bands (ASCII, ASCII, float), from a model
    at_lt12 *exploration;                // float state types, epsilon SPELLER_EXPLORATION_EPSILON
    dl_tab *integers;                    // depth table of the labelling; scratch of the pruning
    d_string *path;                      // printed search paths (50)
    d_string *word_code;                 // the lower-cased word, then its phonetic code
    d_string *code;                      // phonetic code of the word or of a suggestion
    d_string *transducer_scratch;
    path_at_lt12 *path_cursor;           // walks the exploration automaton (room for 1000)
    heap queue;                          // SPELLER_QUEUE_RECORD_BYTES records, lowest cost first
    unsigned char *dict_transitions;     // dict_transitions_bytes: dictionary transitions, grown on need
    uint32_t dict_transitions_bytes;
    dl_tab *input_transitions;           // of the expanded entry (room for 1024)
    plmr *pool;                          // cleared per phase (blocks of 2000)
};

struct speller;
struct speller_phase;

// ---------------------------------------------------------------- word state
speller_word_state *init_speller_word_state();   // null when no memory
int update_with_word_word_state(speller_word_state *state, const char *word);
void clear_phase_speller_word_state(speller_word_state *state);
void clear_word_state(speller_word_state *state);
void rm_speller_word_state(speller_word_state *state, int32_t owner);
void free_speller_word_state(speller_word_state *state);
int assert_struct_word_state(const speller_word_state *state);   // 1

// ---------------------------------------------------------------- word engine
speller_word_engine *new_speller_word_engine();   // null when no memory
void clear_phase_speller_word_engine(speller_word_engine *engine);
void rm_speller_word_engine(speller_word_engine *engine, int32_t owner);
void free_speller_word_engine(speller_word_engine *engine);
int assert_struct_speller_word_engine(const speller_word_engine *engine);   // 1
uint64_t display_memory_speller_word_engine(FILE *stream, const speller_word_engine *engine);
int spell_state_cmp(const void *a, const void *b);

// ---------------------------------------------------------------- phonetic labelling
int apply_phonetic(speller_word_state *state, const speller *speller, const speller_phase *phase);
int apply_basic_phonetic(speller_word_state *state, const char *code, const speller *speller, const speller_phase *phase);
void remove_epsilon_string(char *text);   // drops every '-'
