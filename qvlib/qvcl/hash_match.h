// hash_match: the pattern dictionary of the classifiers. Patterns are words joined by a
// component separator, each with an info; the matcher finds every occurrence of a pattern
// in a text of words joined by the same separator. Whole patterns live in a Huffman-hashed
// dictionary; three two-hash bit filters (first components, later components, consecutive
// pairs) reject most candidate word runs before any look-up. Read-only once built or read:
// any number of threads may match at once, each with its own tables.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct huf_hash_string;
struct huf_info_coder;
struct image_extent;
struct plmr;

constexpr uint32_t HASH_MATCH_TYPE = 398373;

// Bit k is bit k mod 16 of the little-endian 16-bit value at byte 4 × (k div 16).
struct hash_match_filter {
    uint32_t bits;          // B; 0 for an empty filter (nothing passes)
    uint32_t byte_count;    // B div 4 raised to a multiple of 4, plus 1
    unsigned char *bytes;   // at least byte_count bytes
};

struct hash_match {
    int32_t count;              // references
    int32_t owner;              // -1 for a header rebuilt over an image
    huf_hash_string *dict;      // whole patterns to infos
    hash_match_filter prefix;   // first components (multipliers 2345631, 23563)
    hash_match_filter factor;   // later components (38771, 461173)
    hash_match_filter cross;    // consecutive pairs with the separator (1023, 1048575)
    uint32_t longest;           // most components of a pattern; QV_NONE when unknown
    uint32_t in_region;         // 1: a relocated header taken from a region (0 in images)
};

hash_match *init_hash_match();   // zeroed, longest QV_NONE; null when memory is short

// Source: "pattern<info separator>info" per line, "\c" a comma inside the pattern. The three
// settings and the coder go to the dictionary builder. Null after "%s: cannot open file\n".
hash_match *build_from_file_hash_match(const char *path, char info_separator, char component_separator,
                                       uint32_t id_mode, uint32_t numbers, uint32_t thinning,
                                       huf_info_coder *coder);

// Finds the patterns in text (its words joined by separator; cut and restored around each
// look-up, so the caller's buffer must be writable and not shared meanwhile). Per match it
// appends two word bounds, two character bounds and one entry (the info's data position).
// Modes: 0 every match; 1 per start the longest one reaching past the previous match; 2 per
// start the shortest, dropping earlier ones that contain it; 3 leftmost-longest without
// overlap; other values record nothing. Patterns of one word only with single_word set.
// The number of matches; 0 for a null matcher (after "Condition failed").
uint32_t match_pattern_hash_match(dl_tab *word_bounds, dl_tab *char_bounds, dl_tab *entries, char *text,
                                  char separator, const hash_match *matcher, int mode, int single_word);
// The same with the word tables of a text past 100 words in scratch (grown as needed and kept
// by the caller), so a warm caller allocates nothing; null takes them from the heap.
uint32_t match_pattern_hash_match_buff(dl_tab *word_bounds, dl_tab *char_bounds, dl_tab *entries, char *text,
                                       char separator, const hash_match *matcher, int mode, int single_word,
                                       d_string *scratch);

int is_pref_hash_match(const char *word, const hash_match *matcher);     // 1 or 0
int is_factor_hash_match(const char *word, const hash_match *matcher);
int is_cross_hash_match(const char *pair, const hash_match *matcher);

// Matches every non-empty line of input with separator '/' and prints the matches.
void match_file_hash_match(FILE *output, FILE *input, const hash_match *matcher, int mode, int single_word);
// Reads commands and test lines from input until its end or "*quit"; answers on output.
void test_shell_hash_match(FILE *output, FILE *input, const hash_match *matcher);

// Record layout (little-endian int32):
//   398373, version (1 before the compatibility date 20021023, else 2)
//   the dictionary record
//   for prefix, factor and cross: bits, byte count, byte count bytes
//   version 2: longest
int write_hash_match(FILE *file, const hash_match *matcher);   // 1, or 0 on a write error
// New matcher (one reference), or null after "Incorrect file type (%u)\n", "Unknown version
// (%u)\n", the dictionary's errors or a corruption error.
hash_match *read_hash_match(FILE *file);

// Memory image: the record, the dictionary's image, then the prefix, factor and cross filter
// bytes, each cut to its byte count less that count's remainder by 4 (every bit still inside).
uint64_t mem_hash_match(const hash_match *matcher);
uint64_t serialize_hash_match(void *dest, const hash_match *matcher);    // into a zeroed block; bytes used
uint64_t serialize_to_file_hash_match(FILE *file, const hash_match *matcher);   // 0 on a write error
// A new header (owner -1; from region, or the heap when null) over the image, every stored
// pointer and filter size checked against the extent; null after the corruption error.
hash_match *offset_pointers_hash_match_with_plmr(const hash_match *image, const image_extent *extent, plmr *region);
hash_match *offset_pointers_hash_match(const hash_match *image, const image_extent *extent);

// A header over an image releases its dictionary header and itself. Otherwise above one
// reference drops one when owner matches; at one or none frees everything.
void rm_hash_match(hash_match *matcher, int32_t owner);
