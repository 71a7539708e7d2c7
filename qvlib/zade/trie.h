// trie: a byte trie over two integer tables, for prefix tests of query terms (paths of
// bytes) and for finding stored phrases inside a sequence of word ids (paths of 32-bit
// integers, four byte levels each). Every stored path gets a positive number in order of
// insertion. A node costs 256 cells: each step is one table read, never a search.
// A trie belongs to one thread.
#pragma once

#include <cstdint>

struct dl_tab;

constexpr uint32_t TRIE_ROW = 256;   // cells per node

struct trie {
    dl_tab *cells;         // cell k × 256 + b: the node reached from k by byte b, 0 = none
    uint32_t node_count;   // nodes created; node 0 is the root
    dl_tab *values;        // value of the path ending at node k, 0 = none
    uint32_t path_count;   // paths added; the next one gets path_count + 1
};

// Life cycle. init_ gives null when memory ran out; rm_ frees at once whatever the owner.
trie *init_trie(uint32_t n);              // room for n + 1 nodes and n values
void clear_trie(trie *t);                 // both tables zeroed, both counters 0
void rm_trie(trie *t, int32_t owner);

// Adding: the path's new number (adding a path again numbers it again), or 0 when the
// tables could not grow or the trie is full (node ids must fit the cell table's index).
uint32_t add_path_trie(trie *t, const char *text);                          // "" numbers the root
uint32_t add_long_path_trie(trie *t, const int32_t *integers, uint32_t n);

// Lookups: QV_NONE when the path leaves the trie, else the value at the node reached
// (0 when the path is only a prefix of stored ones).
uint32_t lookup_trie(const trie *t, const char *text);
uint32_t lookup_long_trie(const trie *t, const int32_t *integers, uint32_t n);
// The value of the shortest stored prefix of text (the root's first); 0 when the walk
// leaves the trie or nothing stored lies on it.
uint32_t prefix_lookup_trie(const trie *t, const char *text);

// Matching stored integer paths inside a sequence. A walk that fails before reaching a
// stored path restarts one place after where it began, so [7, 8] is found in 7 7 8.
// The first longest match: its value (QV_NONE when none), its first position in *start
// and its last in *end (written only as the scan goes).
uint32_t next_longest_match_long_trie(uint32_t *start, uint32_t *end, const trie *t, const int32_t *integers,
                                      uint32_t count);
// Cuts the sequence into segments, each its longest match from where the last ended:
// segment k covers starts[k] .. ends[k]. Gives the number of segments; the arrays need
// room for count entries (types too, in the typed form, which records each value).
uint32_t longest_match_long_trie(uint32_t *starts, uint32_t *ends, const trie *t, const int32_t *integers,
                                 uint32_t count);
uint32_t longest_match_with_type_long_trie(uint32_t *starts, uint32_t *ends, uint32_t *types, const trie *t,
                                           const int32_t *integers, uint32_t count);
