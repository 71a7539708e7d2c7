// col_loc: the collation table, three-level weights per UTF-16 code unit in the manner of the
// Unicode Collation Algorithm's default table, with further elements for characters that
// expand. Built from a text in the layout of that default table (one BMP character a line;
// multi-character entries are not kept), stored in files of type 73283, and derived for a
// single-byte encoding through the character map. Sort keys and comparisons: col_loc_key.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct chmap;
struct dl_tab;

constexpr int32_t COL_LOC_FILE_TYPE = 73283;
constexpr int32_t COL_LOC_TAB_TAG = 234379;
constexpr uint32_t COL_LOC_UNIT_ROOM = 70000;        // element counts and offsets made at first
constexpr uint32_t COL_LOC_EXPANSION_ROOM = 10000;   // expansion values made at first
constexpr uint32_t COL_LOC_STORED_UNITS = 65535;     // files hold code units 0 to 65534

struct col_loc_tab {
    uint32_t entry_count;        // characters read from the text table
    uint32_t expansion_size;     // values in expansions
    dl_tab *element_counts;      // by code unit: its collation elements (0 when absent)
    dl_tab *weights;             // 3c, 3c+1, 3c+2: primary, secondary, tertiary of c's first element
    dl_tab *expansion_offsets;   // by code unit: start of its further elements in expansions
    dl_tab *expansions;          // three weights per further element, consecutive for one character
};

struct col_loc {
    int32_t count;               // use count; rm_col_loc frees at 0
    col_loc_tab *tab;
};

// Life cycle. New and empty; null when no memory. rm_col_loc frees the record and its table
// when its count is 0, else counts one use down; rm_col_loc_tab frees a table. Nulls pass.
col_loc *init_col_loc();
col_loc_tab *init_col_loc_tab();
void rm_col_loc(col_loc *record);
void rm_col_loc_tab(col_loc_tab *table);

// Text table, per line: the code field (before the first blank) of exactly four hexadecimal
// digits, then "[" elements of three '.'-separated hexadecimal weights (each an int32), each
// optionally marked with '*' or '.', up to a '#' or the line's end. Comments, '@' headers, other code fields and
// lines whose code field is followed by a second code (multi-character entries) are skipped.
// A new record (count 0); null after "Unable to open %s." or, for a line with a four-digit
// code field that is not of that form, "Malformed collation line %u in %s\n" (its number
// from 1, and the path or name).
col_loc *build_from_unitab_col_loc(const char *path);
col_loc *read_unitab_col_loc(FILE *text, const char *name);   // the same from an open stream

// A new record indexed by the bytes of a single-byte encoding (numbers 3 to 22, 25 to 57 and
// 83), each byte carrying the elements of the code unit the character map gives it; entry
// count 0. Null after "Unknown encoding\n" for another number, silently when the map lacks
// the encoding's table.
col_loc *compile_iso_col_loc(const col_loc *unicode, int32_t encoding, const chmap *map);

// File layout (little-endian int32):
//   73283               record tag
//   234379              table tag
//   entry count, expansion size
//   65535 element counts (code units 0 to 65534)
//   196605 weights (3 x 65535)
//   65535 expansion offsets
//   expansion-size expansion values
// Writers: 1, or 0 on a write error or a null argument.
int write_col_loc(FILE *file, const col_loc *record);
int write_col_loc_tab(FILE *file, const col_loc_tab *table);
// New objects; null when the tag differs (silently), or after "Truncated collation table\n"
// (the stream ends inside it) or "Corrupt collation table\n" (an element count or offset that
// leaves the expansion values).
col_loc *read_col_loc(FILE *file);
col_loc_tab *read_col_loc_tab(FILE *file);
// A file header (int32 1, int32 73283) then the record: a new record, or null when the file
// cannot be opened, its header type is not 73283 or read_col_loc fails.
col_loc *load_col_loc(const char *path);
