// d_string input and output: line readers and whole-file loaders for every text parser of
// the system, raw byte transfers, the string's binary record (stdio and vio streams), its
// memory image, and marker insertion into a text carrying a position map. Formatting and
// editing live in d_string.h. The readers' guards (qv_check_remaining_bytes and the vio
// ones) live in binio.h and viosink.h, included here for the record readers that use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/viosink.h"

struct dl_tab;
struct image_extent;
struct plmr;

// A byte count at or above this value is written in the record's long form, after this
// value as a marker (the short form never carries a count above 99,999,999).
constexpr uint32_t D_STRING_LONG_RECORD = 100000000;

// The record is copied into memory images as it is laid out in d_string.h.
static_assert(sizeof(d_string) == 40);
static_assert(offsetof(d_string, buff) == 8);
static_assert(offsetof(d_string, length) == 16);
static_assert(offsetof(d_string, capacity) == 24);
static_assert(offsetof(d_string, pool) == 32);

// Line readers (stdio). The string keeps its buffer between calls, so a loop over a file
// allocates only for a line longer than any before.
// Reads one line of any length (capacity at least 1024, doubling as needed); with strip,
// every trailing CR and LF goes. 0 when the stream was already at its end or in error
// (string untouched), when the line is empty at end of file, or when the string could not
// grow (the memory handler has been told); else 1 (an empty line inside a file gives 1).
int d_string_fgets_strip(d_string *s, FILE *file, int strip);
int d_string_fgets(d_string *s, FILE *file);          // d_string_fgets_strip with strip set
int d_string_utf8_fgets(d_string *s, FILE *file);     // and a leading EF BB BF dropped
// Byte by byte: CR and LF end a line and are skipped before its first byte, so empty lines
// never come back. 0 when the stream ends before a line starts (or growth failed), else 1.
int d_string_fgets_chomp(d_string *s, FILE *file);
// The last line of a file ending with LF (the line before the last otherwise), or its
// first line when it holds fewer than two LF; the stream's position is kept. 1, or 0 when
// the stream cannot be positioned.
int d_string_fgets_last_line(d_string *s, FILE *file);

// Whole-file loaders: one read of the file's size into a buffer of size + 1, NUL after
// the bytes read. "CR removal": when the text holds a CR, every CR goes.
// Text mode, clears first, CR removal. 1; 0 for an empty file or a status that cannot be
// read; 0 after raising "Unable to open %s." (code 0) when the file does not open.
int load_filename_d_string(d_string *s, const char *path);
int load_filename_d_string_2(d_string *s, const char *path);   // the same, silent when it does not open
int load_filename_d_string_3(d_string *s, const char *path);   // the same, and an empty file gives 1
int load_binary_filename_d_string(d_string *s, const char *path);  // binary, no CR removal; empty gives 1; silent 0
int load_binary_unicode_filename_d_string(d_string *s, const char *path);  // the same on this platform
// Text mode without clearing: the bytes loaded after CR removal; 0 with the string
// unchanged when the file does not open, is empty or its size cannot be had.
int load_from_file_d_string(d_string *s, const char *path);
// Binary; every NUL, LF and CR becomes a space. 1; 0 for an empty file; 0 after raising
// "Unable to open %s." (code 0).
int load_flat_text_d_string(d_string *s, const char *path);

// Stream loaders and raw transfers.
// Clears, then reads the rest of the stream in 1024-byte requests, growing to 10,240 and
// then in steps of 102,400; terminates and removes CR bytes. The number of CR bytes
// removed; 0 also when growth failed (the bytes read so far stay, terminated).
int load_file_pointer_d_string(d_string *s, FILE *file);
uint64_t load_binary_file_pointer_d_string(d_string *s, FILE *file);  // the same without CR removal; the length
uint64_t fread_d_string(d_string *s, uint64_t n, FILE *file);   // renews to n + 1, one read; the bytes read (0 if no room)
uint64_t fwrite_d_string(FILE *file, const d_string *s);        // the length's bytes; as fwrite
int64_t fdfwrite_d_string(int descriptor, const d_string *s);   // the same on a descriptor; as write(2)

// Binary record (little-endian):
//   int32   byte count c        when c would be >= 100,000,000: the marker 100000000 and
//   int32   length                 int64 c, int64 length (the long form)
//   c bytes                     the buffer's first c bytes
// c is the capacity (whole buffer), or for write_d_string_2 with whole 0 the length + 1
// (the capacity when the length equals it). A reader's string has capacity c + 1 with a
// NUL after the data.
int write_d_string(FILE *file, const d_string *s);              // whole buffer; 1 when all written, else 0
int write_d_string_2(FILE *file, const d_string *s, int whole); // 1 when all written, else 0
// A new heap string; null after "Corrupt string record: ..." or "Truncated string record:
// ..." (code 0) when the counts are impossible or the stream cannot hold them.
d_string *read_d_string(FILE *file);
int vio_write_d_string(const d_string *s, vio_handle *handle);  // capacity as count; 1 or 0
// Into s (grown to hold c + 1 bytes, a NUL after the data) or, when s is null, a new heap
// string; the string, or null after the errors of read_d_string (a given s may then hold
// part of the record).
d_string *vio_read_d_string(vio_handle *handle, d_string *s);

// Memory image (at an 8-aligned offset P):
//   P+0 uint32 count, 4 zero bytes; P+8 place of the bytes (0 when null);
//   P+16 length; P+24 capacity; P+32 zero (the pool is not kept);
//   P+40 the capacity's bytes, zero-padded to 8.
uint64_t mem_d_string(const d_string *s);                       // 40 + capacity raised to 8 (40 without a buffer)
// Builds the image at buffer (at least mem_d_string bytes, zero-filled by the caller); bytes used.
uint64_t serialize_d_string(void *buffer, const d_string *s);
// Appends the image at the stream's position (a multiple of 8); the bytes appended, or 0
// on a write error.
uint64_t serialize_to_file_d_string(FILE *file, const d_string *s);
// Relocated copy of an image record (from the region, or qv_alloc without one); its bytes
// stay in the mapping and must not be written; pool is the region given (or null).
// Release a heap copy with qv_free, never free_d_string. The record and its bytes must lie
// in the extent, with length below capacity and a NUL among the bytes. Null when no memory, or after the corruption
// error (mem_image.h).
d_string *offset_pointers_d_string_with_plmr(const d_string *image, const image_extent *extent, plmr *region);
d_string *offset_pointers_d_string(const d_string *image, const image_extent *extent);

// Marked insertion. map gives, for every byte of the NUL-terminated text, the position it
// had in the unmarked text. Inserts mark before the first byte from position on whose map
// entry equals position (nothing when there is none); the mark's map entries take that
// value, so a second mark for one position lands in front of the first. The length field
// is not maintained. 1 when inserted, 0 when nothing was (no such byte, or no room).
int insert_mark_d_string(d_string *s, dl_tab *map, uint32_t position, const char *mark);
