// hf_ascii files, memory images, the code_o kind and the whole-file tools (".hf" files and
// the line decoder). Readers check every count, length and table against what remains and
// against the canonical rules before a code is handed out, so a decoder never indexes
// outside its tables. The building and coding side is hf_ascii.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvzp/hf_ascii.h"

struct code_o;
struct image_extent;
struct plmr;

constexpr uint32_t CODE_O_HF_ASCII = 181818;       // kind tag, also the first word of every code's file form
constexpr int32_t HF_ASCII_VERSION_FULL = 1;       // with codewords and lengths
constexpr int32_t HF_ASCII_VERSION_DECODE = 2;     // decode-only
constexpr int32_t HF_TEXT_FILE_MARKER = 923847;    // between the code and the bits of a coded text file

// ---------------------------------------------------------------- files
// Layout (little-endian):
//   int32   181818
//   int32   version          1 full, 2 decode-only
//   int32   n                symbols, 2 to 256
//   256 × uint32             byte map (symbol index or 100000000)
//   n × byte                 symbols
//   int32   L                longest length, 1 to 32
//   (L+1) × uint32           first codes, entry 0 is 100000000
//   (L+1) × uint32           counts per length, entry 0 is 0
//   n × byte                 symbol tables of lengths 1 to L, concatenated
//   version 1 only: n × uint32 codewords, n × uint32 code lengths
// Writers give 1, or 0 on a write error. A decode-only code written in version 1 gets its
// codewords from its tables.
int write_hf_ascii(FILE *file, const hf_ascii *code);              // version 1
int write_for_decode_hf_ascii(FILE *file, const hf_ascii *code);   // version 2
// New code: version 1 with codewords, any other version decode-only. Null after "The input
// file is of incorrect type." for a first word other than 181818, "Truncated Huffman code..."
// when the input ends early, or "Corrupt Huffman code: ..." for tables that do not form a
// complete canonical code (all code 0).
hf_ascii *read_hf_ascii(FILE *file);
uint64_t file_size_hf_ascii(const hf_ascii *code);   // 1040 + 10 n + 8 (L+1): the bytes of version 1
// Version 1 in memory: writes file_size_hf_ascii bytes at *cursor and advances it.
void mem_write_hf_ascii(unsigned char **cursor, const hf_ascii *code);
// Reads a version-1 or -2 form from *cursor, never at or past end, and advances *cursor past
// it; null with *cursor unchanged after the errors of read_hf_ascii.
hf_ascii *mem_read_hf_ascii(const unsigned char **cursor, const unsigned char *end);

// ---------------------------------------------------------------- memory image
// Layout (each part at the next multiple of 8): the 72-byte record, byte map, symbols, first
// codes, counts, the (L+1) table pointers, each non-empty length's table (empty lengths have
// null pointers), then codewords and lengths when present. Pointers hold image addresses.
uint64_t mem_hf_ascii(const hf_ascii *code);                    // the image size
uint64_t serialize_hf_ascii(void *dest, const hf_ascii *code);  // builds it at dest (8-aligned); its size
// Appends the image at the stream's position (a multiple of 8), pointers as file offsets;
// the bytes written, or 0 on a write error.
uint64_t serialize_to_file_hf_ascii(FILE *file, const hf_ascii *code);
// New record and pointer array (from pool, or the heap when null) over the image's tables,
// which stay in the mapping. Release a heap one with free_relocated_hf_ascii. Null when no
// memory, or after the corruption error for a damaged image (one storing a decoding index
// in table 0 among them: images keep none).
hf_ascii *offset_pointers_hf_ascii_with_plmr(const hf_ascii *image, const image_extent *extent, plmr *pool);
hf_ascii *offset_pointers_hf_ascii(const hf_ascii *image, const image_extent *extent);

// ---------------------------------------------------------------- code_o kind (tag 181818)
// File body after the code_o tag: the version-1 form above (its own 181818 first).
// Codes are the low byte of a value; no signed slots, no assert slot.
code_o *init_code_o_hf_ascii();              // slots filled, tag not set, no record; null when no memory
code_o *hf_ascii_to_code_o(hf_ascii *code);  // a code_o owning code, tag set; null when no memory
int writeO_hf_ascii(FILE *file, const code_o *code);   // the tag (181818 when unset), then version 1
void *readO_hf_ascii(code_o *code, FILE *file);        // the record read, or null; sets object and tag
uint32_t byteModelCost_hf_ascii(const code_o *code);   // mem_hf_ascii + 120
uint32_t bitModelCost_hf_ascii(const code_o *code);    // bit_model_cost_hf_ascii
uint32_t ul_encode_bv_hf_ascii(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value);
uint32_t ul_decode_bvO_hf_ascii(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
// With codewords: the code itself. Without: a new code_o over a decode-only copy (null when
// no memory).
code_o *shrinkForDecode_hf_ascii(code_o *code);
// Below use count 2 frees the code and the code_o; otherwise lowers the count.
void rm_hf_ascii(code_o *code, int32_t owner);
// The code_o record (its slots zeroed: no code addresses in images), then the code's image at
// offset 120; the bytes used.
uint64_t serialize_hf_ascii0(void *dest, const code_o *code);
uint64_t mem_hf_ascii_code_o(const code_o *code);   // what serialize_hf_ascii0 lays
// A new heap code_o over an image written by serialize_hf_ascii0; its rm frees only what the
// relocation allocated. The pool is not used. Null when no memory.
code_o *offset_pointers_hf_ascii_code_o(const code_o *image, const image_extent *extent, plmr *pool);

// ---------------------------------------------------------------- whole files
// ".hf" file: the version-2 code of the input's bytes, int32 byte count, then the code bits of
// every byte, most significant first, the last byte padded with zero bits.
// Writes path + ".hf"; 1, or 0 after "I can't open the file %s.", "I can't write on the file
// %s." or an error for an input of 2^32 bytes or more, or one that changed while being read.
int f_encode_hf_ascii(const char *path);
// Writes path without its ".hf"; 1, or 0 after "The input file %s should be a .hf file.\n",
// "I can't open the input file %s\n", the reader's errors, "I can't write on the file %s\n",
// or "Truncated .hf file %s" when the bits end before the announced bytes. The output is
// created only once the code and the count have been read.
int f_decode_hf_ascii(const char *path);
// Coded text file: file header (version, 181818), a code, int32 923847, a bit vector. Prints
// each decoded line (bytes up to and including a line feed) with "%s\n" until the next byte
// decoded is a line feed or the bits run out. 1 when the text was printed and flushed; 0,
// printing nothing, for another header or marker or after a reader's error; 0 when output
// refused a write (the lines before it may have been printed).
int decode_hf_file(FILE *output, FILE *input);
