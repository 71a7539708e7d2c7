// The unindexer: what each virtual document of a loaded local index looked like when it was
// indexed, printed as text from the index alone. Per virtual document, in order: its URL,
// dates, sort key and coordinates, then its fields in byte order of their names, each field
// with its concordance texts, info values, integer values, Boolean values and the tokens
// the postings hold for it (position and word, in position order). Standard Boolean terms
// ("stbt-") and Boolean terms are never printed as tokens.
#pragma once

#include <cstdint>
#include <cstdio>

struct rux;
struct rux_engine;

constexpr uint32_t RUX_UNINDEX_CHUNK_SIZE = 100000;   // virtual documents per token table

// Prints the whole index on out. The tokens of chunk_size virtual documents share one table;
// the output does not depend on it. engine (may be null) lends the concordance's scratch;
// prefix is carried only. 1; 0 after a line on the error log: nothing printed for a chunk
// size of 0, an index that is not a local file index or postings that contradict their
// tables; the text cut short when out refused a write.
int unindex_to_rux(FILE *out, const rux *index, rux_engine *engine, const char *prefix, uint32_t chunk_size);
// The same through the diagnostics sink, as output for the user.
int unindex_rux(const rux *index, rux_engine *engine, const char *prefix, uint32_t chunk_size);
