// rux_engine: the scratch space of one thread that answers queries, never shared between
// threads and so never locked. So far it carries what the index tables take from it: the
// string pool their lookups borrow scratch strings from.
#pragma once

#include <cstdint>

#include "qvstd/string_pools.h"

struct proximity_info;

struct rux_engine {
    ds_engine *strings;   // scratch strings of the word table's lookups
    proximity_info *prox_info;
};

rux_engine *init_rux_engine();                     // new engine; null when no memory
void rm_rux_engine(rux_engine *engine, int32_t owner);   // frees it and its pools; null passes
