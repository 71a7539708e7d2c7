// shortest_path: the cheapest path from state 0 of an automaton to its first accepting state,
// costs read from one band's labels. The Japanese and Chinese lattice segmenters run it over
// their position graphs; it works on any fso with the X transition interface and changes
// nothing in it. Per-call scratch only: one automaton may be searched by many threads.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;

constexpr uint32_t SHORTEST_PATH_UNIT_COST = 100000000;   // band value: every transition costs 1
constexpr uint32_t SHORTEST_PATH_LABEL_BANDS = 10;        // label groups this wide need no allocation

// Dijkstra from state 0, stopping at the first accepting (non-zero type) state that leaves
// the queue. A transition costs its label in band, read unsigned, or 1 when band is
// SHORTEST_PATH_UNIT_COST. Distances add up in 64 bits, so every reachable accepting
// state is found whatever the path's total cost.
// Tie rule: among equal distances the lower state leaves the queue first, and a state keeps
// the predecessor that first gave it its distance (an equal cost later changes nothing). So
// of two equally cheap paths, the one whose last step comes from the lower (distance, state)
// predecessor wins, and the first accepting state reached is the lowest of the cheapest.
// Writes the path's states after state 0, in order, into path from index 0 and returns
// their number; 0 when state 0 is accepting, when no accepting state is reachable, when band
// is not a band of f, or when memory ran out. When labels is not null and m states were
// written, it gets from index 0, for each consecutive pair (p, q) of path states, all bands'
// labels of the first listed transition from p to q: (m - 1) groups of spaceDim values
// (the step out of state 0 gives none).
uint32_t shortest_path_fsobject(dl_tab *path, dl_tab *labels, uint32_t band, fso *f);

// The search's arrays, kept by a caller that searches graph after graph (one thread at a
// time): once grown to the largest graph a search allocates nothing more for them.
struct shortest_path_scratch;
shortest_path_scratch *init_shortest_path_scratch();   // null without memory
void free_shortest_path_scratch(shortest_path_scratch *scratch);   // null passes
// As above, with scratch's arrays (null: arrays made for the call) and cursor, a transition
// iterator of f from its getTransX (null: one made for the call).
uint32_t shortest_path_fsobject(dl_tab *path, dl_tab *labels, uint32_t band, fso *f, shortest_path_scratch *scratch,
                                void *cursor);
