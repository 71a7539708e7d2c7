// fpat_info: what a phrase matcher's dictionary says about each entry: an information
// string and/or a number per entry number (the number the matcher's word-number transducer
// gives the entry). Strings are plain (NUL-ended) or Huffman-coded into a bit vector
// (each ended by the code of a line feed). Read-only once built; shared by every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct bit_vector;
struct d_string;
struct fpat;
struct fso;
struct hf_ascii;
struct image_extent;
struct plmr;

constexpr int32_t FPAT_INFO_TYPE = 7763782;
constexpr int32_t FPAT_INFO_STRINGS_MARK = 10;   // a string part follows

struct fpat_info {
    uint32_t count;             // use count
    int32_t owner;              // owner tag; -1 in a record rebuilt over an image
    uint32_t num_count;         // numeric informations
    int32_t *num_infos;         // per entry number
    uint32_t string_count;      // string offsets
    int32_t *string_offsets;    // per entry number: byte offset into strings, or bit offset into bits
    int32_t compressed;         // 1: strings Huffman-coded in bits; 0: plain in strings
    bit_vector *bits;
    hf_ascii *code;             // the code of bits
    uint32_t strings_len;
    char *strings;              // plain strings, each ended by NUL
};
static_assert(sizeof(fpat_info) == 80, "the record is copied into images as laid out here");

// Life cycle. The release does nothing unless owner matches, frees at a use count of 0
// or 1 and lowers the count otherwise.
fpat_info *init_fpat_info();                         // empty, compressed 1; null when memory ran out
void rm_fpat_info(fpat_info *table, int32_t owner);  // null passes

// Files: int32 7763782, int32 version (1 to 3, from the compatibility date), the body.
int32_t version_for_date_fpat_info(uint32_t date);
int write_fpat_info(FILE *file, const fpat_info *table);   // 1, or 0 on a write error
// Null after "Incorrect file type.", "Unknown version", a truncated or damaged stream.
fpat_info *read_fpat_info(FILE *file);

// Look-ups. An entry number without information answers 0 (strings) or QV_NONE (numbers).
// The string's text is written from position 0 and NUL-terminated; on 0 it is unchanged.
int get_info_fpat_info(d_string *out, uint32_t entry, const fpat_info *table);
int32_t get_num_info_fpat_info(uint32_t entry, const fpat_info *table);

// Matcher level: the matcher's own table first, then each member's in order.
int has_string_info_fpat(const fpat *matcher);
int has_num_info_fpat(const fpat *matcher);
int get_info_fpat(d_string *out, uint32_t entry, const fpat *matcher);
int32_t get_num_info_fpat(uint32_t entry, const fpat *matcher);

// Builders from "key,information" lines, keys numbered by the word-number transducer
// (keys it does not know are skipped). Null after "%s: cannot open file\n" or no memory.
fpat_info *build_from_fs_fpat_info_actual(const char *path, fso *transducer, int reversed, int compressed, int lower);
fpat_info *build_from_fs_fpat_info(const char *path, fso *transducer, int reversed, int compressed);
fpat_info *build_from_fs_fpat_info_insensitive(const char *path, fso *transducer, int reversed, int compressed);
// "key,number" lines; with escaped the key runs to the last comma and its escapes stand for bytes.
fpat_info *build_dicnum_from_fs_fpat_info_actual(const char *path, fso *transducer, int reversed, int lower,
                                                 int escaped);
fpat_info *build_dicnum_from_fs_fpat_info(const char *path, fso *transducer, int reversed);
fpat_info *build_dicnum_from_fs_fpat_info_insensitive(const char *path, fso *transducer, int reversed);

// Memory image: the record, then num_infos, string_offsets, bits, code and strings, each
// at a multiple of 8 and present only when its pointer is.
uint64_t mem_fpat_info(const fpat_info *table);
uint64_t serialize_fpat_info(void *block, const fpat_info *table);        // bytes used
uint64_t serialize_to_file_fpat_info(FILE *file, const fpat_info *table);  // bytes written, 0 on failure
// A record with owner -1 over the image (arrays used in place), its records from pool (the
// heap without one); null after the corruption error or without memory.
fpat_info *offset_pointers_fpat_info_with_plmr(const fpat_info *image, const image_extent *extent, plmr *pool);
fpat_info *offset_pointers_fpat_info(const fpat_info *image, const image_extent *extent);
// Frees a table relocated without a pool (its heap records; the image is untouched).
void free_relocated_fpat_info(fpat_info *table);
