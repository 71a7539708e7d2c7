// The builder state reader over bytes in memory, seeded by the writer. A state that reads
// must write back to bytes that read to the same state, and every reader of a live
// builder's tables and the view the loaded index reads must stay inside them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_docs.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvzp/hf_ascii.h"
#include "zade/hash_long.h"

using qv_fuzz::MemFile;

namespace {

// The written bytes double as the comparison key: two builders count as equal when the writer
// gives the same bytes for both, so no field-by-field comparison is needed.
std::string state_of(const rux_builder *builder)
{
    return qv_fuzz::bytes_written([&](FILE *file) { return write_rux_builder(file, builder) == 1; });
}

// Touches every document through the readers and the view.
void read_everything(rux_builder *builder)
{
    d_string *out = init_d_string(16);
    if (out == nullptr)
        abort();
    // Being volatile, the sum has to be stored at each step, so the compiler cannot drop the reads
    // that feed it.
    volatile size_t sink = 0;
    for (uint32_t v = 0; v < static_cast<uint32_t>(builder->nb_vdocs); v++) {
        sink = sink + strlen(get_url_rux_builder(builder, v)) + strlen(get_info_rux_builder(builder, v));
        get_info_field_rux_builder(out, builder, v, "t");
        const int32_t *ids = nullptr;
        const uint32_t n = get_bool_terms_rux_builder(&ids, builder, v);
        for (uint32_t i = 0; i < n; i++)
            sink = sink + static_cast<uint32_t>(ids[i]);
    }
    // The view is walked and freed only when it was made. It is gone again before the caller
    // writes the state, so making it must leave the stored tables unchanged.
    if (make_view_rux_builder(builder) == 1) {
        const rux_docs *docs = builder->docs;
        for (uint32_t v = 0; v < docs->nb_vdocs; v++)
            sink = sink + strlen(get_url_rux_docs(docs, v)) + strlen(get_info_rux_docs(docs, v));
        for (uint32_t d = 0; d < docs->nb_docs; d++)
            sink = sink + docs->vdoc_of_doc[d];
        free_view_rux_builder(builder);
    }
    free_d_string(out);
}

// Fills from index 0 and touches no length or count; the caller sets the matching nb_ or _length
// field itself.
void put_ints(dl_tab *table, std::initializer_list<int32_t> values)
{
    uint32_t i = 0;
    for (int32_t v : values)
        set_at_dl_tab(table, i++, v);
}

void put_sizes(dsz_tab *table, std::initializer_list<uint64_t> values)
{
    uint64_t i = 0;
    for (uint64_t v : values)
        set_at_dsz_tab(table, i++, v);
}

// Two virtual documents over three field documents and three terms; with extras, every
// optional part of the file.
rux_builder *seed_builder(bool extras)
{
    rux_builder *b = init_rux_builder(RUX_BUILDER_CHUNK_SIZE);
    if (b == nullptr)
        abort();
    // These counts say how many entries the tables below hold, so a count and its tables have to
    // change together.
    b->nb_field_docs = 3;
    b->nb_vdocs = 2;
    b->nb_local_terms = 3;
    b->term_id_bound = 10;
    // Offsets point at the first byte of each NUL-ended string: "u:a" and its NUL take 4 bytes, so
    // the second URL starts at 4 and the total is 8.
    put_ints(b->url_offsets, {0, 4});
    memcpy_d_string(b->urls, "u:a\0u:b\0", 8);
    b->urls_length = 8;
    put_sizes(b->info_offsets, {0, 12});
    // The length is explicit because the text holds NULs. The first info is 7 + 1 + 3 characters
    // and a NUL, 12 bytes, which is the second offset; "n=1" and its NUL bring the total to 16.
    memcpy_d_string(b->infos, "title=A\nt=B\0n=1\0", 16);
    b->infos_length = 16;
    put_ints(b->vdoc_of_field_doc, {0, 0, 1});
    put_ints(b->std_type_of_field_doc, {0, 1, 0});
    // The inverse of the table above: virtual document 0 starts at field document 0 and also owns
    // 1, and virtual document 1 starts at 2.
    put_ints(b->first_field_docs, {0, 2});
    put_ints(b->dates, {20010101, 20020202});
    // Document 0 has the terms at 0 and 1 (3 and 5); document 1 has the rest, from 2 up to
    // bool_terms_length (2).
    put_ints(b->bool_starts, {0, 2});
    put_ints(b->bool_terms, {3, 5, 2});
    b->bool_terms_length = 3;
    put_ints(b->term_of_local, {4, 9, 6});
    put_ints(b->last_field_doc, {2, 1, 2});
    put_ints(b->nb_flushed, {2, 1, 1});
    // Has to mirror term_of_local: local 0 is term 4, local 1 is term 9, local 2 is term 6, all
    // below term_id_bound.
    add_elt_hash_long(b->local_of_term, 4, 0);
    add_elt_hash_long(b->local_of_term, 9, 1);
    add_elt_hash_long(b->local_of_term, 6, 2);
    push_cell_long_list_set(b->chunk_records, 4, 0);
    push_cell_long_list_set(b->chunk_records, 9, 20);
    b->chunk_file_size = 40;
    if (!extras)
        return b;
    b->context_level = 2;
    b->nb_contexts = 2;
    put_sizes(b->context_offsets, {0, 9});
    put_sizes(b->first_contexts, {0, 1, 2});
    b->concordance_level = 1;
    put_sizes(b->ccd_offsets, {0, 3, 6});
    b->ccd_length = 9;
    uint32_t counts[256];
    // Counts run from 1 to 5, so no byte value is left with a zero count when the code is built.
    for (uint32_t i = 0; i < 256; i++)
        counts[i] = 1 + i % 5;
    b->ccd_code = make_hf_code_hf_ascii(counts);
    b->save_nb_doc_terms = 1;
    put_ints(b->term_counts, {4, 2});
    b->has_coords = 1;
    for (df_tab *axis : {b->x_coords, b->y_coords, b->z_coords}) {
        set_at_df_tab(axis, 0, 1.5f);
        set_at_df_tab(axis, 1, -3.0f);
    }
    memcpy_d_string(b->delete_marks, "01", 2);
    b->delete_marks_length = 2;
    b->nb_int_fields = 1;
    put_ints(b->int_fields, {7, 8});
    b->has_auth = 1;
    put_ints(b->auth_types, {1, 1});
    // Two NUL-ended strings again: "a" takes bytes 0 and 1, "bc" takes 2 to 4.
    put_sizes(b->auth_offsets, {0, 2});
    memcpy_d_string(b->auths, "a\0bc\0", 5);
    b->auths_length = 5;
    return b;
}

}  // namespace

QV_FUZZ_TARGET(rux_builder_state)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    rux_builder *builder = read_rux_builder(in.get());
    if (builder == nullptr)
        return 0;
    read_everything(builder);
    const std::string bytes = state_of(builder);
    MemFile back(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    rux_builder *again = read_rux_builder(back.get());
    // The second write is compared with the first one, not with the fuzzer's input, so input the
    // reader accepts need not be in the exact form the writer produces.
    if (again == nullptr || state_of(again) != bytes)
        abort();
    rm_rux_builder(again, 0);
    rm_rux_builder(builder, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_builder_state)
{
    for (bool extras : {false, true}) {
        rux_builder *b = seed_builder(extras);
        sink.add(state_of(b));
        rm_rux_builder(b, 0);
    }
}
