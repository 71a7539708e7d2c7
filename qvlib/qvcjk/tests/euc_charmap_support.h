// The JIS X 0208 text table of the EUC table, made from glibc's EUC-JP charmap (Debian
// locales): its two-byte codes with both bytes A1-FE, as lines "0xSSSS\t0xJJJJ\t0xUUUU" of
// the Shift-JIS, JIS and Unicode codes, the layout of the published JIS X 0208 table.
// Header-only and free of GoogleTest: the benchmarks build their dictionaries' tables with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/tests/charmap_texts.h"

namespace euc_test {

struct euc_pair {
    uint16_t euc;       // two bytes, first byte high
    uint16_t unicode;
};

// The JIS X 0208 pairs of the charmap in its order; empty when the charmap is missing.
inline std::vector<euc_pair> jis0208_pairs()
{
    std::vector<euc_pair> pairs;
    for (const qv_test::charmap_entry &e : qv_test::read_glibc_charmap("EUC-JP")) {
        if (e.bytes.size() != 2 || e.irreversible)
            continue;
        const auto first = static_cast<unsigned char>(e.bytes[0]);
        const auto second = static_cast<unsigned char>(e.bytes[1]);
        if (first < 0xA1 || first > 0xFE || second < 0xA1 || second > 0xFE)
            continue;
        pairs.push_back({static_cast<uint16_t>(first << 8 | second), static_cast<uint16_t>(e.code_point)});
    }
    return pairs;
}

// The Shift-JIS code of a JIS X 0208 code (both bytes 21-7E).
inline uint16_t shift_jis_of(uint16_t jis)
{
    const unsigned row = jis >> 8, cell = jis & 0xFF;
    const unsigned first = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    const unsigned second = cell + ((row & 1) != 0 ? (cell >= 0x60 ? 0x20 : 0x1F) : 0x7E);
    return static_cast<uint16_t>(first << 8 | second);
}

// The text table of the pairs.
inline std::string jis0208_table_text(const std::vector<euc_pair> &pairs)
{
    std::string text;
    char line[40];
    for (const euc_pair &p : pairs) {
        const auto jis = static_cast<uint16_t>(p.euc - 0x8080);
        snprintf(line, sizeof line, "0x%04X\t0x%04X\t0x%04X\n", static_cast<unsigned>(shift_jis_of(jis)),
                 static_cast<unsigned>(jis), static_cast<unsigned>(p.unicode));
        text += line;
    }
    return text;
}

inline std::string jis0208_table_text()
{
    return jis0208_table_text(jis0208_pairs());
}

}  // namespace euc_test
