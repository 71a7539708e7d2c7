// CRC-32 by one table lookup per byte; the tables are built at compile time from the
// reflected polynomial. Eight bytes at a time go through eight tables (slicing by eight:
// table j holds the remainder of a byte followed by j zero bytes), which lets the lookups of
// one word run side by side; the tail goes byte by byte through the first table.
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

constexpr std::array<std::array<uint32_t, 256>, 8> make_slice_tables()
{
    std::array<std::array<uint32_t, 256>, 8> tables{};
    tables[0] = crc_table;
    for (int j = 1; j < 8; j++)
        for (uint32_t n = 0; n < 256; n++)
            tables[size_t(j)][n] = (tables[size_t(j - 1)][n] >> 8) ^ crc_table[tables[size_t(j - 1)][n] & 0xFF];
    return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 8> slice_tables = make_slice_tables();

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
    for (; i + 8 <= length; i += 8) {
        // Little-endian words assembled byte by byte: any alignment, any host.
        uint32_t low = c ^ (uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                            uint32_t(p[i + 3]) << 24);
        c = slice_tables[7][low & 0xFF] ^ slice_tables[6][(low >> 8) & 0xFF] ^ slice_tables[5][(low >> 16) & 0xFF] ^
            slice_tables[4][low >> 24] ^ slice_tables[3][p[i + 4]] ^ slice_tables[2][p[i + 5]] ^
            slice_tables[1][p[i + 6]] ^ slice_tables[0][p[i + 7]];
    }
    for (; i < length; i++)
        c = crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFF;
}
