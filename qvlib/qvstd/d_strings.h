// d_strings: the vector of strings used for option values, split fields, word lists and
// file lists. Every string lives NUL-terminated in one character buffer and is found
// through a table of offsets, so any number of strings costs two allocations; byte 0 is
// always NUL and is the shared home of every empty string. Replacing or removing can leave
// dead bytes, which only the compact_ operations reclaim. No locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

struct image_extent;
struct plmr;
struct vio_handle;

struct d_strings {
    uint32_t count;       // reference count, 0 at creation
    int32_t owner;        // owner tag, 0 at creation; -1 in a copy rebuilt over an image
    uint32_t nb_strings;  // strings 0 to nb_strings - 1
    uint32_t used;        // bytes of the character buffer in use; starts at 1
    uint32_t last_index;  // highest index ever given a string (0 also when empty)
    dl_tab *offsets;      // per index, the string's byte offset; past the end reads 0 (empty)
    d_string *chars;      // the strings; only its buffer and capacity are used
    d_string *scratch;    // the old string while replacing (init_d_string(100)); null in an image copy
};

// The record is copied into memory images as it is laid out here.
static_assert(sizeof(d_strings) == 48);
static_assert(offsetof(d_strings, last_index) == 16);
static_assert(offsetof(d_strings, offsets) == 24);
static_assert(offsetof(d_strings, chars) == 32);
static_assert(offsetof(d_strings, scratch) == 40);

// Life cycle. Constructors give a new vector, or null when memory ran out.
d_strings *init2_d_strings(uint32_t entries, uint32_t characters);  // offsets of entries, buffer of characters + 1 bytes
d_strings *init_d_strings(uint32_t size);                           // init2_d_strings(size, size)
// Record, offsets and both strings from the region (the heap without one); the vector
// goes with the region and rm_d_strings leaves it alone.
d_strings *plmr_init_d_strings(uint32_t size, plmr *region);
// A heap copy: same counts and strings, used + 1 character bytes, reference count and owner 0.
d_strings *clone_d_strings(const d_strings *v);
// Owner first: nothing unless owner matches; then lowers a count above 1, else frees all.
// Never frees a vector inside a region or a copy over an image (owner -1).
void rm_d_strings(d_strings *v, int32_t owner);
void clear_d_strings(d_strings *v);     // no strings, used 1, offsets zeroed, buffer cleared

// Access. Returned pointers are borrowed: valid until the vector changes.
uint32_t get_nb_strings_d_strings(const d_strings *v);
// The string at index (the offsets table's pointer, normally "", beyond the last index);
// with dest, also copies it there (empties dest beyond the last index).
char *get_at_d_strings(d_string *dest, const d_strings *v, uint32_t index);
void display_d_strings(const d_strings *v);                  // each string and "\n" on stdout
uint32_t findstr_d_strings(const d_strings *v, const char *text);  // first equal index, or QV_NONE
// A new qv_alloc array of nb_strings new zero-filled copies (the caller frees each and the
// array with qv_free); null for a vector without strings or when memory ran out.
char **get_buffs_d_strings(const d_strings *v);

// Adding and replacing. The text may lie inside the vector's own buffer. The buffer grows
// to 2 × (used + n) + 20 when used + n + 10 exceeds its capacity.
// Appends text at index nb_strings (an empty text costs no byte). 1, or 0 after raising
// "Can't allocate more memory." (code 2) when the vector could not grow.
int d_strings_add_str(d_strings *v, const char *text);
int d_strings_add_str_with_length(d_strings *v, const char *text, uint32_t n);  // the first n bytes of text
// Sets the string at index: in place over an old string at least as long, else appended
// (the old bytes become dead). 1, or 0 after raising "Can't allocate more memory." (code 2)
// when the buffer cannot grow.
int set_at_d_strings(d_strings *v, uint32_t index, const char *text);
// The same, but an empty text is stored like any other and a full buffer is compacted
// before it grows.
int compact_set_at_d_strings(d_strings *v, uint32_t index, const char *text);
// Fixed-width slots: exactly width bytes of text (no terminator) at index × width; grows
// to (2 × index + 2) × width when needed. 1, or 0 after raising "Can't allocate more
// memory." (code 2).
int set_at_d_strings_fixed(d_strings *v, uint32_t index, const char *text, uint32_t width);
void exchange_d_strings(d_strings *v, uint32_t i, uint32_t j);  // swaps two offsets; nothing beyond the last index
// Appends every string of other in order (other may be v itself). 1, or 0 after raising
// "Can't allocate more memory." (code 2).
int strcat_d_strings(d_strings *v, const d_strings *other);

// Removing: later strings move down one index; nothing for an index without a string.
void remove_string_d_strings(d_strings *v, uint32_t index);           // gives back the bytes of the last stored string only
void compact_remove_string_d_strings(d_strings *v, uint32_t index);   // then compacts the buffer

// Splitting stores fields at 0, 1, ... with set_at_d_strings, without clearing first; each
// gives the number of fields stored.
uint32_t split_string_d_strings(d_strings *v, const char *text, int separator);   // empty fields dropped
uint32_t split_string_allow_empty_d_strings(d_strings *v, const char *text, int separator);  // separators + 1
// As split_string_d_strings; escape makes the next byte part of the field and is not
// stored; an escape at the very end of the text is kept as a byte of the last field. A
// separator equal to escape is a caller error: xabort "sep can't be the same as escape char".
uint32_t split_escaped_string_d_strings(d_strings *v, const char *text, int separator, int escape);
// dest becomes the strings joined by the separator byte (also after the last one with
// trailing set). 1; 0 doing nothing when v or dest is null or separator is NUL, and 0 when
// dest could not grow.
int join_d_strings(const d_strings *v, d_string *dest, int separator, int trailing);

// Binary record (little-endian), the same bytes from every writer:
//   int32   n                   number of strings
//   int32   last index
//   int32   u                   used bytes
//   n × int32 offsets
//   int32   0                   terminator
//   u bytes                     the buffer's first u bytes, byte 0 (NUL) included
int write_d_strings(FILE *file, const d_strings *v);         // 1 when all written, else 0
int fwrite_d_strings(const d_strings *v, FILE *file);        // the same
int vio_write_d_strings(const d_strings *v, vio_handle *handle);  // the same through a handle
// Reads a record into v (its old strings gone) or, when v is null, into a new
// init_d_strings(100); offsets grow to at least n + 10, the buffer to u + 10 bytes. The
// vector, or null after "Corrupt string vector: ..." or "Truncated string vector: ..."
// (code 0); a new vector is then freed, a given one is left empty. Every offset is checked
// to lie inside the used bytes, and a NUL follows them.
d_strings *read_d_strings(d_strings *v, FILE *file);
d_strings *fread_d_strings(FILE *file);                       // into a new vector
d_strings *vio_read_d_strings(vio_handle *handle, d_strings *v);

// Memory image (at an 8-aligned offset P):
//   P+0 count, owner, nb_strings, used, last index (uint32 each), 4 zero bytes; P+24 place of the offsets' image; P+32 place of the characters' image (0 when
//   null); P+40 zero (the scratch is not kept); P+48 the dl_tab image of the
//   offsets, then the d_string image of the characters.
uint64_t mem_d_strings(const d_strings *v);                   // 48 + both images
// Builds the image at buffer (at least mem_d_strings bytes, zero-filled by the caller); bytes used.
uint64_t serialize_d_strings(void *buffer, const d_strings *v);
// Appends the image at the position (a multiple of 8) of a stream open for reading and
// writing; the bytes appended, or 0 on failure.
uint64_t serialize_to_file_d_strings(FILE *file, const d_strings *v);
// Read-only copy over an image (records from the region, or qv_alloc without one): owner
// -1, no scratch, offsets and characters relocated into the mapping. Only the getters,
// findstr_d_strings and the writers may use it. The records, arrays and every stored offset
// are checked against the extent. Null when no memory, or after the corruption error.
d_strings *offset_pointers_d_strings_with_plmr(const d_strings *image, const image_extent *extent, plmr *region);
d_strings *offset_pointers_d_strings(const d_strings *image, const image_extent *extent);
// Frees the three records of a heap copy made by offset_pointers_d_strings; the mapping
// stays. Null passes.
void free_offset_pointers_d_strings(d_strings *copy);
