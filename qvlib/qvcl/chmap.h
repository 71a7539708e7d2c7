// chmap: the character map, every table the system needs to convert text between a byte
// encoding and UCS-2 — one byte_map per single-byte encoding (ISO-8859 parts, forty code
// pages, KOI8-R), the twelve Japanese tables and the Big5, GB and KSC code tables. Built from
// a configuration text, stored in files (type 29347938) inside other components' files, and
// in memory images, mapped files and shared memory. Read-only once made; the conversions are
// chmap_convert.h. Holders share a map through its use count.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcl/cjk_code_tab.h"
#include "qvstd/mem_image.h"
#include "zade/japanese_encoding/j_encoding.h"

struct plmr;

constexpr int32_t CHMAP_TYPE = 29347938;
constexpr int32_t CHMAP_VERSION = 2;            // 1: the fifteen code tables only
constexpr int32_t BYTE_MAP_TYPE = 82793431;     // also the marker of a present byte-map entry
constexpr int32_t BYTE_MAP_VERSION = 1;
constexpr uint32_t CHMAP_CODE_PAGES = 40;
constexpr uint32_t CHMAP_JP_TABLES = 12;
constexpr uint32_t CHMAP_MAX_ISO_PARTS = 256;   // a part number above 255 is refused

// The Japanese slots, in the record's order.
enum chmap_jp_slot : uint32_t {
    CHMAP_EUC_TO_UNI, CHMAP_JIS_TO_UNI, CHMAP_SJS_TO_UNI, CHMAP_UNI_TO_EUC, CHMAP_UNI_TO_JIS, CHMAP_UNI_TO_SJS,
    CHMAP_EUC_TO_SJS, CHMAP_EUC_TO_JIS, CHMAP_JIS_TO_EUC, CHMAP_JIS_TO_SJS, CHMAP_SJS_TO_EUC, CHMAP_SJS_TO_JIS,
};

// One single-byte encoding.
struct byte_map {
    mmap_top_words top;        // use count, owner (-1 in a rebuilt header), own address (image only)
    uint16_t *to_uni;          // 256 code points by byte value, 0 where the byte has no mapping
    uint32_t lowest;           // lowest code point mapped
    uint32_t highest;          // highest code point mapped
    uint32_t reverse_length;   // highest - lowest + 1, or 0 for a map without mappings
    uint32_t heap_header;      // 1 in a rebuilt header taken from the heap
    unsigned char *reverse;    // byte of code point lowest + i, 0 when none; null when empty
};
static_assert(offsetof(byte_map, to_uni) == 40);
static_assert(offsetof(byte_map, reverse) == 64);
static_assert(sizeof(byte_map) == 72);

struct chmap {
    mmap_top_words top;                    // use count, owner, own address, mapping, region
    jp_maptb *jp[CHMAP_JP_TABLES];         // by chmap_jp_slot
    big5_tab *big5;
    gb_tab *gb;
    ksc_tab *ksc;
    uint32_t iso_count;                    // entries of iso
    uint32_t heap_header;                  // 1 in a rebuilt header taken from the heap
    byte_map **iso;                        // entry n serves ISO-8859-n; null when iso_count is 0
    byte_map *code_pages[CHMAP_CODE_PAGES];   // in the order of chmap_code_page_name
    byte_map *spare;                       // never filled
    byte_map *koi8r;
};
static_assert(offsetof(chmap, jp) == 40);
static_assert(offsetof(chmap, big5) == 136);
static_assert(offsetof(chmap, iso) == 168);
static_assert(offsetof(chmap, code_pages) == 176);
static_assert(sizeof(chmap) == 512);

// The code-page number of slot i ("037", "10000", ... sorted as text), null past the last.
const char *chmap_code_page_name(uint32_t slot);
// The configuration key of Japanese slot i ("EUC_TO_UNI" ...).
const char *chmap_jp_slot_key(uint32_t slot);

// Life cycle. New maps have use count 0 and owner 0.
// From a configuration text (keys EUC_TO_UNI= ... KSC=, ISO_8859_<n>=, CP<n>=, KOI8-R=); null
// after "%s: cannot open file\n" (the configuration, a Japanese or code-table file) or
// "Insufficient file names\n".
chmap *build_chmap(const char *path);
// Checksum prefix, file header and read_chmap; null after "Corrupted file: %s.\n", "Unable
// to open %s.", "Unknown file type in %s." or a reader's error.
chmap *load_chmap(const char *path);
// Writes the file header and the map; 1, or 0 after "%s: cannot open file for writing\n", a
// write error or a map write_chmap refuses.
int save_chmap(const char *path, const chmap *map);
// Version 1 or 2; null after "Incorrect file type (%u)\n", "Unknown version (%u)\n" or a
// damaged part.
chmap *read_chmap(FILE *file);
// Version 2. 1; 0 on a write error, or after "Character map without its %s table: not
// written\n" when one of the fifteen code tables is missing (the format cannot mark it absent).
int write_chmap(FILE *file, const chmap *map);
// 0 with nothing done for a foreign owner; a use count above 1 is lowered and returned;
// otherwise every table and the record are freed and 0 returned.
uint32_t rm_chmap(chmap *map, int32_t owner);

// Byte maps. The text: "0x<2 hex digits> <white space> 0x<4 hex digits> [# comment]" per line;
// lines not starting with '0' are ignored. New map, or null after "%s: cannot open file\n".
byte_map *load_txt_byte_map(const char *path);
byte_map *read_txt_byte_map(FILE *text);   // the same from an open stream
// Layout: int32 82793431, int32 1, 256 × uint16, int32 lowest, int32 highest, int32 reverse
// length, the reverse bytes. Null after "Incorrect file type.", "Unknown version" or a
// corruption error.
byte_map *read_byte_map(FILE *file);
int write_byte_map(FILE *file, const byte_map *map);   // 1, or 0 on a write error
void rm_byte_map(byte_map *map, int32_t owner);        // as rm_chmap

// Memory images (chmap_image.cpp). The image: the record, the present Japanese tables, code
// tables, the ISO part table and its byte maps, the code-page maps, then KOI8-R's, each at a
// multiple of 8. Rebuilt headers have owner -1 and come from the region (the heap when null).
uint64_t mem_chmap(const chmap *map);
uint64_t serialize_chmap(void *buffer, const chmap *map);          // bytes used
uint64_t serialize_to_file_chmap(FILE *file, const chmap *map);    // bytes written, 0 on failure
chmap *offset_pointers_chmap_with_plmr(const chmap *image, const image_extent *extent, plmr *region);
chmap *offset_pointers_chmap(const chmap *image, const image_extent *extent);
chmap *deserialize_chmap(const void *image, uint64_t length, plmr *region);
chmap *get_mmap_chmap(const char *path);
chmap *get_mmap_chmap_with_plmr(const char *path, plmr *region);
void free_mmap_chmap(chmap *map);   // "Not a valid mmap()'ed object\n" when it has no mapping
int create_mmapfile_chmap(const chmap *map, const char *path, uint64_t *size);
int create_mmapfile_direct_chmap(const chmap *map, const char *path);
int write_mmapfile_chmap(const chmap *map, FILE *file, uint64_t *size);
void *share_mem_chmap(const chmap *map, int key, uint64_t *size);   // the segment, or null
chmap *get_shmem_chmap(int key, uint64_t size);
void free_shmem_chmap(chmap *map);               // detaches and frees the headers' region
void free_relocated_chmap(chmap *map);           // a header rebuilt on the heap; null passes

uint64_t mem_byte_map(const byte_map *map);
uint64_t serialize_byte_map(void *buffer, const byte_map *map);
uint64_t serialize_to_file_byte_map(FILE *file, const byte_map *map);
byte_map *offset_pointers_byte_map_with_plmr(const byte_map *image, const image_extent *extent, plmr *region);
byte_map *offset_pointers_byte_map(const byte_map *image, const image_extent *extent);
byte_map *deserialize_byte_map(const void *image, uint64_t length, plmr *region);
byte_map *get_mmap_byte_map(const char *path);
byte_map *get_mmap_byte_map_with_plmr(const char *path, plmr *region);
void free_mmap_byte_map(byte_map *map);
int create_mmapfile_byte_map(const byte_map *map, const char *path, uint64_t *size);
int create_mmapfile_direct_byte_map(const byte_map *map, const char *path);
int write_mmapfile_byte_map(const byte_map *map, FILE *file, uint64_t *size);
void *share_mem_byte_map(const byte_map *map, int key, uint64_t *size);
byte_map *get_shmem_byte_map(int key, uint64_t size);
