// The live builder as an index source: a builder-only index answers from the builder's view
// (make_view_rux_builder) and reads a term's postings from the builder's chunk file.
#pragma once

struct rux;
struct rux_builder;
struct rux_source_slots;

extern const rux_source_slots rux_builder_source_slots;

// Installs builder as the index's source; the index owns it from here on (rm_rux frees the
// view and the builder). Null detaches it.
void set_builder_source_rux(rux *index, rux_builder *builder);
