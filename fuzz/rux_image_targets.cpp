// Memory images of the index: P.sidx and P.salph bytes mapped as the level-2 loader maps
// them, relocated and read through the accessors a query uses. Seeds are the direct
// writers' files (places are file offsets, as the mapping at address 0 expects).
#include <initializer_list>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_image.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// Calls the accessors on an index whose pointers have just been relocated. Each loop stops at 64
// entries, so an image that declares huge counts cannot make one run slow.
void use_index(const rux *index)
{
    const uint32_t nv = get_nb_vdocs_rux(index);
    d_string *out = init_d_string(16);
    for (uint32_t v = 0; v < nv && v < 64; v++) {
        (void)general_get_url_rux(index, v);
        (void)general_get_info_rux(index, v);
        uint32_t length = 0;
        (void)general_get_auth_rux(&length, index, v);
        // The ids come back through a pointer and are not followed here; only the accessor's own
        // reads are exercised.
        const uint32_t *ids = nullptr;
        (void)general_get_bool_terms_rux(&ids, index, v);
        (void)general_get_info_field_rux(out, index, v, "title");
    }
    free_d_string(out);
    for (uint32_t d = 0; d < get_nb_docs_rux(index) && d < 64; d++)
        (void)get_type_rux(index)[d];
    (void)get_std_field_id_field_mapping("title", index->fields);
    (void)get_int_field_id_field_mapping("price", index->fields);
    // Adds up the four per-term tables at the same index, so each must hold nb_terms entries.
    for (uint32_t t = 0; t < index->nb_terms && t < 64; t++)
        (void)(index->term_df[t] + index->term_last_doc[t] + index->term_toc_offset[t] + index->term_first_skip[t]);
}

void use_words(rux_alph *table)
{
    for (const char *word : {"alpha", "beta", "xybt-lang:en", ""}) {
        // The lookup takes a writable buffer, so the literal is copied first; writing to a literal
        // would be undefined.
        std::string copy(word);
        (void)get_id_rux_alph(table, copy.data(), 0, 0, 0, nullptr);
    }
    // Goes two ids past nb_ids, so the accessor also has to answer for ids outside the table: with
    // nb_ids at 3 it is asked for 0 to 4.
    for (uint32_t id = 0; id < table->nb_ids + 2 && id < 64; id++)
        (void)get_string_rux_alph(table, id);
}

// Each table gets its own qv_alloc block, which the index then owns until rm_rux releases it.
template <class T>
T *heap_copy(std::initializer_list<T> values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * values.size()));
    std::copy(values.begin(), values.end(), array);
    return array;
}

}  // namespace

QV_FUZZ_TARGET(rux_image)
{
    qv_fuzz::quiet_errors();
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        // The pool is handed to the relocation and has to live as long as the index or table is in
        // use, so it is freed last, whether or not the image was accepted.
        plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
        if (pool == nullptr)
            return;
        // The selector matches the first argument of selected() in the seeds: 0 is an index image,
        // 1 a word table. A null result means the image was refused, and nothing is read from it.
        if (which == 0) {
            if (rux *index = offset_pointers_rux_with_plmr(map, extent, pool))
                use_index(index);
        } else if (rux_alph *table = offset_pointers_rux_alph_with_plmr(static_cast<const rux_alph *>(map), extent, pool)) {
            use_words(table);
        }
        free_plmr(pool);
    });
}

QV_FUZZ_SEEDS(rux_image)
{
    for (int32_t level : {0, 2}) {
        rux *index = init_rux();
        index->nb_terms = 3;
        index->term_last_doc = heap_copy<uint32_t>({1, 0, 1});
        index->term_df = heap_copy<uint32_t>({2, 1, 1});
        index->term_toc_offset = heap_copy<uint64_t>({0, 9, 12});
        index->term_first_skip = heap_copy<uint32_t>({0, 0, 0});
        index->skip_interval = 100;
        rux_docs *docs = init_rux_docs();
        docs->nb_docs = 2;
        docs->nb_vdocs = 2;
        docs->vdoc_of_doc = heap_copy<uint32_t>({0, 1});
        docs->field_of_doc = heap_copy<uint32_t>({0, 1});
        docs->first_doc = heap_copy<uint32_t>({0, 1});
        // Byte 0 is a NUL, so "u" starts at 1 and "v" at 3.
        docs->url_offsets = heap_copy<uint32_t>({1, 3});
        docs->urls = heap_copy<char>({0, 'u', 0, 'v', 0});
        docs->urls_size = 5;
        // "title=1" and its NUL fill bytes 0 to 7; the second document's info starts at 8, on a
        // lone NUL, and so is empty.
        docs->info_offsets = heap_copy<uint64_t>({0, 8});
        docs->infos = heap_copy<char>({'t', 'i', 't', 'l', 'e', '=', '1', 0, 0});
        docs->infos_size = 9;
        docs->dates = heap_copy<uint32_t>({20200101, 20210101});
        // Document 0 owns entry 0, the id 2; document 1 starts at 1, which equals nb_bool, so it
        // has none.
        docs->bool_starts = heap_copy<uint32_t>({0, 1});
        docs->nb_bool = 1;
        docs->bool_ids = heap_copy<uint32_t>({2});
        docs->has_access = 1;
        // These bytes have no NUL, so the length alone bounds them: document 0 has the 2 bytes
        // "ab", and document 1 has length 0 at offset 2, the very end of the block.
        docs->access_lengths = heap_copy<uint32_t>({2, 0});
        docs->access_offsets = heap_copy<uint64_t>({0, 2});
        docs->access = heap_copy<char>({'a', 'b'});
        docs->access_size = 2;
        index->docs = docs;
        index->context_level = level;
        // Only level 2 carries contexts and a concordance, so the level 0 image shows the
        // relocation with those pointers left unset.
        if (level > 1) {
            index->context_offsets = heap_copy<uint64_t>({0, 1});
            index->nb_context_table = 2;
            index->context_table = heap_copy<uint64_t>({0, 8});
            index->has_concordance = 1;
            index->concordance = init_rux_concordance();
            index->concordance->count = 2;
            index->concordance->offsets = heap_copy<uint64_t>({0, 3});
            index->concordance->size = 7;
            index->concordance->coder = make_coder_rux_concordance("some text");
        }
        index->fields = init_field_mapping();
        add_std_field_field_mapping(index->fields, "title");
        add_int_field_field_mapping(index->fields, "price");
        // Success is any nonzero result here, unlike the stream writers of this program, which are
        // checked against 1.
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_rux(f, index) != 0; })));
        rm_rux(index, 0);
    }
    // A word table as P.alph holds it (its buffers no larger than its words), frozen.
    rux_alph *built = init_rux_alph();
    for (const char *word : {"alpha", "beta", "xybt-lang:en"}) {
        std::string copy(word);
        // The flags differ from the zeros use_words passes: this call has to put the word into the
        // table, not just look it up.
        get_id_rux_alph(built, copy.data(), 1, 0, 1, nullptr);
    }
    const std::string stored = bytes_written([&](FILE *f) { return write_rux_alph(built, f) == 1; });
    rm_rux_alph(built, 0);
    // Reads from the bytes of stored, which therefore has to stay alive until the table has been
    // read back.
    qv_fuzz::MemFile in(reinterpret_cast<const uint8_t *>(stored.data()), stored.size());
    rux_alph *table = read_rux_alph(in.get());
    // Freezing comes first and has to succeed; a table that could not be frozen gives no seed.
    if (table != nullptr && freeze_rux_alph(table) == 1)
        sink.add(selected(1, bytes_written([&](FILE *f) { return serialize_to_file_rux_alph(f, table) != 0; })));
    rm_rux_alph(table, 0);
}
