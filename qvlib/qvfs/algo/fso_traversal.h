// Walks over the states of any fso through its X interface: breadth-first levels from the
// start state, a depth-first search with discovery and finishing callbacks and cycle
// detection, the topological order of the states reachable from 0 (or of every state),
// renumbering in that order, and the acyclicity and numbering tests. State 0 is the start.
// Nothing here keeps state between calls; several threads may walk one loaded automaton.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;

// Colours of the depth-first search, one byte per state.
constexpr uint8_t DFS_WHITE = 0;   // not yet seen
constexpr uint8_t DFS_GREY = 1;    // on the current path
constexpr uint8_t DFS_BLACK = 2;   // finished

// The current path of a depth-first search: the states from the start down, each with a
// copy of its transition iterator (sizeTransX bytes, in a place of iter_bytes).
struct npath {
    fso *f;
    uint32_t size;            // entries allocated
    uint32_t depth;           // entries in use
    uint32_t iter_bytes;      // sizeTransX raised to a multiple of 8
    uint32_t *states;
    uint8_t *live;            // 1 while the entry's iterator stands on a transition
    unsigned char *iters;     // size × iter_bytes
    uint32_t length;          // transitions of the current accepted path (fso_paths)
};
npath *init_npath_fso(fso *f, uint32_t n);    // room for n entries; null without memory
int adapt_size_npath_fso(npath *p, uint32_t n);   // room for at least n; 1, or 0 without memory
void rm_npath_fso(npath *p);                  // null passes

// Breadth-first search callbacks: (source state, counter).
using bfs_callback = void (*)(uint32_t state, uint32_t counter);
// Depth-first search callbacks: (state, time, user data).
using dfs_callback = void (*)(uint32_t state, uint32_t time, void *user);

// The largest breadth-first level (transitions on a shortest path from 0) of the states
// reachable from 0; 0 for an automaton without states. levels, when given, is grown to
// nb_states and receives each reached state's level, QV_NONE for the others. The discovery
// callback gets (0, 0) for the start, then (source, counter) for each newly seen target;
// the scan callback gets (source, counter) after each transition examined; the counter
// rises at each discovery and each transition.
uint32_t breath_first_search_fso(dl_tab *levels, fso *f, bfs_callback on_discovery, bfs_callback on_scan);
uint32_t depth_fso(dl_tab *levels, fso *f);
// The depth d; entries 0 to d of table hold the number of reachable states at each level.
// The table is grown to nb_states + d + 1 and its other entries are work space.
uint32_t depth_histo_fso(dl_tab *table, fso *f);

// Depth-first search: 1 when no cycle was met, else 0; *count (when given) the states
// finished. Both time tables, when given, are grown to 2 nb_states and receive discovery
// and finishing times by state (times start at 1 and rise at each discovery and finish).
// With start_only the search starts from 0 alone; otherwise from every white state in
// number order.
int depth_first_search_fso(dl_tab *discovery, dl_tab *finishing, fso *f, dfs_callback on_discovery,
                           dfs_callback on_finish, void *user, int start_only, uint32_t *count);
// The two steps of a search from one start, for callers that keep their own tables:
// colours has a byte per state, the time tables (when given) are indexed by state, *time
// and *finished run across starts, *acyclic drops to 0 at a cycle. Each returns 1 while the
// search from start goes on (one more state finished) and QV_NONE when start has finished.
uint32_t first_path_dfs_fso(npath *path, fso *f, uint32_t start, uint8_t *colours, dl_tab *discovery,
                            dl_tab *finishing, uint32_t *time, int *acyclic, dfs_callback on_discovery,
                            dfs_callback on_finish, void *user, uint32_t *finished);
uint32_t next_path_dfs_fso(npath *path, fso *f, uint8_t *colours, dl_tab *discovery, dl_tab *finishing,
                           uint32_t *time, int *acyclic, dfs_callback on_discovery, dfs_callback on_finish,
                           void *user, uint32_t *finished);

// Topological order: the finishing callback puts each finished state at the current
// position, from nb_states - 1 down, so k visited states take positions nb_states - k to
// nb_states - 1.
struct topo_order {
    dl_tab *rank;       // state -> position, QV_NONE when not visited
    dl_tab *order;      // position -> state
    uint32_t position;  // the next position given
};
void final_topo_sort_fso(uint32_t state, uint32_t time, void *order_record);
// The acyclicity result; rank and order are grown to nb_states (rank first filled with
// QV_NONE); *count the states placed. From 0 alone unless all_states is set.
int topo_sort_fso(dl_tab *rank, dl_tab *order, fso *f, uint32_t *count, int all_states);
// The part of f reachable from 0, renumbered in topological order, into result (emptied
// first) or a new automaton of f's kind; props copied with the acyclic flag of the search,
// which *acyclic (when given) receives too. Null when no result could be made or the copy
// could not be completed (no memory), also when result was given.
fso *reorder_topo_sort_fso(fso *result, fso *f, int *acyclic);
// 1 for an automaton without states; otherwise whether no cycle is reachable from 0.
int is_acyclic_fso(fso *f);
// 1 when every transition goes to a higher-numbered state; otherwise 0 with the first
// offending transition's source and target (states in number order, transitions in order).
int is_topo_order_fso(fso *f, uint32_t *bad_state, uint32_t *bad_target);
