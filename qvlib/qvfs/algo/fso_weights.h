// One band's letters seen as costs or weights, over any fso: the number of occurrences of
// a letter along paths (the product of an automaton with that counter, its smallest and
// largest cost, the paths of smallest cost), the best signed weight of an acyclic
// automaton with the paths that reach it, and the unfolding of an automaton into states
// that remember the weight read so far. Results are written through the editing slots.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct lset;
struct slp;

// The product of source with a counter of letter on band into result (emptied first):
// result state i stands for the pair (state, cost) numbered i in set, (0, 0) first; costs
// receives each result state's cost. A counted transition from cost c is dropped when limit
// (QV_NONE: none) is given and c is at least limit, or with minimal when c + 1 is at least
// the best final cost so far. The smallest cost of a final product state (QV_NONE when
// none is reached) is returned and stored in *best; *largest gets the largest cost of any
// product state. Without minimal or limit the product is infinite when the letter lies on
// a cycle: that raises "The counted letter lies on a cycle: its cost has no bound\n" and
// gives QV_NONE.
uint32_t cost_char_path_fsobject(fso *result, dl_tab *costs, fso *source, uint32_t letter, uint32_t band,
                                 int minimal, lset *set, uint32_t limit, uint32_t *best, uint32_t *largest);
// The fewest occurrences of letter on band over the accepted paths; QV_NONE when none.
uint32_t min_cost_path_fso(fso *source, uint32_t letter, uint32_t band);
// The largest cost reached by any state of the unpruned product (QV_NONE after the cycle
// error or when no scratch automaton could be made).
uint32_t max_cost_path_fso(fso *source, uint32_t letter, uint32_t band);
// A new automaton of source's kind accepting only the accepted paths with the fewest
// occurrences of letter; null when none could be made.
fso *best_paths_fso(fso *source, uint32_t letter, uint32_t band);
// The same into the caller's result, cost table and set; returns the fewest occurrences.
uint32_t best_paths_fso_buff(fso *result, fso *source, uint32_t letter, uint32_t band, dl_tab *costs, lset *set);
// The best total of the band's letters (signed 32-bit) over the accepted paths of an
// acyclic source: the largest with largest set, else the smallest; QV_NONE as a signed
// value when no final state is reachable, or after "The automaton has a cycle: no best
// weight\n". With a result, it receives exactly the paths that reach that total.
int32_t best_signed_weight_acyclic_fso_buff(fso *result, fso *source, uint32_t band, int largest);
// source unfolded into states (state, weight read so far), each transition's band letter
// rewritten from the weights (see the source); into result or a new automaton of source's
// kind. Null when no result could be made, or after "The weights of a cycle do not add up
// to 0: the unfolding has no end\n" for a source whose reachable cycles would unfold forever.
fso *add_prefix_weight_fsobject(fso *result, fso *source, uint32_t band);
// The same with the caller's pair set; 1, or 0 when the set or result failed.
int add_prefix_weight_fsobject_buff(fso *result, fso *source, uint32_t band, slp *pairs);
