// Case and punctuation maps over 16-bit code points, carried and shared by linguistic
// resources: case_mapping (lower- and upper-case tables, with UTF-8 helpers that change or
// test case character by character) and uni_punc_mapping (one code point -> code point
// replacement table that folds punctuation variants onto one form). Built from text files,
// stored in their own binary files (442112, 5136678) or inside an owner's file, and given
// memory images so an owner can be mapped read-only. Built once, then shared read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct image_extent;
struct plmr;

constexpr int32_t CASE_MAPPING_FILE_TYPE = 442112;       // file header type and body's first word
constexpr int32_t UNI_PUNC_MAPPING_FILE_TYPE = 5136678;  // likewise for punctuation maps
constexpr int32_t CASE_MAPPING_FILE_VERSION = 1;         // version word of the file header
constexpr uint32_t CASE_MAPPING_ROOM = 70000;            // entries of a new table
constexpr int32_t CASE_MAPPING_MAPPED_OWNER = -1;        // owner of a header relocated over an image
constexpr uint64_t CASE_MAPPING_IMAGE_HEADER = 24;       // owner, count, lower place, upper place
constexpr uint64_t UNI_PUNC_MAPPING_IMAGE_HEADER = 16;   // owner, entry count, map place

// The image header is the first CASE_MAPPING_IMAGE_HEADER bytes, as laid out here.
struct case_mapping {
    int32_t owner;        // owner tag, before the use count in this record
    int32_t count;        // use count
    dl_tab *lower;        // int32 by code point: low 16 bits = lower case, 0 = none
    dl_tab *upper;        // likewise for upper case
    plmr *region;         // not in the image: the region a relocated header came from, or null
};
static_assert(offsetof(case_mapping, count) == 4);
static_assert(offsetof(case_mapping, lower) == 8);
static_assert(offsetof(case_mapping, upper) == 16);

struct uni_punc_mapping {
    int32_t owner;        // owner tag
    int32_t entry_count;  // mapping lines it was built from
    dl_tab *map;          // int32 by code point: the replacement, 0 = none
    plmr *region;         // not in the image: the region a relocated header came from, or null
};
static_assert(offsetof(uni_punc_mapping, entry_count) == 4);
static_assert(offsetof(uni_punc_mapping, map) == 8);

// ---------------------------------------------------------------- case mapping
// Constructors give null only when a memory handler returned.
case_mapping *init_case_mapping();                        // owner 0, count 0, two tables of 70,000 zeros
// Mapping from UnicodeData-layout lines: field 0 the code point (a line whose field 0 is
// not four characters is skipped), field 13 lower case, field 14 (to the end of the line)
// upper case. Null after "Unable to open %s." (code 0) or when memory ran out; a field
// that is not four upper-case hexadecimal digits raises "Incorrect format in \"%s\"." and
// gives no entry.
case_mapping *build_case_mapping(const char *path);
// Owner first: nothing unless owner matches; a use count above 1 is lowered; else both
// tables and the record are freed (for a relocated header: only what the relocation made).
void rm_case_mapping(case_mapping *cm, int32_t owner);
// Field 13 / field 14 (to the end of the line) of a UnicodeData line into out; 1 when it is
// not empty, else 0 (out then empty).
int get_lower_case(d_string *out, const char *line);
int get_upper_case(d_string *out, const char *line);

// Lookups: the mapped code point, 0 when none (also past the end of a table).
uint16_t get_lower_case_mapping(const case_mapping *cm, uint32_t code_point);
uint16_t get_upper_case_mapping(const case_mapping *cm, uint32_t code_point);
// The whole UTF-8 text into out (from position 0) with every mapped character replaced by
// its mapping's UTF-8 form, every other byte sequence copied; 1, or 0 when out could not grow.
int tolower_all_utf8_char_case_mapping(d_string *out, const char *text, const case_mapping *cm);
int toupper_all_utf8_char_case_mapping(d_string *out, const char *text, const case_mapping *cm);
// Only the first character, upper-cased, into out; its input width in *in_length and the
// bytes written in *out_length (0, 0 and an empty out for an empty text). 1, or 0 on failure.
int toupper_first_utf8_char_case_mapping(d_string *out, int *in_length, int *out_length, const char *text,
                                         const case_mapping *cm);
int isupper_utf8_char_case_mapping(const char *text, const case_mapping *cm);   // 1 when the first character has a lower case

// Files (little-endian). File: int32 1, int32 442112, then the body:
//   int32 442112, lower as a dl_tab record (int32 n, n × int32), upper likewise
int write_case_mapping(FILE *file, const case_mapping *cm);   // the body; 1 when every byte was written
// Mapping (owner 0, count 0) from a body; null after "Incorrect file type." or a truncated table (code 0).
case_mapping *read_case_mapping(FILE *file);
// Null after "Unable to open %s." or "Incorrect file type in %s." (code 0) or a failed body.
case_mapping *load_case_mapping(const char *path);
int save_case_mapping(const char *path, const case_mapping *cm);   // header and body; 1, or 0 after the error

// Memory image (8-aligned; places are addresses in memory, file offsets in files):
//   +0 int32 owner, +4 int32 count, +8 place of lower's image, +16 place of upper's image
//   (0 for an absent table), then lower's dl_tab image, then upper's, each 8-aligned.
uint64_t mem_case_mapping(const case_mapping *cm);             // image bytes
// Builds the image at dest (8-aligned, mem_case_mapping bytes, zero-filled); the bytes used.
uint64_t serialize_case_mapping(void *dest, const case_mapping *cm);
// Writes the image at the stream's position (open for reading and writing), places as file
// offsets; the bytes written, or 0 on failure.
uint64_t serialize_to_file_case_mapping(FILE *file, const case_mapping *cm);
// New header (from region, or the heap when null) over an image: owner -1, tables relocated
// and read-only in the mapping. The header and every table are checked against the extent
// first. Release with rm_case_mapping(cm, -1). Null when memory ran out, or after the
// corruption error (mem_image.h).
case_mapping *offset_pointers_case_mapping_with_plmr(const void *image, const image_extent *extent,
                                                     plmr *region);
case_mapping *offset_pointers_case_mapping(const void *image, const image_extent *extent);

// ---------------------------------------------------------------- punctuation mapping
uni_punc_mapping *init_uni_punc_mapping();                      // owner 0, no entries, 70,000 zeros
// Mapping from lines "SSSS=>TTTT" (four upper-case hexadecimal digits each); empty lines
// are skipped. Null after "Unable to open %s." (code 0) or when memory ran out; a malformed
// line raises "Incorrect format in \"%s\"." and gives no entry.
uni_punc_mapping *build_uni_punc_mapping(const char *path);
// Frees the table and the record when the owner matches (no use count).
void rm_uni_punc_mapping(uni_punc_mapping *pm, int32_t owner);
uint32_t get_uni_punc_mapping_value(const uni_punc_mapping *pm, uint32_t code_point);   // 0 when none

// Files: int32 1, int32 5136678, then the body:
//   int32 5136678, int32 entry count, map as a dl_tab record (int32 n, n × int32)
int write_uni_punc_mapping(FILE *file, const uni_punc_mapping *pm);   // 1 or 0
uni_punc_mapping *read_uni_punc_mapping(FILE *file);                  // null after "Incorrect file type." or truncation
uni_punc_mapping *load_uni_punc_mapping(const char *path);            // as load_case_mapping
int save_uni_punc_mapping(const char *path, const uni_punc_mapping *pm);

// Memory image: +0 int32 owner, +4 int32 entry count, +8 place of map's image, then
// map's dl_tab image, 8-aligned. Contracts as for case_mapping.
uint64_t mem_uni_punc_mapping(const uni_punc_mapping *pm);
uint64_t serialize_uni_punc_mapping(void *dest, const uni_punc_mapping *pm);
uint64_t serialize_to_file_uni_punc_mapping(FILE *file, const uni_punc_mapping *pm);
uni_punc_mapping *offset_pointers_uni_punc_mapping_with_plmr(const void *image, const image_extent *extent,
                                                             plmr *region);
uni_punc_mapping *offset_pointers_uni_punc_mapping(const void *image, const image_extent *extent);
