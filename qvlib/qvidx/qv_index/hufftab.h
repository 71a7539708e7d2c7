// hufftab: a canonical Huffman code over 32-bit integer values, built from the values of a
// file or an array, stored as a small table and used to code arrays of values into byte
// strings and back. The legacy index codes its per-term tc lists with it. The code lengths
// come from the in-place construction of Moffat and Katajainen with fixed tie-breaks, so a
// table built from the same values is always the same table. A built or read table is
// read-only while coding and may be shared by threads that bring their own buffers.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct hash_long;

constexpr uint32_t HUFFTAB_LENGTHS = 50;        // code lengths 0 to 49; 2^32 values never need more
constexpr uint32_t HUFFTAB_FILE_CAPACITY = 1000000;
constexpr uint32_t HUFFTAB_FILE_CHUNK = 100000;   // values per chunk of the file coder

struct hufftab {
    uint32_t nb_values;      // values counted at build time; bounds one decoding
    uint32_t nb_symbols;     // distinct values
    uint32_t capacity;       // room of symbols, codes and lengths (grows while building)
    hash_long *symbol_ids;   // value -> symbol index (order of first appearance); null when read
    int32_t *symbols;        // symbol index -> value
    uint64_t *codes;         // symbol index -> code (its low bits); null when read
    uint32_t *lengths;       // symbol index -> code length; null when read
    uint32_t max_length;     // the longest code length
    uint32_t *firstcode;     // HUFFTAB_LENGTHS entries: smallest code of each length
    uint32_t *numl;          // HUFFTAB_LENGTHS entries: codes of each length
    uint32_t **by_code;      // HUFFTAB_LENGTHS entries: symbol indexes of a length in code order, or null
};

// Life cycle. Null only when a memory handler returned.
hufftab *init_hufftab(uint32_t capacity);
void rm_hufftab(hufftab *table);   // every array; null passes

// Building, once per table. From the int32 values of an open file, from its position to its
// end (its end-of-file state cleared afterwards, so callers seek back and read them again),
// or from an array. A single distinct value gets a 1-bit code, so that it decodes again.
// 1, or 0 after "Huffman table already built." or a read or memory error.
int build_hufftab(FILE *file, hufftab *table);
int build_values_hufftab(hufftab *table, const int32_t *values, uint64_t count);

// Table stream (int32 little-endian, no header): nb_values; nb_symbols and the symbols;
// max_length and firstcode[0..max_length]; numl[0..max_length]; by_code of each length that
// has codes. write: 1, or 0 on a write error (the stream is flushed). read: a decode-only
// table, or null after "Truncated Huffman table." or "Corrupt Huffman table." (code 0).
int write_hufftab(FILE *file, const hufftab *table);
hufftab *read_hufftab(FILE *file);

// Codes count values into out (replaced), most significant bit first, zero fill bits at the
// end: (total bits / 8) + 1 bytes. The length in bytes, or 0 (out emptied) after "Value %d
// has no Huffman code." or "Huffman table cannot encode." (a read table).
uint32_t compress_long_buff_hufftab(d_string *out, const int32_t *values, uint64_t count, const hufftab *table);
// The same bytes; the number of complete bytes only (the partly filled last byte not counted).
uint32_t compress_long_buff_hufftab_old(d_string *out, const int32_t *values, uint64_t count, const hufftab *table);
// Decodes up to the smaller of nb_values and max_out values of length bytes into out. Stops
// quietly at the end of the data (its last bit never starts a code), inside a cut code, or at
// a bit string that is no code. The zero fill bits can decode into further values: callers
// that know how many values a buffer holds pass that many as max_out.
uint32_t decompress_long_buff_hufftab(int32_t *out, uint32_t max_out, const unsigned char *data, uint32_t length,
                                      const hufftab *table);

// File coders over int32 little-endian values. compress: builds a table over in from its
// position, writes it, goes back, then per chunk of up to HUFFTAB_FILE_CHUNK values an int32
// byte length and the chunk's bytes. decompress: reads that form and writes the values, the
// chunk's own count of them (the fill bits add none). 1, or 0 after a read, write or format
// error ("Corrupt Huffman-coded file." for a chunk length out of bounds).
int compress_long_file_hufftab(FILE *out, FILE *in);
int decompress_long_file_hufftab(FILE *out, FILE *in);

// Debugging aids over the build heap H[1..n] (weights at H[H[i]]). print_heap writes
// "%d:%d=%d\n" per entry. check_heap writes "check heap\n" and, at the first parent heavier
// than a child, "check heap: n=%d i=%d root=%d left=%d\n" (or right=) and raises
// "Huffman heap out of order." (code 0). 1 when in order, else 0.
void print_heap(FILE *out, const uint64_t *H, uint32_t n);
int check_heap(FILE *out, const uint64_t *H, uint32_t n);
