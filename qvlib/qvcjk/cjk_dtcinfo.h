// cjk_dtcinfo: the CJK detection information, the language-map tables and the frozen
// escape-sequence dictionary of one table directory, and the language and encoding
// detection over them. This is the least form the identification model needs until the
// CJK segmentation library is built: it holds nothing of the segmenters.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct cjk_langmap_tab;
struct static_hash_string;
struct d_ustring;
struct plmr;

constexpr int32_t CJK_DTCINFO_TYPE = 20398471;   // record type code
constexpr int32_t CJK_DTCINFO_VERSION = 1;
constexpr int32_t CJK_DTCINFO_ABSENT = 100000000;   // marker of an absent escape dictionary

struct cjk_dtcinfo {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag; -1 in a record rebuilt over an image
    uint32_t rebuilt;               // 1 in a record rebuilt over an image (its parts are not its own)
    uint32_t in_region;             // 1 when the record lives in a pooled region (freed with it)
    cjk_langmap_tab *tables;        // the language-map tables
    static_hash_string *escapes;    // bytes after an ESC -> 1, 2, 3 (Chinese, Japanese, Korean); or null
};
static_assert(sizeof(cjk_dtcinfo) == 32);

// Life cycle. New information from the tables and "cjkencdct.tab" of directory; null when
// no memory or a table is malformed (raised). Missing files are reported and skipped.
cjk_dtcinfo *load_from_config_cjk_dtcinfo(const char *directory);
// Drops one use; at the last frees the tables and the dictionary (a rebuilt record: its own
// copies only). Null passes.
void rm_cjk_dtcinfo(cjk_dtcinfo *info);

// Stream form (little-endian): int32 type 20398471, int32 version 1, the language-map
// tables (write_cjk_langmap_tab), int32 escape marker (1 present, 100000000 absent), the
// frozen dictionary (write_static_hash_string) when present.
int write_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info);   // 1, or 0 on a write error (raised)
// New information, or null after "Incorrect file type\n", "Unknown version\n" or a part that
// does not read.
cjk_dtcinfo *read_cjk_dtcinfo(FILE *file);

// Memory image: the record, then the tables' image, then the dictionary's, each at a
// multiple of 8.
uint64_t mem_cjk_dtcinfo(const cjk_dtcinfo *info);
uint64_t serialize_cjk_dtcinfo(void *buffer, const cjk_dtcinfo *info);   // bytes used, zeroed buffer
uint64_t serialize_to_file_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info);   // bytes, 0 on error
// A new record (from region, else the heap) over the image lying in extent, its parts'
// headers copied likewise; null after the corruption error. A heap record is freed by
// rm_cjk_dtcinfo; a region's goes with the region (rm_cjk_dtcinfo leaves it).
cjk_dtcinfo *offset_pointers_cjk_dtcinfo_with_plmr(const cjk_dtcinfo *image, const image_extent *extent,
                                                   plmr *region);

// The language-set code of units (0 Chinese, 1 Japanese, 2 Korean, 7 none) and its CJK
// encoding code through encoding: the CJK detection over the information's tables, silent.
// 7 with encoding 18 for a null info or text.
int32_t get_lang_encoding(int32_t *encoding, const d_ustring *units, const cjk_dtcinfo *info);
