// d_bits: a growable bit table. Bit i lives in byte i / 8 under the mask 0x80 >> (i mod 8),
// so bit 0 is the most significant bit of byte 0. Reads past the end give 0; writes past
// the end grow the table. Used by the suffix structures and the simple named tree. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;

struct d_bits {
    unsigned char *bytes;   // byte_count bytes (the allocation may hold a few more)
    uint32_t byte_count;
};

// The masks of bits 0 to 7 of a byte (0x80 ... 0x01) and their complements (0x7F ... 0xFE).
// Process-wide and constant from the start.
extern const unsigned char bit_mask[8];
extern const unsigned char bit_mask2[8];

// Life cycle. Constructors give null only when memory ran out.
d_bits *init_d_bits(uint32_t bits);                 // (bits / 8) + 1 bytes, all 0
d_bits *copy_d_bits(const d_bits *table);           // a new table with equal bytes and byte count
void free_d_bits(d_bits *table);                    // null passes
void clear_d_bits(d_bits *table);                   // every byte 0

// Access.
int get_at_d_bits(const d_bits *table, uint32_t bit);   // 1 when set, 0 when clear or past the end
// Grows (to hold 2 × bit bits) when the bit is past the end; sets it for value 1, clears it
// for any other value. 1, or 0 when the table could not grow (nothing changed).
int set_at_d_bits(d_bits *table, uint32_t bit, int value);
unsigned char *get_buff_d_bits(const d_bits *table);    // the bytes (borrowed; move at growth)
// Grows to (bits / 8) + 1 bytes when that is more, new bytes 0; never shrinks. 1, or 0 when no memory.
int adjust_size_d_bits(d_bits *table, uint32_t bits);
// Copies n bytes from buffer into the table (grown to hold 8 × n bits); byte count n. 1 or 0.
int set_buff_d_bits(d_bits *table, const void *buffer, uint32_t n);

// Set operations.
// ORs other into table, first growing it to other's byte count + 1 when other has more bytes. 1 or 0.
int or_d_bits(d_bits *table, const d_bits *other);
void and_d_bits(d_bits *table, const d_bits *other);   // bytes past other's count become 0; never grows
// With list, writes the index of every set bit in increasing order at 0, 1, ... of list;
// the number of set bits (with or without a list).
uint32_t get_set_bits_d_bits(dl_tab *list, const d_bits *table);

// Record layout (little-endian):
//   int32   byte count n
//   n bytes
int write_d_bits(FILE *file, const d_bits *table);     // 1 when all written, else 0
// A new table of n + 1 bytes (the last 0) holding the n bytes read, byte count n + 1; null
// after "Corrupt bit table: ..." or "Truncated bit table: ..." (code 0).
d_bits *read_d_bits(FILE *file);
