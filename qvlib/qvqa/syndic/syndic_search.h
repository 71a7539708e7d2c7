// The search that matches a question against the dictionary keys: breadth first over pairs
// (question lattice state, dictionary automaton state), the heaviest pair that ends both
// winning.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct fso;
struct syndic_engine;

// A transition of the question lattice: a word (weight 1000) or a concept span (its type's weight).
struct syndic_lattice_edge {
    int32_t from;
    int32_t to;
    int32_t letter;
    int32_t weight;
};

constexpr int32_t SYNDIC_WORD_WEIGHT = 1000;

// Keys as a trie of letters; state 0 is the start; type is the entry number plus 1 at the
// end of a key, else 0.
struct syndic_trie {
    std::vector<std::map<int32_t, int32_t>> next{1};
    std::vector<int32_t> type{0};
};

// Adds the key (letters ended by SYNDIC_END) for entry; a key already present keeps its
// first entry.
void add_key_syndic_trie(syndic_trie *trie, const int32_t *letters, int32_t entry);
// The trie as a one-band automaton (state types kept); null when memory ran out.
fso *fso_of_syndic_trie(const syndic_trie &trie);

// An empty two-band automaton for question lattices (band 0 letters, band 1 weights).
fso *init_lattice_syndic();
// Replaces the lattice's content by states 0..nb_states-1 (the last one final, type 5) and
// the edges that run forward inside them. 1, or 0 when memory ran out.
int fill_lattice_syndic(fso *lattice, const std::vector<syndic_lattice_edge> &edges, int32_t nb_states);

struct syndic_match {
    int32_t entry = -1;
    int32_t weight = 0;
    std::vector<int32_t> path;   // lattice states from 0 to the last one, one per key token boundary
};

// Pairs start at (0, 0). 1 with the best match (the first found among equal weights), 0
// when no key covers the whole lattice. The dictionary's final state types are entry + 1.
int inter_fso_syndic(syndic_match *match, fso *lattice, fso *dictionary, syndic_engine *engine);
