// The search that matches a question against the dictionary keys: breadth first over pairs
// (question lattice state, key trie state), the heaviest pair that ends both winning.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

// A transition of the question lattice: a word (weight 1000) or a concept span (its type's weight).
struct syndic_lattice_edge {
    int32_t from;
    int32_t to;
    int32_t letter;
    int32_t weight;
};

// Keys as a trie of letters; state 0 is the start; type is the entry number plus 1 at the
// end of a key, else 0.
struct syndic_trie {
    std::vector<std::map<int32_t, int32_t>> next{1};
    std::vector<int32_t> type{0};
};

// Adds the key (letters ended by SYNDIC_END) for entry; a key already present keeps its
// first entry.
void add_key_syndic_trie(syndic_trie *trie, const int32_t *letters, int32_t entry);

struct syndic_match {
    int32_t entry = -1;
    int32_t weight = 0;
    std::vector<int32_t> path;   // lattice states from 0 to the last one, one per key token boundary
};

// Lattice states run 0..nb_states-1, the last one final. 1 with the best match (the first
// found among equal weights), 0 when no key covers the whole lattice.
int search_syndic(const std::vector<syndic_lattice_edge> &edges, int32_t nb_states, const syndic_trie &trie,
                  syndic_match *match);
