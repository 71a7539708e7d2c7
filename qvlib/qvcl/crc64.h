// crc64: the 64-bit CRC of byte strings (width 64, polynomial 0x42F0E1EBA9EA3693, initial value
// and final XOR all ones, most significant bit first), kept as two 32-bit halves so the
// near-duplicate signatures can take it as text or as 64 bits.
#pragma once

#include <cstdint>

struct d_bits;
struct d_string;

struct crc64 {
    uint32_t low;    // low half of the register, first as stored
    uint32_t high;
};

// Low and high halves of the table: entry i is i × 2^56 run bit by bit through the polynomial.
extern const uint32_t crc_table0[256];
extern const uint32_t crc_table1[256];

crc64 *init_crc64();                 // both halves 0xFFFFFFFF; null when memory is short
void clear_crc64(crc64 *state);      // both halves back to 0xFFFFFFFF
void free_crc64(crc64 *state);       // null passes
// Runs the register over count bytes from the value the state holds and stores its
// complement: a second call does not continue the first one's CRC.
void compute_crc64(crc64 *state, const unsigned char *bytes, uint64_t count);
// "%x%x", high half then low half, lower case without leading zeros; nothing with a null argument.
void to_d_string_crc64(d_string *out, const crc64 *state);
// 64 bits: the high half little-endian in bytes 0-3, the low half in bytes 4-7; nothing with a null argument.
void to_d_bits_crc64(d_bits *bits, const crc64 *state);
