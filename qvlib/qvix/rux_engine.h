// rux_engine: the scratch space of one thread that answers queries, never shared between
// threads and so never locked. So far it carries what the index tables and the constraint
// tests take from it: the string pool their lookups borrow scratch strings from, and the
// scratch tables and strings of the search loops.
#pragma once

#include <cstdint>

#include "qvstd/string_pools.h"

struct d_string;
struct dl_tab;

constexpr uint32_t RUX_ENGINE_NB_TABS = 11;
constexpr uint32_t RUX_ENGINE_NB_STRINGS = 5;
// The constraint tests own the last scratch table and string, so a search loop that holds
// the others while it calls them keeps its contents.
constexpr uint32_t RUX_ENGINE_CONSTRAINT_TAB = RUX_ENGINE_NB_TABS - 1;
constexpr uint32_t RUX_ENGINE_CONSTRAINT_STRING = RUX_ENGINE_NB_STRINGS - 1;

struct rux_engine {
    dl_tab *tabs[RUX_ENGINE_NB_TABS];          // 100 entries each
    d_string *strs[RUX_ENGINE_NB_STRINGS];     // 100 bytes each
    ds_engine *strings;   // scratch strings of the word table's lookups
};

rux_engine *init_rux_engine();                     // new engine; null when no memory
void rm_rux_engine(rux_engine *engine, int32_t owner);   // frees it and its pools; null passes
