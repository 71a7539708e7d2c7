// Readers of the containers' stored forms: hash tables (editable, frozen, freezable), the
// map over them, interning sets, attribute/value maps and alphabets.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/at_val.h"
#include "zade/g_hash_long.h"
#include "zade/g_hash_string.h"
#include "zade/hash_alph.h"
#include "zade/hash_long.h"
#include "zade/hash_map.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/lset.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

const char *const kWords[] = {"alpha", "beta", "gamma", "", "a longer key with spaces", "\xC3\xA9t\xC3\xA9"};

// Every key a table gives back is looked up again: the walk reads every chain.
int visit_key(const char *key, uint32_t length, uint32_t, void *user)
{
    const auto *table = static_cast<const hash_string *>(user);
    if (key != nullptr && strlen(key) == length)
        (void)get_info_hash_string(key, table);
    return 1;
}

int visit_static_key(const char *key, uint32_t length, uint32_t, void *user)
{
    const auto *table = static_cast<const static_hash_string *>(user);
    if (key != nullptr && strlen(key) == length)
        (void)get_info_static_hash_string(key, table);
    return 1;
}

hash_string *sample_hash_string(uint32_t size, bool ids)
{
    hash_string *table = init_hash_string(size, 0);
    if (ids)
        set_id_mapping_hash_string(table);
    for (uint32_t i = 0; i < sizeof kWords / sizeof kWords[0]; i++)
        if (kWords[i][0] != '\0')
            add_elt_hash_string(table, kWords[i], i * 7);
    return table;
}

hash_long *sample_hash_long(uint32_t size)
{
    hash_long *table = init_hash_long(size);
    const int32_t keys[] = {0, 1, -5, 70000, 1 << 30, 3, 3};
    for (uint32_t i = 0; i < sizeof keys / sizeof keys[0]; i++)
        add_elt_hash_long(table, keys[i], i + 10);
    return table;
}

}  // namespace

// ---------------------------------------------------------------- hash_string
QV_FUZZ_TARGET(hash_string)
{
    {
        MemFile in(data, size);
        if (hash_string *table = read_hash_string(in.get())) {
            enumerate_hash_string(table, visit_key, table);
            free_hash_string(table);
        }
    }
    const unsigned char *position = data;
    if (hash_string *table = mem_read_hash_string(&position, data + size)) {
        (void)get_info_hash_string("alpha", table);
        free_hash_string(table);
    }
    return 0;
}

QV_FUZZ_SEEDS(hash_string)
{
    for (bool ids : {false, true}) {
        hash_string *table = sample_hash_string(ids ? 3 : 17, ids);
        sink.add(bytes_written([&](FILE *f) { return write_hash_string(f, table) == 1; }));
        free_hash_string(table);
    }
    hash_string *empty = init_hash_string(1, 0);
    sink.add(bytes_written([&](FILE *f) { return write_hash_string(f, empty) == 1; }));
    free_hash_string(empty);
}

// ---------------------------------------------------------------- hash_long
QV_FUZZ_TARGET(hash_long)
{
    {
        MemFile in(data, size);
        if (hash_long *table = read_hash_long(in.get())) {
            (void)get_info_hash_long(3, table);
            (void)get_info_hash_long(-5, table);
            free_hash_long(table);
        }
    }
    const unsigned char *position = data;
    if (hash_long *table = mem_read_hash_long(&position, data + size)) {
        (void)get_info_hash_long(70000, table);
        free_hash_long(table);
    }
    return 0;
}

QV_FUZZ_SEEDS(hash_long)
{
    for (uint32_t buckets : {1u, 5u, 50u}) {
        hash_long *table = sample_hash_long(buckets);
        sink.add(bytes_written([&](FILE *f) { return write_hash_long(f, table) == 1; }));
        free_hash_long(table);
    }
}

// ---------------------------------------------------------------- static_hash_string
// Stream, in-memory (aligned: arrays left in place; unaligned: copied) and file readers.
QV_FUZZ_TARGET(static_hash_string)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        if (static_hash_string *table = read_static_hash_string(in.get())) {
            enumerate_static_hash_string(table, visit_static_key, table);
            free_static_hash_string(table);
        }
    } else if (s.which == 1) {
        // At an aligned place the arrays stay in the buffer; one byte further they are copied.
        qv_fuzz::AlignedCopy copy(s.data, s.size);
        std::vector<uint64_t> shifted_words(s.size / 8 + 2, 0);
        unsigned char *shifted = reinterpret_cast<unsigned char *>(shifted_words.data()) + 1;
        if (s.size > 0)
            memcpy(shifted, s.data, s.size);
        for (const unsigned char *start : {static_cast<const unsigned char *>(copy.bytes()),
                                           static_cast<const unsigned char *>(shifted)}) {
            const unsigned char *position = start;
            if (static_hash_string *table = mem_read_static_hash_string(&position, start + s.size)) {
                enumerate_static_hash_string(table, visit_static_key, table);
                mem_free_static_hash_string(table);
            }
        }
    } else {
        TempFile file(s.data, s.size);
        if (static_hash_string *table = load_static_hash_string(file.path())) {
            (void)get_info_static_hash_string("beta", table);
            free_static_hash_string(table);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(static_hash_string)
{
    hash_string *source = sample_hash_string(11, true);
    static_hash_string *table = hash_string_to_static_hash_string(source);
    for (int32_t version : {3, 2, 1}) {
        const std::string stream =
            bytes_written([&](FILE *f) { return write_version_static_hash_string(f, table, version) == 1; });
        sink.add(selected(0, stream));
        sink.add(selected(1, stream));
    }
    sink.add(selected(2, bytes_written([&](FILE *f) {
        // The file form: the common header, then the stream.
        return write_file_type(f, 1, STATIC_HASH_STRING_FILE_TYPE) == 1 && write_static_hash_string(f, table) == 1;
    })));
    free_static_hash_string(table);
    free_hash_string(source);
}

// ---------------------------------------------------------------- static_hash_long
QV_FUZZ_TARGET(static_hash_long)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    static_hash_long *table = qv_fuzz::read_stream_or_file(s, read_static_hash_long, load_static_hash_long);
    if (table != nullptr) {
        const uint32_t keys = table->nb_keys;
        for (uint32_t n = 0; n < keys && n < 64; n++)
            (void)get_info_static_hash_long(get_nth_key_static_hash_long(n, table), table);
        rm_static_hash_long(table, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(static_hash_long)
{
    hash_long *source = sample_hash_long(7);
    static_hash_long *table = hash_long_to_static_hash_long(source);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_static_hash_long(f, table) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) {
        return write_file_type(f, 1, STATIC_HASH_LONG_FILE_TYPE) == 1 && write_static_hash_long(f, table) == 1;
    })));
    rm_static_hash_long(table, 0);
    free_hash_long(source);
}

// ---------------------------------------------------------------- g_hash_string / g_hash_long
QV_FUZZ_TARGET(g_hash)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        if (g_hash_string *table = read_g_hash_string(in.get())) {
            (void)get_info_g_hash_string("gamma", table);
            rm_g_hash_string(table, 0);
        }
    } else if (s.which == 1) {
        MemFile in(s.data, s.size);
        if (g_hash_long *table = read_g_hash_long(in.get())) {
            (void)get_info_g_hash_long(1, table);
            rm_g_hash_long(table, 0);
        }
    } else {
        TempFile file(s.data, s.size);
        if (g_hash_long *table = load_g_hash_long(file.path())) {
            (void)get_info_g_hash_long(-5, table);
            rm_g_hash_long(table, 0);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(g_hash)
{
    for (bool frozen : {false, true}) {
        g_hash_string *strings = init_g_hash_string(7, 0);
        for (uint32_t i = 0; i < sizeof kWords / sizeof kWords[0]; i++)
            if (kWords[i][0] != '\0')
                add_elt_g_hash_string(strings, kWords[i], i);
        g_hash_long *numbers = init_g_hash_long(7);
        for (int32_t k : {0, 1, -5, 99})
            add_elt_g_hash_long(numbers, k, static_cast<uint32_t>(k & 0xFF));
        if (frozen) {
            freeze_g_hash_string(strings);
            freeze_g_hash_long(numbers);
        }
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_g_hash_string(f, strings) == 1; })));
        const std::string longs = bytes_written([&](FILE *f) { return write_g_hash_long(f, numbers) == 1; });
        sink.add(selected(1, longs));
        sink.add(selected(2, bytes_written([&](FILE *f) {
            return write_file_type(f, 1, G_HASH_LONG_FILE_TYPE) == 1 && write_g_hash_long(f, numbers) == 1;
        })));
        rm_g_hash_string(strings, 0);
        rm_g_hash_long(numbers, 0);
    }
}

// ---------------------------------------------------------------- hash_map
// The stream reader and the "key,value" text-file builder.
QV_FUZZ_TARGET(hash_map)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    hash_map *map = qv_fuzz::read_stream_or_file(s, read_hash_map, build_info_hash_map);
    if (map != nullptr) {
        (void)get_info_hash_map(map, "alpha");
        free_hash_map(map);
    }
    return 0;
}

QV_FUZZ_SEEDS(hash_map)
{
    hash_map *map = init_hash_map(11);
    set_info_hash_map(map, "alpha", "first");
    set_info_hash_map(map, "beta", "");
    set_hash_map(map, "gamma", 42);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_hash_map(f, map) == 1; })));
    free_hash_map(map);
    sink.add(selected(1, "alpha,first\nbeta\n\ngamma,a,b,c\n,empty key\n"));
}

// ---------------------------------------------------------------- lset
QV_FUZZ_TARGET(lset)
{
    MemFile in(data, size);
    if (lset *set = read_hash_lset(in.get())) {
        const uint32_t count = nb_elts_lset(set);
        for (uint32_t id = 0; id < count && id < 64; id++) {
            // Every stored sequence finds itself again.
            const int32_t *sequence = elt_lset(set, id);
            (void)in_lset(set, sequence);
        }
        rm_lset(set, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(lset)
{
    lset *set = init_lset(8, 16);
    const int32_t sequences[][5] = {
        {1, 2, 3, static_cast<int32_t>(QV_END_OF_LIST)},
        {static_cast<int32_t>(QV_END_OF_LIST)},
        {-7, 0, static_cast<int32_t>(QV_END_OF_LIST)},
        {5, 5, 5, 5, static_cast<int32_t>(QV_END_OF_LIST)},
    };
    for (const auto &sequence : sequences)
        in_add_lset(set, sequence);
    sink.add(bytes_written([&](FILE *f) { return write_hash_lset(f, set) == 1; }));
    rm_lset(set, 0);
}

// ---------------------------------------------------------------- at_val
QV_FUZZ_TARGET(at_val)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    at_val *map = qv_fuzz::read_stream_or_file(s, read_at_val, load_at_val);
    if (map != nullptr) {
        d_string *name = init_d_string(16);
        d_string *value = init_d_string(16);
        for (uint32_t i = 0; i < nb_attributes_at_val(map) && i < 64; i++)
            get_at_at_val(name, value, map, i);
        free_d_string(name);
        free_d_string(value);
        rm_at_val(map, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(at_val)
{
    at_val *map = init_at_val();
    set_info_at_val(map, "mode", "fast");
    set_info_at_val(map, "empty", "");
    set_info_at_val(map, "path", "/tmp/x");
    remove_attribute_at_val(map, "empty");
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_at_val(f, map) == 1; })));
    // The file form, as save_at_val writes it.
    sink.add(selected(1, qv_fuzz::file_written([&](const char *path) { return save_at_val(map, path) == 1; })));
    rm_at_val(map, 0);
}

// ---------------------------------------------------------------- alph_o
// One alphabet record of any registered kind.
QV_FUZZ_TARGET(alph_o)
{
    MemFile in(data, size);
    if (alph_o *a = read_alph_o(in.get())) {
        d_string *text = init_d_string(16);
        const uint32_t n = nbStrings_alph_o(a);
        for (uint32_t i = 0; n != QV_NONE && i < n && i < 64; i++)
            if (getDString_alph_o(a, text, i) == 1)
                (void)inString_alph_o(a, text->buff, nullptr);
        free_d_string(text);
        rm_alph_o(a, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(alph_o)
{
    // Tables held by another owner: the shells take no reference and leave them to us.
    hash_string *table = sample_hash_string(7, true);
    table->owner = 5;
    alph_o *editable = hash_string_to_alph_o(table);
    sink.add(bytes_written([&](FILE *f) { return write_alph_o(f, editable) == 1; }));
    static_hash_string *frozen_table = hash_string_to_static_hash_string(table);
    frozen_table->owner = 5;
    alph_o *frozen = static_hash_string_to_alph_o(frozen_table);
    sink.add(bytes_written([&](FILE *f) { return write_alph_o(f, frozen) == 1; }));
    hash_alph *two_parts = init_hash_alph();
    two_parts->owner = 5;
    add_elt_hash_alph(two_parts, "base", 0);
    add_elt_hash_alph(two_parts, "more", 1);
    alph_o *parts = hash_alph_to_alph_o(two_parts);
    sink.add(bytes_written([&](FILE *f) { return write_alph_o(f, parts) == 1; }));
    rm_alph_o(parts, 5);
    rm_alph_o(frozen, 5);
    rm_alph_o(editable, 5);
    rm_hash_alph(two_parts, 5);
    rm_static_hash_string(frozen_table, 5);
    rm_hash_string(table, 5);
}
