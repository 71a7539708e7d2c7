// d_ustring: the growable string of 16-bit code units (UCS-2 text) used by the CJK and
// Thai dictionary builders and tokenizers, the character-set converters and PDF text
// extraction. A smaller mirror of d_string, plus line reading and writing of 16-bit text
// files in either byte order, decimal parsing and the per-thread pool us_engine. The
// vector of 16-bit strings is d_ustrings.h. No locks; no memory image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/object_pools.h"

// The end of a 16-bit stream, as getunic_local gives it.
constexpr uint16_t D_USTRING_END_OF_STREAM = 0xFFFF;
// Byte-order marks: the mark read in the current order, and the mark of the other order.
constexpr uint16_t D_USTRING_BOM = 0xFEFF;
constexpr uint16_t D_USTRING_SWAPPED_BOM = 0xFFFE;

struct d_ustring {
    uint32_t count;      // reference count, 1 at creation; 0 refuses set_at_d_ustring
    uint16_t *buff;      // the units, in the machine's order; text keeps a 0 unit at length
    uint32_t length;     // units in use
    uint32_t capacity;   // units allocated
};

// Life cycle. A new string of capacity size units (0 taken as 1), zero-filled, length 0,
// count 1; null when a memory handler returned.
d_ustring *init_d_ustring(uint32_t size);
void free_d_ustring(d_ustring *s);                 // buffer and record; null passes
void clear_d_ustring(d_ustring *s);                // length 0, a 0 unit at 0; the capacity stays

// Access. The buffer is borrowed and moves at every growth.
uint16_t *get_buff_d_ustring(const d_ustring *s);
uint32_t last_c_d_ustring(const d_ustring *s);     // the length
uint16_t get_at_d_ustring(const d_ustring *s, uint32_t position);   // 0 at or past the capacity
// Grows to max(2 × capacity, position + 1) when needed; the length becomes max(length,
// position). The unit's address, or null for count 0 or failed growth (nothing stored).
uint16_t *set_at_d_ustring(d_ustring *s, uint32_t position, uint16_t unit);
int assert_struct_d_ustring(const d_ustring *s);   // 1
uint32_t mem_d_ustring(const d_ustring *s);        // 32: the record only, the buffer is not counted

// Growth: 1 on success or when nothing was needed, 0 when no memory was had (string unchanged).
int d_ustring_adjust_size(d_ustring *s, uint32_t size);        // exactly size when above the capacity
int d_ustring_adapt_size(d_ustring *s, uint32_t size);         // size + 1000 when above the capacity
int d_ustring_inc_size(d_ustring *s, uint32_t k);              // capacity + k
int d_ustring_additional_space(d_ustring *s, uint32_t k);      // adapt to length + k

// Text. units are 0-terminated; each text may lie inside the string's own buffer. Each
// gives 1, or 0 when growth failed (string unchanged).
uint32_t uni_strlen_qvstd(const uint16_t *units);              // units before the first 0 unit
int strcpy_d_ustring(d_ustring *s, const uint16_t *units);     // length n
// Up to n units (stopping at the text's 0 unit), 0 units up to n, a 0 unit at n; length n.
int strncpy_d_ustring(d_ustring *s, const uint16_t *units, uint32_t n);
int strcpy_ascii_d_ustring(d_ustring *s, const char *bytes);   // each byte zero-extended
// The source's text reversed (source may be s itself); length = the source's text length.
int reverse_d_ustring(d_ustring *s, const d_ustring *source);
int strcat_d_ustring(d_ustring *s, const uint16_t *units);     // at the length
int strcat_ascii_d_ustring(d_ustring *s, const char *bytes);   // each byte through d_ustring_add_char
// Stores unit at the length (doubling the capacity when the length is not below
// capacity - 1), then a 0 unit after it.
int d_ustring_add_char(d_ustring *s, uint16_t unit);
// The decimal number at the start of the text: the digits 0 to 9 up to the first other
// unit; 0 when the text does not start with a digit. Unsigned 32-bit, wrapping.
uint32_t unicode_atol(const uint16_t *units);

// Binary record (little-endian):
//   int32   capacity c
//   int32   length              at most c
//   c × 2-byte units
int write_d_ustring(FILE *file, const d_ustring *s);           // 1 when all written, else 0
// A new string of the stored capacity; null after "Corrupt 16-bit string record: ..." or
// "Truncated 16-bit string record: ..." (code 0).
d_ustring *read_d_ustring(FILE *file);

// 16-bit text files. byte_order is the caller's flag for the whole file: non-zero reads
// and writes the low byte of a unit first, 0 the high byte first. Reading skips the mark
// FEFF and, on the swapped mark FFFE, flips the flag and skips it.
// The next unit, or D_USTRING_END_OF_STREAM at the end (or an error) of the stream.
uint16_t getunic_local(FILE *file, int32_t *byte_order);
uint16_t putunic_local(uint16_t unit, FILE *file, int32_t byte_order);   // the unit, or FFFF on a write error
// Reads one line into s (its CR or LF dropped). With strip, line ends before the text are
// skipped first; without it, the CR or LF that ended the line is kept. 1 when the stream
// was neither at its end nor in error when the call began (even if nothing was read), else 0.
// 0 too when s could not grow (the memory handler has been told): s is then empty and the
// stream neither at its end nor in error, so a loop that stops at 0 tells the two apart by
// feof and ferror.
int d_ustring_fgets_strip(d_ustring *s, FILE *file, int32_t *byte_order, int strip);
int d_ustring_fgets(d_ustring *s, FILE *file, int32_t *byte_order);   // with strip
// Writes the units up to the first 0 unit (never past the capacity); no line end added.
// 1 when all were written, else 0.
int d_ustring_fputs(const d_ustring *s, FILE *file, int32_t byte_order);

// Per-thread pool of 16-bit strings, made with init_d_ustring(100) and handed out as their
// last user left them. Contracts as object_pools.h.
using us_engine = object_engine;
us_engine *init_us_engine();
d_ustring *get_us_us_engine(us_engine *engine);
void release_us_us_engine(us_engine *engine, d_ustring *s);
void rm_us_engine(us_engine *engine, int32_t owner);
