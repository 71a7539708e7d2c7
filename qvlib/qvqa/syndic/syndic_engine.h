// syndic_engine: one thread's scratch for parsing questions with a shared synonym
// dictionary: the concept engine, the search queue and the entry and parse reused for every
// equivalent. Never shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_parse.h"

struct concepts_context;
struct concepts_engine;

constexpr int32_t ISYN_FIFO_ROOM = 10000;   // items a new queue holds before it grows

using isyn_item = std::array<int32_t, 4>;

// A first-in first-out queue of four-integer items over a ring that doubles when full.
struct isyn_fifo {
    std::vector<isyn_item> ring;
    size_t head = 0;
    size_t size = 0;
};

isyn_fifo *init_isyn_fifo();
// The number of items after the push; 0 when memory ran out (the item is not queued).
int32_t push_isyn_fifo(isyn_fifo *q, int32_t a, int32_t b, int32_t c, int32_t d);
// 1 with the oldest item taken out, 0 when the queue is empty (outputs untouched).
int pop_isyn_fifo(int32_t *a, int32_t *b, int32_t *c, int32_t *d, isyn_fifo *q);
void clear_isyn_fifo(isyn_fifo *q);
void free_isyn_fifo(isyn_fifo *q);

struct syndic_engine {
    int32_t count = 0;
    int32_t owner = 0;
    concepts_engine *concepts = nullptr;    // owned
    concepts_context *context = nullptr;    // owned: a copy of context_source's
    const concepts_context *context_source = nullptr;   // the dictionary context copied, not held
    std::string pool;                       // scratch text
    isyn_fifo *queue = nullptr;             // owned
    std::vector<isyn_item> trail;           // search items already taken from the queue
    std::unordered_map<uint64_t, int32_t> reached;   // (lattice, dictionary) pair to its best weight
    syndic_entry scratch_entry;
    syndic_parse scratch_parse;
};

syndic_engine *init_syndic_engine();
void rm_syndic_engine(syndic_engine *engine, int32_t owner);
