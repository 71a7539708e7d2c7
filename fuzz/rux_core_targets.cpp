// Readers of the loaded index's own files: the field mapping inside P.idx and P.rtr, the
// patch P.pch, and P.idx itself, read alone and loaded as a file set.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

// ---------------------------------------------------------------- field mapping
QV_FUZZ_TARGET(field_mapping)
{
    MemFile in(data, size);
    field_mapping *mapping = read_field_mapping(in.get());
    if (mapping != nullptr) {
        (void)get_std_field_id_field_mapping("title", mapping);
        (void)get_int_field_id_field_mapping("price", mapping);
        rm_field_mapping(mapping, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(field_mapping)
{
    field_mapping *mapping = init_field_mapping();
    // The empty mapping is a seed of its own; the second one holds "title" and "price", the names
    // the target looks up.
    sink.add(bytes_written([&](FILE *f) { return write_field_mapping(f, mapping) == 1; }));
    rm_field_mapping(mapping, 0);
    mapping = init_field_mapping();
    for (const char *name : {"title", "body", "url"})
        add_std_field_field_mapping(mapping, name);
    add_int_field_field_mapping(mapping, "price");
    sink.add(bytes_written([&](FILE *f) { return write_field_mapping(f, mapping) == 1; }));
    rm_field_mapping(mapping, 0);
}

// ---------------------------------------------------------------- patch
// Every list a query would walk is walked to its end.
static void walk_patch(const rux_patch *patch)
{
    // Only the QV_NONE mark stops the inner loop; there is no check against the table's length. A
    // patch accepted without an end mark after some start would therefore be read out of bounds
    // here, which is what the target is meant to expose.
    for (uint32_t t = 0; t < patch->nb_term_starts; t++)
        for (uint32_t i = static_cast<uint32_t>(patch->term_starts->values[t]);
             patch->doc_lists->values[i] != static_cast<int32_t>(QV_NONE); i++) {
        }
    for (uint32_t v = 0; v < patch->nb_vdoc_starts; v++)
        for (uint32_t i = static_cast<uint32_t>(patch->vdoc_starts->values[v]);
             patch->bool_lists->values[i] != static_cast<int32_t>(QV_NONE); i++) {
        }
    // Runs one past the last state on purpose, so that an id outside the table is asked for as
    // well.
    for (uint32_t t = 0; t <= patch->nb_term_states; t++)
        (void)get_term_state_rux_patch(patch, t);
    (void)is_deleted_url_rux_patch(patch, "http://a.example/");
}

QV_FUZZ_TARGET(rux_patch)
{
    {
        MemFile in(data, size);
        rux_patch *patch = read_rux_patch(in.get());
        if (patch != nullptr) {
            walk_patch(patch);
            rm_rux_patch(patch, 0);
        }
    }
    // The same bytes then go through the loader that takes a path, so both ways in see each input.
    TempFile file(data, size, ".pch");
    if (file.ok())
        rm_rux_patch(load_rux_patch(file.path()), 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_patch)
{
    rux_patch *patch = init_rux_patch();
    sink.add(bytes_written([&](FILE *f) { return write_rux_patch(f, patch) == 1; }));
    // A deleted URL is recorded in three places that have to agree: the set, the list and the
    // count.
    add_elt_hash_string(patch->deleted_set, "http://a.example/", 1);
    d_strings_add_str(patch->deleted_list, "http://a.example/");
    patch->nb_deleted = 1;
    // Term 2 starts at index 1 of the list 5, 8, QV_NONE filled in below, so its walk sees 8 and
    // then stops.
    set_at_dl_tab(patch->term_starts, 2, 1);
    patch->nb_term_starts = 3;
    // The count serves as the write index and is raised with each value, so it ends equal to the
    // number of entries, here 3.
    for (int32_t v : {5, 8, static_cast<int32_t>(QV_NONE)})
        set_at_dl_tab(patch->doc_lists, patch->nb_doc_lists++, v);
    // Document 1 starts at index 1, which holds QV_NONE itself: an empty list.
    set_at_dl_tab(patch->vdoc_starts, 1, 1);
    patch->nb_vdoc_starts = 2;
    for (int32_t v : {2, static_cast<int32_t>(QV_NONE)})
        set_at_dl_tab(patch->bool_lists, patch->nb_bool_lists++, v);
    sink.add(bytes_written([&](FILE *f) { return write_rux_patch(f, patch) == 1; }));
    rm_rux_patch(patch, 0);
}

// ---------------------------------------------------------------- P.idx
QV_FUZZ_TARGET(rux_idx)
{
    // Comes before any index is read, as the seeds store a tokenizer inside the index; the seed
    // writer registers the kinds first too.
    register_qvltk_kinds();
    {
        MemFile in(data, size);
        rux *index = init_rux();
        if (index != nullptr) {
            // The result is ignored: after a failed read the index, perhaps partly filled, is
            // still released by rm_rux, so that path is exercised too.
            read_idx_rux(in.get(), index, nullptr);
            rm_rux(index, 0);
        }
    }
    // The same bytes as the P.idx of a file set without postings.
    TempFile file(data, size, ".idx");
    if (!file.ok())
        return 0;
    std::string prefix = file.path();
    // Cuts the 4 characters of ".idx", since the loader takes the prefix the files of a set share:
    // "/x/a.idx" becomes "/x/a".
    prefix.resize(prefix.size() - 4);
    rux_loader loader{};
    loader.prefix = strdup_d_string(prefix.c_str());
    loader.load_toc = 0;
    // The error log writes to standard error, which would flood the run.
    const int saved = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0)
        dup2(null_fd, 2);
    // Both the load and the release run while standard error points at /dev/null; the saved
    // descriptor is put back right after.
    rm_rux(load_single_from_loader_rux(&loader, nullptr, nullptr), 0);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (null_fd >= 0)
        close(null_fd);
    // The loader's prefix is a separate copy owned here, so it is freed only once the load is
    // over.
    free_d_string(loader.prefix);
    return 0;
}

// Gives each table its own qv_alloc block, because the index takes ownership and rm_rux releases
// the tables one by one. A pointer to static or stack data could not be put there instead.
template <class T>
static T *heap_copy(std::initializer_list<T> values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * values.size()));
    std::copy(values.begin(), values.end(), array);
    return array;
}

QV_FUZZ_SEEDS(rux_idx)
{
    register_qvltk_kinds();
    // Level 0 has no context tables, level 2 has them, and level 3 adds a concordance header, so
    // each optional part is seen both absent and present.
    for (int32_t level : {0, 2, 3}) {
        rux *index = init_rux();
        index->nb_terms = 2;
        index->term_last_doc = heap_copy<uint32_t>({1, 0});
        index->term_df = heap_copy<uint32_t>({2, 1});
        index->term_toc_offset = heap_copy<uint64_t>({0, 9});
        // Term 0 owns skips 0 and 1; term 1 starts at 2, which equals nb_skip, so it has none.
        index->term_first_skip = heap_copy<uint32_t>({0, 2});
        index->nb_skip = 2;
        index->skip = heap_copy<uint64_t>({1, 5});
        index->skip_interval = 100;
        rux_docs *docs = init_rux_docs();
        docs->nb_docs = 2;
        docs->nb_vdocs = 1;
        docs->vdoc_of_doc = heap_copy<uint32_t>({0, 0});
        docs->field_of_doc = heap_copy<uint32_t>({0, 1});
        docs->first_doc = heap_copy<uint32_t>({0});
        // The block opens with a NUL, so the only URL starts at byte 1; with its own NUL that
        // makes 3 bytes.
        docs->url_offsets = heap_copy<uint32_t>({1});
        docs->urls = heap_copy<char>({0, 'u', 0});
        docs->urls_size = 3;
        docs->info_offsets = heap_copy<uint64_t>({0});
        docs->infos = heap_copy<char>({'a', '=', '1', '\n', 0});
        docs->infos_size = 5;
        docs->dates = heap_copy<uint32_t>({20200101});
        docs->bool_starts = heap_copy<uint32_t>({0});
        index->docs = docs;
        index->context_level = level;
        if (level > 1) {
            index->context_offsets = heap_copy<uint64_t>({0, 4});
            index->nb_context_table = 1;
            index->context_table = heap_copy<uint64_t>({8});
        }
        index->tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
        index->fields = init_field_mapping();
        add_std_field_field_mapping(index->fields, "title");
        if (level == 3) {   // with a concordance header
            index->has_concordance = 1;
            index->concordance = init_rux_concordance();
            index->concordance->count = 2;
            // Text 0 covers bytes 0 to 2 and text 1 bytes 3 to 6, as the size of 7 closes the last
            // one.
            index->concordance->offsets = heap_copy<uint64_t>({0, 3});
            index->concordance->size = 7;
            index->concordance->coder = make_coder_rux_concordance("some text");
        }
        sink.add(bytes_written([&](FILE *f) { return write_idx_rux(f, index) == 1; }));
        // Everything hung on the index above goes with it, so none of the parts is freed
        // separately.
        rm_rux(index, 0);
    }
}
