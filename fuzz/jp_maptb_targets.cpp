// Readers of the Japanese code maps: the TAB-column map-table texts (first byte: the
// conversion type; the rest up to a NUL the first file, after it the CP932 file), whose
// table then converts the texts both ways; the binary file form; and the memory image mapped
// from a file. Every table read answers a full sweep of lookups.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "zade/japanese_encoding/j_encoding.h"
#include "zade/japanese_encoding/j_encoding_serialized.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;

namespace {

// Every entry read, so a row the reader left dangling is touched.
void sweep(const jp_maptb *table)
{
    volatile uint32_t sum = 0;
    for (const maptable m : {table->map, table->cp932_map})
        for (uint32_t code = 0; m != nullptr && code < 0x10000; code++)
            sum = sum + m[code >> 8][code & 0xFF];
}

const char kJis2[] = "# Shift-JIS\tJIS\tUCS-2\n0x8140\t0x2121\t0x3000\t#\n0x82A0\t0x2422\t0x3042\t#\n"
                     "0x81AC\t0x222E\t0x3013\t#\n";
const char kSjs[] = "0x41\t0x0041\t\n0x82A0\t0x3042\t\n0xB1\t0xFF71\t\n";
const char kCp932[] = "0x8740\t0x2460\t\n0x82a0\t0x3042\t\n";

jp_maptb *sample(int32_t type)
{
    const std::string first = type == JP_SJS_TO_UNI || type == JP_UNI_TO_SJS ? kSjs : kJis2;
    MemFile a(reinterpret_cast<const uint8_t *>(first.data()), first.size());
    MemFile b(reinterpret_cast<const uint8_t *>(kCp932), sizeof kCp932 - 1);
    return read_jp_maptb(type, a.get(), b.get());
}

}  // namespace

QV_FUZZ_TARGET(jp_maptb_text)
{
    if (size == 0)
        return 0;
    const int32_t type = data[0] % 14;
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string first = rest.substr(0, cut), second = cut == std::string::npos ? "" : rest.substr(cut + 1);
    MemFile a(reinterpret_cast<const uint8_t *>(first.data()), first.size());
    MemFile b(reinterpret_cast<const uint8_t *>(second.data()), second.size());
    jp_maptb *table = read_jp_maptb(type, a.get(), b.get());
    if (table == nullptr)
        return 0;
    sweep(table);
    // The table drives every converter over the same bytes, taken as text and as units.
    d_string *bytes = init_d_string(8);
    d_ustring *units = init_d_ustring(8);
    if (bytes != nullptr && units != nullptr) {
        jp_sjs_to_uni_with_len(units, rest.data(), rest.size(), table);
        jp_cp932_to_uni_with_len(units, rest.data(), rest.size(), table);
        jp_euc_to_uni_with_len(units, rest.data(), rest.size(), table);
        jp_jis_to_uni_with_len(units, rest.data(), rest.size(), table);
        for (int32_t t : {0, 1, 3, 4, 6})
            jp_conv_among_jpencoding_with_len(bytes, rest.data(), rest.size(), t, table);
        const std::string even = rest.substr(0, rest.size() & ~size_t{1});
        std::basic_string<uint16_t> u(even.size() / 2, 0);
        for (size_t i = 0; i < u.size(); i++)
            u[i] = static_cast<uint16_t>(static_cast<unsigned char>(even[2 * i]) << 8 |
                                         static_cast<unsigned char>(even[2 * i + 1]));
        for (int32_t t : {10, 11, 12})
            if (!u.empty())
                jp_uni_str_to_sej_map_with_len(nullptr, bytes, u.data(), u.size(), t, table);
        (void)which_encoding_buff_to_uni(rest.data(), rest.size());
    }
    free_d_string(bytes);
    free_d_ustring(units);
    rm_jp_maptb(table);
    return 0;
}

QV_FUZZ_SEEDS(jp_maptb_text)
{
    sink.add(std::string(1, '\x05') + kJis2);
    sink.add(std::string(1, '\x0c') + kJis2 + "\x1b$B$\"\x1b(B");
    sink.add(std::string(1, '\x02') + kSjs + std::string(1, '\0') + kCp932);
}

QV_FUZZ_TARGET(jp_maptb_bin)
{
    MemFile in(data, size);
    jp_maptb *table = read_bin_jp_maptb(in.get());
    if (table != nullptr)
        sweep(table);
    rm_jp_maptb(table);
    return 0;
}

QV_FUZZ_SEEDS(jp_maptb_bin)
{
    for (int32_t type : {JP_SJS_TO_UNI, JP_EUC_TO_UNI}) {
        jp_maptb *table = sample(type);
        sink.add(bytes_written([&](FILE *f) { return write_bin_jp_maptb(f, table) == 1; }));
        rm_jp_maptb(table);
    }
}

QV_FUZZ_TARGET(jp_maptb_image)
{
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        jp_maptb *table = offset_pointers_jp_maptb(static_cast<const jp_maptb *>(map), extent);
        if (table != nullptr)
            sweep(table);
        rm_jp_maptb(table);
    });
}

QV_FUZZ_SEEDS(jp_maptb_image)
{
    for (int32_t type : {JP_SJS_TO_UNI, JP_UNI_TO_JIS}) {
        jp_maptb *table = sample(type);
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_jp_maptb(f, table) != 0; })));
        rm_jp_maptb(table);
    }
}
