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
// table); term ids stay. The result shares second's word table; a parent table takes
// second's own words and is what <new_prefix>.alph holds.
rux *union_rux_without_alph_merge(rux *first, rux *second, const char *new_prefix);
// Both forms: the result is new (use count 0), shares first's tokenizer and second's field
// mapping (first's when second has none), has no global frequencies and a statistics
// document count of 0. Null after a line on the error log for an index that is not a
// local file index, indexes of different context levels, document tables that do not
// unite, or a .toc .ctx or .ccd that cannot be written. A first word that changes id
// ("wrong mapping for main index alph\n"), a first posting that cannot be laid out again
// ("wrong estimate\n"), postings that contradict their tables or a lack of memory end the
// process with status 1; with an error trap set on the calling thread (pup_exception.h) they
// are raised instead and the union gives null (what it wrote under new_prefix is the caller's
// to remove). The inputs are only read (first's word table grows when it is second's parent).
