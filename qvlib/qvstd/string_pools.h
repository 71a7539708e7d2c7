// Per-thread pools of scratch strings (ds_engine) and scratch string vectors (dds_engine),
// for code that needs a temporary string or vector on every call of a loop. Unlike the
// table pools of object_pools.h, an object is emptied when it is handed out. A pool
// belongs to one thread and never locks; its objects go when the pool is removed.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"

struct d_string;
struct d_strings;

using ds_engine = object_engine;
using dds_engine = object_engine;

// Strings, made with init_d_string(100). Create: an empty pool, null when a memory handler
// returned. Hand out: an empty string (a reused one keeps its buffer), null when none could
// be made. Give back: a string this pool did not make is ignored. Remove: count first, as
// object_pools.h; frees every string the pool made.
ds_engine *init_ds_engine();
d_string *get_ds_ds_engine(ds_engine *engine);
void release_ds_ds_engine(ds_engine *engine, d_string *s);
void rm_ds_engine(ds_engine *engine, int32_t owner);
// Free strings of the pool whose capacity passed most go back to the size they were made
// with (shrink_d_string); handed-out ones are left alone. 1 when one did. Null passes.
int trim_ds_engine(ds_engine *engine, uint64_t most);

// String vectors, made with init_d_strings(100) and carrying the owner tag 0; the same
// contracts as the string pool.
dds_engine *init_dds_engine();
d_strings *get_dds_dds_engine(dds_engine *engine);
void release_dds_dds_engine(dds_engine *engine, d_strings *v);
void rm_dds_engine(dds_engine *engine, int32_t owner);
