// mdic_germanic_search: the compound factor search. It splits a word into the factors of a
// German compound by walking a determinised loop automaton (mdic_germanic_loops) on band 0,
// reading the word's bytes as letters and, between two bytes, taking a boundary "#" (35)
// or an elision "@" (64) without reading. Best first: every byte read costs -0.05, every
// boundary +0.1, the lowest score is expanded first, and the first search state that has
// read the whole word in a final state is the answer. The bytes are used unchanged: callers
// normalise case first.
//
// The states wait in a fixed heap of GERMANIC_HEAP_CAPACITY records; a full heap loses the
// branch (the search may then fail or find a costlier split). Every search node is a state
// of the path lattice, whose numbers are 16 bits wide: a search that would need more than
// GERMANIC_MAX_NODES nodes fails there (returns 0), never wraps.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;
struct mrph_engine;

constexpr uint32_t GERMANIC_HEAP_CAPACITY = 10000;
constexpr uint32_t GERMANIC_MAX_NODES = 65536;   // lattice states, node 0 included
constexpr float GERMANIC_BYTE_STEP = -0.05f;
constexpr float GERMANIC_BOUNDARY_STEP = 0.1f;

// The fixed-size record of the heap.
struct germanic_state {
    uint32_t node;         // search node; 0 is the start, each pushed record the next number
    uint32_t position;     // index of the next byte of the word to read
    uint32_t state;        // state of the dictionary automaton
    uint32_t boundaries;   // "#" taken; kept by the no-simple-word variant only (0 otherwise)
    float score;           // lower is better; 0 at the start
};

// For the heap: 0 when the scores are equal, -1 when a's is greater, 1 otherwise (a's
// smaller, or either not a number), so the lowest score leaves first.
int germanic_state_cmp(const void *a, const void *b);

// 1 when word (NUL-terminated) was read to a final state, 0 when not. On success path holds
// the word's bytes with "#" and "@" inserted where boundaries were taken (NUL-terminated),
// boundary_states holds, for each "#" or "@" of the path in order, the automaton state it
// was taken from, then the final state as the last entry (entries from index 0; the table
// keeps its size otherwise), and *count is the number of boundaries plus 1. On failure the
// three outputs are untouched. With prefer_split a word that is both a dictionary word and
// a compound is answered as the compound. An empty word succeeds (count 1, empty path)
// exactly when the initial state is final. The heap lives in the engine (made on first use,
// emptied at every call); node tables and scratch come from the engine too.
int decode_factor_germanic_fso(d_string *path, uint32_t *count, dl_tab *boundary_states, const char *word,
                               int prefer_split, fso *automaton, mrph_engine *engine);

// The same, accepting only answers with at least one "#" boundary (the whole word is never
// read without one) and taking "#" from every state, the initial one included. It uses a
// heap of its own for the call. An "@" record keeps its parent's boundary count.
int decode_factor_nosimple_words_germanic_fso(d_string *path, uint32_t *count, dl_tab *boundary_states,
                                              const char *word, fso *automaton, mrph_engine *engine);
