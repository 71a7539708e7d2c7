// UCS-2 strings and UTF-16 streams: 0-terminated arrays of 16-bit units, one unit per
// character (surrogates are not paired), and the reading and writing of units on stdio
// streams in either byte order with byte-order marks. The CJK dictionaries, code-table
// builders and web-page tokenizers read their UTF-16 files through it. Comparison and
// search under the Unicode database's normalisation live with that database.
#pragma once

#include <cstdint>
#include <cstdio>

// End of stream and write failure of the stream functions; a real U+FFFF reads the same.
constexpr uint16_t UCS2_END_OF_STREAM = 0xFFFF;

// ---------------------------------------------------------------- strings
uint64_t uni_strlen(const uint16_t *s);                          // units before the 0 unit
uint16_t *uni_strcpy(uint16_t *dst, const uint16_t *src);        // dst; the terminator copied
// Copies at most n units, stopping at src's terminator, then a 0 unit: dst holds n + 1. dst.
uint16_t *uni_strncpy(uint16_t *dst, const uint16_t *src, uint64_t n);
uint16_t *uni_strcat(uint16_t *dst, const uint16_t *src);        // dst; src appended at its 0 unit
// A new string of strlen(bytes) + 1 units, each byte zero-extended; the caller frees it
// with qv_free. Null when memory ran out.
uint16_t *ascii_to_unicode(const char *bytes);

// ---------------------------------------------------------------- streams
// One unit from two bytes: order 1 reads the low byte first, any other order the high
// byte first. UCS2_END_OF_STREAM when either byte is missing.
uint16_t getc16(FILE *file, int order);
// Writes the unit, low byte first when little is non-zero. The unit, or UCS2_END_OF_STREAM
// when a byte could not be written (the first may be out already).
uint16_t putc16(uint16_t unit, FILE *file, int little);
uint16_t putunic(uint16_t unit, FILE *file, int little);         // the same as putc16
// Writes s's units before its terminator, stopping after the first that could not be
// written; the last putunic result, 0 for an empty s.
uint16_t putunis(const uint16_t *s, FILE *file, int little);
// The next character in the order *order gives (non-zero: little-endian), skipping marks:
// FEFF is skipped, FFFE flips *order and is skipped. Keep *order between calls.
// UCS2_END_OF_STREAM at the end.
uint16_t getunic(FILE *file, int *order);
int ctoi(int c);   // 0-9 for "0"-"9", 10-15 for "A"-"F", -1 for anything else
