// rux_engine: the scratch space of one thread that answers queries, never shared between
// threads and so never locked. So far it carries what the index tables take from it: the
// string pool their lookups borrow scratch strings from.
#pragma once

#include <cstdint>

#include "qvstd/string_pools.h"

struct plmr;
struct rux;
struct rux_loader;

struct rux_engine {
    ds_engine *strings;   // scratch strings of the word table's lookups
    // The index a request names, loaded for that request only (made on first use).
    rux_loader *loader;
    plmr *demand_record_pool;
    plmr *demand_alph_pool;
    rux *demand_index;
    int32_t on_demand;    // 1 once the dynamic remote configuration was read for this request
};

rux_engine *init_rux_engine();                     // new engine; null when no memory
void rm_rux_engine(rux_engine *engine, int32_t owner);   // frees it and its pools; null passes
