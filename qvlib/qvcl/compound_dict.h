// hash_compounds: multi-word compounds (two or more words) mapped to a 32-bit number. Words
// are numbered by a word alphabet compiled from the source; each compound is interned as its
// sequence of word numbers and the set is then frozen into static_hash_lset, which keeps every
// sequence bit-packed at the width of the largest word number behind a two-hash filter. The
// dictionary of the compound classifier kind. Built on one thread, then read-only.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct bit_vector;
struct image_extent;
struct lset;
struct plmr;

constexpr uint32_t HASH_COMPOUNDS_TYPE = 309384;
constexpr uint32_t STATIC_HASH_LSET_TYPE = 3938303;
constexpr uint32_t HASH_COMPOUNDS_EDITABLE_SET = 9002;   // tag of an editable set in a file
constexpr int32_t HASH_COMPOUNDS_SEQUENCE_END = 100000001;

// The frozen set: the editable set's table and filter copied unchanged, sequences packed.
struct static_hash_lset {
    int32_t count;           // references
    int32_t owner;           // -1 for a header rebuilt over an image
    uint32_t n;              // sequences
    uint32_t table_size;     // slots
    uint32_t filter_words;   // table size div 8 + 1
    uint32_t width;          // bits of one element
    int32_t *table;          // table size ids, QV_NONE for an empty slot
    uint32_t *filter;        // bit b is bit b mod 16 of word b div 16
    uint32_t *offsets;       // n: element index where sequence i begins in data
    bit_vector *data;        // every sequence, then an all-ones end element
    uint32_t in_region;      // 1: a relocated header taken from a region (0 in images)
    uint32_t padding;
};

struct hash_compounds {
    int32_t count;            // references
    int32_t owner;            // -1 for a header rebuilt over an image
    uint32_t compounds;       // entries of infos
    uint32_t in_region;       // 1: a relocated header taken from a region (0 in images)
    alph_o *words;            // word -> number
    static_hash_lset *frozen; // or null
    lset *editable;           // or null; only one of the two after building
    int32_t *infos;           // compounds numbers, by sequence id
};

// Life cycle.
hash_compounds *init_hash_compounds();        // empty; null when memory is short
static_hash_lset *init_static_hash_lset();    // empty; null when memory is short
// At a count of 1 or less frees everything whatever the owner; above, drops one reference
// when owner matches. A header over an image frees only what its relocation made.
void rm_hash_compounds(hash_compounds *dict, int32_t owner);
void rm_static_hash_lset(static_hash_lset *set, int32_t owner);

// Building. Source: one compound a line, words joined by word_separator, then
// info_separator and a decimal number. Malformed lines give warnings and the build goes on.
// The word list passes through a file created exclusively in a private temporary directory,
// both removed afterwards. Null after "%s: cannot open file\n", "%s: cannot open file for
// writing\n" or "%s: cannot open temporary file\n", or when memory ran out.
hash_compounds *dicnc_complete_hash_compounds(const char *path, uint32_t chunk, char word_separator,
                                              char info_separator, int ignored);
// Interns the lines of an open file over words (one reference taken; words it lacks are
// added); lines and word_count size the editable set. Frozen on return; null without memory.
hash_compounds *dicnc_with_alph_hash_compounds(FILE *file, char word_separator, char info_separator, alph_o *words,
                                               uint32_t lines, uint32_t word_count);
// Replaces the editable set by its frozen form; 1, or 0 when memory ran out (nothing changed).
int compresses_hash_compound(hash_compounds *dict);
// The frozen form of set at width bits per element; null when memory ran out.
static_hash_lset *hash_lset_to_static_hash_lset(const lset *set, uint32_t width);

// Look-ups only read the dictionary; any number of threads may look up at once.
// The compound's number; 0 when a word is empty or unknown or the sequence is no compound.
int32_t in_hash_compounds(const char *key, const hash_compounds *dict, char word_separator);
// The id of the sequence (ended by HASH_COMPOUNDS_SEQUENCE_END), or QV_NONE.
uint32_t in_static_hash_lset(const int32_t *sequence, const static_hash_lset *set);

// Records (little-endian int32):
//   compound dictionary: 309384, 1, the word alphabet, compounds, then 3938303 and the
//     frozen set or 9002 and the editable set, then compounds infos
//   frozen set: 3938303, 1, n, table size, filter words, table, filter words, width,
//     n offsets, the packed data (bit vector)
int write_hash_compounds(FILE *file, const hash_compounds *dict);   // 1, or 0 on a write error
int write_static_hash_lset(FILE *file, const static_hash_lset *set);
// New objects (one reference), or null after "Incorrect object type (%u)\n", "Unknown
// version (%u)\n", a part's own error or a corruption error.
hash_compounds *read_hash_compounds(FILE *file);
static_hash_lset *read_static_hash_lset(FILE *file);

// Memory images. The dictionary: its record, the word alphabet's image, the frozen set's
// image (or the editable set's) and the infos. The frozen set: record, table, filter,
// offsets, packed data.
uint64_t mem_hash_compounds(const hash_compounds *dict);
uint64_t serialize_hash_compounds(void *dest, const hash_compounds *dict);   // into a zeroed block
uint64_t serialize_to_file_hash_compounds(FILE *file, const hash_compounds *dict);   // 0 on failure
// A new header (owner -1; from region, or the heap when null), every stored pointer checked
// against the extent; null after the corruption error or without memory.
hash_compounds *offset_pointers_hash_compounds_with_plmr(const hash_compounds *image, const image_extent *extent,
                                                         plmr *region);
hash_compounds *offset_pointers_hash_compounds(const hash_compounds *image, const image_extent *extent);
uint64_t mem_static_hash_lset(const static_hash_lset *set);
uint64_t serialize_static_hash_lset(void *dest, const static_hash_lset *set);
uint64_t serialize_to_file_static_hash_lset(FILE *file, const static_hash_lset *set);
static_hash_lset *offset_pointers_static_hash_lset_with_plmr(const static_hash_lset *image,
                                                             const image_extent *extent, plmr *region);
static_hash_lset *offset_pointers_static_hash_lset(const static_hash_lset *image, const image_extent *extent);
