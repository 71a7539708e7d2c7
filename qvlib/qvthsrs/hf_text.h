// hf_text: a text compressed byte by byte with a canonical Huffman code (qvzp/hf_ascii.h) and
// held in memory, reached at bit positions; and its compressor, which turns a plain text and
// its entry offsets into the coded text and the matching bit positions. The on-file kind that
// reads the same form piecewise is hf_text_file.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvthsrs/text_o.h"

struct bit_vector;
struct d_string;
struct hf_ascii;

constexpr int32_t HF_TEXT_TYPE = 30293;   // first word of the file form
constexpr int32_t HF_TEXT_VERSION = 1;
// next_index_pos at the end of its stream.
constexpr uint32_t HF_TEXT_END_OF_POSITIONS = 100000000;

struct hf_text {
    int32_t count;        // uses held
    hf_ascii *code;       // owned
    bit_vector *bits;     // the coded text, owned; bit 0 is the high bit of byte 0
};

// Life cycle.
hf_text *init_hf_text();   // counts 0, no code, no bits; null when no memory
// With 2 uses or more lowers the count; otherwise frees the code, the bits and the record.
void rm_hf_text(hf_text *text);

// Reading. Up to count bytes decoded from bit position into out (NUL-terminated); stops at
// the end of the coded bytes. The bytes decoded: 0 for a position at or past the end.
uint32_t get_d_string_hf_text(const hf_text *text, d_string *out, uint32_t position, uint32_t count);
// The decoding walk of both Huffman kinds: up to count bytes into out (no NUL added), one
// code after another from bit at of bits, each code starting below bit end. The bytes
// decoded.
uint32_t decode_bytes_hf_text(const hf_ascii *code, const bit_vector *bits, uint64_t at, uint64_t end, char *out,
                              uint32_t count);
// The header of the file form: 1, or 0 after "Incorrect file type." or "Unknown version.",
// raised as coming from source (the reader's file) and function.
int read_header_hf_text(FILE *file, const char *source, const char *function);

// File form (little-endian):
//   int32   type 30293
//   int32   version 1
//   ...     the code, decode-only (write_for_decode_hf_ascii: 181818, version 2, tables)
//   int32   bit count
//   int32   byte count
//   byte count × byte
int write_hf_text(FILE *file, const hf_text *text);   // 1, or 0 on a write error
// New text, or null after "Incorrect file type.", "Unknown version." or the code's or the
// bit vector's error.
hf_text *read_hf_text(FILE *file);

// The text_o kind (tag 30293): writes its tag then the form above.
text_o *init_text_o_hf_text();                // slots filled, no record; null when no memory
text_o *hf_text_to_text_o(hf_text *text);     // a new text_o over text, whose use count rises
uint32_t getDsAt_hf_text(text_o *text, d_string *out, uint32_t position, uint32_t length);
int writeO_hf_text(text_o *text, FILE *file);
void *readO_hf_text(text_o *text, FILE *file);
void rmO_hf_text(text_o *text);

// Compression. The number on the next non-empty line of file (line holds the line), or
// HF_TEXT_END_OF_POSITIONS at the end.
uint32_t next_index_pos(d_string *line, FILE *file);
// Codes the bytes of text_path with the code of their frequencies and writes, for each byte
// offset of in_positions (one decimal number per line, rising strictly), the bit offset of
// that byte to out_positions ("%d\n"). A new text; null after "%s: cannot open file\n" for a
// file that cannot be opened, or after an error for positions that do not rise or that lie
// past the text's end (the output list would lose its entries).
hf_text *compresses_index_and_text(const char *out_positions, const char *text_path, const char *in_positions);
