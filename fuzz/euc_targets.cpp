// Readers of the EUC table: its stored file and its JIS X 0208 text table. What a reader
// accepts converts a sample both ways and is written back, so a key it let out of order or
// range would show. And the Japanese byte-text tools over outside bytes: the detector, the
// EUC-JP and JIS decoders and the UCS-2 line reader.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/euc/euc.h"
#include "qvcjk/japanese/jp_encoding_text.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/j_encoding.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void use_table(const euc_table *table)
{
    const uint16_t units[] = {'a', 0x3042, 0x4E9C, 0xFF5E, 0};
    char bytes[2 * 4 + 1];
    uni2euc_str(bytes, sizeof bytes, units, table, 0);
    uint16_t back[sizeof bytes];
    euc2uni_str(back, sizeof bytes, bytes, table, 1);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_euc_table(sink, table);
        fclose(sink);
    }
}

const char kSampleTable[] = "0x82A0\t0x2422\t0x3042\n0x889F\t0x3021\t0x4E9C\n0x8160\t0x2141\t0x301C\n";

}  // namespace

QV_FUZZ_TARGET(euc_table)
{
    MemFile in(data, size);
    euc_table *table = read_euc_table(in.get());
    if (table != nullptr)
        use_table(table);
    rm_euc_table(table);
    return 0;
}

QV_FUZZ_SEEDS(euc_table)
{
    MemFile text(reinterpret_cast<const uint8_t *>(kSampleTable), strlen(kSampleTable));
    euc_table *table = build_euc_table(text.get());
    if (table == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_euc_table(f, table) == 1; }));
    rm_euc_table(table);
}

// Input: a text table; the table built from it converts the same input as EUC bytes.
QV_FUZZ_TARGET(euc_text_table)
{
    MemFile in(data, size);
    euc_table *table = build_euc_table(in.get());
    if (table == nullptr)
        return 0;
    use_table(table);
    const std::string text = qv_fuzz::text_of(data, size);
    std::basic_string<uint16_t> units(text.size() + 1, 0);
    euc2uni_str(units.data(), units.size(), text.c_str(), table, 0);
    std::string bytes(2 * units.size() + 1, '\0');
    uni2euc_str(bytes.data(), bytes.size(), units.c_str(), table, 0);
    rm_euc_table(table);
    return 0;
}

QV_FUZZ_SEEDS(euc_text_table)
{
    sink.add(kSampleTable);
    sink.add(std::string(kSampleTable) + "EOF");
    sink.add("# comment\n0x0000\t0xZZZZ\t0x1234\nshort\n\xA4\xA2\xA4");
}

// The first byte chooses: 0 detection, 1 EUC-JP, 2 JIS, 3 bytes as characters, 4 and 5 the
// line reader big- and little-endian (the second byte its terminator's low byte).
QV_FUZZ_TARGET(jp_byte_text)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 6, &s))
        return 0;
    const std::string text = qv_fuzz::text_of(s.data, s.size);
    if (s.which == 0) {
        d_ustring *units = init_d_ustring(static_cast<uint32_t>(s.size + 1));
        hash_string *escapes = init_hash_string(163, 0);
        if (units != nullptr && escapes != nullptr) {
            add_elt_hash_string(escapes, "$B", 2);
            add_elt_hash_string(escapes, "$)C", 3);
            for (size_t i = 0; i < s.size; i++)
                d_ustring_add_char(units, s.data[i]);
            detect_jp_encoding_text(units, escapes);
            find_escape_sequence_original(units, escapes);
        }
        rm_jpencdct_tab(escapes);
        free_d_ustring(units);
        return 0;
    }
    if (s.which <= 3) {
        maptable table = init_maptable();
        d_string *out = init_d_string(16);
        if (table != nullptr && out != nullptr) {
            table[0x24][0x22] = 0x3042;
            table[0xA4][0xA2] = 0x3042;
            table[0][0x5C] = 0x00A5;
            uint64_t position = 0;
            if (s.which == 1)
                euc_to_uni(out, &position, text.c_str(), table);
            else if (s.which == 2)
                jis_to_uni(out, &position, text.c_str(), table);
            else
                ascii2uni_d_ustring_for_cjk(out, &position, text.c_str());
        }
        free_d_string(out);
        rm_maptable(table);
        return 0;
    }
    if (s.size == 0)
        return 0;
    d_ustring *line = init_d_ustring(16);
    if (line == nullptr)
        return 0;
    const uint16_t terminator = s.data[0];
    const char *bytes = reinterpret_cast<const char *>(s.data + 1);
    uint64_t position = 0;
    // Each line moves the position on, so the lines are at most the units.
    for (size_t lines = 0; lines <= s.size && j_d_ustring_gets(line, bytes, s.size - 1, &position, terminator,
                                                                 s.which == 5);
         lines++) {
        if_j_uni_whitespace(get_buff_d_ustring(line));
    }
    free_d_ustring(line);
    return 0;
}

QV_FUZZ_SEEDS(jp_byte_text)
{
    sink.add(std::string("\0\xA4\xA2\xA4\xA4", 5));
    sink.add(std::string("\0\x82\xA0\x82\xA2 ab\x1B$Bx", 12));
    sink.add("\1a\xA4\xA2\\\xB0\xA1\xA4");
    sink.add("\2\x1B$B$\"\x1B(Ba\x1B&@\x1B$(D!!\n$\"\x1BX\x1B$");
    sink.add("\3A\xE9z");
    sink.add(std::string("\4\n\0a\0\n\xFE\xFF\0b\0\r\0", 13));
    sink.add(std::string("\5\x02" "a\0\x02\0\n\0\xFF\xFE" "b\0c", 13));
}
