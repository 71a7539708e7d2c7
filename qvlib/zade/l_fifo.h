// l_fifo: first-in first-out queue of 32-bit integers for breadth-first walks and the
// failure functions of the automaton libraries. Nodes live in a pooled memory region and
// popped nodes are recycled, so a walk allocates at most as many nodes as were ever queued
// at once. An optional maximum makes push refuse. A FIFO belongs to one thread.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct plmr;

constexpr uint32_t L_FIFO_REGION_BLOCK = 100;   // block size of the region a FIFO makes for itself

struct l_fifo_node {
    int32_t value;
    l_fifo_node *older;     // toward the oldest node; also the link of the recycled list
    l_fifo_node *newer;     // toward the newest node
};

static_assert(sizeof(l_fifo_node) == 24);   // the size every node takes from the region

struct l_fifo {
    uint32_t count;         // reference count, 0 at creation
    int32_t owner;          // owner tag, 0 at creation
    uint32_t max_elts;      // QV_NONE: no limit
    uint32_t nb_elts;
    l_fifo_node *newest;
    l_fifo_node *oldest;
    l_fifo_node *recycled;  // popped nodes, chained through older
    plmr *region;           // where the nodes come from
    uint32_t own_region;    // 1 when the FIFO made the region (and its record is on the heap)
};

// Life cycle. Constructors give null only when memory ran out.
// With a region, the record and the nodes come from it and the FIFO goes with the region;
// without one, the record is on the heap and the FIFO makes its own region.
l_fifo *init_l_fifo(plmr *region);
l_fifo *init_with_max_elt_l_fifo(uint32_t max_elts);   // own region; QV_NONE: no limit
// Own region: frees the region and the record. In a caller's region: nothing to free,
// the region keeps the memory. Null passes.
void free_l_fifo(l_fifo *fifo);
// Owner first: nothing unless owner matches; frees at a count below 2, else lowers it.
void rm_l_fifo(l_fifo *fifo, int32_t owner);
// Empties the FIFO. Its own region is cleared; in a caller's region the nodes are kept
// for reuse instead, since the region may hold other objects.
void clear_l_fifo(l_fifo *fifo);

// Queue operations.
int push_l_fifo(l_fifo *fifo, int32_t value);   // 1, or 0 when full (count = maximum) or memory ran out
int32_t pop_l_fifo(l_fifo *fifo);               // the oldest value, or QV_NONE when empty
int is_empty_l_fifo(const l_fifo *fifo);        // 1 when empty, else 0
uint32_t nb_elt_l_fifo(const l_fifo *fifo);
