// CRC-32 by one table lookup per byte; the table is built at compile time from the
// reflected polynomial.
#include "qvhttp/crc32_http.h"

#include <array>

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
    for (uint32_t i = 0; i < length; i++)
        c = crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFF;
}
