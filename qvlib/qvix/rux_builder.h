// rux_builder: the live index builder as the loaded index sees it: the members its
// accessors read. The builder itself grows these while documents come in.
#pragma once

#include <cstdint>

struct d_string;
struct tokenizer_o;
struct rux_docs;

struct rux_builder {
    tokenizer_o *tokenizer;
    rux_docs *docs;                // per-document and per-virtual-document columns
    int32_t has_concordance;
    int32_t context_level;
    uint32_t nb_terms;
    // Per term (nb_terms entries each, or null): what the term iterators read.
    uint32_t *term_df;             // postings of each term; 0 for a term the builder has not seen
    uint32_t *term_last_doc;       // the doc of each term's last posting
    d_string **term_postings;      // each term's posting bytes as its chunk files hold them
    uint32_t stat_nb_docs;         // document count of a set for inverse frequencies; 0 alone
    uint32_t *global_df;           // per term over a set, or null
};

// Releases the builder record; the members it points at belong to the builder.
void rm_rux_builder(rux_builder *builder, int32_t owner);

// Appends the term's posting bytes to buffer; the number of bytes loaded (0 for a term the
// builder does not hold, or when buffer could not grow).
uint64_t mmap_load_toc_from_builder_chunk_rux_builder(d_string *buffer, const rux_builder *builder, uint32_t term);
