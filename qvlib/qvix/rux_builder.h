// rux_builder: the live index builder as the loaded index sees it: the members its
// accessors read. The builder itself grows these while documents come in.
#pragma once

#include <cstdint>

struct tokenizer_o;
struct rux_docs;

struct rux_builder {
    tokenizer_o *tokenizer;
    rux_docs *docs;                // per-document and per-virtual-document columns
    int32_t has_concordance;
    int32_t context_level;
    uint32_t nb_terms;
};

// Releases the builder record; the members it points at belong to the builder.
void rm_rux_builder(rux_builder *builder, int32_t owner);
