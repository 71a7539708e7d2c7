// Chinese and Korean code tables: dense two-way tables between UCS-2 and Big5, GB 2312 (EUC
// form) and KS C 5601 (EUC form). The character map holds one of each; the three kinds share
// one record and one core and differ only in their lead bytes, the GB code offset and GB's
// single-byte rule. Built from code-pair texts (the system carries no table content), stored
// in character-map files, in a second binary layout (Big5, GB) and in memory images.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct d_string;
struct d_ustring;
struct dl_tab;
struct plmr;

constexpr uint32_t CJK_CODE_TAB_SIZE = 65536;           // entries of every table the system makes
constexpr uint64_t CJK_CODE_TAB_FILE_BYTES = 524288;    // 65,536 pairs of int32 in a character-map file

// The second binary layout's type codes.
constexpr int32_t BIG5_MAPTB_FILE_TYPE = 38920819;
constexpr int32_t BIG5_MAPTB_TABLE_TYPE = 28948909;
constexpr int32_t BIG5_MAPTB_UNI2CODE_TYPE = 18925890;
constexpr int32_t BIG5_MAPTB_CODE2UNI_TYPE = 28930593;
constexpr int32_t GB_MAPTB_FILE_TYPE = 34891098;
constexpr int32_t GB_MAPTB_TABLE_TYPE = 18948909;
constexpr int32_t GB_MAPTB_UNI2CODE_TYPE = 28957189;
constexpr int32_t GB_MAPTB_CODE2UNI_TYPE = 12789178;

// One record for the three kinds. top.owner is 0, or -1 in a header rebuilt over an image;
// top.count stays 0 (a table belongs to the map that holds it).
struct cjk_code_tab {
    mmap_top_words top;      // owner, own address (image only), mapping and region (run time)
    uint32_t size;           // entries of each table: 65,536
    uint32_t unused;         // zero
    uint32_t *uni_to_code;   // size entries indexed by UCS-2 code point
    uint16_t *code_to_uni;   // size entries indexed by code (lead × 256 + trail, or the byte)
};
static_assert(offsetof(cjk_code_tab, size) == 40);
static_assert(offsetof(cjk_code_tab, uni_to_code) == 48);
static_assert(offsetof(cjk_code_tab, code_to_uni) == 56);
static_assert(sizeof(cjk_code_tab) == 64);

struct big5_tab : cjk_code_tab {};
struct gb_tab : cjk_code_tab {};
struct ksc_tab : cjk_code_tab {};

// Life cycle. Constructors give a new table or null (memory error raised).
big5_tab *init_big5_tab(uint32_t size);    // both tables of size entries, zero-filled
gb_tab *init_gb_tab(uint32_t size);
ksc_tab *init_ksc_tab(uint32_t size);
// From a code-pair text: identity tables, then each line's pair ("0xCCCC\t0xUUUU", capital
// hexadecimal digits in characters 3-6 and 10-13; other lines are skipped). GB codes are in
// 94×94 form: 0x8080 is added.
big5_tab *build_big5_tab(FILE *text);
gb_tab *build_gb_tab(FILE *text);
ksc_tab *build_ksc_tab(FILE *text);
void rm_big5_tab(big5_tab *table);         // frees both tables and the record; null passes
void rm_gb_tab(gb_tab *table);
void rm_ksc_tab(ksc_tab *table);

// Character-map layout: 65,536 pairs of int32 (code-to-Unicode i, Unicode-to-code i), no
// header. Writers give 1, or 0 on a write error; readers a table of 65,536 entries, or null
// after "Truncated code table\n" when the stream ends early.
int write_big5_tab(FILE *file, const big5_tab *table);
int write_gb_tab(FILE *file, const gb_tab *table);
int write_ksc_tab(FILE *file, const ksc_tab *table);
big5_tab *read_big5_tab(FILE *file);
gb_tab *read_gb_tab(FILE *file);
ksc_tab *read_ksc_tab(FILE *file);

// One code. X2uni: the code-to-Unicode entry (0 past the table); uni2X: the Unicode-to-code
// entry of the code point taken modulo 65,536.
uint32_t big52uni(uint32_t code, const big5_tab *table);
uint32_t uni2big5(uint32_t code_point, const big5_tab *table);
uint32_t gb2uni(uint32_t code, const gb_tab *table);
uint32_t uni2gb(uint32_t code_point, const gb_tab *table);
uint32_t ksc2uni(uint32_t code, const ksc_tab *table);
uint32_t uni2ksc(uint32_t code_point, const ksc_tab *table);

// Bytes to UCS-2: clears out, then one unit per code within length bytes (length 0: up to
// the NUL byte); a lead byte as the last byte is a code by itself. 1, or 0 when out could
// not grow.
int big52uni_string(d_ustring *out, const char *bytes, uint64_t length, const big5_tab *table);
int gb2uni_string(d_ustring *out, const char *bytes, uint64_t length, const gb_tab *table);
int ksc2uni_string(d_ustring *out, const char *bytes, uint64_t length, const ksc_tab *table);

// UCS-2 to bytes: clears out, then each unit's code, two bytes (high first) from 256 on, else
// one (GB: a space above 0x80). length 0: up to the first unit 0. With a position map, every
// byte written gets its unit's index. 1, or 0 when out could not grow.
int uni2big5_string_map_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length,
                                 const big5_tab *table);
int uni2big5_string_with_len(d_string *out, const uint16_t *text, uint64_t length, const big5_tab *table);
int uni2big5_string(d_string *out, const uint16_t *text, const big5_tab *table);
int uni2gb_string_map_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length,
                               const gb_tab *table);
int uni2gb_string_with_len(d_string *out, const uint16_t *text, uint64_t length, const gb_tab *table);
int uni2gb_string(d_string *out, const uint16_t *text, const gb_tab *table);
int uni2ksc_map_string_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length,
                                const ksc_tab *table);
int uni2ksc_string_with_len(d_string *out, const uint16_t *text, uint64_t length, const ksc_tab *table);
int uni2ksc_string(d_string *out, const uint16_t *text, const ksc_tab *table);

// Stream codes. get_: the next code, or -1 at the end of the input (a lead byte as the last
// byte included); byte_order set takes the second byte as the high one. put_: the code, or -1
// after a write error; byte_order set writes the low byte first.
int32_t get_big5c(FILE *file, int byte_order);
int32_t put_big5c(int32_t code, FILE *file, int byte_order);
int32_t get_gbc(FILE *file, int byte_order);
int32_t put_gbc(int32_t code, FILE *file, int byte_order);
int32_t get_kscc(FILE *file, int byte_order);
int32_t put_kscc(int32_t code, FILE *file, int byte_order);

// Second binary layout (Big5 and GB): file type, version 1, table type, version 1, size,
// then each table under its own type and version. Writers give 1 or 0; readers a table or
// null after "Incorrect file type (%u)\n", "Unknown version (%u)\n", "Unknown file type
// (%u)\n" or a truncation error.
int write_bin_c_big5_maptb(FILE *file, const big5_tab *table);
int write_bin_c_uni2big5_maptable(FILE *file, const big5_tab *table);
int write_bin_c_big52uni_maptable(FILE *file, const big5_tab *table);
big5_tab *read_bin_c_big5_maptb(FILE *file);
int read_bin_c_uni2big5(FILE *file, big5_tab *table);   // 1, or 0 after an error
int read_bin_c_big52uni(FILE *file, big5_tab *table);
int write_bin_c_gb_maptb(FILE *file, const gb_tab *table);
int write_bin_c_uni2gb_maptable(FILE *file, const gb_tab *table);
int write_bin_c_gb2uni_maptable(FILE *file, const gb_tab *table);
gb_tab *read_bin_c_gb_maptb(FILE *file);
int read_bin_c_uni2gb(FILE *file, gb_tab *table);
int read_bin_c_gb2uni(FILE *file, gb_tab *table);

// Memory image: the record (own address set; 0 in a file written directly), the
// Unicode-to-code table, the code-to-Unicode table, each at a multiple of 8. Rebuilt
// headers carry owner -1 and come from the region (the heap when null); their tables stay
// in the image. Null after the image errors ("%s: corrupt image\n" for a damaged one).
uint64_t mem_cjk_code_tab(const cjk_code_tab *table);
uint64_t serialize_cjk_code_tab(void *buffer, const cjk_code_tab *table);
uint64_t serialize_to_file_cjk_code_tab(FILE *file, const cjk_code_tab *table);
cjk_code_tab *offset_pointers_cjk_code_tab_with_plmr(const cjk_code_tab *image, const image_extent *extent,
                                                     plmr *region);

// Releases a header rebuilt by offset_pointers_ on the heap (null passes), and one attached by
// get_shmem_ (detached, its region freed).
void free_relocated_cjk_code_tab(cjk_code_tab *table);
void free_shmem_cjk_code_tab(cjk_code_tab *table);

uint64_t mem_big5_tab(const big5_tab *table);
uint64_t serialize_big5_tab(void *buffer, const big5_tab *table);
uint64_t serialize_to_file_big5_tab(FILE *file, const big5_tab *table);
big5_tab *offset_pointers_big5_tab_with_plmr(const big5_tab *image, const image_extent *extent, plmr *region);
big5_tab *offset_pointers_big5_tab(const big5_tab *image, const image_extent *extent);
big5_tab *deserialize_big5_tab(const void *image, uint64_t length);
big5_tab *get_mmap_big5_tab(const char *path);
big5_tab *get_mmap_big5_tab_with_plmr(const char *path, plmr *region);
void free_mmap_big5_tab(big5_tab *table);
int create_mmapfile_big5_tab(const big5_tab *table, const char *path, uint64_t *size);
int create_mmapfile_direct_big5_tab(const big5_tab *table, const char *path);
int write_mmapfile_big5_tab(const big5_tab *table, FILE *file, uint64_t *size);
void *share_mem_big5_tab(const big5_tab *table, int key, uint64_t *size);   // the segment, or null
big5_tab *get_shmem_big5_tab(int key, uint64_t size);

uint64_t mem_gb_tab(const gb_tab *table);
uint64_t serialize_gb_tab(void *buffer, const gb_tab *table);
uint64_t serialize_to_file_gb_tab(FILE *file, const gb_tab *table);
gb_tab *offset_pointers_gb_tab_with_plmr(const gb_tab *image, const image_extent *extent, plmr *region);
gb_tab *offset_pointers_gb_tab(const gb_tab *image, const image_extent *extent);
gb_tab *deserialize_gb_tab(const void *image, uint64_t length);
gb_tab *get_mmap_gb_tab(const char *path);
gb_tab *get_mmap_gb_tab_with_plmr(const char *path, plmr *region);
void free_mmap_gb_tab(gb_tab *table);
int create_mmapfile_gb_tab(const gb_tab *table, const char *path, uint64_t *size);
int create_mmapfile_direct_gb_tab(const gb_tab *table, const char *path);
int write_mmapfile_gb_tab(const gb_tab *table, FILE *file, uint64_t *size);
void *share_mem_gb_tab(const gb_tab *table, int key, uint64_t *size);
gb_tab *get_shmem_gb_tab(int key, uint64_t size);

uint64_t mem_ksc_tab(const ksc_tab *table);
uint64_t serialize_ksc_tab(void *buffer, const ksc_tab *table);
uint64_t serialize_to_file_ksc_tab(FILE *file, const ksc_tab *table);
ksc_tab *offset_pointers_ksc_tab_with_plmr(const ksc_tab *image, const image_extent *extent, plmr *region);
ksc_tab *offset_pointers_ksc_tab(const ksc_tab *image, const image_extent *extent);
ksc_tab *deserialize_ksc_tab(const void *image, uint64_t length);
ksc_tab *get_mmap_ksc_tab(const char *path);
ksc_tab *get_mmap_ksc_tab_with_plmr(const char *path, plmr *region);
void free_mmap_ksc_tab(ksc_tab *table);
int create_mmapfile_ksc_tab(const ksc_tab *table, const char *path, uint64_t *size);
int create_mmapfile_direct_ksc_tab(const ksc_tab *table, const char *path);
int write_mmapfile_ksc_tab(const ksc_tab *table, FILE *file, uint64_t *size);
void *share_mem_ksc_tab(const ksc_tab *table, int key, uint64_t *size);
ksc_tab *get_shmem_ksc_tab(int key, uint64_t size);
