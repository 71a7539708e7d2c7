// The legacy index's memory image: any bytes mapped read-only and relocated, or loaded by
// the file loader; what relocates is read by term and by document within its counts. And
// type-change (.modif) lines applied to a small document table. Seeds are the direct
// writer's image of a small index and a few change lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/qv_index/qv_index_type_change.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/g_hash_long.h"

using qv_fuzz::bytes_written;

namespace {

dl_tab *table_of(std::initializer_list<int32_t> values)
{
    dl_tab *table = init_dl_tab(static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (int32_t v : values)
        set_at_dl_tab(table, i++, v);
    return table;
}

d_string *bytes_of(const char *bytes, uint64_t n)
{
    d_string *s = init_d_string(n);
    std::memcpy(s->buff, bytes, n);
    s->length = n;
    return s;
}

// Three documents with external ids 10, 11, 12, types of 2 and 3 sets, three terms.
struct Sample {
    index_type kind{};
    qv_index_docs docs{};
    qv_index index{};

    explicit Sample(bool with_tokenizer)
    {
        kind.docs_per_text_file = 10;
        docs.nb_docs = 3;
        docs.info_offsets = table_of({0, 2, 4, 6});
        docs.infos = bytes_of("a\0b\0c\0", 6);
        docs.info_length = 6;
        docs.doc_lengths = table_of({1, 2, 3});
        docs.extern_ids = table_of({10, 11, 12});
        docs.extern_to_intern = init_g_hash_long(8);
        for (int32_t i = 0; i < 3; i++)
            add_elt_g_hash_long(docs.extern_to_intern, 10 + i, static_cast<uint32_t>(i));
        docs.nb_types = 2;
        docs.sets_per_type = table_of({2, 3});
        docs.nb_sets = 5;
        docs.type_bytes = 1;
        docs.type_bits_length = 3;
        docs.type_bits = bytes_of("\0\0\0", 3);
        docs.doc_types = bytes_of("\0\1\0", 3);
        docs.fids = table_of({0, 1, 1});
        index.index_type = &kind;
        index.docs = &docs;
        index.max_term = 2;
        index.nb_terms = 2;
        index.ft = table_of({0, 2, 1});
        index.tdpos = table_of({0, 0, 7});
        index.lastdoc = table_of({0, 2, 1});
        index.td_width = 2;
        if (with_tokenizer)
            index.tokenizer = init_tokenizer_o_bytetkzo();
    }
    ~Sample()
    {
        for (dl_tab *t : {docs.info_offsets, docs.doc_lengths, docs.extern_ids, docs.sets_per_type, docs.fids,
                          index.ft, index.tdpos, index.lastdoc})
            free_dl_tab(t);
        for (d_string *s : {docs.infos, docs.type_bits, docs.doc_types})
            free_d_string(s);
        free_g_hash_long(docs.extern_to_intern);
        rm_tokenizer_o(index.tokenizer, 0);
    }
    Sample(const Sample &) = delete;
    Sample &operator=(const Sample &) = delete;
};

void register_kinds()
{
    static const bool done = [] {
        register_qvtkzo_kinds();
        return true;
    }();
    (void)done;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 1) {
        qv_fuzz::TempFile file(s.data, s.size);
        if (qv_index *x = get_mmap_qv_index(file.path()); x != nullptr) {
            qv_index_image_sample::touch_tables(x);
            free_mmap_qv_index(x);
        }
        return 0;
    }
    return qv_fuzz::read_mapped_image(data, size, 2, [](unsigned, void *map, const image_extent *extent) {
        qv_index *x = offset_pointers_qv_index(static_cast<const qv_index *>(map), extent);
        if (x == nullptr)
            return;
        qv_index_image_sample::touch_tables(x);
        rm_offset_qv_index(x);
    });
}

QV_FUZZ_SEEDS(qv_index_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    for (bool tokenizer : {false, true}) {
        Sample sample(tokenizer);
        const std::string image =
            bytes_written([&](FILE *f) { return serialize_to_file_qv_index(f, &sample.index) > 0; });
        for (unsigned reader : {0u, 1u})
            sink.add(qv_fuzz::selected(reader, image));
    }
}

QV_FUZZ_TARGET(qv_index_modif)
{
    qv_fuzz::quiet_errors();
    Sample sample(false);
    sample.index.has_aux = 0;
    qv_fuzz::MemFile in(data, size);
    read_type_change_qv_index_type(&sample.index, in.get());
    return 0;
}

QV_FUZZ_SEEDS(qv_index_modif)
{
    sink.add("10\t0\t1\t1\n11\t1\t2\t0\n");
    sink.add("# comment\n12\t1\n99\t0\t0\t1\r\n");
}
