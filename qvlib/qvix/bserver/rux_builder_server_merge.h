// rux_builder_server_merge: folding an index's work build and patch into its main index
// (the UNION steps), and the work builder that adding documents and merging both set up.
// The merged index is staged as P.union.* and switched in through its commit marker, under
// P's write lock; only then do the patch, the auxiliary index and the work build go.
#pragma once

#include <mutex>
#include <string>

struct rux_alph;
struct rux_builder;
struct rux_engine;

// Builds read the shared builder's configuration and tokenizers and write into them (the
// collections register their parsers in the configuration, documents count their uses of
// the tokenizers): a build, and the freeing of what it made, holds this mutex.
std::mutex &build_mutex_rux_builder_server();

// ---------------------------------------------------------------- the work builder
// The builder kept in path, or a new one (chunk size 10,000,000) when there is none; null
// after raising.
rux_builder *load_work_rux_builder_server(const std::string &path);
// Its word table: its own words (from path when present) over the main index's mapped
// P.salph, whose ids come first. New, or null after raising.
rux_alph *work_word_table_rux_builder_server(const std::string &path, const std::string &prefix);
// Borrows the shared builder's configuration, tokenizers and build settings; chunk-only.
void configure_work_rux_builder_server(rux_builder *work, const rux_builder *shared);
// Frees the work builder and what it owns, leaving the borrowed parts. Null passes.
void free_work_rux_builder_server(rux_builder *work);

// ---------------------------------------------------------------- merging
// The UNION steps without the full-mark update: 1 done (also when there was nothing to
// merge), 0 failed (raised; the main index is as it was).
int merge_rux_builder_server(const std::string &prefix, const rux_builder *shared, rux_engine *engine);
// The committed P.union.* into place and the merged parts removed; the marker goes last.
// false after raising (the marker stays, so the next command finishes it).
bool finish_merge_rux_builder_server(const std::string &prefix);
// Removes what an interrupted merge left: P.wmerge.* and the patched copy P.pch.*.
void remove_merge_scratch_rux_builder_server(const std::string &prefix);
