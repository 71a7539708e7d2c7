// speller_suggestions: the words proposed for one input word with their costs. The search
// fills one list per phase, the phase loop merges it into the word's accumulated list, and
// the accumulated list is formatted into the flat form every speller hands out: the words
// one after another in one string, a table of their start offsets and optionally of their
// costs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/keyed_heaps.h"

struct d_string;

constexpr uint32_t SUGGESTIONS_UNORDERED = 0;
constexpr uint32_t SUGGESTIONS_INDEX_SORTED = 1;     // index holds the items by ascending cost
constexpr uint32_t SUGGESTIONS_ITEMS_ASCENDING = 2;  // the items themselves ascend (after a merge)

struct speller_suggestion {
    d_string *word;
    float cost;
};

struct speller_suggestions {
    uint32_t count;                      // use count
    int32_t owner;
    uint32_t nb_solutions;               // suggestions held
    int32_t order_state;                 // SUGGESTIONS_*
    float maxcost;                       // shown by the display; 0
    float mincost;
    speller_suggestion *items;           // in insertion order
    uint32_t capacity;                   // items allocated, each with its own string
    heap sorter;                         // no storage of its own: sorts index
    speller_suggestion **index;          // after ordering: the items by ascending cost
    uint32_t index_capacity;
};
