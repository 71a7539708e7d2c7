// AT_L13 entry points over the generic algorithms: each wraps the automaton in a temporary
// fso record, calls the algorithm and releases the record, so use counts are unchanged.
// The label statistics behind the byte Huffman codes of an AT_L13 are here too. The
// cartesian product is in at_l13_product.h, pruning in at_l13_prune.h.
#pragma once

#include <cstdint>

struct at_l13;

// dst (cleared; a new automaton of src's state count when null) takes src's props and
// receives src determinised (det_fsobject; terminal members of different types raise its
// error). dst, or null when none could be made.
at_l13 *det_at_l13(at_l13 *dst, at_l13 *src);
// check_min_fsobject on a: 1 when no two states share a signature, else 0 with the pair.
int check_min_at_l13(uint32_t *pos, uint32_t *other, at_l13 *a);
int is_acyclic_at_l13(at_l13 *a);   // 1 when no cycle is reachable from state 0
// The part of src reachable from 0 in topological order into dst (cleared; new when null);
// *acyclic (when given) receives whether src is acyclic. dst, or null.
at_l13 *reorder_topo_sort_at_l13(at_l13 *dst, at_l13 *src, int *acyclic);
