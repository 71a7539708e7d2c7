// AT_L44 entry points over the generic algorithms: each wraps the automaton in a temporary
// fso record, calls the algorithm and releases the record, so use counts are unchanged.
// Minimisation is in at_l44_minimise.h.
#pragma once

#include <cstdint>

struct at_l44;
struct dl_tab;
struct lset;

// dst (cleared; it takes a's alphabet when it has none), or a new automaton of a's state
// count over a's alphabet when null, takes a's props and receives a determinised
// (det_fsobject). dst, or null when none could be made.
at_l44 *det_at_l44(at_l44 *dst, at_l44 *a);
// A new automaton over a's alphabet holding a's accepted paths with the fewest occurrences
// of letter (best_paths_fso_buff on band 0); null when none could be made.
at_l44 *best_paths_at_l44(at_l44 *a, uint32_t letter);
// The same into dst (cleared) with the caller's cost table and set; the fewest occurrences.
uint32_t best_paths_at_l44_buff(at_l44 *dst, at_l44 *a, uint32_t letter, dl_tab *costs, lset *set);
