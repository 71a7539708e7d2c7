// rux_load_demand: the index a request names, loaded for that request only into the query
// engine that serves it: a dynamic remote set read from P.vid, or an index a builder server
// keeps, read under its lock file. The loader record and the kinds it loads at start-up are
// the index's (rux_loader.h); this side holds what a request's engine keeps of them.
#pragma once

#include <cstdint>

struct rux;
struct rux_engine;

// Loads, for one request, the index it names (prefix, a request-named prefix resolved under
// the index root) into the engine: a dynamic remote set read from P.vid into the engine's own
// copy, or an index kept by a builder server (P.sidx or P.bdr) under the read lock of its
// lock file, waited for at most the builder-lock wait. The engine's on-demand index, or null.
rux *load_index_on_demand_rux(rux_engine *engine, rux *index, const char *prefix);
// The index a request searches: the engine's copy of the dynamic remote set read for this
// request when index is the shared record of such a set (which never holds components), the
// engine's on-demand index when index is null, else index itself. Borrowed.
rux *current_index_rux(rux_engine *engine, rux *index);
// Empties the engine's dynamic remote set's prefix and clears the on-demand flag, so that
// the next request reads P.vid again.
void unload_dynamic_vsvr_rux(rux_engine *engine, rux *index);
// After a request: releases the on-demand index and its lock, clears both pools and the
// engine's loader. The engine's dynamic remote set stays for reuse.
void release_on_demand_rux(rux_engine *engine);
// Frees everything on-demand loading gave the engine (its loader, pools and indexes).
void rm_on_demand_rux(rux_engine *engine);
// How long on-demand loading waits for a builder server's read lock, in milliseconds
// (default 30,000); set before threads start.
void set_builder_lock_wait_rux(int32_t milliseconds);
