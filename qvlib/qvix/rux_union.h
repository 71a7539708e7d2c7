// Union of two loaded local indexes: the second is appended to the first and the combined
// file set is written under a new prefix. Documents, virtual documents and contexts of the
// second follow those of the first; nothing is merged by URL. The inputs are only read.
#pragma once

struct rux;
struct rux_engine;

// Appends second to first into a new index under new_prefix (writes .alph .toc and, when they
// apply, .ccd .expo .ctx; the caller saves .idx with save_rux). Merges word tables when merge
// is set or second's word table is a mapped image, else as union_rux_without_alph_merge.
rux *union_rux(rux *first, rux *second, const char *new_prefix, int merge, rux_engine *engine);
// Both indexes number terms in one space (second built on, or parented by, first's word
// table); term ids stay. The result shares second's word table.
rux *union_rux_without_alph_merge(rux *first, rux *second, const char *new_prefix);
