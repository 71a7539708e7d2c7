// Conversions between UTF-8, UCS-2 (16-bit units) and ISO-8859-1, with offset maps that
// tie each output character to its place in the input. The tokenizers, the query evaluator,
// HTML to text and the case maps convert through here. The UTF-8 side covers one to three
// bytes per character; a byte that does not begin such a character is read as the
// ISO-8859-1 character of the same value, so no conversion ever fails on its input.
#pragma once

#include <cstdint>

struct d_string;
struct d_ustring;
struct dl_tab;

// Largest input, in bytes or units, that the converters into dynamic strings accept, so
// that every offset and end entry of a map fits an int32; a map of a conversion to UTF-8
// also holds at most UINT32_MAX output bytes. A longer text raises "Text too long to
// convert (%llu)" (code 0) and the converter gives null.
constexpr uint64_t UTF_CONVERT_MAX_INPUT = 0x7FFFFFFE;

// Offset maps are dl_tab tables set by index from entry 0; entries past those listed keep
// what they held. Forms:
//   from UTF-8 (to UCS-2 or ISO-8859-1): entry i = input byte offset where output character
//     i begins; entry [output count] = input bytes consumed.
//   reverse (utf8_to_ucs2_revmap_d_ustring): entry b = output unit made from input byte b;
//     entry [input bytes] = output units.
//   to UTF-8 (from UCS-2 or ISO-8859-1): entry j = input character that made output byte j;
//     no end entry.
//
// Dynamic-string outputs are rewritten from position 0, 0-terminated, their length set to
// the characters written. The input must not lie inside the output's own buffer. Each
// converter gives the output's buffer (borrowed), or null when an argument is null, the
// input is too long, or memory ran out (the allocator has reported it).

// ---------------------------------------------------------------- single characters
// Code point of the character at bytes; its width (1 to 3) in *width. Reads at most up to
// the first byte that does not continue the character, so a 0-terminated text is safe.
uint16_t utf8_uni(int *width, const char *bytes);
// The same, never reading at or past bytes + available (available >= 1): a character cut
// by the end is read as single bytes.
uint16_t utf8_uni_with_len(int *width, const char *bytes, uint64_t available);
int uni2utf8(char *buffer, uint16_t unit);      // bytes written (1-3); buffer holds >= 3
int uni_utf8_len(uint16_t unit);                // 1 below 0x80, 2 below 0x800, else 3
// ISO-8859-1 value of the character at bytes, with its width (1 to 3). A character above
// 0xFF gives 32 and width 0; a byte that begins no character is its own value, width 1.
int utf8_iso_8859_1(int *width, const char *bytes);
int utf8_iso_8859_1_with_len(int *width, const char *bytes, uint64_t available);
int iso88591toutf8(char *buffer, unsigned char byte);   // bytes written (1 or 2)

// ---------------------------------------------------------------- UTF-8 to UCS-2
uint16_t *utf8_to_ucs2_d_ustring(d_ustring *out, const char *text);
uint16_t *utf8_to_ucs2_map_d_ustring(d_ustring *out, dl_tab *map, const char *text);   // map may be null
// length 0: up to the text's 0 byte; otherwise exactly length bytes, 0 bytes included
// (each a U+0000 unit). map may be null.
uint16_t *utf8_to_ucs2_map_d_ustring_with_len(d_ustring *out, dl_tab *map, const char *text, uint64_t length);
uint16_t *utf8_to_ucs2_revmap_d_ustring(d_ustring *out, dl_tab *revmap, const char *text);   // revmap may be null
// Into units (room for strlen(text) + 1); the units written before the 0 unit.
uint64_t utf8_to_ucs2_string(uint16_t *units, const char *text);

// ---------------------------------------------------------------- UCS-2 to UTF-8
char *ucs2_to_utf8_d_string(d_string *out, const uint16_t *units);
// count 0: up to the 0 unit; otherwise exactly count units, 0 units included.
char *ucs2_to_utf8_d_string_with_len(d_string *out, const uint16_t *units, uint64_t count);
char *ucs2_to_utf8_map_d_string(dl_tab *map, d_string *out, const uint16_t *units);   // map required
char *ucs2_to_utf8_map_d_string_with_len(dl_tab *map, d_string *out, const uint16_t *units, uint64_t count);
// Into bytes (room for 3 per unit plus one); the bytes written before the 0 byte.
uint64_t ucs2_to_utf8_string(char *bytes, const uint16_t *units);

// ---------------------------------------------------------------- UTF-8 and ISO-8859-1
// A character above 0xFF becomes one space per byte of its UTF-8 form (three for U+20AC),
// each space mapped to its own input byte.
char *utf8_to_iso_8859_1_d_string(d_string *out, const char *text);
char *utf8_to_iso_8859_1_map_d_string(d_string *out, dl_tab *map, const char *text);
// length 0: up to the 0 byte; otherwise exactly length bytes. map may be null.
char *utf8_to_iso_8859_1_map_d_string_with_len(d_string *out, dl_tab *map, const char *text, uint64_t length);
uint64_t utf8_to_iso_8859_1_string(char *bytes, const char *text);   // room for strlen + 1; bytes written
char *iso_8859_1_to_utf8_d_string(d_string *out, const char *text);
char *iso_8859_1_to_utf8_map_d_string(d_string *out, dl_tab *map, const char *text);
// count 0: up to the 0 byte; otherwise exactly count bytes. map may be null.
char *iso_8859_1_to_utf8_map_d_string_with_len(d_string *out, dl_tab *map, const char *text, uint64_t count);
uint64_t iso_8859_1_to_utf8_string(char *bytes, const char *text);   // room for 2 per byte + 1; bytes written
