// cjklang: the CJK language-map tables (for every byte pair: the languages whose code
// tables hold it, the language it is a frequent character of, and which encoding's table
// holds it within each language), built from a directory of code and frequency tables,
// stored in a binary file and in memory images; the reader of the code table text format
// and its hexadecimal digits; the escape-sequence dictionary "cjkencdct.tab".
// The detection over these tables is in cjk_detect.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"
#include "zade/japanese_encoding/cjkcharset.h"

struct d_string;
struct hash_string;
struct plmr;

constexpr int32_t CJK_LANGMAP_FILE_TYPE = 239872983;
constexpr int32_t CJK_LANGMAP_VERSION = 1;
constexpr uint32_t CJK_LANGMAP_ROWS = 256;
constexpr uint32_t CJK_LANGMAP_TABLES = 5;
constexpr uint64_t CJK_LANGMAP_FILE_BYTES = 8 + 5ull * 256 * 256 * 4;   // 1,310,728
constexpr uint32_t CJK_ESCAPE_HASH_SIZE = 163;   // buckets asked for the escape dictionary
constexpr const char *CJK_ESCAPE_FILE = "cjkencdct.tab";
// Infos of the escape dictionary.
constexpr uint32_t CJK_ESCAPE_CHINESE = 1;
constexpr uint32_t CJK_ESCAPE_JAPANESE = 2;
constexpr uint32_t CJK_ESCAPE_KOREAN = 3;

// Each field: 256 pointers to rows of 256 cells, [first byte][second byte]. Built and read
// tables have every row; an image leaves absent rows null (cjk_langmap_cell reads them as the
// table's initial value).
struct cjk_langmap_tab {
    int32_t **lang_of_pair;            // language set code, 7 initially
    int32_t **frequent_lang_of_pair;   // the one language the pair is frequent in, 7 none
    int32_t **chinese_encoding;        // 4 or 5 when one Chinese table holds the pair, else 18
    int32_t **japanese_encoding;       // 0, 1 or 2 likewise, else 18
    int32_t **korean_encoding;         // 9 or 10 likewise, else 18
};
static_assert(sizeof(cjk_langmap_tab) == 40);

// Hexadecimal digits of the table files. char_to_int: '0'-'9', 'A'-'F' and 'a'-'f' give
// their values, anything else 0. Cal_hex: the two digits at text, 16 × first + second.
int char_to_int(int c);
int Cal_hex(const char *text);

// Union of a language set and one language (0, 1, 2); 7 for anything else.
int32_t comp_langinf(int32_t set, int32_t language);

// One entry of a code table file as the scanner hands it over: the code as written (row 0
// for a one-byte code) and the flags in force. A JIS or GB flag moves the cell to the EUC
// form [row + 128][column + 128]; the scanner refuses entries that would leave the table.
struct cjk_code_entry {
    uint32_t row;        // first byte, 0 for a one-byte code
    uint32_t column;     // second byte, or the one byte
    int32_t unicode;     // the Unicode value, -1 when the line gives none
    int bad_unicode;     // 1: a TAB followed two digits of the value (unicode holds them × 256)
    int jis;             // the JIS0208 flag was set before this entry
    int gb;              // the GB2312 flag was set before this entry
};
using cjk_code_entry_fn = void (*)(const cjk_code_entry *entry, void *user);

// Scans length bytes of a code table file: comments, flag lines, "0x" entries (handed to fn),
// "Bad format table" for other line starts. 1, or 0 after raising an error when the bytes end
// inside an entry's digits. name labels the messages.
int scan_cjk_code_table(const char *bytes, uint64_t length, const char *name, cjk_code_entry_fn fn, void *user);

// Life cycle. New tables with every row, cells 7 and 18; null when no memory (raised).
cjk_langmap_tab *init_cjk_langmap_tab();
// Builds from the code and frequency tables of directory ("" or null: the working directory).
// Missing files are reported and skipped; null only when no memory or a table ends inside an
// entry (raised).
cjk_langmap_tab *load_cjk_langmaptab(const char *directory);
void rm_cjk_langmaptab(cjk_langmap_tab *tables);   // rows, pointer arrays, record; null passes

// Builders. read_chartab: one code table into lang_of_pair and the language's encoding table;
// 1, or 0 after an error (read failure, table ends inside an entry). read_freqchar: marks the
// frequent characters of language from up to two files (null names none); 1, or 0 after an
// error; missing files are reported and skipped. Korean numbers outside 1-255 are refused.
int read_chartab(cjk_langmap_tab *tables, FILE *file, int32_t language, int32_t encoding, const char *name = nullptr);
int read_freqchar(cjk_langmap_tab *tables, int32_t language, const char *first, const char *second);
// Path of name in directory: directory, '/' unless it ends with one, name; name alone for
// an empty or null directory. New string, or null when no memory.
d_string *join_cjk_table_path(const char *directory, const char *name);

// Access that also serves images: the cell, or the table's initial value for a null row.
int32_t cjk_langmap_cell(int32_t *const *table, uint32_t first, uint32_t second, int32_t absent);

// Binary form (little-endian): type 239872983, version 1, then per first byte the five rows.
int write_cjk_langmap_tab(FILE *file, const cjk_langmap_tab *tables);   // 1, or 0 on a write error (raised)
// New tables, or null after "Incorrect file type", "Unknown version" or a file that ends early.
cjk_langmap_tab *read_cjk_langmap_tab(FILE *file);

// Escape dictionary. Adds the entries of directory's "cjkencdct.tab" to hash; 1, or 0 when
// the file did not open (reported) or on an error.
int read_hash_escstr(hash_string *hash, const char *directory);
// The same over the bytes of such a file; name labels the messages.
int read_hash_escstr_bytes(hash_string *hash, const char *bytes, uint64_t length, const char *name);
// New hash_string of CJK_ESCAPE_HASH_SIZE filled from directory; null when no memory.
hash_string *load_jpencdct_tab(const char *directory);

// Memory image: the record, then per present table its 256 row places and its present rows.
uint64_t mem_cjk_langmap_tab(const cjk_langmap_tab *tables);   // bytes of the image
// Writes the image into a zeroed buffer of at least mem bytes (absolute pointers); bytes used.
uint64_t serialize_cjk_langmap_tab(void *buffer, const cjk_langmap_tab *tables);
// Appends the image at the stream's position (pointers as offsets from there); bytes, 0 on error.
uint64_t serialize_to_file_cjk_langmap_tab(FILE *file, const cjk_langmap_tab *tables);
// A new record (from region, else the heap) whose pointer arrays are fresh copies relocated
// over the image lying in extent; the rows stay in the image. Null after the corruption error.
cjk_langmap_tab *offset_pointers_cjk_langmap_tab_with_plmr(const cjk_langmap_tab *image, const image_extent *extent,
                                                           plmr *region);
cjk_langmap_tab *offset_pointers_cjk_langmap_tab(const cjk_langmap_tab *image, const image_extent *extent);
// Frees a record made by offset_pointers_cjk_langmap_tab (its copies, not the image's rows).
void rm_relocated_cjk_langmap_tab(cjk_langmap_tab *tables);
