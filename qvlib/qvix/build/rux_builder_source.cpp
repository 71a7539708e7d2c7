// The live builder's source row: the builder's view stands in for the stored tables.
#include "qvix/build/rux_builder_source.h"

#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_source.h"
#include "qvstd/dl_tab.h"

namespace {

// Answers an index's questions about documents, terms and postings from the builder attached to
// it. set_builder_source_rux stores the builder and the slot table together, and the functions
// here are reached through that table. The document and term columns are the builder's view
// fields, which make_view_rux_builder and make_term_view_rux_builder fill, so the view has to be
// made before those slots are of use. release_live ends the arrangement.
rux_docs *docs_live(const rux *index) { return index->builder->docs; }
uint32_t nb_terms_live(const rux *index) { return index->builder->nb_terms; }
const uint32_t *term_df_live(const rux *index) { return index->builder->term_df; }
const uint32_t *term_last_doc_live(const rux *index) { return index->builder->term_last_doc; }
int32_t context_level_live(const rux *index) { return index->builder->context_level; }
tokenizer_o *tokenizer_live(const rux *index) { return index->builder->tokenizer; }

// Over a main index the set's record answers; alone, the builder's flag.
int32_t has_concordance_live(const rux *index)
{
    return index->docs == nullptr ? index->builder->has_concordance : index->has_concordance;
}

void term_statistics_live(rux_term_statistics *out, const rux *index)
{
    const rux_builder *b = index->builder;
    out->global_df = b->global_df;
    // Without a table the count is 0 too, so a reader that goes by the count does not touch the
    // null pointer.
    out->nb_global_df = b->global_df != nullptr ? b->nb_terms : 0;
    out->stat_nb_docs = b->stat_nb_docs;
}

// What the builder's term iterators read: the set's figures.
void set_statistics_live(rux *index, uint32_t *global_df, uint32_t stat_nb_docs)
{
    // Only the pointer is kept, so the caller's table must outlive its use here and have an entry
    // for each term id below nb_terms.
    index->builder->global_df = global_df;
    index->builder->stat_nb_docs = stat_nb_docs;
}

uint64_t copy_postings_live(d_string *out, const rux *index, uint32_t term)
{
    return mmap_load_toc_from_builder_chunk_rux_builder(out, index, term, nullptr);
}

int32_t auth_type_live(const rux *index, uint32_t vdoc)
{
    const rux_builder *b = index->builder;
    // A vdoc past the end of the table gets the same answer as a builder without access data.
    if (b->has_auth != 0 && b->auth_types != nullptr && vdoc < b->auth_types->size)
        return get_at_dl_tab(b->auth_types, vdoc);
    return RUX_AUTH_TYPE_NOT_STORED;
}

// A live builder matches field names by their start.
int info_field_live(d_string *value, const rux *index, uint32_t vdoc, const char *field)
{
    return info_field_of_text_rux_builder(value, get_info_rux_docs(index->builder->docs, vdoc), field);
}

int stored_live(const rux *index)
{
    (void)index;
    return 0;
}

void release_live(rux *index, int32_t owner)
{
    // The view is found through the builder and borrows its tables, so it goes first.
    free_view_rux_builder(index->builder);
    rm_rux_builder(index->builder, owner);
    index->builder = nullptr;
}

}  // namespace

const rux_source_slots rux_builder_source_slots = {
    .docs = docs_live,
    .nb_terms = nb_terms_live,
    .term_df = term_df_live,
    .term_last_doc = term_last_doc_live,
    .context_level = context_level_live,
    .has_concordance = has_concordance_live,
    .tokenizer = tokenizer_live,
    .term_statistics = term_statistics_live,
    .set_statistics = set_statistics_live,
    .copy_postings = copy_postings_live,   // no skip pairs: the chunk file has none
    .auth_type = auth_type_live,
    .info_field = info_field_live,
    .stored = stored_live,
    .release = release_live,
};

void set_builder_source_rux(rux *index, rux_builder *builder)
{
    // A builder installed earlier is only forgotten here, not freed; its release is up to the
    // caller.
    index->builder = builder;
    index->source = builder != nullptr ? &rux_builder_source_slots : nullptr;
}
