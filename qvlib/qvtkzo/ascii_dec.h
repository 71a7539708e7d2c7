// ascii_dec: entity code tables. For one single-byte code page, the byte value of each
// accented Latin letter and of the cent, pound and yen signs, each character named by its
// HTML 4 entity name; two tables give the byte translation that moves words from one code
// page to the other (the spellers move words between a dictionary's page and a text's).
// Only those 65 characters are known: the rest of a code page is left as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The character index of a name: its position in the list (ascii_dec_name), 0 to 64;
// every name outside the list shares index 65.
constexpr int32_t ASCII_DEC_NB_NAMES = 65;
constexpr int32_t ASCII_DEC_UNKNOWN = 65;   // index of a name that is not in the list

struct ascii_dec {
    unsigned char *codes;   // 256 bytes: entry i the byte value given for character index i, 0 when none
    int32_t *indexes;       // 256 entries: entry b the character index given for byte b, 65 when none
};

// The entity name of index i ("cent", "pound", "yen", then "Agrave" ... "yuml"), or null
// for an index outside 0-64. Borrowed, static.
const char *ascii_dec_name(int32_t index);
// The index of an exact (case-sensitive) name, 65 when it is not in the list.
int32_t ascii_dec_index(const char *name);

// Entity code file (text): one entry a line, the byte value in decimal, blanks or tabs, the
// entity name up to the next blank, tab or line end; empty lines and lines beginning with
// "#" are skipped. No digits give the byte value 0; a value outside 0-255 changes nothing;
// later lines overwrite earlier ones. A new table, or null when memory ran out (raised) or
// after "No stream to read the entity codes from." for a null stream or "Cannot read the
// entity codes." for a stream that failed.
ascii_dec *load_ascii_dec(FILE *in);
void rm_ascii_dec(ascii_dec *table);   // both tables and the record; null passes

// Translation table: 256 bytes, entry b the byte that replaces b, 0 when b stays. Filled
// from the two code tables: for each character that both pages place, the source's byte
// becomes the target's. A position where either byte is 0x41 ("A", the stand-in of a page
// without the letter) is left out, and so are a character the source does not place (its
// byte 0: a zero byte stands for no letter) and the shared index of unknown names.
void build_tr_from_absolute_ascii(unsigned char *tr, const unsigned char *source_codes,
                                  const unsigned char *target_codes);
// Replaces in place each byte with a nonzero entry, up to the NUL; 0.
int apply_tr_ascii(char *text, const unsigned char *tr);
// The same over exactly length bytes, zero bytes included.
void apply_n_tr_ascii(char *buffer, size_t length, const unsigned char *tr);
