// CRC-32 by one table lookup per byte; the tables are built at compile time from the
// reflected polynomial. Sixteen bytes at a time go through sixteen tables (slicing: table j
// holds the remainder of a byte followed by j zero bytes), which lets the lookups of one
// step run side by side; the tail goes byte by byte through the first table.
#include "qvhttp/crc32_http.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint32_t CRC32_HTTP_POLYNOMIAL = 0xEDB88320;   // x^32 + x^26 + ... + 1, reflected

constexpr std::array<uint32_t, 256> make_crc_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? CRC32_HTTP_POLYNOMIAL ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

constexpr size_t CRC32_HTTP_SLICE = 16;   // bytes per step; 16 KiB of tables stay in L1

constexpr std::array<std::array<uint32_t, 256>, CRC32_HTTP_SLICE> make_slice_tables()
{
    std::array<std::array<uint32_t, 256>, CRC32_HTTP_SLICE> tables{};
    tables[0] = crc_table;
    for (size_t j = 1; j < CRC32_HTTP_SLICE; j++)
        for (uint32_t n = 0; n < 256; n++)
            tables[size_t(j)][n] = (tables[size_t(j - 1)][n] >> 8) ^ crc_table[tables[size_t(j - 1)][n] & 0xFF];
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, CRC32_HTTP_SLICE> slice_tables = make_slice_tables();

}  // namespace

const uint32_t crctable_http[256] = {
#define QV_CRC_ROW(i) crc_table[i], crc_table[i + 1], crc_table[i + 2], crc_table[i + 3]
#define QV_CRC_ROWS(i) QV_CRC_ROW(i), QV_CRC_ROW(i + 4), QV_CRC_ROW(i + 8), QV_CRC_ROW(i + 12)
    QV_CRC_ROWS(0),   QV_CRC_ROWS(16),  QV_CRC_ROWS(32),  QV_CRC_ROWS(48),
    QV_CRC_ROWS(64),  QV_CRC_ROWS(80),  QV_CRC_ROWS(96),  QV_CRC_ROWS(112),
    QV_CRC_ROWS(128), QV_CRC_ROWS(144), QV_CRC_ROWS(160), QV_CRC_ROWS(176),
    QV_CRC_ROWS(192), QV_CRC_ROWS(208), QV_CRC_ROWS(224), QV_CRC_ROWS(240),
#undef QV_CRC_ROWS
#undef QV_CRC_ROW
};

uint32_t crc32_http(const void *bytes, uint32_t length)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    uint32_t c = 0xFFFFFFFF;
    uint32_t i = 0;
    for (; length - i >= CRC32_HTTP_SLICE; i += CRC32_HTTP_SLICE) {
        // The register joins the first four bytes, assembled byte by byte: any alignment, any host.
        const uint32_t head = c ^ (uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                                   uint32_t(p[i + 3]) << 24);
        uint32_t next = slice_tables[15][head & 0xFF] ^ slice_tables[14][(head >> 8) & 0xFF] ^
                        slice_tables[13][(head >> 16) & 0xFF] ^ slice_tables[12][head >> 24];
        for (size_t j = 4; j < CRC32_HTTP_SLICE; j++)
            next ^= slice_tables[CRC32_HTTP_SLICE - 1 - j][p[i + j]];
        c = next;
    }
    for (; i < length; i++)
        c = crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFF;
}
