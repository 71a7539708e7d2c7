// case_semantic_ext: lower-cases text of one encoding with a case-semantics table written
// for another: the text goes into the table's encoding through a character map, is
// lower-cased there by the table's accented-letter table, and comes back. Tagger
// dictionaries, answer filters and the query normaliser keep one inside their files and
// images; it has no file header and no mapping of its own. Read-only once made.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct case_semantic;
struct chmap;
struct d_string;
struct plmr;

constexpr int32_t CASE_SEMANTIC_EXT_TYPE = 29347923;
constexpr int32_t CASE_SEMANTIC_EXT_VERSION = 1;

// The record is copied first into its memory image, as laid out here; the two pointers then
// hold places in the image.
struct case_semantic_ext {
    uint32_t count;            // use count
    int32_t owner;             // -1 in a header rebuilt over an image
    case_semantic *cs;         // one use
    int32_t table_encoding;    // encoding id the table was written for
    int32_t text_encoding;     // encoding id tolower_case_semantic_ext takes its text in
    chmap *map;                // one use; may be null when the two encodings are ISO-8859-1 and UTF-8
    plmr *own_region;          // not in images: the pool of a header rebuilt without a caller's region
};
static_assert(offsetof(case_semantic_ext, cs) == 8);
static_assert(offsetof(case_semantic_ext, map) == 24);
static_assert(sizeof(case_semantic_ext) == 40);

// ---------------------------------------------------------------- life cycle
case_semantic_ext *init_case_semantic_ext();   // every field zero; null when memory ran out
// A new record taking one use of cs and of map (either may be null: no lower-casing, or
// only the conversions that need no map); null when memory ran out.
case_semantic_ext *build_case_semantic_ext(case_semantic *cs, chmap *map, int32_t table_encoding,
                                           int32_t text_encoding);
// Nothing unless owner is the record's; a use count above 1 is lowered; otherwise the table
// and the map are released with owner and the record freed. A header rebuilt over an image
// (owner -1) frees only what its relocation made.
void rm_case_semantic_ext(case_semantic_ext *ext, int32_t owner);

// ---------------------------------------------------------------- files
// Layout (little-endian int32): 29347923, 1, the case semantics (write_case_semantic),
// table encoding, text encoding, the character map (write_chmap). 1; 0 on a write error or
// after "Case folding without its %s: not written" (the format cannot mark a part absent).
int write_case_semantic_ext(FILE *file, const case_semantic_ext *ext);
// A new record holding one use of the table and of the map it read; null after "Incorrect
// file type", "Unknown version", "Corrupt case folding: ..." or a part's error.
case_semantic_ext *read_case_semantic_ext(FILE *file);
// The record from the file's first byte (no file header); null, without a message, when the
// file does not open; the reader's errors otherwise.
case_semantic_ext *load_case_semantic_ext(const char *path);

// ---------------------------------------------------------------- lower-casing
// text (NUL-terminated, in encoding) lower-cased into out. With equal table and text
// encodings the table works on text directly and encoding is not consulted. Otherwise text
// is mapped into the table's encoding (a character it cannot hold becomes a space), lower-
// cased into scratch and mapped back into out. 1; 0 when the first conversion fails (out
// holds what it left) or, after "unable to map back" (code 0), when the way back fails.
int tolower_enc_case_semantic_ext(d_string *out, const char *text, int32_t encoding, const case_semantic_ext *ext,
                                  d_string *scratch);
// The same with the record's text encoding.
int tolower_case_semantic_ext(d_string *out, const char *text, const case_semantic_ext *ext, d_string *scratch);

// ---------------------------------------------------------------- memory image
// The record, then the case semantics' image, then the map's, each at a multiple of 8.
uint64_t mem_case_semantic_ext(const case_semantic_ext *ext);
uint64_t serialize_case_semantic_ext(void *buffer, const case_semantic_ext *ext);          // bytes used
uint64_t serialize_to_file_case_semantic_ext(FILE *file, const case_semantic_ext *ext);    // 0 on a write error
// A new header (owner -1, count 0) over an image lying in extent, its table and map headers
// rebuilt, from region or (without one) from a pool the header keeps; null after "%s:
// corrupt image\n" or when memory ran out.
case_semantic_ext *offset_pointers_case_semantic_ext_with_plmr(const void *image, const image_extent *extent,
                                                               plmr *region);
case_semantic_ext *offset_pointers_case_semantic_ext(const void *image, const image_extent *extent);
