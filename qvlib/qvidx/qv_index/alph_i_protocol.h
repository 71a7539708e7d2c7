// alph_i: the word table of the legacy index, a string-to-number table whose numbers are
// shifted up by a fixed offset, so that the numbers below it stay free for the numbered
// pseudo-terms written "__c" and the number. The index and its queries see it through the
// alphabet shell (kind ALPH_LEGACY_INDEX) as an ordinary word table. read_i_alph_o is the
// word-table reader of the legacy index: any of the alphabet kinds an index may hold.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;

constexpr int32_t ALPH_I_VERSION = 1;
constexpr int32_t ALPH_I_DEFAULT_OFFSET = 1000000;

struct alph_i {
    uint32_t count;   // use count
    int32_t owner;    // owner tag
    int32_t offset;   // added to the inner table's numbers
    alph_o *alph;     // the inner table (one use held)
};

// A new table with offset ALPH_I_DEFAULT_OFFSET over a new string hash of that size (its
// numbers given in order of addition). Null only when a memory handler returned.
alph_i *init_alph_i(uint32_t capacity, uint32_t second_size);
// Nothing unless owner matches; at the last use the inner table goes (same owner) and the
// table with it; else one use less.
void rm_alph_i(alph_i *table, int32_t owner);

// The shell (kind ALPH_LEGACY_INDEX); it takes a use of a table whose owner tag is 0.
alph_o *alph_i_to_alph_o(alph_i *table);

// Slots. A "__c" text is the number written after it (nothing added); an unknown text gives
// QV_NONE, never QV_NONE plus the offset.
uint32_t nbStrings_alph_i(alph_o *a);   // inner count plus offset
uint32_t inAddString_alph_i(alph_o *a, const char *text);
uint32_t inString_alph_i(alph_o *a, const char *text, void *engine);
// Below the offset "__c%d" and 1; else the inner table's text of n - offset.
int getDString_alph_i(alph_o *a, d_string *out, uint32_t n);
int writeO_alph_i(alph_o *a, FILE *file);   // kind header (106, tag), then write_alph_i; 1 or 0
void rmO_alph_i(alph_o *a, int32_t owner);

// Stream after the kind header: int32 2349837, int32 1 (version), int32 offset, the inner
// table as an alphabet record. write: 1, or 0 on a write error.
int write_alph_i(FILE *file, const alph_i *table);
// Null after "Unknown file type\n", "Unknown version\n", "Truncated alphabet record." or the
// inner reader's error (code 0).
alph_i *read_alph_i(FILE *file);
// From the second word of the kind header on: the tag, then read_alph_i, in a shell.
alph_o *read_protocol_alph_i(FILE *file);
// The kind's reader in the alphabet registry (after the kind header).
alph_o *read_alph_o_alph_i(FILE *file);

// An alphabet record of the kinds an index holds: dictionary, alp4, character, integer,
// float, alph_i and string hash; a reference to a cookie already read gives that object.
// Null after "[qvidx/qv_index/alph_i_protocol,392,read_alph_o] error 0.\nUnknown
// version.\n", "error read_alph_o :Unknwon alphabet type." or the kind reader's error.
alph_o *read_i_alph_o(FILE *file);
