// Readers of the character maps' inputs: code-pair texts, Japanese pair texts and byte-map
// texts; the code tables' two binary layouts, the Japanese table file, byte maps and whole
// character-map files (each map read converts a few texts); and their memory images. Seeds
// come from the writers.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/cjk_code_tab.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/plmr.h"
#include "zade/japanese_encoding/j_encoding_serialized.h"
#include "qvstd/qv_encoding.h"
#include "zade/japanese_encoding/j_encoding.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;

namespace {

// A few conversions through every kind of table a map may hold.
void convert_with(const chmap *map)
{
    d_string *out = init_d_string(16);
    if (out == nullptr)
        return;
    const int32_t ids[] = {3, 4, 5, 27, 28, 54, 58, 59, 67, 75, 76, 79};
    for (int32_t id : ids) {
        map_chmap(out, "A\xA4\x40\xC6\xFC\x93\xFA\x1B$BF|\x1B(B\x80\xFF", QV_ENCODING_UTF8, id, map);
        map_chmap(out, "a\xE6\x97\xA5\xC3\xA9\xD0\x96\xE2\x82\xAC", id, QV_ENCODING_UTF8, map);
    }
    map_chmap(out, "\xC6\xFC\xCB\xDC", 76, 75, map);
    map_chmap(out, "\x93\xFA", 67, 76, map);
    free_d_string(out);
}

const char kPairs[] = "0xA440\t0x4E00\n0x3021\t0x554A\n0x0041\t0x0041\n";
const char kJpPairs[] = "0x41\t0x0041\t\n0x93FA\t0x467C\t0x65E5\t\n0xB1\t0xFF71\t\n";
const char kByteMap[] = "0x41\t0x0041\n0x80\t0x20AC\n0x81\t# undefined\n";

byte_map *sample_byte_map()
{
    MemFile in(reinterpret_cast<const uint8_t *>(kByteMap), sizeof kByteMap - 1);
    return read_txt_byte_map(in.get());
}

jp_maptb *sample_jp(int32_t kind)
{
    MemFile a(reinterpret_cast<const uint8_t *>(kJpPairs), sizeof kJpPairs - 1);
    MemFile b(reinterpret_cast<const uint8_t *>(kJpPairs), 12);
    return read_jp_maptb(kind, a.get(), b.get());
}

// A map with every code table (small Japanese ones, identity Chinese and Korean ones), an
// ISO-8859 part, a code page and KOI8-R.
chmap *sample_chmap()
{
    auto *map = static_cast<chmap *>(calloc(1, sizeof(chmap)));
    const int32_t kinds[CHMAP_JP_TABLES] = {5, 8, 2, 11, 12, 10, 3, 4, 6, 7, 0, 1};
    for (uint32_t i = 0; i < CHMAP_JP_TABLES; i++)
        map->jp[i] = sample_jp(kinds[i]);
    MemFile empty(reinterpret_cast<const uint8_t *>(kPairs), sizeof kPairs - 1);
    map->big5 = build_big5_tab(empty.get());
    rewind(empty.get());
    map->gb = build_gb_tab(empty.get());
    rewind(empty.get());
    map->ksc = build_ksc_tab(empty.get());
    map->iso_count = 2;
    map->iso = static_cast<byte_map **>(calloc(2, sizeof(byte_map *)));
    map->iso[1] = sample_byte_map();
    map->code_pages[12] = sample_byte_map();
    map->koi8r = sample_byte_map();
    return map;
}

void free_sample_chmap(chmap *map)
{
    for (jp_maptb *t : map->jp)
        rm_jp_maptb(t);
    rm_big5_tab(map->big5);
    rm_gb_tab(map->gb);
    rm_ksc_tab(map->ksc);
    rm_byte_map(map->iso[1], 0);
    free(map->iso);
    rm_byte_map(map->code_pages[12], 0);
    rm_byte_map(map->koi8r, 0);
    free(map);
}

}  // namespace

// Selector: 0 Big5, 1 GB, 2 KSC code-pair text; 3 a Japanese pair text of the next byte's
// kind; 4 a byte-map text.
QV_FUZZ_TARGET(chmap_texts)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 5, &s))
        return 0;
    if (s.which == 3) {
        if (s.size == 0)
            return 0;
        MemFile in(s.data + 1, s.size - 1);
        MemFile second(s.data + 1, s.size - 1);
        jp_maptb *t = read_jp_maptb(s.data[0] % 13, in.get(), second.get());
        d_ustring *out = init_d_ustring(8);
        jp_euc_to_uni_with_len(out, "\xC6\xFC\x8F\xB0\xA1" "a", 0, t);
        free_d_ustring(out);
        rm_jp_maptb(t);
        return 0;
    }
    MemFile in(s.data, s.size);
    if (s.which == 4) {
        byte_map *m = read_txt_byte_map(in.get());
        if (m != nullptr) {
            d_string *out = init_d_string(8);
            const uint16_t text[] = {0x41, 0x20AC, 0xFFFF, 0};
            fromuni_dstring_byte_map(out, text, m);
            free_d_string(out);
        }
        rm_byte_map(m, 0);
        return 0;
    }
    cjk_code_tab *t = s.which == 0   ? static_cast<cjk_code_tab *>(build_big5_tab(in.get()))
                      : s.which == 1 ? static_cast<cjk_code_tab *>(build_gb_tab(in.get()))
                                     : static_cast<cjk_code_tab *>(build_ksc_tab(in.get()));
    rm_big5_tab(static_cast<big5_tab *>(t));
    return 0;
}

QV_FUZZ_SEEDS(chmap_texts)
{
    for (unsigned which : {0u, 1u, 2u})
        sink.add(selected(which, kPairs));
    sink.add(selected(3, std::string(1, '\x05') + kJpPairs));
    sink.add(selected(4, kByteMap));
}

// Selector: 0 a code table in the character-map layout, 1 Big5's and 2 GB's second layout,
// 3 a Japanese table file, 4 a byte map, 5 a whole character map.
QV_FUZZ_TARGET(chmap_files)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 6, &s))
        return 0;
    MemFile in(s.data, s.size);
    switch (s.which) {
    case 0:
        rm_big5_tab(read_big5_tab(in.get()));
        break;
    case 1:
        rm_big5_tab(read_bin_c_big5_maptb(in.get()));
        break;
    case 2:
        rm_gb_tab(read_bin_c_gb_maptb(in.get()));
        break;
    case 3:
        rm_jp_maptb(read_bin_jp_maptb(in.get()));
        break;
    case 4:
        rm_byte_map(read_byte_map(in.get()), 0);
        break;
    default:
        if (chmap *map = read_chmap(in.get())) {
            convert_with(map);
            rm_chmap(map, 0);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(chmap_files)
{
    chmap *map = sample_chmap();
    sink.add(selected(0, bytes_written([map](FILE *f) { return write_big5_tab(f, map->big5) == 1; })));
    sink.add(selected(1, bytes_written([map](FILE *f) { return write_bin_c_big5_maptb(f, map->big5) == 1; })));
    sink.add(selected(2, bytes_written([map](FILE *f) { return write_bin_c_gb_maptb(f, map->gb) == 1; })));
    sink.add(selected(3, bytes_written([map](FILE *f) { return write_bin_jp_maptb(f, map->jp[CHMAP_SJS_TO_UNI]) == 1; })));
    sink.add(selected(4, bytes_written([map](FILE *f) { return write_byte_map(f, map->koi8r) == 1; })));
    sink.add(selected(5, bytes_written([map](FILE *f) { return write_chmap(f, map) == 1; })));
    free_sample_chmap(map);
}

// Selector: 0 a character map's image on the heap, 1 in a pool, 2 a byte map's, 3 a code
// table's, 4 a Japanese table's.
QV_FUZZ_TARGET(chmap_image)
{
    return qv_fuzz::read_mapped_image(data, size, 5, [](unsigned which, void *image, const image_extent *extent) {
        switch (which) {
        case 0:
            if (chmap *map = offset_pointers_chmap(static_cast<const chmap *>(image), extent)) {
                convert_with(map);
                free_relocated_chmap(map);
            }
            break;
        case 1: {
            plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
            if (pool == nullptr)
                return;
            if (chmap *map = offset_pointers_chmap_with_plmr(static_cast<const chmap *>(image), extent, pool))
                convert_with(map);
            free_plmr(pool);
            break;
        }
        case 2:
            if (byte_map *m = offset_pointers_byte_map(static_cast<const byte_map *>(image), extent)) {
                d_ustring *out = init_d_ustring(4);
                touni_d_ustring_byte_map(out, "A\x80\xFF", m);
                free_d_ustring(out);
                free_relocated_byte_map(m);
            }
            break;
        case 3:
            free_relocated_cjk_code_tab(offset_pointers_cjk_code_tab_with_plmr(static_cast<const cjk_code_tab *>(image),
                                                                               extent, nullptr));
            break;
        default:
            rm_jp_maptb(offset_pointers_jp_maptb_with_plmr(static_cast<const jp_maptb *>(image), extent, nullptr));
        }
    });
}

QV_FUZZ_SEEDS(chmap_image)
{
    chmap *map = sample_chmap();
    // The code tables make a large image: the seeds keep one map without them.
    chmap small = *map;
    small.big5 = nullptr;
    small.gb = nullptr;
    small.ksc = nullptr;
    for (unsigned which : {0u, 1u})
        sink.add(selected(which, bytes_written([&small](FILE *f) { return serialize_to_file_chmap(f, &small) != 0; })));
    sink.add(selected(2, bytes_written([map](FILE *f) { return serialize_to_file_byte_map(f, map->koi8r) != 0; })));
    sink.add(selected(3, bytes_written([map](FILE *f) { return serialize_to_file_cjk_code_tab(f, map->big5) != 0; })));
    sink.add(selected(4, bytes_written([map](FILE *f) {
        return serialize_to_file_jp_maptb(f, map->jp[CHMAP_SJS_TO_UNI]) != 0;
    })));
    free_sample_chmap(map);
}
