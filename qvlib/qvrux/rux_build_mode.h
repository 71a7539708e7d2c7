// The -build run mode of _rux_mox: makes an index builder from the options, builds the index
// of its collection and saves the builder state (-chunk_only), the index files with their
// memory images (-mmap), or the index files rewritten without the documents marked deleted.
// Through the diagnostics sink (standard error by default): progress (redrawn in place when
// io says the diagnostics land on a terminal, else as lines with -log_level), the listed
// files passed over by cause, and one summary line (documents, bytes, words, seconds, index
// size).
#pragma once

struct at_val;
struct rux_engine;
struct rux_io;

// The exit status: 0 once the mode ran (a builder that cannot be made ends it quietly), 1
// when the build or its saving failed; a failed build leaves no index files behind.
int run_build_mode_rux(const at_val *options, rux_engine *engine, const rux_io *io);
