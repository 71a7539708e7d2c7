// rux_router: the word table, field mapping and tokenizer a program routes queries with, and
// two document services of the loaded index. So far it holds the Boolean terms of a virtual
// document read through the index's patch.
#pragma once

#include <cstdint>

struct dl_tab;
struct rux;

// Clears out and fills it with the Boolean term ids of virtual document vdoc, ascending:
// without a patch the document table's list; with one, the ids the patch leaves untouched
// and then the patch's own ids for vdoc. Their number (0 when no memory).
uint32_t get_bool_terms_rux(dl_tab *out, const rux *index, uint32_t vdoc);
