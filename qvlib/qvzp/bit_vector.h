// bit_vector: the bit store under every integer and Huffman code of qvzp. Encoders write a
// code at a bit position and give its length; decoders read at a position; the caller keeps
// the running position. Position 0 is the most significant bit of byte 0, so bytes printed or
// written in order read in position order. Also: bit printing and bit streams on stdio files.
// A vector is owned by one thread at a time; one relocated over a mapped image is read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;

struct bit_vector {
    uint32_t bit_length;    // one more than the highest position set or cleared; 0 when new or cleared
    unsigned char *bytes;   // the buffer; owned unless made over a caller's array or a mapped image
    uint32_t byte_size;     // bytes in the buffer
};

// The record is copied into memory images as laid out here.
static_assert(sizeof(bit_vector) == 24);
static_assert(offsetof(bit_vector, bytes) == 8);
static_assert(offsetof(bit_vector, byte_size) == 16);

// Life cycle. Constructors give null only when a memory handler returned.
bit_vector *init_bit_vector(uint32_t bits);                              // bits / 8 + 1 zero bytes, bit length 0
bit_vector *init_from_array_bit_vector(unsigned char *bytes, uint32_t size);  // over the caller's array, not copied
void clear_bit_vector(bit_vector *bv);                  // zeroes every byte and the bit length; size kept
void free_bit_vector(bit_vector *bv);                   // buffer and record; null passes
void free_without_array_bit_vector(bit_vector *bv);     // the record only (caller's array, mapped image)
uint32_t byte_size_bit_vector(const bit_vector *bv);    // the byte size
unsigned char *get_buff_bit_vector(const bit_vector *bv);   // the buffer (borrowed)

// Bits. Writing never needs a size check: the buffer grows to hold the position, to
// byte size × 1.3 (truncated) when that is more than position / 8 + 1, else exactly that.
// Sets the bit when the low byte of value is not 0, clears it otherwise, then raises the bit
// length to position + 1. 1, or 0 with nothing changed when the buffer could not grow.
int set_bit_at_bv(bit_vector *bv, uint32_t position, int32_t value);
// 1 or 0. A position past the buffer reads 0, so a decoder walking corrupt data stops
// at the end of the buffer instead of reading beyond it.
inline int bit_at_bv(const bit_vector *bv, uint32_t position)
{
    const uint32_t byte = position >> 3;
    if (byte >= bv->byte_size)
        return 0;
    return (bv->bytes[byte] >> (7 - (position & 7))) & 1;
}
// Replaces the buffer by one of size bytes, old bytes copied and the rest zero; 1. A size
// below the byte size raises "the new size %d is smaller than the original size %d" (code 0)
// and gives 0 with the vector unchanged; 0 also when memory ran out.
int adjust_size_bv(bit_vector *bv, uint32_t size);
// Below the byte size: the buffer becomes a copy of its first size bytes (bit length kept);
// otherwise nothing. 1, or 0 (unchanged) when memory ran out.
int cut_size_bv(bit_vector *bv, uint32_t size);
int assert_struct_bit_vector(const bit_vector *bv);     // 1

// Binary form (little-endian):
//   int32   bit length
//   int32   byte size
//   byte size × byte   the buffer
int write_bit_vector(FILE *file, const bit_vector *bv);   // 1 when every byte was written, else 0
// New vector (its own buffer of the stored size); null after "Truncated bit vector: ..."
// (code 0) when the stream ends before the header or the bytes it announces.
bit_vector *read_bit_vector(FILE *file);

// Memory image (at an 8-aligned place P):
//   P+0 uint32 bit length, 4 zero bytes; P+8 place of the buffer (0 when null);
//   P+16 uint32 byte size, 4 zero bytes; P+24 the buffer, zero-padded to 8.
uint64_t mem_bit_vector(const bit_vector *bv);          // 24, plus the byte size raised to 8 when there is a buffer
// Builds the image at dest (mem_bit_vector bytes, 8-aligned); the buffer's place is its
// address there. The bytes used.
uint64_t serialize_bit_vector(void *dest, const bit_vector *bv);
// Appends the image at the stream's position (a multiple of 8), the buffer's place as a file
// offset; the bytes written, or 0 on a write error.
uint64_t serialize_to_file_bit_vector(FILE *file, const bit_vector *bv);
// New record (from pool, or the heap when null) over the image's buffer, which stays in the
// mapping: read it, never set bits, grow, cut or free its buffer. Release a heap record with
// free_without_array_bit_vector. Null when no memory, or after the corruption error
// (mem_image.h) when the record or its bytes leave the extent.
bit_vector *offset_pointers_bit_vector_with_plmr(const bit_vector *image, const image_extent *extent, plmr *pool);
bit_vector *offset_pointers_bit_vector(const bit_vector *image, const image_extent *extent);

// Printing, as the characters 1 and 0.
void display_bit_char(FILE *file, unsigned char byte);    // 8 bits, most significant first, newline
void display_bit_char_std(unsigned char byte);            // the same on standard output
void display_bit_long(FILE *file, uint32_t word);         // 32 bits each as "%d ", newline
void display_bit_long_std(uint32_t word);
void display_len_bit_long(FILE *file, uint32_t word, uint32_t n);   // the low n (at most 32) bits, no newline
// Bytes from the last one holding a bit below the bit length down to byte 0, each as
// display_bit_char then a blank; then a newline. Only a newline for bit length 0.
void display_bv(FILE *file, const bit_vector *bv);
// The same from byte bits / 8 when that byte holds a bit below the bit length (from
// display_bv's first byte otherwise).
void display_bv_with_length(FILE *file, const bit_vector *bv, uint32_t bits);
void display_with_bit_length_bv(FILE *file, const bit_vector *bv, uint32_t count);   // positions 0..count-1, newline
void display_from_bit_length_bv(FILE *file, const bit_vector *bv, uint32_t start, uint32_t count);   // start..start+count-1, newline
void display_from_bit_length_bv_std(const bit_vector *bv, uint32_t start, uint32_t count);

// Bit streams on stdio files. The writer keeps a pending byte and the count (0-7) of bits
// in it; bits fill it from the most significant end and each full byte is written at once
// (a count of 8 found on entry is flushed first). At the end the caller writes the pending
// byte when its count is not 0. Appends the low n (at most 32) bits of value, most
// significant first; 1, or 0 when a byte could not be written.
int fput_bit_long(FILE *file, unsigned char *pending, uint32_t *count, uint32_t value, uint32_t n);
// The next bit of a stream: at index 0 a new byte is read into *current (0 at end of file);
// gives the bit at 0x80 >> index and advances the index 0, 1, ..., 7, 0.
int nextbit_file(FILE *file, unsigned char *current, uint32_t *index);

// Retired single-bit operations, kept for old callers with their old results.
int old_bit_at_char(unsigned char byte, uint32_t n);    // always 0
int old_bit_at_long(uint32_t word, uint32_t n);         // always 0
void old_set_bit_at_long(uint32_t *word, uint32_t n, int32_t value);   // sets or clears bit 0x80 >> n
// *byte becomes ((byte << n) | (value & 0xFF)) >> n over the byte widened as signed.
void old_set_bit_at_char(char *byte, uint32_t n, int32_t value);
