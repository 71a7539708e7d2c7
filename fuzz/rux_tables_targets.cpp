// Readers of the index's word table (P.alph) and document table (inside P.idx), seeded by
// their writers. Whatever a reader accepts must answer every lookup, write itself back and
// read back the same.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

// ---------------------------------------------------------------- word table
QV_FUZZ_TARGET(rux_alph)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    // The input itself picks which of the two readers below runs; an input that picks none ends
    // here.
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    rux_alph *table = qv_fuzz::read_stream_or_file(
        s, [](FILE *f) { return read_rux_alph(f); }, [](const char *path) { return load_rux_alph(path); });
    if (table == nullptr)
        return 0;
    // The bound is inclusive: with nb_ids at 3 the loop asks for 0, 1, 2 and 3. An id that has no
    // word answers null and is skipped.
    for (uint32_t id = 0; id <= table->nb_ids; id++)
        if (const char *word = get_string_rux_alph(table, id)) {
            // The lookup takes a writable buffer, so it gets a copy and not the table's own
            // string.
            std::string copy = word;
            (void)get_id_rux_alph(table, copy.data(), 0, 1, 0, nullptr);
        }
    const std::string again = bytes_written([&](FILE *f) { return write_rux_alph(table, f) == 1; });
    MemFile in(reinterpret_cast<const uint8_t *>(again.data()), again.size());
    rux_alph *back = read_rux_alph(in.get());
    // Besides reading back with the same number of ids, the table must predict its written size
    // exactly: file_size_rux_alph has to equal the bytes just produced.
    if (back == nullptr || back->nb_ids != table->nb_ids || again.size() != file_size_rux_alph(table))
        abort();
    rm_rux_alph(back, 0);
    if (rux_alph *copy = copy_rux_alph(table))
        rm_rux_alph(copy, 0);
    // Freezing comes last, so that the lookups, the writing and the copy above all work on the
    // table as it was read. The term conversion runs only when freezing succeeds.
    if (freeze_rux_alph(table))
        (void)boolean_term_to_std_boolean_term(table, 0, nullptr);
    rm_rux_alph(table, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_alph)
{
    rux_alph *table = init_rux_alph();
    // The empty table is written before any word is added, once for each reader number. The filled
    // table further down goes to reader 0 only.
    for (unsigned which = 0; which < 2; which++)
        sink.add(qv_fuzz::selected(which, bytes_written([&](FILE *f) { return write_rux_alph(table, f) == 1; })));
    for (const char *word : {"alpha", "TAG_", "xybt-genre-x106x97x122x122", "stbt-genre-x106x97x122x122"}) {
        std::string w = word;
        get_id_rux_alph(table, w.data(), 1, 1, 1, nullptr);
    }
    sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return write_rux_alph(table, f) == 1; })));
    rm_rux_alph(table, 0);
}

// ---------------------------------------------------------------- document table
QV_FUZZ_TARGET(rux_docs)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    rux_docs *table = read_rux_docs(in.get());
    // The memory reader moves this pointer forward, so afterwards at - data is the number of bytes
    // the table took up. It points into the input and stays usable once from_memory is gone.
    const unsigned char *at = data;
    rux_docs *from_memory = mem_read_rux_docs(&at, data + size);
    // Both readers must agree on whether the input is a table. After this, testing one pointer for
    // null answers for both.
    if ((table == nullptr) != (from_memory == nullptr))
        abort();
    rm_rux_docs(from_memory, 0);
    if (table == nullptr)
        return 0;
    d_string *value = init_d_string(16);
    for (uint32_t v = 0; v < table->nb_vdocs; v++) {
        (void)get_url_rux_docs(table, v);
        (void)get_info_rux_docs(table, v);
        (void)get_info_field_rux_docs(value, table, v, "title");
        const uint32_t *ids = nullptr;
        // The call sets ids and returns how many there are. With n at 0 the loop is not entered,
        // so a null ids is not followed.
        const uint32_t n = get_bool_terms_rux_docs(&ids, table, v);
        for (uint32_t i = 0; i < n; i++)
            (void)ids[i];
    }
    free_d_string(value);
    const std::string again = bytes_written([&](FILE *f) { return write_rux_docs(table, f) == 1; });
    // Writing must reproduce exactly the bytes that were read. Input left over after the table
    // does not count: if 100 of 120 bytes were taken, only those 100 are compared.
    if (again != std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(at - data)))
        abort();
    // A table joined with itself must still include the table. A null union is accepted and skips
    // the check.
    if (rux_docs *twice = union_rux_docs(table, table)) {
        if (inclusive_check_rux_docs(twice, table) != 1)
            abort();
        rm_rux_docs(twice, 0);
    }
    rm_rux_docs(table, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_docs)
{
    rux_docs *empty = init_rux_docs();
    sink.add(bytes_written([&](FILE *f) { return write_rux_docs(empty, f) == 1; }));
    rm_rux_docs(empty, 0);
    // Two virtual documents of three documents with every optional column.
    rux_docs *t = init_rux_docs();
    const uint32_t D = 3, V = 2;
    // Makes a heap array for a column of t. Nothing here frees these arrays one by one; they go
    // with t to rm_rux_docs. Three values ask for 3 * 4 + 1 = 13 bytes, and the extra byte keeps
    // the request above zero for an empty list.
    const auto words = [](std::initializer_list<uint32_t> values) {
        auto *array = static_cast<uint32_t *>(qv_alloc0(values.size() * 4 + 1));
        std::copy(values.begin(), values.end(), array);
        return array;
    };
    // The length is passed in because the texts hold NUL bytes, at which strlen would stop.
    const auto text = [](const char *bytes, uint64_t n) {
        auto *array = static_cast<char *>(qv_alloc0(n + 1));
        memcpy(array, bytes, n);
        return array;
    };
    t->nb_docs = D;
    t->nb_vdocs = V;
    t->sorted_until = static_cast<int32_t>(D);
    // Documents 0 and 1 belong to virtual document 0, and document 2 to virtual document 1.
    // first_doc is the reverse view and must agree: the groups start at documents 0 and 2.
    t->vdoc_of_doc = words({0, 0, 1});
    t->field_of_doc = words({0, 1, 0});
    t->first_doc = words({0, 2});
    // Offsets count the closing NULs: "a" and its NUL fill bytes 0 and 1, so "b" starts at 2 and
    // urls_size is 4.
    t->url_offsets = words({0, 2});
    t->urls = text("a\0b\0", 4);
    t->urls_size = 4;
    t->info_offsets = static_cast<uint64_t *>(qv_alloc0(16));
    // "title=x" and its NUL take 8 bytes, so the second text starts at 8 and runs to infos_size,
    // 20. Entry 0 is not set and relies on qv_alloc0 giving zeroed memory.
    t->info_offsets[1] = 8;
    t->infos = text("title=x\0k=v\ntitle=y\0", 20);
    t->infos_size = 20;
    t->dates = words({20200101, 20190101});
    t->has_to_dates = 1;
    t->to_dates = words({20200102, 20190102});
    // Virtual document 0 has the ids from 0 up to 2, which are 1 and 4; virtual document 1 has the
    // rest up to nb_bool, which is 2.
    t->bool_starts = words({0, 2});
    t->bool_ids = words({1, 4, 2});
    t->nb_bool = 3;
    // Each flag set here goes with an array filled below; a flag and its column must be changed
    // together.
    t->has_sort_keys = t->has_term_counts = t->has_x = t->has_y = t->has_z = 1;
    t->sort_keys = reinterpret_cast<int32_t *>(words({5, 6}));
    t->term_counts = reinterpret_cast<int32_t *>(words({7, 8}));
    // Nine bytes hold two 4-byte floats and one spare byte. Only the second value is set; the
    // first stays as allocated.
    for (float **c : {&t->x, &t->y, &t->z}) {
        *c = static_cast<float *>(qv_alloc0(9));
        (*c)[1] = 1.5f;
    }
    t->nb_int_fields = 2;
    // Two fields for each of V = 2 virtual documents make four values.
    t->int_fields = words({1, 2, 3, 4});
    t->has_access = 1;
    // The lengths add up to access_size: the first virtual document has the two bytes "ab", the
    // second none. Both offsets are left at their allocated zero.
    t->access_lengths = words({2, 0});
    t->access_offsets = static_cast<uint64_t *>(qv_alloc0(16));
    t->access = text("ab", 2);
    t->access_size = 2;
    sink.add(bytes_written([&](FILE *f) { return write_rux_docs(t, f) == 1; }));
    rm_rux_docs(t, 0);
}
