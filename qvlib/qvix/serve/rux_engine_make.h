// Making and freeing the query engine, and the scratch it lends out by the table: the
// engine holds scratch of every step of answering a request, so it is made where all of
// them are known.
#pragma once

#include <cstdint>

#include "qvix/index/rux_engine.h"

struct query_speller;
struct rux_result;
struct sheap;

// Life cycle. init_ gives null when no memory. rm_ releases every member (the speller
// engine together with the given speller), then the record; null passes.
rux_engine *init_rux_engine();
void rm_rux_engine(rux_engine *engine, query_speller *speller, int32_t owner);
void rm_rux_engine(rux_engine *engine, int32_t owner);   // the same without speller
void free_rux_engine(rux_engine *engine, int32_t owner);

// After a request, once nothing of it is read any more: the scratch a large request grew past
// RUX_ENGINE_KEEP (the parsers' stacks and token texts, the request tree, the request line
// and the scratch strings) goes back to its first size, so a worker returns to the memory
// it had before. What stayed within the bound is kept for the next request. 1 when anything
// was given back.
constexpr uint32_t RUX_ENGINE_KEEP = 65536;
int give_back_scratch_rux_engine(rux_engine *engine);

// The engine's table of at least n result sets (or sorted heaps with room for size
// entries): the table held when it is large enough, else a table of n new ones replacing
// it. Null when no memory (the old table is then gone as well).
rux_result **get_rux_result_set_rux_engine(rux_engine *engine, uint32_t n);
sheap **get_sheap_set_rux_engine(rux_engine *engine, uint32_t size, uint32_t n);
