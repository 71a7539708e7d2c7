// Readers of the loaded index's own files: the field mapping inside P.idx and P.rtr, and
// the patch P.pch.
#include <string>

#include "fuzz_support.h"
#include "qvix/field_mapping.h"
#include "qvix/rux_patch.h"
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
    for (uint32_t t = 0; t < patch->nb_term_starts; t++)
        for (uint32_t i = static_cast<uint32_t>(patch->term_starts->values[t]);
             patch->doc_lists->values[i] != static_cast<int32_t>(QV_NONE); i++) {
        }
    for (uint32_t v = 0; v < patch->nb_vdoc_starts; v++)
        for (uint32_t i = static_cast<uint32_t>(patch->vdoc_starts->values[v]);
             patch->bool_lists->values[i] != static_cast<int32_t>(QV_NONE); i++) {
        }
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
    TempFile file(data, size, ".pch");
    if (file.ok())
        rm_rux_patch(load_rux_patch(file.path()), 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_patch)
{
    rux_patch *patch = init_rux_patch();
    sink.add(bytes_written([&](FILE *f) { return write_rux_patch(f, patch) == 1; }));
    add_elt_hash_string(patch->deleted_set, "http://a.example/", 1);
    d_strings_add_str(patch->deleted_list, "http://a.example/");
    patch->nb_deleted = 1;
    set_at_dl_tab(patch->term_starts, 2, 1);
    patch->nb_term_starts = 3;
    for (int32_t v : {5, 8, static_cast<int32_t>(QV_NONE)})
        set_at_dl_tab(patch->doc_lists, patch->nb_doc_lists++, v);
    set_at_dl_tab(patch->vdoc_starts, 1, 1);
    patch->nb_vdoc_starts = 2;
    for (int32_t v : {2, static_cast<int32_t>(QV_NONE)})
        set_at_dl_tab(patch->bool_lists, patch->nb_bool_lists++, v);
    sink.add(bytes_written([&](FILE *f) { return write_rux_patch(f, patch) == 1; }));
    rm_rux_patch(patch, 0);
}
