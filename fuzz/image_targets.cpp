// Memory images: the bytes are written to a file, the file is mapped read-only as an image
// is at load time, and the record at its start is relocated (places are file offsets, so
// the mapping's address is added) and then used.
#include <sys/mman.h>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/lset.h"
#include "zade/slp.h"
#include "zade/static_hash_long.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// The values are the selectors stored with each seed, so inserting or reordering kinds changes
// what saved inputs mean. IMAGE_KINDS stays last because it serves as the number of kinds.
enum ImageKind : unsigned {
    IMAGE_STATIC_HASH_LONG,
    IMAGE_HASH_STRING,
    IMAGE_LSET,
    IMAGE_SLP,
    IMAGE_D_STRINGS,
    IMAGE_DL_TAB,
    IMAGE_CASE_MAPPING,
    IMAGE_KINDS
};

// A relocated header keeps the use count stored in the image; released here as the only
// user, whatever that count says.
void use_image(unsigned kind, void *map, const image_extent *extent)
{
    // Each case follows one pattern: relocate within the extent, and only if that gives a record,
    // look things up and release it. A null result means the image was refused and nothing is left
    // to free.
    switch (kind) {
    case IMAGE_STATIC_HASH_LONG:
        if (static_hash_long *t = offset_pointers_static_hash_long(static_cast<static_hash_long *>(map), extent)) {
            // These are the keys the seed stores, so an undamaged seed finds them and a changed
            // one probes the same places.
            for (int32_t key : {0, 1, -5, 70000})
                (void)get_info_static_hash_long(key, t);
            t->count = 0;
            rm_static_hash_long(t, -1);
        }
        break;
    case IMAGE_HASH_STRING:
        if (hash_string *t = offset_pointers_hash_string(static_cast<hash_string *>(map), extent)) {
            (void)get_info_hash_string("alpha", t);
            free_hash_string(t);
        }
        break;
    case IMAGE_LSET:
        if (lset *s = offset_pointers_hash_lset(static_cast<lset *>(map), extent)) {
            // The number of elements comes from the image and may be huge, so at most 16 are read;
            // each is then looked up again by its own content.
            for (uint32_t id = 0; id < nb_elts_lset(s) && id < 16; id++)
                (void)in_lset(s, elt_lset(s, id));
            s->count = 0;
            rm_lset(s, -1);
        }
        break;
    case IMAGE_SLP:
        if (slp *s = offset_pointers_set_long_pairs(static_cast<slp *>(map), extent)) {
            (void)if_exists_slp(s, 1, 2);
            free_slp(s);
        }
        break;
    case IMAGE_D_STRINGS:
        if (d_strings *v = offset_pointers_d_strings(static_cast<d_strings *>(map), extent)) {
            d_string *out = init_d_string(16);
            // The seed adds three strings, at 0 to 2, so index 3 also asks for one beyond them.
            for (uint32_t i = 0; i < 4; i++)
                get_at_d_strings(out, v, i);
            free_d_string(out);
            // A relocated d_strings has its own release function; rm_d_strings is for those built
            // in memory, as in the seeds.
            free_offset_pointers_d_strings(v);
        }
        break;
    case IMAGE_DL_TAB:
        // Relocation alone is tried here. Only the block t is freed, unlike a table from
        // init_dl_tab, which goes to free_dl_tab.
        if (dl_tab *t = offset_pointers_dl_tab(static_cast<dl_tab *>(map), extent))
            qv_free(t);
        break;
    case IMAGE_CASE_MAPPING:
        if (case_mapping *cm = offset_pointers_case_mapping(map, extent)) {
            (void)get_lower_case_mapping(cm, 'A');
            (void)get_upper_case_mapping(cm, 0xE9);
            cm->count = 0;
            rm_case_mapping(cm, -1);
        }
        break;
    default:
        break;
    }
}

}  // namespace

// A case mapping whose tables stop after Latin-1, for small seeds of the case-map readers.
case_mapping *qv_fuzz::small_case_mapping()
{
    // The caller owns the result and releases it with rm_case_mapping.
    case_mapping *cm = init_case_mapping();
    // The loop takes the addresses of the two fields so that it can replace the tables themselves;
    // each old table is freed before its pointer is overwritten.
    for (dl_tab **table : {&cm->lower, &cm->upper}) {
        free_dl_tab(*table);
        *table = init_dl_tab(256);
    }
    // Both directions are filled from one letter: 'A' (65) gets lower 97, and entry 97 of upper
    // gets 65. The highest index, 122, lies well within the 256 entries.
    for (int32_t c = 'A'; c <= 'Z'; c++) {
        set_at_dl_tab(cm->lower, static_cast<uint32_t>(c), c + 32);
        set_at_dl_tab(cm->upper, static_cast<uint32_t>(c + 32), c);
    }
    // Only the upper side of this pair is set, which is the side use_image asks for.
    set_at_dl_tab(cm->upper, 0xE9, 0xC9);
    return cm;
}

// The helper maps the input and hands over the chosen kind, the mapping and its extent; use_image
// then does all the work on the record.
QV_FUZZ_TARGET(image)
{
    return qv_fuzz::read_mapped_image(data, size, IMAGE_KINDS, [&](unsigned which, void *map, const image_extent *extent) {
        use_image(which, map, extent);
    });
}

// Each seed is a small structure saved by its own serializer and marked with its kind, so the
// unchanged bytes reach the matching case of use_image. Keys and pairs are chosen to be found
// there.
QV_FUZZ_SEEDS(image)
{
    // frozen is declared outside the block because it is written after source, the table it was
    // made from, has been freed.
    static_hash_long *frozen = nullptr;
    {
        hash_long *source = init_hash_long(7);
        // The stored value is the low byte of the key: -5 gives 251 and 70000 gives 112.
        for (int32_t key : {0, 1, -5, 70000})
            add_elt_hash_long(source, key, static_cast<uint32_t>(key & 0xFF));
        frozen = hash_long_to_static_hash_long(source);
        free_hash_long(source);
    }
    // A result above 0 is the serializer's sign of success, which the lambda turns into the bool
    // that bytes_written takes.
    sink.add(selected(IMAGE_STATIC_HASH_LONG, bytes_written([&](FILE *f) {
        return serialize_to_file_static_hash_long(f, frozen) > 0;
    })));
    rm_static_hash_long(frozen, 0);

    hash_string *table = init_hash_string(5, 0);
    for (const char *key : {"alpha", "beta", "gamma"})
        add_elt_hash_string(table, key, 3);
    sink.add(selected(IMAGE_HASH_STRING, bytes_written([&](FILE *f) {
        return serialize_to_file_hash_string(f, table) > 0;
    })));
    free_hash_string(table);

    lset *set = init_lset(4, 8);
    // The lists carry no length; QV_END_OF_LIST closes each one, so the set gets {1, 2} and {7},
    // two elements of different size.
    const int32_t one[] = {1, 2, static_cast<int32_t>(QV_END_OF_LIST)};
    const int32_t two[] = {7, static_cast<int32_t>(QV_END_OF_LIST)};
    in_add_lset(set, one);
    in_add_lset(set, two);
    sink.add(selected(IMAGE_LSET, bytes_written([&](FILE *f) { return serialize_to_file_hash_lset(f, set) > 0; })));
    rm_lset(set, 0);

    slp *pairs = init_slp(4);
    in_add_slp(pairs, 1, 2);
    // A negative member puts a value with its sign bit set into the image.
    in_add_slp(pairs, -3, 4);
    sink.add(selected(IMAGE_SLP, bytes_written([&](FILE *f) {
        return serialize_to_file_set_long_pairs(f, pairs) > 0;
    })));
    free_slp(pairs);

    d_strings *strings = init_d_strings(4);
    // The empty string in the middle gives an entry without characters between two that have some.
    for (const char *text : {"one", "", "three"})
        d_strings_add_str(strings, text);
    sink.add(selected(IMAGE_D_STRINGS, bytes_written([&](FILE *f) {
        return serialize_to_file_d_strings(f, strings) > 0;
    })));
    rm_d_strings(strings, 0);

    // No value is stored, so this image is a table just as init_dl_tab leaves it.
    dl_tab *values = init_dl_tab(5);
    sink.add(selected(IMAGE_DL_TAB, bytes_written([&](FILE *f) { return serialize_to_file_dl_tab(f, values) > 0; })));
    free_dl_tab(values);

    // A few hundred code points keep the seed small; the reader takes any table length.
    case_mapping *cm = qv_fuzz::small_case_mapping();
    sink.add(selected(IMAGE_CASE_MAPPING, bytes_written([&](FILE *f) {
        return serialize_to_file_case_mapping(f, cm) > 0;
    })));
    rm_case_mapping(cm, 0);
}
