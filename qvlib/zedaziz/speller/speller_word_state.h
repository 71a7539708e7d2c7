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
    fso *input;                          // three bands: ASCII, ASCII, float bits (on an INT band), from a model
    at_lt12 *exploration;                // float state types, epsilon SPELLER_EXPLORATION_EPSILON
    dl_tab *integers;                    // depth table of the labelling; scratch of the pruning
    d_string *path;                      // printed search paths (50)
    d_string *word_code;                 // the lower-cased word, then its phonetic code; a word check's lower-case forms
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
int update_with_word_word_state(speller_word_state *state, const char *word);   // 1, or 0 when no memory
// Makes input the word's input automaton: one use taken of it (when its owner is 0), the
// previous one given back through its rmO. Null drops the current one.
void set_input_speller_word_state(speller_word_state *state, fso *input);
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
int assert_struct_word_engine(const speller_word_engine *engine);           // always 1
// The memory report on stream; its total, or 0 after "memory function not defined\n" when
// the input automaton has no memory function.
uint64_t display_memory_speller_word_engine(FILE *stream, const speller_word_engine *engine);
// Queue records (speller_heap_entry) by cost: 1 when a's is lower, -1 when higher, 0 when equal.
int spell_state_cmp(const void *a, const void *b);
// Room for at least bytes of dictionary transitions (a dictionary state with more than 340
// of them); the old content is kept. 1, or 0 when no memory (the buffer is unchanged).
int ensure_dict_transitions_speller_word_engine(speller_word_engine *engine, uint32_t bytes);
// Pushes one pair (cost 0, flag 0) onto the queue; a full queue first grows, keeping its
// records, to twice its size but at most limit records, so that a walk allowed limit
// pushes never loses one. 1, or 0 when the queue holds limit records or no memory was left
// (the memory error raised; the queue unchanged).
int push_pair_speller_word_engine(speller_word_engine *engine, int32_t sequence, uint32_t position, int32_t state,
                                  uint32_t limit);

// ---------------------------------------------------------------- phonetic labelling
// Labels band 1 of the word state's input automaton with the word's phonetic code (the
// speller core's gene map). 1, or 0 when there is no input automaton, core or code.
int apply_phonetic(speller_word_state *state, const speller *speller, const speller_phase *phase);
// The labelling proper: a transition leaving a state at depth d (the root at 1) gets
// code[d - 1]; past the code's end the label stays. 1, or 0 without an input automaton.
int apply_basic_phonetic(speller_word_state *state, const char *code, const speller *speller, const speller_phase *phase);
void remove_epsilon_string(char *text);   // drops every '-'
