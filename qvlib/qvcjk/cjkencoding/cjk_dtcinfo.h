// cjk_dtcinfo: the CJK detection information, the language-map tables and the frozen
// escape-sequence dictionary of one table directory, and the language and encoding
// detection over them. The identification model (chlangid) builds, stores and maps one
// inside its own model; also here, the reader of a whole 8-bit or UCS-2 text file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct cjk_langmap_tab;
struct static_hash_string;
struct d_ustring;
struct plmr;

constexpr int32_t CJK_DTCINFO_TYPE = 239873;   // body type code
constexpr int32_t CJK_DTCINFO_VERSION = 1;

// The record carries no use count: its holder frees it once.
struct cjk_dtcinfo {
    int32_t header;                 // 0; -1 in a record rebuilt over an image
    uint32_t in_region;             // 1 when the rebuilt record lives in a pooled region (0 in images)
    cjk_langmap_tab *tables;        // the language-map tables
    static_hash_string *escapes;    // bytes after an ESC -> 1, 2, 3 (Chinese, Japanese, Korean); or null
};
static_assert(sizeof(cjk_dtcinfo) == 24);

// Life cycle. New information from the tables and "cjkencdct.tab" of directory; null when
// no memory or a table is malformed (raised). Missing files are reported and skipped.
cjk_dtcinfo *load_from_config_cjk_dtcinfo(const char *directory);
// Frees the tables, the dictionary and the record (a rebuilt record: its own copies only;
// a region's record is left for the region). Null passes.
void rm_cjk_dtcinfo(cjk_dtcinfo *info);

// Body (little-endian): int32 type 239873, int32 version 1, the language-map tables
// (write_cjk_langmap_tab), the escape dictionary (write_static_hash_string; an empty one for
// a record without).
int write_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info);   // 1, or 0 on a write error (raised)
// New information, or null after "Incorrect file type\n", "Unknown version\n" (each after
// the "[qvcjk/cjkencoding/cjkencoding,<line>,read_cjk_dtcinfo] error 0.\n" prefix) or a
// part that does not read.
cjk_dtcinfo *read_cjk_dtcinfo(FILE *file);

// Memory image: the record, then the tables' image, then the dictionary's, each at a
// multiple of 8.
uint64_t mem_cjk_dtcinfo(const cjk_dtcinfo *info);
uint64_t serialize_cjk_dtcinfo(void *buffer, const cjk_dtcinfo *info);   // bytes used, zeroed buffer
uint64_t serialize_to_file_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info);   // bytes, 0 on error
// A new record (from region, else the heap) over the image lying in extent, header -1,
// its parts' headers copied likewise; null after the corruption error (also for an image
// whose header is not 0 or that holds no tables). A heap record is freed by rm_cjk_dtcinfo;
// a region's goes with the region (rm_cjk_dtcinfo leaves it).
cjk_dtcinfo *offset_pointers_cjk_dtcinfo_with_plmr(const cjk_dtcinfo *image, const image_extent *extent,
                                                   plmr *region);
cjk_dtcinfo *offset_pointers_cjk_dtcinfo(const cjk_dtcinfo *image, const image_extent *extent);   // heap record

// The language-set code of units (0 Chinese, 1 Japanese, 2 Korean, 7 none) and its CJK
// encoding code through encoding: the CJK detection over the information's tables, silent.
// 7 with encoding 18 for a null info or text.
int32_t get_lang_encoding(int32_t *encoding, const d_ustring *units, const cjk_dtcinfo *info);

// Reads the whole text file into out (emptied first). Bytes FE FF begin big-endian and
// FF FE little-endian UCS-2, read to the end (getunic), the order stored through
// byte_order (1 little-endian, 0 big-endian); otherwise every byte is one character, up to
// the end or a 0 byte, and *byte_order is left as it was. 1; 0 when the file begins with a
// 0 byte or out cannot grow.
int get_d_ustring_from_file(d_ustring *out, FILE *file, int32_t *byte_order);
