// The postings a live builder hands to the term iterators.
#include "qvix/rux_builder.h"

#include "qvstd/d_string.h"

uint64_t mmap_load_toc_from_builder_chunk_rux_builder(d_string *buffer, const rux_builder *builder, uint32_t term)
{
    if (term >= builder->nb_terms || builder->term_postings == nullptr || builder->term_postings[term] == nullptr)
        return 0;
    const d_string *bytes = builder->term_postings[term];
    if (memcat_d_string(buffer, bytes->buff, bytes->length) == 0)
        return 0;
    return bytes->length;
}
