// Test support: code tables made at test time by enumerating the double-byte ranges of a
// charset through glibc iconv, and the Japanese map-table texts ("jpconv_jis2.tab",
// "jpconv_sjs.tab", "cp932.tab") written from them in TAB-separated columns. Shared by every
// test of the CJK and Japanese encoding modules; nothing of a table is stored in the sources.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace jp_test {

// One character of a charset: its code (one byte, or lead << 8 | trail) and its UCS-2 value.
struct coded_char {
    uint32_t code;
    uint16_t unit;
};

// The bytes of a code: one byte below 0x100, else two.
inline std::string bytes_of_code(uint32_t code)
{
    std::string bytes;
    if (code > 0xFF)
        bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    return bytes;
}

// Converts the whole of in; false when iconv refuses any of it or leaves it incomplete.
inline bool iconv_bytes(const char *from, const char *to, const std::string &in, std::string *out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string result(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t left = in.size();
    char *dst = result.data();
    size_t room = result.size();
    const size_t done = iconv(cd, &src, &left, &dst, &room);
    const size_t flushed = iconv(cd, nullptr, nullptr, &dst, &room);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || flushed == static_cast<size_t>(-1) || left != 0)
        return false;
    result.resize(result.size() - room);
    *out = result;
    return true;
}

// The single UCS-2 unit of a character of charset, or 0 when iconv gives none or several.
inline uint16_t unit_of(const char *charset, const std::string &bytes)
{
    std::string ucs;
    if (!iconv_bytes(charset, "UCS-2BE", bytes, &ucs) || ucs.size() != 2)
        return 0;
    return static_cast<uint16_t>((static_cast<unsigned char>(ucs[0]) << 8) | static_cast<unsigned char>(ucs[1]));
}

// UCS-2 units as UCS-2BE bytes, and back.
inline std::string ucs2be_of(const std::vector<uint16_t> &units)
{
    std::string bytes;
    for (uint16_t u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

// Every character of a Shift-JIS-like charset (SHIFT_JIS, CP932): single bytes 0x01-0x7E and
// the half-width katakana 0xA1-0xDF, then pairs of a lead 0x81-0x9F or 0xE0-0xFC and a trail
// 0x40-0x7E or 0x80-0xFC; only those iconv decodes to one unit other than 0.
inline std::vector<coded_char> enumerate_sjs_like(const char *charset)
{
    std::vector<coded_char> chars;
    for (uint32_t c = 0x01; c <= 0xDF; c++)
        if (c <= 0x7E || c >= 0xA1)
            if (uint16_t u = unit_of(charset, bytes_of_code(c)); u != 0)
                chars.push_back({c, u});
    for (uint32_t lead = 0x81; lead <= 0xFC; lead++) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (uint32_t trail = 0x40; trail <= 0xFC; trail++) {
            if (trail == 0x7F)
                continue;
            const uint32_t code = lead << 8 | trail;
            if (uint16_t u = unit_of(charset, bytes_of_code(code)); u != 0)
                chars.push_back({code, u});
        }
    }
    return chars;
}

// Every pair code (lead << 8 | trail, both within [low, high]) that iconv decodes to one unit.
inline std::vector<coded_char> enumerate_double_byte(const char *charset, uint32_t low, uint32_t high,
                                                     uint32_t trail_low, uint32_t trail_high)
{
    std::vector<coded_char> chars;
    for (uint32_t lead = low; lead <= high; lead++)
        for (uint32_t trail = trail_low; trail <= trail_high; trail++)
            if (uint16_t u = unit_of(charset, bytes_of_code(lead << 8 | trail)); u != 0)
                chars.push_back({lead << 8 | trail, u});
    return chars;
}

// The Shift-JIS code of a JIS X 0208 row/cell code.
inline uint32_t sjis_of_jis(uint32_t jis)
{
    const uint32_t row = (jis >> 8) - 0x21, cell = (jis & 0xFF) - 0x21;
    const uint32_t lead = row / 2 + (row < 62 ? 0x81 : 0xC1);
    const uint32_t trail = row % 2 == 0 ? cell + (cell < 63 ? 0x40 : 0x41) : cell + 0x9F;
    return lead << 8 | trail;
}

// A JIS X 0208 character: its Shift-JIS code, its JIS code and its UCS-2 value.
struct jis_char {
    uint32_t sjis;
    uint32_t jis;
    uint16_t unit;
};

// Every JIS X 0208 code whose EUC-JP form iconv decodes to one unit.
inline std::vector<jis_char> enumerate_jis0208()
{
    std::vector<jis_char> chars;
    for (uint32_t high = 0x21; high <= 0x7E; high++)
        for (uint32_t low = 0x21; low <= 0x7E; low++) {
            const uint32_t jis = high << 8 | low;
            if (uint16_t u = unit_of("EUC-JP", bytes_of_code(jis | 0x8080)); u != 0)
                chars.push_back({sjis_of_jis(jis), jis, u});
        }
    return chars;
}

// A code field: "0x" and two or four capital hexadecimal digits.
inline std::string code_field(uint32_t code, bool four)
{
    char text[16];
    snprintf(text, sizeof text, four ? "0x%04X" : "0x%02X", code);
    return text;
}

// The map-table texts, each field followed by a TAB and a comment column.
inline std::string jis2_table_text(const std::vector<jis_char> &chars)
{
    std::string text = "# Shift-JIS\tJIS\tUCS-2\n";
    for (const jis_char &c : chars)
        text += code_field(c.sjis, true) + "\t" + code_field(c.jis, true) + "\t" + code_field(c.unit, true) +
                "\t# from EUC-JP\n";
    return text;
}

inline std::string two_column_table_text(const std::vector<coded_char> &chars)
{
    std::string text = "# code\tUCS-2\n";
    for (const coded_char &c : chars)
        text += code_field(c.code, c.code > 0xFF) + "\t" + code_field(c.unit, true) + "\t#\n";
    return text;
}

// The three tables, built once per test program.
struct jp_tables {
    std::vector<jis_char> jis0208;
    std::vector<coded_char> sjis;
    std::vector<coded_char> cp932;
};

inline const jp_tables &generated_jp_tables()
{
    static const jp_tables tables = {enumerate_jis0208(), enumerate_sjs_like("SHIFT_JIS"), enumerate_sjs_like("CP932")};
    return tables;
}

inline bool write_table_file(const std::string &path, const std::string &text)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    return fclose(out) == 0 && ok;
}

// Writes "jpconv_jis2.tab", "jpconv_sjs.tab" and "cp932.tab" into directory; false on a write error.
inline bool write_jp_table_files(const std::string &directory)
{
    const jp_tables &t = generated_jp_tables();
    return write_table_file(directory + "/jpconv_jis2.tab", jis2_table_text(t.jis0208)) &&
           write_table_file(directory + "/jpconv_sjs.tab", two_column_table_text(t.sjis)) &&
           write_table_file(directory + "/cp932.tab", two_column_table_text(t.cp932));
}

}  // namespace jp_test
