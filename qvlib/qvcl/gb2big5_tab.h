// gb2big5_tab: conversion between simplified and traditional Chinese. Two word dictionaries
// (classifiers keyed in UTF-8, one per direction, each info listing replacements separated
// by '|') and a character map for moving text between UCS-2 and UTF-8; whole texts are
// converted token by token through a Unicode tokenizer, a user dictionary first when given.
// The older form, two code-indexed arrays pairing GB and Big5 codes, is still built, stored
// and read. Read-only once made; the conversions write only the caller's strings.
#pragma once

#include <cstdint>
#include <cstdio>

struct chmap;
struct classifier;
struct d_string;
struct d_ustring;
struct u_tokenizer_o;

constexpr int32_t GB2BIG5_TAB_TYPE = 98108338;
constexpr int32_t GB2BIG5_TAB_VERSION = 2;
constexpr uint32_t GB2BIG5_TAB_SIZE = 65536;
constexpr uint32_t GB2BIG5_GB_OFFSET = 0x8080;   // added to the 94×94 GB codes of a pair text

struct gb2big5_tab {
    uint32_t size;             // entries of each old array: 65,536
    classifier *direction1;    // one use; simplified to traditional by convention
    classifier *direction0;    // one use
    chmap *map;                // one use; UTF-8 needs none, so it may be null
    uint32_t *gb_to_big5;      // by GB code: the paired Big5 code (identity where unpaired)
    uint32_t *big5_to_gb;      // by Big5 code: the paired GB code
};

// ---------------------------------------------------------------- life cycle
// A record with both old arrays of size entries, zeroed, and no dictionaries or map; null
// when memory ran out.
gb2big5_tab *init_gb2big5_tab(uint32_t size);
// Each dictionary text ("key,replacement|replacement" lines in UTF-8) built as a pattern
// classifier, the map loaded from its file. Null after a dictionary's or the map's error.
gb2big5_tab *build_gb2big5_tab(const char *direction0_path, const char *direction1_path, const char *chmap_path);
// Frees the old arrays, releases both dictionaries and the map with owner, frees the record.
void rm_gb2big5_tab(gb2big5_tab *table, int32_t owner);
chmap *get_chmap_gb2big5(const gb2big5_tab *table);   // borrowed

// ---------------------------------------------------------------- files
// Layout (little-endian int32): 98108338, 2, the direction-1 dictionary, the direction-0
// dictionary (write_classifier), the map (write_chmap); the old arrays are not stored. 1; 0
// on a write error or after "Conversion table without its %s: not written".
int write_gb2big5_tab(FILE *file, const gb2big5_tab *table);
// A new record holding one use of each part it read, without the old arrays (gb2big5 and
// big52gb give codes back); null, without a message of its own,
// for another type or version; null after a part's error.
gb2big5_tab *read_gb2big5_tab(FILE *file);
// A file with the base runtime's header (1, 98108338) before the record; null, without a
// message, when it does not open or holds another type.
gb2big5_tab *load_gb2big5_tab(const char *path);
int save_gb2big5_tab(const char *path, const gb2big5_tab *table);   // header and record; 1 or 0

// ---------------------------------------------------------------- old pair arrays
// From a code-pair text: both arrays start as the identity, then each line "0xGGGG\t0xBBBB"
// (capital hexadecimal digits in characters 3-6 and 10-13; other lines are skipped) pairs
// GB code GGGG + 0x8080 with Big5 code BBBB. No dictionaries, no map. Null when memory ran
// out.
gb2big5_tab *build_gb2big5_tab_old(FILE *text);
// 65,536 pairs of int32 without a header: Big5-indexed entry i, then GB-indexed entry i.
int write_gb2big5_tab_old(FILE *file, const gb2big5_tab *table);   // 1, or 0 on a write error
// Null after "Truncated conversion table\n" when the stream ends early.
gb2big5_tab *read_gb2big5_tab_old(FILE *file);
// The paired code; a code outside the arrays (or a record without them) is given back.
uint32_t gb2big5(uint32_t gb_code, const gb2big5_tab *table);
uint32_t big52gb(uint32_t big5_code, const gb2big5_tab *table);

// ---------------------------------------------------------------- conversions
// Direction: non-zero consults direction1, 0 direction0. out is cleared first.
// The word's replacements from the dictionary, each followed by a 0 unit; their number (0
// for an empty or absent word). Absent with per_character set: each unit is looked up alone
// and replaced by its first replacement, the others kept; when any was replaced the word
// so built and a 0 unit are out and the result is 1, else 0 with out empty.
int gb2big5_str(d_ustring *out, const uint16_t *word, const gb2big5_tab *table, int direction, int per_character);
// Appends to out (not cleared) the 0-terminated text with each token replaced by its first
// candidate: from user_dictionary (a classifier keyed in UTF-8) when given and it holds the
// token, else from gb2big5_str; text between and after tokens is kept. The tokenizer's token
// record is made and released here. 1; 0 when out could not grow or no token record was made.
int simple_traditional_conversion_ucs2_buffer(d_ustring *out, const uint16_t *text, u_tokenizer_o *tokenizer,
                                              const gb2big5_tab *table, int direction, int per_character,
                                              const classifier *user_dictionary);
// The same over NUL-terminated UTF-8 text, converted with map; out is replaced. 1, or 0
// when a conversion failed.
int simple_traditional_conversion_utf8_buffer(d_string *out, const char *text, const chmap *map,
                                              u_tokenizer_o *tokenizer, const gb2big5_tab *table, int direction,
                                              int per_character, const classifier *user_dictionary);
