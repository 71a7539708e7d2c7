// The -build run mode of _rux_mox: makes an index builder from the options, builds the index
// of its collection and saves the builder state (-chunk_only), the index files with their
// memory images (-mmap), or the index files rewritten without the documents marked deleted.
#pragma once

struct at_val;
struct rux_engine;

// The exit status: 0 once the mode ran (a builder that cannot be made ends it quietly), 1
// when saving failed.
int run_build_mode_rux(const at_val *options, rux_engine *engine);
