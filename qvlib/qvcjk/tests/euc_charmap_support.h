// The JIS X 0208 text table of the EUC table, made from glibc's EUC-JP charmap (Debian
// locales): its two-byte codes with both bytes A1-FE, as lines "0xSSSS\t0xJJJJ\t0xUUUU" (the
// Shift-JIS column is written as 0x0000: the EUC table reads only the JIS and Unicode ones).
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

// The text table of the pairs.
inline std::string jis0208_table_text(const std::vector<euc_pair> &pairs)
{
    std::string text;
    char line[40];
    for (const euc_pair &p : pairs) {
        snprintf(line, sizeof line, "0x0000\t0x%04X\t0x%04X\n", static_cast<unsigned>(p.euc - 0x8080),
                 static_cast<unsigned>(p.unicode));
        text += line;
    }
    return text;
}

inline std::string jis0208_table_text()
{
    return jis0208_table_text(jis0208_pairs());
}

}  // namespace euc_test
