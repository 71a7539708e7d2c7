// The run modes of _rux_mox that rewrite or read out a whole index: -sort writes the index
// of -prefix sorted by date under -new_prefix, -unindex prints the index of -prefix (and the
// loader options) back as the documents it was built from, -chunk_size virtual documents to
// a token table (default 100000).
#pragma once

struct at_val;
struct rux_engine;

// Exit status: 0 when the index was sorted and saved; 1 after a message for a missing
// option, an index that does not load, or a sort or save that failed.
int run_sort_mode_rux(const at_val *options);
// Exit status: 0 when the whole index was printed; 1 after a message for a missing option,
// a chunk size of 0, an index that does not load or an unindexing that failed.
int run_unindex_mode_rux(const at_val *options, rux_engine *engine);
