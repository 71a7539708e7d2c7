// hf_ascii: the canonical Huffman code over the 256 byte values that codes the concordance
// text, the letters of Huffman-coded automata and the symbols of alpha_n codes. Built from
// byte counts; decoded through the canonical tables (codes per length, first code per length,
// symbols per length in code order). Code lengths never exceed 32, the width of a codeword.
// Files, memory images, the code_o kind and the whole-file tools are in hf_ascii_io.h;
// hf_long, the same construction over a larger alphabet, is at the end of this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct bit_vector;
struct plmr;

constexpr uint32_t HF_ASCII_MAX_SYMBOLS = 256;
constexpr uint32_t HF_ASCII_MAX_LENGTH = 32;   // a codeword is a 32-bit integer
// The decoding index maps every string of this many bits to the byte and length of the
// code it starts with, and of the code after it when both fit (2^10 entries of 32 bits).
constexpr uint32_t HF_DECODE_INDEX_BITS = 10;

// A code is complete (every bit string starts a codeword), so decoding always ends at a
// length from 1 to max_length. Codes of one length are consecutive integers from that
// length's first code, in increasing symbol index; shorter codes compare greater than the
// prefixes of longer ones: first_codes[l] = (first_codes[l+1] + numl[l+1]) / 2.
struct hf_ascii {
    uint32_t n;                        // symbols coded, 2 to 256
    uint32_t *byte_map;                // 256 entries: the byte's symbol index, or QV_NONE
    unsigned char *symbols;            // n: the byte of each symbol index
    uint32_t max_length;               // L, the longest code length (1 to 32)
    uint32_t *first_codes;             // L+1: first code of each length; entry 0 is QV_NONE
    uint32_t *numl;                    // L+1: codes of each length; entry 0 is 0
    unsigned char **symbol_tables;     // L+1: per length, its symbol indexes in code order. One block
                                       // of n bytes behind entry 1 (in images: one table per non-empty
                                       // length, empty lengths null). Entry 0: the decoding index, in
                                       // memory only (files and images hold null there)
    uint32_t *codewords;               // n: each symbol's code; null in a decode-only code
    uint32_t *lengths;                 // n: each symbol's code length; null in a decode-only code
};

// Images copy the record as laid out here (72 bytes).
static_assert(sizeof(hf_ascii) == 72);
static_assert(offsetof(hf_ascii, byte_map) == 8);
static_assert(offsetof(hf_ascii, max_length) == 24);
static_assert(offsetof(hf_ascii, symbol_tables) == 48);
static_assert(offsetof(hf_ascii, lengths) == 64);

// ---------------------------------------------------------------- building and costs
// Builders give a new full code, or null when memory ran out (already reported).
// Bytes with a count get symbol indexes in increasing byte order. A code has at least two
// symbols: with no count at all, bytes 0 and 1; with one, a second symbol of weight 0 after
// it (byte 1 when the single byte is 0, else byte 0). Lengths that would pass 32 are limited
// to 32, keeping the code complete.
hf_ascii *make_hf_code_hf_ascii(const uint32_t *counts);      // counts: 256 entries
hf_ascii *make_hf_code_hf_ascii_64(const uint64_t *counts);   // the same over 64-bit counts
// The code of a file's bytes, the number of bytes read in *byte_count; null after "I can't
// open the file %s." (code 0).
hf_ascii *hf_ascii_of_file(const char *path, uint64_t *byte_count);
// Σ count × length over the bytes with a count; bytes without a code are skipped.
uint64_t cost_encode_nb_hf_ascii(const uint32_t *counts, const hf_ascii *code);
uint32_t encode_length_hf_ascii(unsigned char byte, const hf_ascii *code);   // its code length; 0 without a code
// The code lengths of length bytes plus bitcost_model_for_decode_hf_ascii.
uint64_t bitcost_encode_hf_ascii(uint32_t length, const unsigned char *bytes, const hf_ascii *code);
uint32_t bytecost_model_for_decode_hf_ascii(const hf_ascii *code);   // 16 L + 2 n + 1112
uint32_t bitcost_model_for_decode_hf_ascii(const hf_ascii *code);    // 8 times that
// The table sizes, each raised to a multiple of 8: record 72, byte map 1024, symbols n,
// first codes and counts 4 (L+1) each, pointers 8 (L+1), symbol tables n, and with the
// codewords 4 n twice.
uint32_t byte_model_cost_hf_ascii(const hf_ascii *code);
uint32_t bit_model_cost_hf_ascii(const hf_ascii *code);              // 8 times that

// ---------------------------------------------------------------- coding
// Codes are written most significant bit first at increasing positions. A decode-only code
// encodes too (its codewords are found from the tables, more slowly).
// Writes the byte's code at position (the vector grows); its length, or 0 after "Invalid
// character specified (%oo / %ud / %Xh)\n" (code 0) for a byte without a code, or when the
// vector could not grow.
uint32_t encode_bv_hf_ascii(bit_vector *bv, uint32_t position, unsigned char byte, const hf_ascii *code);
// Writes the codes of count bytes from position on, as encode_bv_hf_ascii would one by one
// (the same bits, the vector grown the same way); the bits written. 0 with nothing written
// after the same message for a byte without a code; 0 also when the vector could not grow.
// The fast path of coding a whole text.
uint64_t encode_bytes_bv_hf_ascii(bit_vector *bv, uint32_t position, const unsigned char *bytes, uint32_t count,
                                  const hf_ascii *code);
// The byte coded at position; bits read in *bits (bits past the buffer read as 0).
unsigned char decode_bv_hf_ascii(const hf_ascii *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
// Decodes count bytes from position into out; the bits read. The fast path of text display.
uint64_t decode_bytes_bv_hf_ascii(const hf_ascii *code, const bit_vector *bv, uint32_t position, unsigned char *out,
                                  uint32_t count);
// The byte's codeword, its length in *length; 0 with *length 0 for a byte without a code.
uint32_t encode_hf_ascii(uint32_t *length, unsigned char byte, const hf_ascii *code);
// One byte decoded from a stdio bit stream read with nextbit_file (bit_vector.h).
int getc_decode_hf_ascii(FILE *file, unsigned char *current, uint32_t *index, const hf_ascii *code);

// Builds the decoding index of a code (from pool, or the heap when null) into symbol_tables[0];
// every constructor, reader and relocation does it. 1, or 0 when no memory (the code still
// decodes, more slowly).
int build_decode_index_hf_ascii(hf_ascii *code, plmr *pool);

// ---------------------------------------------------------------- copies and display
hf_ascii *cpy_for_decode_hf_ascii(const hf_ascii *code);   // new decode-only copy; null when no memory
void free_hf_ascii(hf_ascii *code);                        // every table and the record; null passes
// A record relocated over an image on the heap (offset_pointers_hf_ascii): frees the
// record, its pointer array and decoding index only; the tables belong to the image. Null passes.
void free_relocated_hf_ascii(hf_ascii *code);
// "Huffman coding of type HF_ASCII\n", the symbols with length, codeword and bits, then
// "numl:" and "firstcode: " lines.
void display_hf_ascii(FILE *file, const hf_ascii *code);
void display_hf_ascii_std(const hf_ascii *code);           // on standard output

// ---------------------------------------------------------------- the length computation
// An indirect min-heap inside the length computation's array: heap position p (1-based) is
// array[p-1] and holds the array index of its weight. Weights compare as unsigned numbers.
void build_indirect_min_heap(uint64_t *array, uint32_t n);   // sifts positions n/2 down to 1
// Moves the entry at position down while a child weighs strictly less (the right child
// taken only when strictly lighter than the left).
void sift_min_heap(uint64_t *array, uint32_t position, uint32_t last);
// 1 after "heap OK\n" when no child from position to last weighs less than its parent, else
// 0 after "Wrong ordering tab[%d]=%d and tab[%d]=%d\n" (both on standard error).
int check_min_heap(const uint64_t *array, uint32_t position, uint32_t last);
void display_heap(const uint64_t *array, uint32_t first, uint32_t last);   // on standard error

// ---------------------------------------------------------------- hf_long
// The same canonical code over symbols 0 to m-1 (given by m counts). Nothing decodes it;
// it gives the lengths and codewords of larger alphabets.
struct hf_long {
    uint32_t n;                 // symbols coded (at least 2)
    uint32_t m;                 // alphabet size
    uint32_t *symbol_map;       // m entries: the symbol's index, or QV_NONE
    uint32_t max_length;        // L (at most 32)
    uint32_t *first_codes;      // L+1, entry 0 QV_NONE
    uint32_t *numl;             // L+1, entry 0 is 0
    uint32_t **symbol_tables;   // L+1 per-length tables of symbol indexes, one block behind entry 1
    uint32_t *codewords;        // n
    uint32_t *lengths;          // n
};

// New code; null when m is 0 (after "Condition failed"), or when memory ran out.
hf_long *make_hf_code_hf_long(const uint32_t *counts, uint32_t m);
void free_hf_long(hf_long *code);   // null passes
