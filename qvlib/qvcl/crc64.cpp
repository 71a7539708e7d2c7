// crc64: the 64-bit CRC of byte strings, kept as two 32-bit halves.
#include "qvcl/crc64.h"

#include <array>

#include "qvmemd/mem.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint64_t kPolynomial = 0x42F0E1EBA9EA3693ULL;

// Bytes enter from the most significant end, so the index starts in the top byte and each of the
// eight rounds shifts it out. For i = 1 the bit reaches bit 63 after seven shifts; the eighth
// drops it and XORs in the polynomial, so entry 1 is the polynomial itself.
constexpr std::array<uint64_t, 256> make_table()
{
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; i++) {
        uint64_t r = i << 56;
        for (int bit = 0; bit < 8; bit++)
            r = (r & (1ULL << 63)) != 0 ? (r << 1) ^ kPolynomial : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kTable = make_table();

// A Shift of 0 keeps the low 32 bits of each entry and 32 the high ones; the cast cuts off the
// rest.
template <int Shift>
constexpr std::array<uint32_t, 256> half()
{
    std::array<uint32_t, 256> out{};
    for (size_t i = 0; i < 256; i++)
        out[i] = static_cast<uint32_t>(kTable[i] >> Shift);
    return out;
}

constexpr std::array<uint32_t, 256> kLow = half<0>();
constexpr std::array<uint32_t, 256> kHigh = half<32>();
static_assert(kLow[1] == 0xA9EA3693u && kHigh[1] == 0x42F0E1EBu);

// The index stays below 256, as both operands fit in a byte. The high half must be updated first,
// because it takes over the top byte of low before low is shifted.
inline void step(uint32_t &high, uint32_t &low, unsigned char byte)
{
    const uint32_t i = (high >> 24) ^ byte;
    high = ((high << 8) | (low >> 24)) ^ crc_table1[i];
    low = (low << 8) ^ crc_table0[i];
}

}  // namespace

const uint32_t crc_table0[256] = {
#define QV_ROW(i) kLow[i], kLow[i + 1], kLow[i + 2], kLow[i + 3], kLow[i + 4], kLow[i + 5], kLow[i + 6], kLow[i + 7]
#define QV_BLOCK(i) QV_ROW(i), QV_ROW(i + 8), QV_ROW(i + 16), QV_ROW(i + 24)
    QV_BLOCK(0), QV_BLOCK(32), QV_BLOCK(64), QV_BLOCK(96), QV_BLOCK(128), QV_BLOCK(160), QV_BLOCK(192), QV_BLOCK(224)
#undef QV_ROW
};
// QV_BLOCK expands QV_ROW where it is used, so redefining QV_ROW is enough to fill this table from
// kHigh.
const uint32_t crc_table1[256] = {
#define QV_ROW(i) kHigh[i], kHigh[i + 1], kHigh[i + 2], kHigh[i + 3], kHigh[i + 4], kHigh[i + 5], kHigh[i + 6], kHigh[i + 7]
    QV_BLOCK(0), QV_BLOCK(32), QV_BLOCK(64), QV_BLOCK(96), QV_BLOCK(128), QV_BLOCK(160), QV_BLOCK(192), QV_BLOCK(224)
#undef QV_ROW
#undef QV_BLOCK
};

crc64 *init_crc64()
{
    // Plain allocation is enough, since clear_crc64 sets both fields.
    auto *state = static_cast<crc64 *>(qv_alloc(sizeof(crc64)));
    if (state == nullptr)
        return nullptr;
    clear_crc64(state);
    return state;
}

void clear_crc64(crc64 *state)
{
    state->low = 0xFFFFFFFFu;
    state->high = 0xFFFFFFFFu;
}

void free_crc64(crc64 *state)
{
    qv_free(state);
}

void compute_crc64(crc64 *state, const unsigned char *bytes, uint64_t count)
{
    uint32_t high = state->high, low = state->low;
    uint64_t i = 0;
    for (; i + 1 < count; i += 2) {
        step(high, low, bytes[i]);
        step(high, low, bytes[i + 1]);
    }
    // An odd count leaves one last byte. With a count of 0 neither step runs, and a fresh state
    // ends as 0 in both halves.
    if (i < count)
        step(high, low, bytes[i]);
    state->high = ~high;
    state->low = ~low;
}

void to_d_string_crc64(d_string *out, const crc64 *state)
{
    if (out == nullptr || state == nullptr)
        return;
    sprintf_d_string(out, "%x%x", state->high, state->low);
}

void to_d_bits_crc64(d_bits *bits, const crc64 *state)
{
    if (bits == nullptr || state == nullptr)
        return;
    unsigned char bytes[8];
    // A high half of 0x42F0E1EB is laid out as EB E1 F0 42, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; i++) {
        bytes[i] = static_cast<unsigned char>(state->high >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(state->low >> (8 * i));
    }
    set_buff_d_bits(bits, bytes, 8);
}
