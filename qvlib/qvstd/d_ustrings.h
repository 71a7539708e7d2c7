// d_ustrings: the vector of 16-bit strings, the counterpart of d_strings for UCS-2 text.
// Every string lives 0-terminated in one d_ustring and is found through a table of unit
// offsets; unlike d_strings, an empty string takes its own 0 unit. Counts and offsets
// are in 16-bit units throughout. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_ustring;
struct dl_tab;

struct d_ustrings {
    uint32_t count;       // reference count, 0 at creation
    int32_t owner;        // owner tag, 0 at creation
    uint32_t nb_strings;  // strings 0 to nb_strings - 1
    uint32_t used;        // units of the character buffer in use; starts at 1 (unit 0 is 0)
    uint32_t last_index;  // highest index ever given a string (0 also when empty)
    dl_tab *offsets;      // per index, the string's unit offset; past the end reads 0 (empty)
    d_ustring *chars;     // the strings; only its buffer and capacity are used
    d_ustring *scratch;   // 100 units of scratch, kept for parity with d_strings
};

// Life cycle.
// Offsets of size entries, size units of characters (0 taken as 1); null when memory ran out.
d_ustrings *init_d_ustrings(uint32_t size);
// Owner first: nothing unless owner matches; then lowers a count above 1, else frees all. Null passes.
void rm_d_ustrings(d_ustrings *v, int32_t owner);
void clear_d_ustrings(d_ustrings *v);     // no strings, used 1, offsets zeroed, characters cleared
uint32_t get_nb_strings_d_ustrings(const d_ustrings *v);

// Adding and replacing. Texts are 0-terminated and may lie inside the vector's own buffer.
// The buffer grows to 2 × (used + n) + 20 units when used + n + 10 exceeds its capacity;
// when it cannot, each raises "Can't allocate more memory." (code 2) and gives 0, the
// vector unchanged.
// Appends the text (an empty one too, with its 0 unit) at index nb_strings; the new used.
uint32_t d_ustrings_add_str(d_ustrings *v, const uint16_t *units);
// In place when index is below the last index and the old string is at least as long,
// else appended (the old units become dead). 1 or 0.
int set_at_d_ustrings(d_ustrings *v, uint32_t index, const uint16_t *units);
// Fixed-width slots: width units at unit index × width (the text's first width units, 0
// units after a shorter text; no terminator); grows to (2 × index + 2) × width units. 1 or 0.
int set_at_d_ustrings_fixed(d_ustrings *v, uint32_t index, const uint16_t *units, uint32_t width);
// Appends every string of other in order (other may be v itself). 1 or 0.
int strcat_d_ustrings(d_ustrings *v, const d_ustrings *other);

// The string at index (borrowed until the vector changes); with dest, also copies it there
// (dest is emptied beyond the last index).
uint16_t *get_at_d_ustrings(d_ustring *dest, const d_ustrings *v, uint32_t index);

// Binary record (little-endian):
//   int32   n                   number of strings
//   int32   last index
//   int32   u                   used units
//   (n + 1) × int32 offsets     the table's first n + 1 entries (the last normally 0)
//   u × 2-byte units            the first u units, unit 0 included
int write_d_ustrings(FILE *file, const d_ustrings *v);     // 1 when all written, else 0
// Reads a record into v (its old strings gone) or, when v is null, into a new
// init_d_ustrings(100); offsets grow to n + 10 entries, characters to u + 10 units. The
// vector, or null after "Corrupt 16-bit string vector: ..." or "Truncated 16-bit string
// vector: ..." (code 0); a new vector is then freed, a given one left empty. Every offset
// is checked to lie inside the used units, and a 0 unit follows them.
d_ustrings *read_d_ustrings(d_ustrings *v, FILE *file);
